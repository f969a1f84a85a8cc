#pragma once

#include "app/config_list_model.h"
#include "ui/list_dialog.h"
#include "ui/list_item_model.h"

class QPushButton;

namespace brevane {

class UsageEventFilter;

// The configuration list IDD_ADD_CONFIG ("Configuration"): one row per appliance,
// Add, Edit, Remove, Import and Export. Binds its controls to an opened
// ConfigListModel, which opens the appliance editor, asks the questions and chooses
// the files; the window closes with the model's result (1 OK, 0 Cancel).
class ConfigListDialog final : public ListDialog {
 public:
  ConfigListDialog(ConfigListModel& model, UsageEventFilter* usage, QWidget* parent = nullptr);

 private:
  std::vector<ListColumn> columns(int templateClientWidth) const override;
  void listSelectionChanged(std::vector<std::size_t> rows) override;
  std::string linkClicked(int controlId) override;
  void onActivated() override { onEdit(); }

  void refresh();
  void refreshButtons();
  void applyFocus();
  void onAdd();
  void onEdit();
  void onRemove();
  void onImport();
  void onExport();

  ConfigListModel& model_;
  ListItemModel<ConfigListRow>* items_;
  QPushButton* add_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* import_ = nullptr;
  QPushButton* export_ = nullptr;
};

}  // namespace brevane
