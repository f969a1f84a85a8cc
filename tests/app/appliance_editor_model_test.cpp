/*
 * Tests drive ApplianceEditorModel the way its dialog would, and check what each control shows and
 * what ends up in the record. Each test sets the fixture's record, appliance list and recent-path
 * lists, builds a model over them with Open or Edit, and then acts on it through
 * focusGained/setText/focusLost, selectItem, setChecked, fileChosen, clickLink and pressOk or
 * pressCancel. The model reports each control's state through control(). Its writes land in the
 * fixture's own members, so the tests read record, recentConfigs, recentScripts, messages and
 * usage directly. Error icons are found by "ERR" in their symbol, and their tooltips are compared
 * with the validation_text constants.
 */
#include "app/appliance_editor_model.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "autoconf/validation.h"
#include "stats/usage_log.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

using C = EditorControl;
namespace vt = validation_text;

// Every record built by Existing carries this MAC. In MacRuleAndUniqueness it is also the edited
// record's own MAC, which must not count as already in use.
constexpr const char* kMac = "00:1C:7F:00:00:01";
// Seven characters mixing capitals, small letters and a digit, so it passes the password rules.
// The field-rule cases show that "abcdef" fails as too simple and "abc" as too short.
constexpr const char* kGoodPassword = "Abcdef1";

// A record as it may sit in the list: a full network setting and a clear password.
ApplianceConfig Existing(DeploymentType type) {
  // Starts from the level-2 empty record, so every field not set below keeps that record's value.
  ApplianceConfig r = EmptyRecord(2);
  r.mac = kMac;
  r.type = type;
  r.ipv4 = "192.168.1.1";
  r.subnet = "255.255.255.0";
  r.defaultGw = "192.168.1.254";
  r.password = kGoodPassword;
  r.uploadInfo = UploadInfo::True;
  return r;
}

// Builds count numbered paths: Paths("/scripts/s", 3) gives "/scripts/s0", "/scripts/s1" and
// "/scripts/s2". The tests use it to fill and predict the recent-script list.
std::vector<std::string> Paths(const std::string& prefix, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back(prefix + std::to_string(i));
  return paths;
}

// Owns everything the model is built over, so a test can prepare the record and lists first and
// inspect them after OK or Cancel.
class ApplianceEditorModelTest : public ::testing::Test {
 protected:
  // emplace destroys any earlier model and builds a new one over the fixture's current members, so
  // tests must set record and appliances before calling. open() must follow construction. For an
  // unknown level the model stays closed.
  ApplianceEditorModel& Open(int level, bool isNew) {
    model.emplace(level, record, isNew, appliances, recentConfigs, recentScripts, messages, usage, clock);
    model->open();
    return *model;
  }
  // Edits a record of the list, as the configuration list does.
  ApplianceEditorModel& Edit(int level, ApplianceConfig r) {
    // The list holds only a copy of the edited record, so its own MAC is present and isNew is
    // false, as when a row of the list is edited.
    record = std::move(r);
    appliances = {record};
    return Open(level, false);
  }
  // Shorthand for a control's state. It needs a model to exist, so it is only used after Open or
  // Edit.
  const EditorControlState& S(EditorControl c) const { return model->control(c); }
  // Mimics the operator: enter the box, type, leave, so the box's leaving rules run. The ASSERT
  // ends only this helper when setText refuses (a hidden box or a refused character), but it still
  // fails the test, naming the box's symbol.
  void Type(EditorControl box, std::string_view text) {
    model->focusGained(box);
    ASSERT_TRUE(model->setText(box, text)) << EditorControlSymbol(box);
    model->focusLost(box);
  }
  // Selects by the enum's integer value, which relies on the enum order matching the drop-down
  // items (Basic, Advanced, Manual for the configuration).
  void Choose(ConfigurationChoice choice) { model->selectItem(C::ConfigurationType, static_cast<int>(choice)); }
  void Choose(ProductChoice choice) { model->selectItem(C::ProductType, static_cast<int>(choice)); }
  // The confirmation is left last, so its rule compares against the password already typed.
  void TypePassword(std::string_view password) {
    Type(C::AppPassword, password);
    Type(C::AppConfirm, password);
  }
  // The error icons on show, by symbol, with their tooltips.
  std::map<std::string, std::string> ShownErrors() const {
    // Only visible controls whose symbol contains "ERR" count, so hidden icons with stale tooltips
    // never appear in the result.
    std::map<std::string, std::string> shown;
    for (std::size_t i = 0; i < kEditorControlCount; ++i) {
      auto c = static_cast<EditorControl>(i);
      std::string symbol = EditorControlSymbol(c);
      if (S(c).visible && symbol.find("ERR") != std::string::npos) shown[symbol] = S(c).tooltip;
    }
    return shown;
  }
  // All visible controls by symbol, including labels and hints, for comparing whole layouts.
  std::set<std::string> Visible() const {
    std::set<std::string> visible;
    for (std::size_t i = 0; i < kEditorControlCount; ++i) {
      auto c = static_cast<EditorControl>(i);
      if (S(c).visible) visible.insert(EditorControlSymbol(c));
    }
    return visible;
  }
  // Writes a real one-line file in the temporary folder, so the model's file-exists check passes,
  // and returns its full path.
  std::string File(const std::string& name) {
    std::string path = dir / name;
    test::WriteTextFile(path, "x\n");
    return path;
  }

  // A new record by default. Tests that edit replace it through Edit.
  ApplianceConfig record = EmptyRecord(2);
  std::vector<ApplianceConfig> appliances;
  std::vector<std::string> recentConfigs;
  std::vector<std::string> recentScripts;
  test::RecordingMessages messages;
  UsageLog usage;
  test::FakeClock clock;
  test::TempDir dir;
  // Optional, so that each Open can rebuild the model in place while the fixture lives on.
  std::optional<ApplianceEditorModel> model;
};

// Every control must have an "IDC_" symbol that maps back to the same control and a numeric
// identifier no other control shares. The set's insert reports false on a repeated identifier.
TEST(ApplianceEditorControls, EveryControlHasItsSymbolAndIdentifier) {
  std::set<int> ids;
  for (std::size_t i = 0; i < kEditorControlCount; ++i) {
    auto c = static_cast<EditorControl>(i);
    std::string symbol = EditorControlSymbol(c);
    // rfind at position 0 returns 0 only when the symbol begins with the prefix.
    EXPECT_EQ(symbol.rfind("IDC_", 0), 0u) << symbol;
    EXPECT_EQ(EditorControlFromSymbol(symbol), c) << symbol;
    EXPECT_TRUE(ids.insert(EditorControlId(c)).second) << symbol;
  }
  EXPECT_EQ(EditorControlSymbol(C::AppCfgErrIp), "IDC_APP_CFG_ERR_IP");
  EXPECT_EQ(EditorControlSymbol(C::Grub2DuplicateInfo), "IDC_GRUB2_DUPLICATE_INFO");
  // A symbol that is not in the table yields no control.
  EXPECT_EQ(EditorControlFromSymbol("IDC_ISO_FILENAME"), std::nullopt);
}

// Levels 1 to 3 have a dialog template, and level 1 uses a different one from levels 2 and 3. Any
// other level gives 0 and leaves the model closed.
TEST_F(ApplianceEditorModelTest, TemplateByLevel) {
  EXPECT_EQ(ApplianceEditorModel::DialogResource(1), 142);
  EXPECT_EQ(ApplianceEditorModel::DialogResource(2), 146);
  EXPECT_EQ(ApplianceEditorModel::DialogResource(3), 146);
  for (int level : {0, 4, -1}) {
    Open(level, true);
    EXPECT_FALSE(model->isOpen()) << level;
    EXPECT_EQ(ApplianceEditorModel::DialogResource(level), 0);
  }
  // A closed model refuses OK and leaves the record as it was.
  ApplianceConfig before = record;
  EXPECT_FALSE(model->pressOk());
  EXPECT_EQ(record, before);
}

