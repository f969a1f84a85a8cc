// The appliance editor over its model, driven with the keyboard and the mouse.
#include "ui/appliance_editor_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/appliance_editor_model.h"
#include "dialog_fixtures.h"
#include "ui_fixtures.h"

namespace brevane::test {
namespace {

namespace text = appliance_editor_text;

class ApplianceEditorDialogTest : public ::testing::Test {
 protected:
  // Opens the editor on `record` (owned by the fixture) and shows it.
  void Open(int level, ApplianceConfig start, bool isNew = false) {
    record = std::move(start);
    // The old dialog was built over the old model, so it is destroyed before the next line
    // replaces that model.
    dialog.reset();
    // Each open builds a fresh model over the harness's appliance list and recent choices; the
    // model writes accepted values back into `record`, which the tests read after OK.
    model =
        std::make_unique<ApplianceEditorModel>(level, record, isNew, h.config.appliances, h.recent.configFileChoices(),
                                               h.recent.scriptChoices(), h.messages, h.usage, h.clock);
    // ASSERT inside a void helper only returns from Open, so on failure the test goes on with no
    // dialog built.
    ASSERT_TRUE(model->open());
    dialog = std::make_unique<ApplianceEditorDialog>(*model, h.files, &h.filter);
    dialog->show();
    dialog->activateWindow();
    // Waiting until the window is exposed lets the later clicks, key presses and focus checks land
    // on a shown window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  template <typename T>
  T* Find(const char* name) const {
    // findChild searches all descendants by object name, and the names are the dialog's
    // resource-style identifiers.
    T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    // A missing widget fails the test with its name in the message, and the null pointer is still
    // handed back.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
  QLabel* Icon(const char* name) const { return Find<QLabel>(name); }
  // OK is pressed with the mouse, so the dialog runs its checks as on a real click.
  void Ok() { QTest::mouseClick(Find<QPushButton>("IDOK"), Qt::LeftButton); }
  // Clicks into a box and types, as the operator does.
  void Type(const char* name, const char* typed) {
    QLineEdit* edit = Edit(name);
    // The click gives the box focus first, so the typed keys pass through its own input handling
    // and leaving it later runs its rule.
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(edit, typed);
  }

  // Fake files, messages, usage, clock, links, configuration and recent lists that the model and
  // dialog are wired to.
  DialogHarness h;
  ApplianceConfig record;
  std::unique_ptr<ApplianceEditorModel> model;
  // Declared after the model, so at teardown the dialog is destroyed before the model it was built
  // over.
  std::unique_ptr<ApplianceEditorDialog> dialog;
};

TEST_F(ApplianceEditorDialogTest, TheCatchAllRecordKeepsTheDefaultPasswordShownInClear) {
  // The catch-all record behaves the same at levels 2 and 3: the MAC reads "Any" and is locked,
  // the type is Manual, and the default password is shown unmasked.
  for (int level : {2, 3}) {
    SCOPED_TRACE(level);
    // The harness level is set too, so its configuration agrees with the level handed to the
    // model.
    h.setLevel(level);
    Open(level, DefaultRecord(level));
    EXPECT_EQ(dialog->objectName(), "IDD_ADD_CONFIG_APPLIANCE_VERSION_2");
    EXPECT_EQ(dialog->windowTitle(), "Appliance Configuration");
    EXPECT_EQ(Edit("IDC_APP_EDIT_MAC")->text(), "Any");
    EXPECT_FALSE(Edit("IDC_APP_EDIT_MAC")->isEnabled());
    EXPECT_EQ(Icon("IDC_MAC_INFO")->toolTip(), text::kMacHintExisting);
    EXPECT_EQ(Find<QComboBox>("IDC_CONFIGURATION_TYPE")->currentText(), "Manual");
    // Focus starts on the configuration type, since the locked MAC box cannot take it.
    EXPECT_EQ(dialog->focusWidget(), Find<QComboBox>("IDC_CONFIGURATION_TYPE"));
    EXPECT_TRUE(Find<QLabel>("IDC_MANUAL_TXT")->isVisible());
    EXPECT_FALSE(Find<QComboBox>("IDC_PRODUCT_TYPE")->isVisible());
    for (const char* box : {"IDC_APP_PASSWORD", "IDC_APP_CONFIRM"}) {
      EXPECT_EQ(Edit(box)->text(), "velka") << box;
      EXPECT_EQ(Edit(box)->echoMode(), QLineEdit::Normal) << box;
    }
    EXPECT_EQ(Edit("IDC_APP_HOSTNAME")->placeholderText(), "gw-[mac suffixes]");
    EXPECT_EQ(Edit("IDC_APP_IPADDRESS")->text(), "192.168.1.1");
    EXPECT_TRUE(Icon("IDC_ADDITIONAL_CONFIG_INFO")->isVisible());
    EXPECT_FALSE(Icon("IDC_APP_CFG_ERR_PASSWORD")->isVisible());
    // OK with the untouched defaults is accepted and closes the window.
    Ok();
    EXPECT_TRUE(model->result());
    EXPECT_FALSE(dialog->isVisible());
    // The row shows "Any" but the record keeps "default" as its MAC.
    EXPECT_EQ(record.mac, "default");
    EXPECT_EQ(record.password, "velka");
    EXPECT_EQ(record.type, DeploymentType::Manual);
  }
}

TEST_F(ApplianceEditorDialogTest, SwitchingTheCatchAllToBasicDemandsANewPassword) {
  Open(2, DefaultRecord(2));
  // Index 0 of the type drop-down is Basic, picked through the popup as an operator would.
  PickFromPopup(Find<QComboBox>("IDC_CONFIGURATION_TYPE"), 0);
  EXPECT_EQ(Find<QComboBox>("IDC_CONFIGURATION_TYPE")->currentText(), "Basic");
  EXPECT_TRUE(Find<QComboBox>("IDC_PRODUCT_TYPE")->isVisible());
  EXPECT_EQ(ItemTexts(Find<QComboBox>("IDC_PRODUCT_TYPE")),
            (QStringList{"Security Gateway", "Security Management", "Standalone (Security Management and Gateway)"}));
  EXPECT_TRUE(Find<QWidget>("IDC_CLUSTER")->isVisible());
  EXPECT_TRUE(Find<QLabel>("IDC_TAK_KB")->isVisible());
  // Leaving Manual empties the kept password and masks both boxes, so a new one must be typed.
  for (const char* box : {"IDC_APP_PASSWORD", "IDC_APP_CONFIRM"}) {
    EXPECT_EQ(Edit(box)->text(), "") << box;
    EXPECT_EQ(Edit(box)->echoMode(), QLineEdit::Password) << box;
  }

  // OK stays open while the password fails, and says why beside the box.
  Ok();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(model->result());
  EXPECT_TRUE(Icon("IDC_APP_CFG_ERR_PASSWORD")->isVisible());
  EXPECT_EQ(Icon("IDC_APP_CFG_ERR_PASSWORD")->toolTip(), "Password must be 6 characters at least");
  // A refused OK writes nothing back, so the record still holds Manual.
  EXPECT_EQ(record.type, DeploymentType::Manual);

  // The upload explanation is a box of its own.
  ActivateLink(Find<QLabel>("IDC_EXPLAIN_UPLOAD_DATA"));
  // The fake message service records each box shown; exactly one is expected here.
  ASSERT_EQ(h.messages.shown.size(), 1u);
  EXPECT_EQ(h.messages.shown[0].caption, text::kUploadCaption);
  EXPECT_EQ(h.messages.shown[0].text, text::kUploadExplanation);

  Type("IDC_APP_PASSWORD", "Secret12");
  // Clicking into the confirmation box leaves the password box, which reruns its rule and hides
  // the error.
  Type("IDC_APP_CONFIRM", "Secret12");
  EXPECT_FALSE(Icon("IDC_APP_CFG_ERR_PASSWORD")->isVisible());  // the rule ran when the box was left
  Ok();
  EXPECT_TRUE(model->result());
  EXPECT_EQ(record.type, DeploymentType::SingleGw);
  EXPECT_EQ(record.password, "Secret12");
  // The upload flag comes out True although the test never touched it.
  EXPECT_EQ(record.uploadInfo, UploadInfo::True);
}

TEST_F(ApplianceEditorDialogTest, AStoredHashStaysUntilAPasswordBoxIsClicked) {
  ApplianceConfig read = Appliance(2, "00:11:22:33:44:55");
  read.password = "$1$salt$hash";
  read.passwordIsHash = true;

  Open(2, read);
  for (const char* box : {"IDC_APP_PASSWORD", "IDC_APP_CONFIRM"}) {
    // A stored hash is never shown; both boxes hold a fixed mask instead.
    EXPECT_EQ(Edit(box)->text(), "??????") << box;
    EXPECT_EQ(Edit(box)->echoMode(), QLineEdit::Password) << box;
  }
  // OK without touching either box keeps the hash and its flag as read.
  Ok();
  ASSERT_TRUE(model->result());
  EXPECT_EQ(record.password, "$1$salt$hash");
  EXPECT_TRUE(record.passwordIsHash);

  // The second open starts again from the same hashed record.
  Open(2, read);
  // Clicking either box, here the confirmation, empties both.
  QTest::mouseClick(Edit("IDC_APP_CONFIRM"), Qt::LeftButton);
  EXPECT_EQ(Edit("IDC_APP_PASSWORD")->text(), "");
  EXPECT_EQ(Edit("IDC_APP_CONFIRM")->text(), "");
  Ok();
  // With both boxes now empty, OK refuses with the length error.
  EXPECT_FALSE(model->result());
  EXPECT_TRUE(Icon("IDC_APP_CFG_ERR_PASSWORD")->isVisible());
  Type("IDC_APP_PASSWORD", "Fresh123");
  Type("IDC_APP_CONFIRM", "Fresh123");
  Ok();
  ASSERT_TRUE(model->result());
  EXPECT_EQ(record.password, "Fresh123");
  // A typed password clears the hash flag.
  EXPECT_FALSE(record.passwordIsHash);
}

TEST_F(ApplianceEditorDialogTest, AdvancedWithAnExistingFileAndBlankFieldsIsAccepted) {
  const std::string file = h.dir / "ftw.cfg";
  WriteTextFile(file, "install_security_gw=true\n");
  // A new record gets the new-record MAC hint and a MAC box that takes input.
  Open(2, EmptyRecord(2), /*isNew=*/true);
  EXPECT_EQ(Icon("IDC_MAC_INFO")->toolTip(), text::kMacHintNew);
  Type("IDC_APP_EDIT_MAC", "00:11:22:33:44:55");
  // Index 1 is Advanced: it shows the configuration file drop-down and hides the product type.
  PickFromPopup(Find<QComboBox>("IDC_CONFIGURATION_TYPE"), 1);
  EXPECT_TRUE(Find<QComboBox>("IDC_CONFIG_SYSTEM_COMBO")->isVisible());
  EXPECT_FALSE(Find<QComboBox>("IDC_PRODUCT_TYPE")->isVisible());

  // Without the file, OK points at the drop-down.
  Ok();
  // The drop-down is still empty at this point, so OK is refused with the file error.
  EXPECT_FALSE(model->result());
  EXPECT_TRUE(Icon("IDC_ERR_CONFIG_SYSTEM")->isVisible());
  EXPECT_EQ(Icon("IDC_ERR_CONFIG_SYSTEM")->toolTip(), "Error: file not found");

  // The fake file dialog answers the next request with this path.
  h.files.answers = {file};
  QTest::mouseClick(Find<QPushButton>("IDC_CONFIG_SYSTEM_BROWSE"), Qt::LeftButton);
  ASSERT_EQ(h.files.asked.size(), 1u);
  // Browsing asks for an existing file under a single all-files filter.
  EXPECT_EQ(h.files.asked[0].request.filters, (std::vector<FileFilter>{{"ALL", "*.*"}}));
  EXPECT_TRUE(h.files.asked[0].request.fileMustExist);
  EXPECT_EQ(Find<QComboBox>("IDC_CONFIG_SYSTEM_COMBO")->currentText().toStdString(), file);
  EXPECT_FALSE(Icon("IDC_ERR_CONFIG_SYSTEM")->isVisible());
  Ok();
  ASSERT_TRUE(model->result());
  EXPECT_EQ(record.type, DeploymentType::CustomFtw);
  EXPECT_EQ(record.mac, "00:11:22:33:44:55");
  EXPECT_EQ(record.configFile, file);
  // Under Advanced, a blank address and a blank password are both accepted.
  EXPECT_EQ(record.ipv4, "");
  EXPECT_EQ(record.password, "");
  // The accepted file joins the recent configuration files.
  EXPECT_EQ(h.recent.configFileChoices(), std::vector<std::string>{file});
}

TEST_F(ApplianceEditorDialogTest, UnderAdvancedAConfirmationWithoutAPasswordIsComparedWhenLeft) {
  Open(2, EmptyRecord(2), /*isNew=*/true);
  PickFromPopup(Find<QComboBox>("IDC_CONFIGURATION_TYPE"), 1);
  // Entering the empty password box and tabbing out of it shows no error under Advanced.
  QTest::mouseClick(Edit("IDC_APP_PASSWORD"), Qt::LeftButton);
  QTest::keyClick(Edit("IDC_APP_PASSWORD"), Qt::Key_Tab);
  EXPECT_FALSE(Icon("IDC_APP_CFG_ERR_PASSWORD")->isVisible());  // the password is optional here

  Type("IDC_APP_CONFIRM", "Secret12");
  // Leaving the confirmation compares it with the still empty password, so only the mismatch error
  // appears.
  QTest::keyClick(Edit("IDC_APP_CONFIRM"), Qt::Key_Tab);
  EXPECT_TRUE(Icon("IDC_APP_CFG_ERR_CONFIRM")->isVisible());
  EXPECT_EQ(Icon("IDC_APP_CFG_ERR_CONFIRM")->toolTip(), "Password does not match the confirm password");
  EXPECT_FALSE(Icon("IDC_APP_CFG_ERR_PASSWORD")->isVisible());

  // OK judges the empty password once its confirmation holds something.
  Ok();
  EXPECT_FALSE(model->result());
  EXPECT_TRUE(Icon("IDC_APP_CFG_ERR_CONFIRM")->isVisible());
  EXPECT_TRUE(Icon("IDC_APP_CFG_ERR_PASSWORD")->isVisible());
  EXPECT_EQ(Icon("IDC_APP_CFG_ERR_PASSWORD")->toolTip(), "Password must be 6 characters at least");

  // Typing the password to match takes both errors away as the box is left.
  Type("IDC_APP_PASSWORD", "Secret12");
  // Leaving the password box reruns both rules, since the confirmation is judged against it.
  QTest::keyClick(Edit("IDC_APP_PASSWORD"), Qt::Key_Tab);
  EXPECT_FALSE(Icon("IDC_APP_CFG_ERR_PASSWORD")->isVisible());
  EXPECT_FALSE(Icon("IDC_APP_CFG_ERR_CONFIRM")->isVisible());
}

TEST_F(ApplianceEditorDialogTest, AFileDropDownTakesAPathOf260Characters) {
  Open(2, DefaultRecord(2));
  // Ticking the post-script mark enables the script drop-down.
  ClickMark(Find<QAbstractButton>("IDC_POSTSCRIPT_CHECK"));
  auto* combo = Find<QComboBox>("IDC_SPECIFIC_COMBO");
  // One slash plus 259 characters makes 260; one more character is typed to probe the limit.
  const std::string path = "/" + std::string(259, 's');
  combo->setFocus();
  QTest::keyClicks(combo->lineEdit(), QString::fromStdString(path + "x"));
  // The trailing "x" was dropped, so the box holds exactly the 260 characters.
  EXPECT_EQ(combo->currentText().toStdString(), path);
  Ok();
  // The path does not exist, so OK shows the file error, yet the whole 260-character text reaches
  // the model.
  EXPECT_EQ(Icon("IDC_ERR_SPECIFIC_SCRIPT")->toolTip(), "Error: file not found");
  EXPECT_EQ(model->control(EditorControl::SpecificCombo).text, path);
}

TEST_F(ApplianceEditorDialogTest, NonAsciiIsRefusedInTheHostnameTypedAndPasted) {
  Open(2, DefaultRecord(2));
  // The same warning box is expected for every refused input below.
  const Message warning = WarningBox("Only ascii characters are allowed", "Brevane", true);
  Type("IDC_APP_HOSTNAME", "gw");
  // An e with an acute accent, as a keyboard types it.
  QTest::sendKeyEvent(QTest::Click, Edit("IDC_APP_HOSTNAME"), Qt::Key_Eacute, QString::fromUtf8("\xc3\xa9"), {});
  // The accented key is refused and a warning shown, leaving "gw" unchanged.
  EXPECT_EQ(Edit("IDC_APP_HOSTNAME")->text(), "gw");
  ASSERT_EQ(h.messages.shown.size(), 1u);
  EXPECT_EQ(h.messages.shown[0], warning);

  // A paste holding any non-ASCII character is refused whole: its ASCII "-h" is not kept either.
  QApplication::clipboard()->setText(QString::fromUtf8("-h\xc3\xb4te"));
  QTest::keyClick(Edit("IDC_APP_HOSTNAME"), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Edit("IDC_APP_HOSTNAME")->text(), "gw");
  ASSERT_EQ(h.messages.shown.size(), 2u);
  EXPECT_EQ(h.messages.shown[1], warning);

  // An ASCII paste goes in without a warning.
  QApplication::clipboard()->setText("-1");
  QTest::keyClick(Edit("IDC_APP_HOSTNAME"), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Edit("IDC_APP_HOSTNAME")->text(), "gw-1");
  EXPECT_EQ(h.messages.shown.size(), 2u);
  Ok();
  ASSERT_TRUE(model->result());
  EXPECT_EQ(record.hostname, "gw-1");
}

TEST_F(ApplianceEditorDialogTest, TheMacBoxTakesCapitalsAndItsRuleRunsWhenItIsLeft) {
  h.setLevel(1);
  Open(1, EmptyRecord(1), /*isNew=*/true);
  // Level 1 uses the version-1 layout with no configuration type drop-down, and focus starts on
  // the address.
  EXPECT_EQ(dialog->objectName(), "IDD_ADD_CONFIG_APPLIANCE_VERSION_1");
  EXPECT_EQ(dialog->focusWidget(), Edit("IDC_APP_IPADDRESS"));
  EXPECT_EQ(dialog->findChild<QComboBox*>("IDC_CONFIGURATION_TYPE"), nullptr);
  Type("IDC_APP_EDIT_MAC", "0a:1b");
  // Lower-case hex is turned into capitals as it is typed.
  EXPECT_EQ(Edit("IDC_APP_EDIT_MAC")->text(), "0A:1B");
  // No error is shown while typing; the rule runs only once the box is left.
  EXPECT_FALSE(Icon("IDC_APP_CFG_ERR")->isVisible());
  QTest::keyClick(Edit("IDC_APP_EDIT_MAC"), Qt::Key_Tab);
  EXPECT_TRUE(Icon("IDC_APP_CFG_ERR")->isVisible());
  EXPECT_EQ(Icon("IDC_APP_CFG_ERR")->toolTip(), "Invalid hardware address: must be six octets delimited by ':'");

  // At most 17 characters.
  Type("IDC_APP_EDIT_MAC", ":2c:3d:4e:5fff");
  EXPECT_EQ(Edit("IDC_APP_EDIT_MAC")->text(), "0A:1B:2C:3D:4E:5F");
  QTest::keyClick(Edit("IDC_APP_EDIT_MAC"), Qt::Key_Tab);
  EXPECT_FALSE(Icon("IDC_APP_CFG_ERR")->isVisible());
  Type("IDC_APP_IPADDRESS", "10.0.0.1");
  Type("IDC_APP_SUBNET_MASK", "255.255.0.0");
  Ok();
  ASSERT_TRUE(model->result());
  EXPECT_EQ(record.mac, "0A:1B:2C:3D:4E:5F");
  // Level 1 records are saved as Manual, having no type choice.
  EXPECT_EQ(record.type, DeploymentType::Manual);
}

TEST_F(ApplianceEditorDialogTest, TheEleventhBrowsedScriptPushesOutTheOldest) {
  Open(2, DefaultRecord(2));
  auto* combo = Find<QComboBox>("IDC_SPECIFIC_COMBO");
  auto* browse = Find<QPushButton>("IDC_SPECIFIC_BROWSE");
  // The script drop-down starts disabled until the post-script mark is ticked.
  EXPECT_FALSE(combo->isEnabled());
  ClickMark(Find<QAbstractButton>("IDC_POSTSCRIPT_CHECK"));
  ASSERT_TRUE(browse->isEnabled());
  // Each browse answers with a new file, script1.sh through script11.sh in turn.
  for (int i = 1; i <= 11; ++i) {
    h.files.answers = {h.dir / ("script" + std::to_string(i) + ".sh")};
    QTest::mouseClick(browse, Qt::LeftButton);
  }
  QStringList expected;
  // Newest first, script11 down to script2: at ten entries script1 has been pushed out.
  for (int i = 11; i >= 2; --i) expected.append(QString::fromStdString(h.dir / ("script" + std::to_string(i) + ".sh")));
  EXPECT_EQ(ItemTexts(combo), expected);
  EXPECT_EQ(combo->currentIndex(), 0);
  // "Browse..." starts where the current file is.
  EXPECT_EQ(h.files.asked.back().request.folder, h.dir.path());
  // The recent script list keeps the same ten, newest at the front.
  EXPECT_EQ(h.recent.scriptChoices().size(), 10u);
  EXPECT_EQ(h.recent.scriptChoices().front(), h.dir / "script11.sh");
}

TEST_F(ApplianceEditorDialogTest, ItsLinksRecordTheirEventsAndOpenTheArticles) {
  h.setLevel(3);
  ApplianceConfig gateway = Appliance(3, "00:11:22:33:44:55");
  Open(3, gateway);
  ActivateLink(Find<QLabel>("IDC_TAK_KB"));
  // Product index 2 is Standalone, which shows the admin name box and its article link.
  PickFromPopup(Find<QComboBox>("IDC_PRODUCT_TYPE"), 2);
  EXPECT_TRUE(Edit("IDC_APP_ADMIN_NAME")->isVisible());
  ActivateLink(Find<QLabel>("IDC_ADMIN_PASSWORD_KB"));
  // Both links open the same article.
  EXPECT_EQ(h.urls.opened, (QStringList{"https://support.halvern.com/solutions?id=kb10402",
                                        "https://support.halvern.com/solutions?id=kb10402"}));
  EXPECT_EQ(h.events(),
            (std::vector<std::string>{"Appliance Configuration|user click on randomize TAK kb",
                                      "Appliance Configuration|user click on randomize admin password kb"}));
  // Cancel writes nothing back, so the record keeps its gateway type despite the product pick.
  QTest::mouseClick(Find<QPushButton>("IDCANCEL"), Qt::LeftButton);
  EXPECT_FALSE(model->result());
  EXPECT_EQ(record.type, DeploymentType::SingleGw);
}

}  // namespace
}  // namespace brevane::test
