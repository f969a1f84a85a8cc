#pragma once

#include "app/hotfix_dialog_model.h"
#include "ui/list_dialog.h"
#include "ui/list_item_model.h"

class QPushButton;

namespace brevane {

class UsageEventFilter;

// The hotfix selection IDD_HOTFIX ("Hotfixes"): the numbered list of packages,
// Import and Remove, and OK with the deployment-agent rule. Binds its controls to an
// opened HotfixDialogModel, which inspects the packages and asks its questions; the
// window shows the wait cursor while the model is busy and closes when the model
// closes (1 OK, 0 Cancel).
class HotfixDialog final : public ListDialog {
 public:
  HotfixDialog(HotfixDialogModel& model, UsageEventFilter* usage, QWidget* parent = nullptr);
  ~HotfixDialog() override;

 private:
  std::vector<ListColumn> columns(int templateClientWidth) const override;
  void listSelectionChanged(std::vector<std::size_t> rows) override;
  std::string linkClicked(int controlId) override;

  void refresh();
  void onImport();
  void onRemove();
  void setBusy(bool busy);

  HotfixDialogModel& model_;
  ListItemModel<HotfixRow>* items_;
  QPushButton* import_ = nullptr;
  QPushButton* remove_ = nullptr;
  bool busyCursor_ = false;
};

}  // namespace brevane