// Level 1 offers only the MAC and the three network rows. The set checks the controls that are
// present at all, which is wider than the visible ones.
TEST_F(ApplianceEditorModelTest, LevelOneEditsOnlyTheAddressOfAManualAppliance) {
  record = EmptyRecord(1);
  Open(1, true);
  ASSERT_TRUE(model->isOpen());
  EXPECT_EQ(model->initialFocus(), C::AppIpaddress);
  std::set<std::string> present;
  for (std::size_t i = 0; i < kEditorControlCount; ++i) {
    auto c = static_cast<EditorControl>(i);
    if (S(c).present) present.insert(EditorControlSymbol(c));
  }
  EXPECT_EQ(present, (std::set<std::string>{"IDC_APP_EDIT_MAC", "IDC_MAC_INFO", "IDC_APP_CFG_ERR", "IDC_LABEL_ADDRESS",
                                            "IDC_APP_IPADDRESS", "IDC_APP_CFG_ERR_IP", "IDC_LABEL_SUBNET",
                                            "IDC_APP_SUBNET_MASK", "IDC_APP_CFG_ERR_SUBNET", "IDC_LABEL_GATEWAY",
                                            "IDC_APP_DEFAULT_GW", "IDC_APP_CFG_ERR_GW"}));
  EXPECT_FALSE(S(C::AppHostname).visible);
  // The address error already carries its tooltip at level 1, while the TAK icon, which has no
  // place here, keeps an empty one.
  EXPECT_EQ(S(C::AppCfgErrIp).tooltip, vt::kAddress);
  EXPECT_EQ(S(C::AppCfgErrTak).tooltip, "");
  // No ASCII filter at this level, and absent boxes take nothing.
  EXPECT_FALSE(model->setText(C::AppHostname, "gw"));
  // The password box is absent at this level, so acceptTyped refuses the input without raising the
  // ASCII warning.
  EXPECT_FALSE(model->acceptTyped(C::AppPassword, "\xc3\xa9"));
  EXPECT_TRUE(messages.shown.empty());

  // Typed in small letters, the MAC is stored in capitals, as the expected record shows.
  Type(C::AppEditMac, "00:1c:7f:00:00:02");
  Type(C::AppIpaddress, "10.0.0.5");
  Type(C::AppSubnetMask, "255.0.0.0");
  Type(C::AppDefaultGw, "10.0.0.1");
  ASSERT_TRUE(model->pressOk());
  EXPECT_TRUE(model->result());
  // Built from the level-1 empty record, so nothing beyond the MAC and the network is expected to
  // change on OK.
  ApplianceConfig expected = EmptyRecord(1);
  expected.mac = "00:1C:7F:00:00:02";
  expected.ipv4 = "10.0.0.5";
  expected.subnet = "255.0.0.0";
  expected.defaultGw = "10.0.0.1";
  EXPECT_EQ(record, expected);
}

