#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

#include "ui/center_window.h"

namespace brevane {

class HotfixDialogModel;
class UsageEventFilter;

// The hotfix selection IDD_HOTFIX ("Hotfixes"): the numbered list of packages,
// Import and Remove, and OK with the deployment-agent rule. Binds its controls to an
// opened HotfixDialogModel, which inspects the packages and asks its questions; the
// window shows the wait cursor while the model is busy and closes when the model
// closes (1 OK, 0 Cancel).
class HotfixDialog final : public CenteredDialog {
 public:
  HotfixDialog(HotfixDialogModel& model, UsageEventFilter* usage, QWidget* parent = nullptr);
  ~HotfixDialog() override;

 protected:
  void reject() override;  // Cancel, Esc and the close box
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void refreshColumns();
  void onSelectionChanged();
  void onLink(QLabel* link);
  void onImport();
  void onRemove();
  void onOk();
  void setBusy(bool busy);

  HotfixDialogModel& model_;
  QLabel* hotfixLink_ = nullptr;
  QLabel* agentLink_ = nullptr;
  QPushButton* import_ = nullptr;
  QPushButton* remove_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool syncing_ = false;  // the window sets the list's rows or selection itself
  bool busyCursor_ = false;
};

}  // namespace brevane
