#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "app/appliance_editor_model.h"

class QGridLayout;

#include "ui/center_window.h"

namespace brevane {

class FileChooser;
class UsageEventFilter;

// The appliance editor ("Appliance Configuration"), IDD_ADD_CONFIG_APPLIANCE_VERSION_1
// at level 1 and _VERSION_2 at levels 2 and 3. One widget per control of the
// model's table, named by its resource symbol and bound generically: every refresh
// copies each control's state (presence, visibility, enabling, text, check mark,
// tooltip, entries, limits, masking, hint) into its widget, and every operator
// action is one call to the model. Closes with OK once the model stored the record.
class ApplianceEditorDialog final : public CenteredDialog {
 public:
  // model is open; files answers "Browse...".
  ApplianceEditorDialog(ApplianceEditorModel& model, FileChooser& files, UsageEventFilter* usage,
                        QWidget* parent = nullptr);

  QWidget* widget(EditorControl control) const { return widgets_[static_cast<std::size_t>(control)]; }

 protected:
  void reject() override;  // Cancel, Esc and the close box
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void makeWidgets();
  void layOutLevel1(QGridLayout* grid);
  void layOutLevel2(QGridLayout* grid);
  void bind();
  void fixGeometry(QGridLayout* grid);
  void refresh();
  void refreshControl(EditorControl control);
  std::optional<EditorControl> controlOf(const QObject* object) const;
  void onTextEdited(EditorControl box, const QString& text);
  void onBrowse(EditorControl button);
  void onLink(EditorControl link);
  void onOk();

  ApplianceEditorModel& model_;
  FileChooser& files_;
  std::array<QWidget*, kEditorControlCount> widgets_{};
  QWidget* body_ = nullptr;
  bool refreshing_ = false;
};

}  // namespace brevane
