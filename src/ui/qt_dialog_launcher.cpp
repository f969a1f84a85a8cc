/*
 * Opens the configuration list, the appliance editor and the hotfix window, each as a model built
 * over DialogParts with a modal dialog bound to it. Each model is opened before its dialog runs,
 * and its result is read after exec returns.
 */
#include "ui/qt_dialog_launcher.h"

#include "app/appliance_editor_model.h"
#include "app/config_list_model.h"
#include "app/hotfix_dialog_model.h"
#include "app/recent_files.h"
#include "autoconf/configuration.h"
#include "platform/services.h"
#include "ui/appliance_editor_dialog.h"
#include "ui/config_list_dialog.h"
#include "ui/hotfix_dialog.h"

namespace brevane {

int QtDialogLauncher::configure() {
  QWidget* list = nullptr;
  ConfigListModel model(
      parts_.config, parts_.services, parts_.files,
      [this, &list](int level, ApplianceConfig& record, bool isNew) {
        return editAppliance(level, record, isNew, list);
      },
      parts_.usage);
  model.open();
  ConfigListDialog dialog(model, parts_.usageFilter, owner_);
  // The list pointer is filled once the dialog exists, so appliance editors that the model opens
  // during exec are owned by the list window.
  list = &dialog;
  dialog.exec();
  return model.result();
}

bool QtDialogLauncher::editAppliance(int level, ApplianceConfig& record, bool isNew, QWidget* owner) {
  ApplianceEditorModel model(level, record, isNew, parts_.config.appliances, parts_.recent.configFileChoices(),
                             parts_.recent.scriptChoices(), parts_.services.messages, parts_.usage,
                             parts_.services.clock);
  // When the model does not open, no dialog is shown and the edit counts as not saved.
  if (!model.open()) return false;
  ApplianceEditorDialog dialog(model, parts_.files, parts_.usageFilter, owner);
  dialog.exec();
  return model.result();
}

void QtDialogLauncher::chooseHotfixes() {
  HotfixDialogModel model(parts_.config.hotfixes, parts_.services, parts_.files, parts_.usage);
  model.open();
  HotfixDialog dialog(model, parts_.usageFilter, owner_);
  dialog.exec();
}

}  // namespace brevane