TEST_F(ApplianceEditorModelTest, ChoicesShowTheirControls) {
  // Controls shown whatever type is chosen. Each case adds its own group to these.
  const std::set<std::string> always = {"IDC_APP_EDIT_MAC",   "IDC_MAC_INFO",        "IDC_CONFIGURATION_TYPE",
                                        "IDC_APP_HOSTNAME",   "IDC_LABEL_ADDRESS",   "IDC_APP_IPADDRESS",
                                        "IDC_LABEL_SUBNET",   "IDC_APP_SUBNET_MASK", "IDC_LABEL_GATEWAY",
                                        "IDC_APP_DEFAULT_GW", "IDC_LABEL_PASSWORD",  "IDC_APP_PASSWORD",
                                        "IDC_LABEL_CONFIRM",  "IDC_APP_CONFIRM",     "IDC_POSTSCRIPT_CHECK",
                                        "IDC_SPECIFIC_COMBO", "IDC_SPECIFIC_BROWSE", "IDC_ADDITIONAL_CONFIG_INFO"};
  const std::set<std::string> basic = {"IDC_PRODUCT_TXT", "IDC_PRODUCT_TYPE", "IDC_UPLOAD_DATA_CHECK",
                                       "IDC_EXPLAIN_UPLOAD_DATA"};
  const std::set<std::string> takOwn = {"IDC_OWN_TAK",  "IDC_LABEL_TAK",         "IDC_APP_TAK",
                                        "IDC_TAK_INFO", "IDC_LABEL_CONFIRM_TAK", "IDC_APP_CONFIRM_TAK"};
  const std::set<std::string> adminRows = {"IDC_LABEL_ADMIN_NAME", "IDC_APP_ADMIN_NAME", "IDC_OWN_ADMIN_PASSWORD"};
  const std::set<std::string> adminOwn = {"IDC_LABEL_ADMIN_PASSWORD",         "IDC_APP_ADMIN_PASSWORD",
                                          "IDC_ADMIN_PASSWORD_INFO",          "IDC_GRUB2_DUPLICATE_INFO",
                                          "IDC_LABEL_CONFIRM_ADMIN_PASSWORD", "IDC_APP_CONFIRM_ADMIN_PASSWORD"};
  auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  // One edited record per case. The shown set lists only what this type adds to the always-visible
  // controls.
  struct Case {
    int level;
    DeploymentType type;
    bool hasTak;
    bool hasAdminPassword;
    std::set<std::string> shown;  // besides the controls every choice shows
  };
  // Gateway types without their own TAK show the TAK article link instead of the TAK boxes.
  // Management at level 3 shows the administrator rows, and its own administrator password adds
  // that group. Advanced (CustomFtw) and Manual show no Basic group at all.
  const Case cases[] = {
      {2, DeploymentType::SingleGw, false, false, with(basic, {"IDC_CLUSTER", "IDC_OWN_TAK", "IDC_TAK_KB"})},
      {2, DeploymentType::ClusterGw, true, false, with(with(basic, takOwn), {"IDC_CLUSTER"})},
      {2, DeploymentType::PrimaryMgmt, false, false,
       with(basic, {"IDC_PRIMARY_MGMT_RADIO", "IDC_SECONDARY_MGMT_RADIO", "IDC_MGMT_TXT"})},
      {2, DeploymentType::Standalone, false, false, with(basic, {"IDC_MGMT_TXT"})},
      {3, DeploymentType::PrimaryMgmt, false, false,
       with(with(basic, adminRows), {"IDC_PRIMARY_MGMT_RADIO", "IDC_SECONDARY_MGMT_RADIO", "IDC_ADMIN_PASSWORD_KB"})},
      {3, DeploymentType::Standalone, false, true, with(with(basic, adminRows), adminOwn)},
      {3, DeploymentType::SecondaryMgmt, false, false,
       with(basic, {"IDC_PRIMARY_MGMT_RADIO", "IDC_SECONDARY_MGMT_RADIO", "IDC_OWN_TAK", "IDC_TAK_KB"})},
      {3,
       DeploymentType::CustomFtw,
       false,
       false,
       {"IDC_CONFIG_SYSTEM_COMBO", "IDC_CONFIG_SYSTEM_BROWSE", "IDC_KB_LINK"}},
      {3, DeploymentType::Manual, false, false, {"IDC_MANUAL_TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(typeKeyword(c.type)) + " at level " + std::to_string(c.level));
    ApplianceConfig r = Existing(c.type);
    r.hasTak = c.hasTak;
    r.tak = c.hasTak ? "tak-1" : "";
    // Only types that use an administrator get a name, so the record matches what the chosen type
    // can hold.
    r.adminName = TypeUsesAdmin(c.type) ? "admin" : "";
    r.hasAdminPassword = c.hasAdminPassword;
    r.adminPassword = c.hasAdminPassword ? "secret" : "";
    Edit(c.level, r);
    EXPECT_EQ(model->initialFocus(), C::ConfigurationType);
    EXPECT_EQ(model->chosenType(), c.type);
    EXPECT_EQ(Visible(), with(always, c.shown));
    EXPECT_EQ(S(C::Cluster).checked, c.type == DeploymentType::ClusterGw);
    EXPECT_EQ(S(C::OwnTak).checked, c.hasTak);
    EXPECT_EQ(S(C::AppTak).text, r.tak);
    EXPECT_EQ(S(C::AppConfirmTak).text, r.tak);
    // Administrator fields are filled from the record only at level 3. At level 2 the boxes stay
    // empty even though the record has a name.
    EXPECT_EQ(S(C::AppAdminName).text, c.level == 3 ? r.adminName : "");
    EXPECT_EQ(S(C::AppConfirmAdminPassword).text, c.level == 3 ? r.adminPassword : "");
    // The configuration drop-down shows the label of the configuration choice derived from the
    // record's type.
    EXPECT_EQ(S(C::ConfigurationType).text, ConfigurationChoiceLabel(EditorChoicesForType(c.type).configuration));
  }
}

// New record at level 3, so the Basic choice and its product list are on offer from the start.
TEST_F(ApplianceEditorModelTest, SwitchingChoicesSwapsGroupsAndDropsTheirErrors) {
  Open(3, true);
  // Item order matches the ConfigurationChoice and ProductChoice enums that Choose passes as
  // indices.
  EXPECT_EQ(S(C::ConfigurationType).items, (std::vector<std::string>{"Basic", "Advanced", "Manual"}));
  EXPECT_EQ(S(C::ProductType).items, (std::vector<std::string>{"Security Gateway", "Security Management",
                                                               "Standalone (Security Management and Gateway)"}));
  // Choosing Security Management ticks the primary radio first, which makes the type PrimaryMgmt
  // until the operator changes it.
  Choose(ProductChoice::SecurityManagement);
  ASSERT_TRUE(S(C::PrimaryMgmtRadio).checked);
  // The radios exclude each other, and the secondary one turns the type into SecondaryMgmt, which
  // offers the TAK group.
  model->setChecked(C::SecondaryMgmtRadio, true);
  EXPECT_FALSE(S(C::PrimaryMgmtRadio).checked);
  EXPECT_EQ(model->chosenType(), DeploymentType::SecondaryMgmt);
  model->setChecked(C::OwnTak, true);
  // "abc" fails the TAK rule, and this is the only icon showing.
  Type(C::AppTak, "abc");
  EXPECT_EQ(ShownErrors(), (std::map<std::string, std::string>{{"IDC_APP_CFG_ERR_TAK", vt::kTak}}));

  // Back to primary: the TAK group hides and its error goes with it, while the administrator rows
  // appear.
  model->setChecked(C::PrimaryMgmtRadio, true);
  EXPECT_FALSE(S(C::AppTak).visible);
  EXPECT_TRUE(S(C::AppAdminName).visible);
  Type(C::AppAdminName, "");
  EXPECT_EQ(ShownErrors(), (std::map<std::string, std::string>{{"IDC_APP_ADMIN_NAME_ERR", vt::kAdminName}}));
  // The TAK group returns, but its icon stays hidden until its rule runs again, and the
  // administrator error left with its group.
  model->setChecked(C::SecondaryMgmtRadio, true);
  EXPECT_TRUE(S(C::AppTak).visible);
  EXPECT_TRUE(ShownErrors().empty()) << "an icon comes back only when its rule runs again";

  // "abd" differs from the "abc" still in the TAK box. Unticking the own-TAK check then hides both
  // boxes, and no error stays behind.
  Type(C::AppConfirmTak, "abd");
  model->setChecked(C::OwnTak, false);
  EXPECT_TRUE(S(C::TakKb).visible);
  EXPECT_TRUE(ShownErrors().empty());

  // The script box follows its check box, and unticking drops its error.
  model->setChecked(C::PostscriptCheck, true);
  EXPECT_TRUE(S(C::SpecificCombo).enabled);
  EXPECT_FALSE(model->pressOk());
  EXPECT_EQ(ShownErrors().count("IDC_ERR_SPECIFIC_SCRIPT"), 1u);
  model->setChecked(C::PostscriptCheck, false);
  EXPECT_FALSE(S(C::SpecificCombo).enabled);
  EXPECT_FALSE(S(C::SpecificBrowse).enabled);
  EXPECT_EQ(ShownErrors().count("IDC_ERR_SPECIFIC_SCRIPT"), 0u);

  // Actions on hidden controls do nothing.
  model->setChecked(C::Cluster, true);
  EXPECT_FALSE(model->cluster());
  EXPECT_EQ(model->clickLink(C::KbLink), "");
}

// Opening a new record at level 2 shows the fixed tooltips, cue banner and box settings.
TEST_F(ApplianceEditorModelTest, TooltipsAndHints) {
  Open(2, true);
  EXPECT_EQ(S(C::MacInfo).tooltip, "MAC address of a management interface on Halvern Appliance");
  EXPECT_TRUE(S(C::MacInfo).visible);
  EXPECT_EQ(S(C::AdditionalConfigInfo).tooltip, "Use clish script for the configuration of additional parameters");
  EXPECT_TRUE(S(C::AdditionalConfigInfo).visible);
  EXPECT_EQ(S(C::TakInfo).tooltip, "Notice: The information will be stored in clear text on the USB device");
  EXPECT_EQ(S(C::ErrSpecificScript).tooltip, "Error: file not found");
  EXPECT_EQ(S(C::AppAdminNameErr).tooltip, "") << "the administrator's tooltips come with level 3";
  EXPECT_EQ(S(C::AppHostname).cueBanner, "gw-[mac suffixes]");
  EXPECT_TRUE(S(C::AppEditMac).enabled);
  EXPECT_TRUE(S(C::AppEditMac).upperCase);
  // 17 characters hold six two-digit groups and their five colons.
  EXPECT_EQ(S(C::AppEditMac).maxLength, 17u);
  // A new record opens with the upload check ticked and the password masked.
  EXPECT_TRUE(S(C::UploadDataCheck).checked);
  EXPECT_TRUE(S(C::AppPassword).masked);

  // Level 3 brings its own MAC hint and the administrator tooltips, which level 2 left empty.
  Edit(3, Existing(DeploymentType::Standalone));
  EXPECT_EQ(S(C::MacInfo).tooltip, "Mgmt interface in Halvern Appliances and eth0 interface in Ruvo Zavidos");
  EXPECT_EQ(S(C::AppAdminPasswordErr).tooltip, "Admin passowrd cannot be blank");
  EXPECT_EQ(S(C::Grub2DuplicateInfo).tooltip,
            "Tessel OS will use the same password one time to configure the password for the maintenance mode. After "
            "this initial configuration, a change in one of these passwords does not change the other password. You "
            "must change each password separately.");
  EXPECT_TRUE(S(C::AppEditMac).upperCase);
  // The link control's text carries its anchor inside <a> tags.
  EXPECT_EQ(S(C::KbLink).text,
            "This file will be used as input to first time configuration. Refer to  <a>kb10401</a> on how to generate "
            "this file.");
}

// Each case types into its boxes through Type, so every box listed is left in turn, and exactly
// one icon must then show with its message.
TEST_F(ApplianceEditorModelTest, FieldRulesRunWhenTheirBoxLosesTheFocus) {
  struct Case {
    DeploymentType type;
    std::vector<std::pair<EditorControl, std::string>> texts;  // the last box is the one left
    EditorControl icon;
    std::string message;
  };
  const Case cases[] = {
      {DeploymentType::SingleGw, {{C::AppTak, "abc"}}, C::AppCfgErrTak, vt::kTak},
      {DeploymentType::SingleGw,
       {{C::AppTak, "abcd"}, {C::AppConfirmTak, "abce"}},
       C::AppCfgErrConfirmTak,
       vt::kTakConfirm},
      {DeploymentType::Standalone, {{C::AppAdminName, ""}}, C::AppAdminNameErr, vt::kAdminName},
      {DeploymentType::Standalone, {{C::AppAdminPassword, ""}}, C::AppAdminPasswordErr, vt::kAdminPassword},
      {DeploymentType::Standalone,
       {{C::AppConfirmAdminPassword, "other"}},
       C::AppConfirmAdminPasswordErr,
       vt::kAdminPasswordConfirm},
      {DeploymentType::Manual, {{C::AppHostname, "a..b"}}, C::AppHostnameErr, vt::kHostnamePartStart},
      {DeploymentType::Manual, {{C::AppHostname, "10.1.1.1"}}, C::AppHostnameErr, vt::kHostnameIsAddress},
      {DeploymentType::Manual, {{C::AppIpaddress, "10.0.0.0"}}, C::AppCfgErrIp, vt::kAddress},
      {DeploymentType::Manual, {{C::AppSubnetMask, "255.0.255.0"}}, C::AppCfgErrSubnet, vt::kSubnetMask},
      {DeploymentType::Manual, {{C::AppDefaultGw, "192.168.1.1"}}, C::AppCfgErrGw, vt::kGatewayEqualsAddress},
      {DeploymentType::Manual, {{C::AppDefaultGw, "10.0.0.1"}}, C::AppCfgErrGw, vt::kGatewaySubnet},
      {DeploymentType::Manual, {{C::AppDefaultGw, "10.0.0.0"}}, C::AppCfgErrGw, vt::kAddress},
      {DeploymentType::Manual, {{C::AppPassword, "abcdef"}}, C::AppCfgErrPassword, vt::kPasswordSimple},
      {DeploymentType::Manual, {{C::AppPassword, "abc"}}, C::AppCfgErrPassword, vt::kPasswordShort},
      {DeploymentType::Manual, {{C::AppConfirm, "Abcdef2"}}, C::AppCfgErrConfirm, vt::kPasswordConfirm},
      // Advanced still judges a partly filled network.
      {DeploymentType::CustomFtw,
       {{C::AppIpaddress, "10.0.0.1"}, {C::AppSubnetMask, ""}},
       C::AppCfgErrSubnet,
       vt::kSubnetMask},
      {DeploymentType::CustomFtw,
       {{C::AppPassword, ""}, {C::AppConfirm, "x"}},
       C::AppCfgErrConfirm,
       vt::kPasswordConfirm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EditorControlSymbol(c.icon) + " " + c.texts.back().second);
    ApplianceConfig r = Existing(c.type);
    r.adminName = TypeUsesAdmin(c.type) ? "admin" : "";
    // Both flags start false, so the TAK and administrator-password boxes start empty until the
    // checks below are ticked.
    r.hasAdminPassword = r.hasTak = false;
    Edit(3, r);
    // Ticking checks that are hidden for the case's type changes nothing, so the same two lines
    // serve every type.
    model->setChecked(C::OwnTak, true);
    model->setChecked(C::OwnAdminPassword, true);
    for (const auto& [box, text] : c.texts) Type(box, text);
    EXPECT_EQ(ShownErrors(), (std::map<std::string, std::string>{{EditorControlSymbol(c.icon), c.message}}));
  }
}

// Leaving a box and OK judge a field with one rule; they differ only where leaving is
// lenient on purpose (an empty password under "Advanced" is not judged yet).
TEST_F(ApplianceEditorModelTest, LeavingABoxAndOkGiveTheFieldTheSameVerdict) {
  // An empty text stands for "no icon visible" in both expectations.
  const std::string kNone;
  struct Case {
    DeploymentType type;
    // These texts are set without focus events, so only the box named in left has its leaving rule
    // run.
    std::vector<std::pair<EditorControl, std::string>> texts;  // set without leaving
    EditorControl left;
    EditorControl icon;
    std::string onLeaving;
    std::string onOk;
  };
  const Case cases[] = {
      {DeploymentType::SingleGw,
       {{C::AppEditMac, "00:1C:7F"}},
       C::AppEditMac,
       C::AppCfgErr,
       vt::kMacSyntax,
       vt::kMacSyntax},
      {DeploymentType::SingleGw, {{C::AppTak, "abc"}}, C::AppTak, C::AppCfgErrTak, vt::kTak, vt::kTak},
      {DeploymentType::SingleGw,
       {{C::AppTak, "abcd"}, {C::AppConfirmTak, "abce"}},
       C::AppConfirmTak,
       C::AppCfgErrConfirmTak,
       vt::kTakConfirm,
       vt::kTakConfirm},
      {DeploymentType::Standalone,
       {{C::AppAdminName, ""}},
       C::AppAdminName,
       C::AppAdminNameErr,
       vt::kAdminName,
       vt::kAdminName},
      {DeploymentType::Standalone,
       {{C::AppAdminPassword, ""}},
       C::AppAdminPassword,
       C::AppAdminPasswordErr,
       vt::kAdminPassword,
       vt::kAdminPassword},
      {DeploymentType::Standalone,
       {{C::AppAdminPassword, "a"}, {C::AppConfirmAdminPassword, "b"}},
       C::AppConfirmAdminPassword,
       C::AppConfirmAdminPasswordErr,
       vt::kAdminPasswordConfirm,
       vt::kAdminPasswordConfirm},
      {DeploymentType::Manual,
       {{C::AppHostname, "gw-"}},
       C::AppHostname,
       C::AppHostnameErr,
       vt::kHostnameEnd,
       vt::kHostnameEnd},
      {DeploymentType::Manual, {{C::AppIpaddress, ""}}, C::AppIpaddress, C::AppCfgErrIp, vt::kAddress, vt::kAddress},
      {DeploymentType::Manual,
       {{C::AppSubnetMask, "255.0.255.0"}},
       C::AppSubnetMask,
       C::AppCfgErrSubnet,
       vt::kSubnetMask,
       vt::kSubnetMask},
      {DeploymentType::Manual,
       {{C::AppDefaultGw, "10.0.0.1"}},
       C::AppDefaultGw,
       C::AppCfgErrGw,
       vt::kGatewaySubnet,
       vt::kGatewaySubnet},
      {DeploymentType::Manual,
       {{C::AppPassword, "abc"}},
       C::AppPassword,
       C::AppCfgErrPassword,
       vt::kPasswordShort,
       vt::kPasswordShort},
      {DeploymentType::Manual,
       {{C::AppConfirm, "Abcdef2"}},
       C::AppConfirm,
       C::AppCfgErrConfirm,
       vt::kPasswordConfirm,
       vt::kPasswordConfirm},
      // "Advanced" spares a blank network and empty password boxes on both paths...
      {DeploymentType::CustomFtw,
       {{C::AppIpaddress, ""}, {C::AppSubnetMask, ""}, {C::AppDefaultGw, ""}},
       C::AppIpaddress,
       C::AppCfgErrIp,
       kNone,
       kNone},
      {DeploymentType::CustomFtw,
       {{C::AppIpaddress, "10.0.0.1"}, {C::AppSubnetMask, ""}, {C::AppDefaultGw, ""}},
       C::AppSubnetMask,
       C::AppCfgErrSubnet,
       vt::kSubnetMask,
       vt::kSubnetMask},
      {DeploymentType::CustomFtw,
       {{C::AppPassword, ""}, {C::AppConfirm, ""}},
       C::AppConfirm,
       C::AppCfgErrConfirm,
       kNone,
       kNone},
      // ...but a confirmation typed without a password is compared at once,
      {DeploymentType::CustomFtw,
       {{C::AppPassword, ""}, {C::AppConfirm, "Abcdef1"}},
       C::AppConfirm,
       C::AppCfgErrConfirm,
       vt::kPasswordConfirm,
       vt::kPasswordConfirm},
      // while the empty password itself is judged by OK only.
      {DeploymentType::CustomFtw,
       {{C::AppPassword, ""}, {C::AppConfirm, "Abcdef1"}},
       C::AppPassword,
       C::AppCfgErrPassword,
       kNone,
       vt::kPasswordShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EditorControlSymbol(c.left) + " " + c.texts.back().second);
    ApplianceConfig r = Existing(c.type);
    r.adminName = TypeUsesAdmin(c.type) ? "admin" : "";
    r.hasAdminPassword = r.hasTak = false;
    // A fresh record and an empty list, so the MAC rule never reports a duplicate and only the
    // case's own fields are judged.
    record = r;
    appliances = {};
    Open(3, true);
    model->setChecked(C::OwnTak, true);
    model->setChecked(C::OwnAdminPassword, true);
    // setText alone does not run the leaving rules; only the focusLost below judges the left box.
    for (const auto& [box, text] : c.texts) ASSERT_TRUE(model->setText(box, text));
    model->focusGained(c.left);
    model->focusLost(c.left);
    // A hidden icon counts as no error, whatever its tooltip still holds.
    EXPECT_EQ(S(c.icon).visible ? S(c.icon).tooltip : kNone, c.onLeaving) << "on leaving";
    // OK judges every field at once. The result is ignored, since most cases leave other fields
    // invalid.
    model->pressOk();
    EXPECT_EQ(S(c.icon).visible ? S(c.icon).tooltip : kNone, c.onOk) << "on OK";
  }
}

// A field's error goes once the box it reads is mended, without judging a box the
// operator has not reached.
TEST_F(ApplianceEditorModelTest, MendingTheBoxARuleReadsHidesThatRulesError) {
  // A mismatched confirmation is mended by changing the password box, because the confirmation
  // rule reads both boxes.
  Open(2, true);
  TypePassword("Abcdef1");
  Type(C::AppConfirm, "Abcdef2");
  ASSERT_EQ(ShownErrors().count("IDC_APP_CFG_ERR_CONFIRM"), 1u);
  Type(C::AppPassword, "Abcdef2");
  EXPECT_EQ(ShownErrors().count("IDC_APP_CFG_ERR_CONFIRM"), 0u);

  // Leaving the password box while the confirmation is still empty must not judge the
  // confirmation.
  Open(2, true);
  Type(C::AppPassword, "Abcdef1");  // the confirmation is still to come
  EXPECT_TRUE(ShownErrors().empty());

  Open(2, true);
  Type(C::AppIpaddress, "192.168.1.1");
  Type(C::AppSubnetMask, "255.255.255.0");
  Type(C::AppDefaultGw, "10.0.0.1");
  ASSERT_EQ(ShownErrors().count("IDC_APP_CFG_ERR_GW"), 1u);
  Type(C::AppIpaddress, "10.0.0.2");
  EXPECT_EQ(ShownErrors().count("IDC_APP_CFG_ERR_GW"), 0u);
}

// The list holds the edited record's MAC and a second one, "...:09", which any other record must
// not reuse.
TEST_F(ApplianceEditorModelTest, MacRuleAndUniqueness) {
  ApplianceConfig other = Existing(DeploymentType::SingleGw);
  other.mac = "00:1C:7F:00:00:09";
  struct Case {
    bool isNew;
    std::string typed;
    std::string message;
  };
  // A duplicate is found whatever case it is typed in, an all-zero or short MAC fails the syntax
  // rule, and an existing record may keep its own MAC.
  const Case cases[] = {
      {true, "00:1c:7f:00:00:09", vt::kMacInUse},  // typed in lower case, stored in capitals
      {true, "00:00:00:00:00:00", vt::kMacSyntax},
      {true, "00:1C:7F:00:00:0", vt::kMacSyntax},
      {true, "00:1C:7F:00:00:0A", ""},
      {false, kMac, ""},  // its own MAC is in the list, but unchanged
      {false, "00:1C:7F:00:00:09", vt::kMacInUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Existing cases edit the record whose MAC is in the list. New cases start from an empty
    // level-2 record.
    record = Existing(DeploymentType::SingleGw);
    if (c.isNew) record = EmptyRecord(2);
    appliances = {Existing(DeploymentType::SingleGw), other};
    Open(2, c.isNew);
    // Showing the syntax error first proves that a valid MAC really hides an icon, rather than one
    // never appearing.
    model->setText(C::AppEditMac, "bad");
    model->focusLost(C::AppEditMac);
    ASSERT_TRUE(S(C::AppCfgErr).visible);
    ASSERT_TRUE(model->setText(C::AppEditMac, c.typed));
    model->focusLost(C::AppEditMac);
    EXPECT_EQ(S(C::AppCfgErr).visible, !c.message.empty());
    if (!c.message.empty()) {
      EXPECT_EQ(S(C::AppCfgErr).tooltip, c.message);
    }
  }
  // setText accepts a 21-character MAC but the box keeps only its first 17: "00:1C:7F:00:00:0A".
  EXPECT_TRUE(model->setText(C::AppEditMac, "00:1C:7F:00:00:0AFFFF"));
  EXPECT_EQ(S(C::AppEditMac).text, "00:1C:7F:00:00:0A") << "the box holds 17 characters";
}

TEST_F(ApplianceEditorModelTest, AsciiOnlyBoxesRefuseOtherCharacters) {
  // Ends in two non-ASCII bytes, which the filtered boxes must refuse.
  const std::string accented = "caf\xc3\xa9";
  // One warning, with OK only, is expected for each refused input.
  const Message warning{vt::kAsciiOnly, "Brevane", MessageIcon::Warning, MessageButtons::Ok, MessageAnswer::Ok, true};
  struct Case {
    int level;
    EditorControl box;
    bool filtered;
  };
  // Hostname, password, TAK and administrator boxes are filtered. The MAC box and the script
  // drop-down accept any characters.
  const Case cases[] = {
      {2, C::AppHostname, true},      {2, C::AppPassword, true},
      {2, C::AppConfirm, true},       {2, C::AppTak, true},
      {2, C::AppConfirmTak, true},    {3, C::AppAdminName, true},
      {3, C::AppAdminPassword, true}, {3, C::AppConfirmAdminPassword, true},
      {2, C::AppEditMac, false},      {2, C::SpecificCombo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EditorControlSymbol(c.box));
    ApplianceConfig r = Existing(DeploymentType::Standalone);
    r.adminName = "admin";
    r.hasAdminPassword = true;
    r.adminPassword = "old";
    r.hasTak = true;
    r.tak = "old";
    Edit(c.level, r);
    // The record is Standalone, which hides the TAK boxes, so a gateway product is chosen to make
    // them available.
    if (c.box == C::AppTak || c.box == C::AppConfirmTak) Choose(ProductChoice::SecurityGateway);
    // Enables the script drop-down so that it can take text at all.
    model->setChecked(C::PostscriptCheck, true);
    messages.shown.clear();
    std::string before = S(c.box).text;
    // A filtered box refuses both the keystroke and the whole text, warning each time and keeping
    // its old text. An unfiltered one takes both silently.
    EXPECT_EQ(model->acceptTyped(c.box, "\xc3\xa9"), !c.filtered);
    EXPECT_EQ(model->setText(c.box, accented), !c.filtered);
    if (c.filtered) {
      EXPECT_EQ(messages.shown, (std::vector<Message>{warning, warning}));
      EXPECT_EQ(S(c.box).text, before);
    } else {
      EXPECT_TRUE(messages.shown.empty());
    }
    // Plain ASCII is always accepted, even right after a refusal.
    EXPECT_TRUE(model->acceptTyped(c.box, "plain"));
  }
}

// The catch-all record shows "Any" in a disabled MAC box, opens under Manual, and displays the
// default password unmasked in both boxes.
TEST_F(ApplianceEditorModelTest, CatchAllRecordKeepsTheDefaultPasswordUntouched) {
  Edit(2, DefaultRecord(2));
  EXPECT_EQ(S(C::AppEditMac).text, "Any");
  EXPECT_FALSE(S(C::AppEditMac).enabled);
  EXPECT_FALSE(S(C::AppEditMac).upperCase);
  EXPECT_EQ(model->configurationChoice(), ConfigurationChoice::Manual);
  EXPECT_TRUE(model->defaultShown());
  for (EditorControl box : {C::AppPassword, C::AppConfirm}) {
    EXPECT_EQ(S(box).text, "velka");
    EXPECT_FALSE(S(box).masked);
  }
  EXPECT_EQ(S(C::AppIpaddress).text, "192.168.1.1");
  // A disabled box has no rule, so leaving it shows no error.
  model->focusLost(C::AppEditMac);  // disabled: no rule
  EXPECT_TRUE(ShownErrors().empty());
  // Nothing was touched, so OK writes back exactly the catch-all record, default password
  // included.
  ASSERT_TRUE(model->pressOk());
  EXPECT_EQ(record, DefaultRecord(2));
}

// Leaving Manual for Basic empties and masks the default password boxes, since Basic does not keep
// a shown default.
TEST_F(ApplianceEditorModelTest, LeavingManualMasksAndEmptiesTheDefaultPassword) {
  Edit(2, DefaultRecord(2));
  Choose(ConfigurationChoice::Basic);
  EXPECT_FALSE(model->defaultShown());
  for (EditorControl box : {C::AppPassword, C::AppConfirm}) {
    EXPECT_EQ(S(box).text, "");
    EXPECT_TRUE(S(box).masked);
  }
  // The empty password now fails, and the failed OK leaves the record as it was.
  EXPECT_FALSE(model->pressOk());
  EXPECT_EQ(ShownErrors(), (std::map<std::string, std::string>{{"IDC_APP_CFG_ERR_PASSWORD", vt::kPasswordShort}}));
  EXPECT_EQ(record, DefaultRecord(2));

  TypePassword(kGoodPassword);
  ASSERT_TRUE(model->pressOk());
  // The record keeps its own "default" MAC even though the box showed "Any". Basic starts with the
  // gateway product, so the type becomes SingleGw.
  EXPECT_EQ(record.mac, "default");
  EXPECT_EQ(record.type, DeploymentType::SingleGw);
  EXPECT_EQ(record.password, kGoodPassword);
  EXPECT_EQ(record.uploadInfo, UploadInfo::True);
}

// A non-Manual record whose password equals the default text opens with both boxes empty and
// masked.
TEST_F(ApplianceEditorModelTest, OpeningAnotherTypeWithTheDefaultPasswordMasksIt) {
  ApplianceConfig r = Existing(DeploymentType::SingleGw);
  r.password = "velka";
  Edit(2, r);
  EXPECT_FALSE(model->defaultShown());
  EXPECT_EQ(S(C::AppPassword).text, "");
  EXPECT_TRUE(S(C::AppConfirm).masked);

  // Under "Manual", clicking into a box drops the shown default too.
  Edit(2, DefaultRecord(2));
  model->focusGained(C::AppConfirm);
  EXPECT_FALSE(model->defaultShown());
  EXPECT_EQ(S(C::AppPassword).text, "");
  EXPECT_TRUE(S(C::AppPassword).masked);
}

// A stored hash is shown as a six-character mask and is kept as long as neither password box is
// entered.
TEST_F(ApplianceEditorModelTest, StoredHashIsKeptUntilAPasswordBoxIsEntered) {
  ApplianceConfig r = Existing(DeploymentType::SingleGw);
  r.password = "$1$abcdefgh$0123456789012345678901";
  r.passwordIsHash = true;
  Edit(2, r);
  EXPECT_TRUE(model->storedHash());
  EXPECT_EQ(S(C::AppPassword).text, "??????");
  EXPECT_EQ(S(C::AppConfirm).text, "??????");
  EXPECT_TRUE(S(C::AppPassword).masked);
  model->focusLost(C::AppPassword);  // no rule judges the mask
  EXPECT_TRUE(ShownErrors().empty());
  // OK writes back the record unchanged, hash flag included.
  ASSERT_TRUE(model->pressOk());
  EXPECT_EQ(record, r);

  Edit(2, r);
  // Entering a password box discards the hash and empties both boxes, so the password must be
  // typed again.
  model->focusGained(C::AppConfirm);
  EXPECT_FALSE(model->storedHash());
  EXPECT_EQ(S(C::AppPassword).text, "");
  EXPECT_EQ(S(C::AppConfirm).text, "");
  EXPECT_FALSE(model->pressOk());
  EXPECT_EQ(ShownErrors().count("IDC_APP_CFG_ERR_PASSWORD"), 1u);
  // OK fails on the empty password, and the record still holds the hash until a valid password is
  // stored.
  EXPECT_EQ(record, r) << "the record stays untouched while a rule fails";
  TypePassword("N3wSecret");
  ASSERT_TRUE(model->pressOk());
  EXPECT_FALSE(record.passwordIsHash);
  EXPECT_EQ(record.password, "N3wSecret");
}

// Text set without any focus event replaces the hash as well, so OK stores the new clear password.
TEST_F(ApplianceEditorModelTest, TextSetWithoutTheFocusStillReplacesTheStoredHash) {
  ApplianceConfig r = Existing(DeploymentType::SingleGw);
  r.password = "$1$abcdefgh$0123456789012345678901";
  r.passwordIsHash = true;
  Edit(2, r);
  ASSERT_TRUE(model->setText(C::AppPassword, "N3wSecret"));
  ASSERT_TRUE(model->setText(C::AppConfirm, "N3wSecret"));
  ASSERT_TRUE(model->pressOk());
  EXPECT_FALSE(record.passwordIsHash);
  EXPECT_EQ(record.password, "N3wSecret");
}

// A file must exist for the Advanced choice to pass OK, so one is written before the model opens.
TEST_F(ApplianceEditorModelTest, AdvancedAcceptsBlankNetworkHostnameAndPassword) {
  const std::string ftw = File("config_system.cfg");
  Open(2, true);
  Type(C::AppEditMac, "00:1c:7f:aa:bb:cc");
  // Under "Basic" the blank fields are errors as soon as they are left...
  Type(C::AppIpaddress, "");
  Type(C::AppSubnetMask, "");
  Type(C::AppPassword, "");
  Type(C::AppConfirm, "");
  EXPECT_EQ(ShownErrors(), (std::map<std::string, std::string>{{"IDC_APP_CFG_ERR_IP", vt::kAddress},
                                                               {"IDC_APP_CFG_ERR_SUBNET", vt::kSubnetMask},
                                                               {"IDC_APP_CFG_ERR_PASSWORD", vt::kPasswordShort}}));
  // ...and entering "Advanced" takes them back.
  Choose(ConfigurationChoice::Advanced);
  EXPECT_TRUE(ShownErrors().empty());
  for (EditorControl box : {C::AppIpaddress, C::AppSubnetMask, C::AppDefaultGw, C::AppPassword, C::AppConfirm}) {
    model->focusGained(box);
    model->focusLost(box);
  }
  EXPECT_TRUE(ShownErrors().empty());

  // Under Advanced only the configuration file is missing.
  EXPECT_FALSE(model->pressOk());
  EXPECT_EQ(ShownErrors(), (std::map<std::string, std::string>{{"IDC_ERR_CONFIG_SYSTEM", vt::kFileNotFound}}));
  // A browsed file clears the file error at once.
  model->fileChosen(C::ConfigSystemBrowse, ftw);
  EXPECT_TRUE(ShownErrors().empty());
  ASSERT_TRUE(model->pressOk());
  // Only MAC, type and file are stored. The blank network and password stay as in the empty
  // record.
  ApplianceConfig expected = EmptyRecord(2);
  expected.mac = "00:1C:7F:AA:BB:CC";
  expected.type = DeploymentType::CustomFtw;
  expected.configFile = ftw;
  EXPECT_EQ(record, expected);
  // The browsed file is recorded in the recent configuration list.
  EXPECT_EQ(recentConfigs, std::vector<std::string>{ftw});
}

// The edited Advanced record names no configuration file, so OK fails on it.
TEST_F(ApplianceEditorModelTest, LeavingAdvancedDropsTheFileError) {
  Edit(2, Existing(DeploymentType::CustomFtw));
  EXPECT_FALSE(model->pressOk());
  EXPECT_EQ(ShownErrors().count("IDC_ERR_CONFIG_SYSTEM"), 1u);
  // Leaving Advanced and coming back drops the file error without a rule being run again.
  Choose(ConfigurationChoice::Manual);
  Choose(ConfigurationChoice::Advanced);
  EXPECT_TRUE(ShownErrors().empty());
  // A path typed into the drop-down works as well as a browsed one.
  ASSERT_TRUE(model->setText(C::ConfigSystemCombo, File("a.cfg")));
  ASSERT_TRUE(model->pressOk());
  EXPECT_EQ(record.configFile, dir / "a.cfg");
  // The record's password, filled in, is kept under Advanced.
  EXPECT_EQ(record.password, kGoodPassword);
}

// Fields are filled with setText only, so no rule runs until OK, which must then report every
// failure together.
TEST_F(ApplianceEditorModelTest, OkShowsEveryFailureAtOnceAndCancelKeepsTheRecord) {
  Open(3, true);
  const ApplianceConfig before = record;
  // The administrator name stays empty, and "pw" and "pW" differ only in case but still fail the
  // confirmation.
  Choose(ProductChoice::Standalone);
  model->setChecked(C::OwnAdminPassword, true);
  ASSERT_TRUE(model->setText(C::AppAdminPassword, "pw"));
  ASSERT_TRUE(model->setText(C::AppConfirmAdminPassword, "pW"));
  ASSERT_TRUE(model->setText(C::AppHostname, "-gw"));
  ASSERT_TRUE(model->setText(C::AppIpaddress, "10.0.0.0"));
  ASSERT_TRUE(model->setText(C::AppSubnetMask, "255.0.0.0"));
  ASSERT_TRUE(model->setText(C::AppDefaultGw, "11.0.0.1"));
  ASSERT_TRUE(model->setText(C::AppPassword, "Abcdef1"));
  ASSERT_TRUE(model->setText(C::AppConfirm, "Abcdef1"));
  model->setChecked(C::PostscriptCheck, true);
  ASSERT_TRUE(model->setText(C::SpecificCombo, dir.path()));  // a folder is no file

  // A failed OK leaves the dialog open and the record untouched.
  EXPECT_FALSE(model->pressOk());
  EXPECT_TRUE(model->isOpen());
  EXPECT_EQ(ShownErrors(), (std::map<std::string, std::string>{
                               {"IDC_APP_CFG_ERR", vt::kMacSyntax},
                               {"IDC_APP_ADMIN_NAME_ERR", vt::kAdminName},
                               {"IDC_APP_CONFIRM_ADMIN_PASSWORD_ERR", vt::kAdminPasswordConfirm},
                               {"IDC_APP_HOSTNAME_ERR", vt::kHostnamePartStart},
                               {"IDC_APP_CFG_ERR_IP", vt::kAddress},
                               {"IDC_APP_CFG_ERR_GW", vt::kGatewaySubnet},
                               {"IDC_ERR_SPECIFIC_SCRIPT", vt::kFileNotFound},
                           }));
  EXPECT_EQ(record, before);

  // Typing in the drop-down drops its error.
  ASSERT_TRUE(model->setText(C::SpecificCombo, File("post.sh")));
  EXPECT_EQ(ShownErrors().count("IDC_ERR_SPECIFIC_SCRIPT"), 0u);
  // Cancel closes the dialog, reports no result and keeps the record.
  model->pressCancel();
  EXPECT_FALSE(model->isOpen());
  EXPECT_FALSE(model->result());
  EXPECT_EQ(record, before);
}

// The record starts as a cluster gateway with its own TAK, a post script and upload refused.
TEST_F(ApplianceEditorModelTest, StoreKeepsOnlyWhatTheChosenTypeUses) {
  ApplianceConfig r = Existing(DeploymentType::ClusterGw);
  r.hasTak = true;
  r.tak = "tak-1";
  r.hasScript = true;
  r.scriptFile = File("post.sh");
  r.uploadInfo = UploadInfo::False;
  Edit(3, r);
  // The script is not in the empty recent list, so the model adds it on top and selects it.
  EXPECT_EQ(S(C::SpecificCombo).text, r.scriptFile) << "a script missing from the recent list goes on top";
  EXPECT_EQ(S(C::SpecificCombo).items, std::vector<std::string>{r.scriptFile});
  EXPECT_EQ(S(C::SpecificCombo).selection, 0);
  EXPECT_FALSE(S(C::UploadDataCheck).checked);

  // On OK the TAK settings are cleared because Standalone has no TAK, while the administrator is
  // stored and the script kept.
  Choose(ProductChoice::Standalone);
  Type(C::AppAdminName, "admin");
  model->setChecked(C::OwnAdminPassword, true);
  Type(C::AppAdminPassword, "Secret");
  Type(C::AppConfirmAdminPassword, "Secret");
  model->setChecked(C::UploadDataCheck, true);
  ASSERT_TRUE(model->pressOk());
  ApplianceConfig expected = r;
  expected.type = DeploymentType::Standalone;
  expected.hasTak = false;
  expected.tak = "";
  expected.adminName = "admin";
  expected.hasAdminPassword = true;
  expected.adminPassword = "Secret";
  expected.uploadInfo = UploadInfo::True;
  EXPECT_EQ(record, expected);

  // At level 2 the administrator is never stored.
  Edit(2, expected);
  ASSERT_TRUE(model->pressOk());
  EXPECT_EQ(record.adminName, "");
  EXPECT_FALSE(record.hasAdminPassword);
  EXPECT_EQ(record.adminPassword, "");

  // Unticking the script drops its path.
  Edit(2, expected);
  model->setChecked(C::PostscriptCheck, false);
  ASSERT_TRUE(model->pressOk());
  EXPECT_FALSE(record.hasScript);
  EXPECT_EQ(record.scriptFile, "");
}

// Under Basic the upload setting is written from the check. An unset value becomes ticked, so it
// is stored as True. Under Manual the stored value, even Unset, is left as it was.
TEST_F(ApplianceEditorModelTest, OnlyBasicTypesSetTheUploadSetting) {
  struct Case {
    UploadInfo before;
    ConfigurationChoice choice;
    std::optional<bool> click;
    UploadInfo after;
  };
  const Case cases[] = {
      {UploadInfo::Unset, ConfigurationChoice::Basic, std::nullopt, UploadInfo::True},
      {UploadInfo::False, ConfigurationChoice::Basic, std::nullopt, UploadInfo::False},
      {UploadInfo::True, ConfigurationChoice::Basic, false, UploadInfo::False},
      {UploadInfo::False, ConfigurationChoice::Manual, std::nullopt, UploadInfo::False},
      {UploadInfo::Unset, ConfigurationChoice::Manual, std::nullopt, UploadInfo::Unset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    ApplianceConfig r = Existing(DeploymentType::SingleGw);
    r.uploadInfo = c.before;
    Edit(2, r);
    // The click comes before the choice, so the Basic case stores a check unticked earlier.
    if (c.click) model->setChecked(C::UploadDataCheck, *c.click);
    Choose(c.choice);
    ASSERT_TRUE(model->pressOk());
    EXPECT_EQ(record.uploadInfo, c.after);
  }
}

// Ten recent scripts fill the drop-down. Browsing while the script check is off changes nothing,
// because the browse button is disabled.
TEST_F(ApplianceEditorModelTest, BrowsedFilesGoOnTopOfTheDropDownAndTheRecentList) {
  recentScripts = Paths("/scripts/s", 10);
  Open(2, true);
  model->fileChosen(C::SpecificBrowse, "/new/post.sh");
  EXPECT_EQ(S(C::SpecificCombo).items, Paths("/scripts/s", 10)) << "the browse button is off without the check";
  model->setChecked(C::PostscriptCheck, true);
  ASSERT_TRUE(model->setText(C::SpecificCombo, "/scripts/s4"));
  // The dialog starts in the folder of the path now in the drop-down ("/scripts" for
  // "/scripts/s4") and shows all files.
  FileDialogRequest request = model->browseRequest(C::SpecificBrowse);
  EXPECT_EQ(request.filterName, "ALL");
  EXPECT_EQ(request.filterPattern, "*.*");
  EXPECT_EQ(request.startDirectory, "/scripts");

  // A new path goes on top and the list keeps ten entries, so "/scripts/s9" drops out of both the
  // drop-down and the recent list.
  model->fileChosen(C::SpecificBrowse, "/new/post.sh");  // the eleventh path
  std::vector<std::string> expected = Paths("/scripts/s", 9);
  expected.insert(expected.begin(), "/new/post.sh");
  EXPECT_EQ(S(C::SpecificCombo).items, expected);
  EXPECT_EQ(S(C::SpecificCombo).selection, 0);
  EXPECT_EQ(S(C::SpecificCombo).text, "/new/post.sh");
  EXPECT_EQ(recentScripts, expected);

  model->fileChosen(C::SpecificBrowse, "/scripts/s3");  // known: moves up, nothing falls out
  // "/scripts/s3" sits at index 4 after the new path. It moves to the top and the length stays
  // ten.
  expected.erase(expected.begin() + 4);
  expected.insert(expected.begin(), "/scripts/s3");
  EXPECT_EQ(S(C::SpecificCombo).items, expected);
  EXPECT_EQ(recentScripts, expected);
  // An empty path from the dialog leaves the drop-down's text alone.
  model->fileChosen(C::SpecificBrowse, "");  // the dialog was cancelled
  EXPECT_EQ(S(C::SpecificCombo).text, "/scripts/s3");
  // Script browsing never touches the recent configuration list.
  EXPECT_TRUE(recentConfigs.empty());
}

TEST_F(ApplianceEditorModelTest, FileDropDownsTakePathsOf260Characters) {
  // 1 + 259 = 260 characters, the most the drop-down holds.
  const std::string longest = "/" + std::string(259, 'p');
  const struct {
    std::string path;
    std::string taken;  // what the drop-down then holds
  } cases[] = {
      {longest, longest}, {longest + "q", ""},  // browsed: refused rather than cut into another path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.size());
    Open(2, true);
    model->setChecked(C::PostscriptCheck, true);
    // A browsed path one character over the limit is refused, leaving the drop-down empty, rather
    // than cut short into a different path.
    model->fileChosen(C::SpecificBrowse, c.path);
    EXPECT_EQ(S(C::SpecificCombo).text, c.taken);
  }
  EXPECT_EQ(S(C::SpecificCombo).maxLength, 260u);
  // Typed text, by contrast, is cut to the box's 260 characters.
  ASSERT_TRUE(model->setText(C::SpecificCombo, longest + "q"));
  EXPECT_EQ(S(C::SpecificCombo).text, longest) << "typed text is cut to the box";
}

// Each visible article link returns its address and logs one usage event. The admin-password link
// needs level 3 and a Standalone record with an administrator.
TEST_F(ApplianceEditorModelTest, LinksRecordTheirEventAndOpenTheArticle) {
  ApplianceConfig r = Existing(DeploymentType::Standalone);
  r.adminName = "admin";
  Edit(3, r);
  EXPECT_EQ(model->clickLink(C::AdminPasswordKb), "https://support.halvern.com/solutions?id=kb10402");
  Choose(ProductChoice::SecurityGateway);
  EXPECT_EQ(model->clickLink(C::TakKb), "https://support.halvern.com/solutions?id=kb10402");
  Choose(ConfigurationChoice::Advanced);
  EXPECT_EQ(model->clickLink(C::KbLink), "https://support.halvern.com/solutions?id=kb10401");
  // The fake clock is never advanced, so all three events carry the same time, narrowed to 32
  // bits.
  const auto at = static_cast<std::int32_t>(clock.seconds.load());
  EXPECT_EQ(usage.specific(), (std::vector<UsageEvent>{
                                  {at, "Appliance Configuration", "user click on randomize admin password kb", ""},
                                  {at, "Appliance Configuration", "user click on randomize TAK kb", ""},
                                  {at, "Appliance Configuration", "user click on first time configuration kb", ""},
                              }));
  EXPECT_TRUE(messages.shown.empty());

  // The upload explanation opens no address. It shows one information message instead and logs no
  // usage event, so the count stays at three.
  Choose(ConfigurationChoice::Basic);
  EXPECT_EQ(model->clickLink(C::ExplainUploadData), "");
  const std::string text =
      "If you enable this setting, the Security Management Server and Security Gateways may upload data that will "
      "help Halvern provide you with optimal services. The service synchronizes gateway information from your "
      "Quillon, with your Tarnholm account information. It gives you a better mapping between Tarnholm SKUs and your "
      "actual gateways.\n\nThis setting of a Security Management Server applies to all relevant Security Gateways.\n"
      "You can always change this setting in the Quillon -> Global Properties -> Security Management Access.\n\n"
      "For more information, see kb10404.";
  EXPECT_EQ(messages.shown, (std::vector<Message>{{text, "Send data to Halvern", MessageIcon::Information,
                                                   MessageButtons::Ok, MessageAnswer::Ok, true}}));
  EXPECT_EQ(usage.specific().size(), 3u);
}

}  // namespace
}  // namespace brevane
