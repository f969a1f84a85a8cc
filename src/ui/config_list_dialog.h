#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

#include "ui/center_window.h"

namespace brevane {

class ConfigListModel;
class UsageEventFilter;

// The configuration list IDD_ADD_CONFIG ("Configuration"): one row per appliance,
// Add, Edit, Remove, Import and Export. Binds its controls to an opened
// ConfigListModel, which opens the appliance editor, asks the questions and chooses
// the files; the window closes with the model's result (1 OK, 0 Cancel).
class ConfigListDialog final : public CenteredDialog {
 public:
  ConfigListDialog(ConfigListModel& model, UsageEventFilter* usage, QWidget* parent = nullptr);

 protected:
  void reject() override;  // Cancel, Esc and the close box
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void refreshRows();
  void refreshColumns();
  void applyFocus();
  void onSelectionChanged();
  void onLink();
  void onAdd();
  void onEdit();
  void onRemove();
  void onImport();
  void onExport();
  void onOk();

  ConfigListModel& model_;
  QLabel* link_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* import_ = nullptr;
  QPushButton* export_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool syncing_ = false;  // the window sets the list's rows or selection itself
};

}  // namespace brevane
