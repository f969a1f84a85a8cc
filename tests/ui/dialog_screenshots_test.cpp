// Renders the configuration, appliance and hotfix windows in their characteristic
// states to PNG files for people to look at (scripts/screenshots.sh). Skipped unless
// BREVANE_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "app/appliance_editor_model.h"
#include "app/config_list_model.h"
#include "app/hotfix_dialog_model.h"
#include "dialog_fixtures.h"
#include "ui/appliance_editor_dialog.h"
#include "ui/config_list_dialog.h"
#include "ui/hotfix_dialog.h"

namespace brevane::test {
namespace {

using C = EditorControl;

class DialogScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = qEnvironmentVariable("BREVANE_SCREENSHOT_DIR");
    // SetUp runs after the harness member is built; a skip ends the test before any window is
    // shown.
    if (folder.isEmpty()) GTEST_SKIP() << "BREVANE_SCREENSHOT_DIR is not set";
    QDir().mkpath(folder);
  }
  void save(QWidget* window, const std::string& name) {
    window->show();
    // Waiting for exposure and then 100 ms lets pending layout and paint events run, so the grab
    // does not catch a half-drawn window. The file format follows the .png suffix.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(100);
    const QString file = folder + "/" + QString::fromStdString(name) + ".png";
    ASSERT_TRUE(window->grab().save(file)) << file.toStdString();
  }
  // The editor on `record` at `level`, after `prepare` worked its model.
  void saveEditor(int level, ApplianceConfig record, bool isNew,
                  const std::function<void(ApplianceEditorModel&)>& prepare, const std::string& name) {
    // setLevel resets the harness configuration, so each editor's appliance list holds only that
    // level's default record.
    h.setLevel(level);
    ApplianceEditorModel model(level, record, isNew, h.config.appliances, h.recent.configFileChoices(),
                               h.recent.scriptChoices(), h.messages, h.usage, h.clock);
    ASSERT_TRUE(model.open());
    // prepare works the model before the dialog is made, so the window is built over the already
    // changed state.
    if (prepare) prepare(model);
    ApplianceEditorDialog dialog(model, h.files, nullptr);
    save(&dialog, name);
  }

  QString folder;
  DialogHarness h;
};

TEST_F(DialogScreenshots, ConfigurationList) {
  h.setLevel(2, {Appliance(2, "00:11:22:33:44:55"), Appliance(2, "00:11:22:33:44:AA", DeploymentType::CustomFtw)});
  // Three records result: index 0 is the default, index 1 the single gateway, and index 2 the
  // CustomFtw record, which gets the script.
  h.config.appliances[2].hasScript = true;
  ConfigListModel model(
      h.config, h.services, h.files, [](int, ApplianceConfig&, bool) { return false; }, h.usage);
  model.open();
  // Row 1 is selected so that the picture shows a highlighted record.
  model.selectRows({1});
  ConfigListDialog dialog(model, nullptr);
  save(&dialog, "config_list_level2");
}

TEST_F(DialogScreenshots, ApplianceEditor) {
  saveEditor(1, EmptyRecord(1), true, nullptr, "editor_level1_new");
  // Level 3, each configuration type with one failing field.
  saveEditor(
      3, Appliance(3, "00:11:22:33:44:55"), false,
      [](ApplianceEditorModel& m) {
        m.setChecked(C::OwnTak, true);
        m.setText(C::AppTak, "abc");
        // Each field is given its text and then left, as the operator leaves a box.
        m.focusLost(C::AppTak);
      },
      "editor_level3_basic_gateway_tak");
  saveEditor(
      3, Appliance(3, "00:11:22:33:44:55", DeploymentType::PrimaryMgmt), false,
      [](ApplianceEditorModel& m) {
        m.setChecked(C::OwnAdminPassword, true);
        // The admin name keeps the record's own value and is only left after the password option
        // is switched on.
        m.focusLost(C::AppAdminName);
      },
      "editor_level3_basic_primary_admin");
  saveEditor(
      3, Appliance(3, "00:11:22:33:44:55", DeploymentType::CustomFtw), false,
      [](ApplianceEditorModel& m) {
        m.setText(C::AppHostname, "-gw");
        m.focusLost(C::AppHostname);
      },
      "editor_level3_advanced_hostname");
  saveEditor(
      3, DefaultRecord(3), false,
      [](ApplianceEditorModel& m) {
        m.setText(C::AppDefaultGw, "192.168.1.1");
        m.focusLost(C::AppDefaultGw);
      },
      "editor_level3_manual_gateway");
}

TEST_F(DialogScreenshots, Hotfixes) {
  // The list holds three paths, and row 1 is selected for the picture.
  h.config.hotfixes = {"/home/operator/hotfixes/Tessel_R81_20_Hotfix_T43.tgz",
                       "/home/operator/hotfixes/Tessel_R81_20_Console_T12.tgz",
                       "/home/operator/DeploymentAgent/DeploymentAgent_000002230_1.tgz"};
  HotfixDialogModel model(h.config.hotfixes, h.services, h.files, h.usage);
  model.open();
  model.selectRow(1);
  HotfixDialog dialog(model, nullptr);
  save(&dialog, "hotfixes");
}

}  // namespace
}  // namespace brevane::test
