// The configuration list window over its model, with the real appliance editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "app/config_list_model.h"
#include "autoconf/config_package.h"
#include "dialog_fixtures.h"
#include "ui_fixtures.h"

namespace brevane::test {
namespace {

// The first octet sets the MAC order: 0A before 0C before 0F.
const char* const kFirst = "0A:00:00:00:00:01";
const char* const kMiddle = "0C:00:00:00:00:01";
const char* const kLast = "0F:00:00:00:00:01";

class ConfigListDialogTest : public ::testing::Test {
 protected:
  // Opens the list; `drive` works it from inside its own event loop.
  int Configure(std::function<void(QWidget*)> drive) {
    // The callback runs once the list window is up, while configure() blocks inside that window's
    // loop.
    WhenModal([drive](QWidget* w) {
      drive(w);
      // Whatever the case did, the window ends here.
      if (w->isVisible()) QTest::mouseClick(w->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
    });
    // The launcher's result comes back: 1 after OK in these cases, 0 when the window ended by
    // cancel.
    return h.launcher.configure();
  }
  static QPushButton* Button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }
  static QTreeView* List(QWidget* w) { return w->findChild<QTreeView*>("IDC_LIST_CONFIG"); }
  // Presses "Add..." and fills the level-1 editor with a MAC and an address.
  static void AddAtLevel1(QWidget* list, const char* mac) {
    // The editor's handler is armed before Add is pressed, since the click opens the modal editor
    // and returns only after it closes.
    WhenModal([mac](QWidget* editor) {
      EXPECT_EQ(editor->objectName(), "IDD_ADD_CONFIG_APPLIANCE_VERSION_1");
      QTest::keyClicks(editor->findChild<QLineEdit*>("IDC_APP_EDIT_MAC"), mac);
      QTest::keyClicks(editor->findChild<QLineEdit*>("IDC_APP_IPADDRESS"), "10.0.0.5");
      QTest::keyClicks(editor->findChild<QLineEdit*>("IDC_APP_SUBNET_MASK"), "255.0.0.0");
      QTest::mouseClick(editor->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    });
    QTest::mouseClick(Button(list, "IDB_CONF_ADD"), Qt::LeftButton);
  }

  DialogHarness h;
};

TEST_F(ConfigListDialogTest, TheCatchAllRowReadsAnyStaysLastAndCanBeEditedButNotRemoved) {
  // Only one record is given; the list still ends with the catch-all row.
  h.setLevel(2, {Appliance(2, kMiddle)});
  const int result = Configure([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "IDD_ADD_CONFIG");
    EXPECT_EQ(w->windowTitle(), "Configuration");
    QTreeView* list = List(w);
    EXPECT_EQ(Headers(list), (QStringList{"MAC Address", "Configuration Type", "Additional Configuration"}));
    // Rows joins each row's column texts with "|".
    EXPECT_EQ(Rows(list), (QStringList{QString(kMiddle) + "|Single gateway|Not included", "Any|Manual|Not included"}));
    // The last column fills the list.
    EXPECT_EQ(list->header()->length(), list->viewport()->width());
    EXPECT_EQ(w->focusWidget(), Button(w, "IDB_CONF_ADD"));
    // Nothing is selected at first, so Edit and Remove are disabled.
    EXPECT_FALSE(Button(w, "IDB_CONF_EDIT")->isEnabled());
    EXPECT_FALSE(Button(w, "IDB_CONF_REMOVE")->isEnabled());

    // Row 1 is the catch-all: it can be edited but not removed.
    ClickRow(list, 1);
    EXPECT_TRUE(Button(w, "IDB_CONF_EDIT")->isEnabled());
    EXPECT_FALSE(Button(w, "IDB_CONF_REMOVE")->isEnabled());
    ClickRow(list, 0);
    EXPECT_TRUE(Button(w, "IDB_CONF_REMOVE")->isEnabled());

    // A double click edits; the catch-all record keeps its row at the end.
    WhenModal([](QWidget* editor) {
      auto* mac = editor->findChild<QLineEdit*>("IDC_APP_EDIT_MAC");
      EXPECT_EQ(mac->text(), "Any");
      EXPECT_FALSE(mac->isEnabled());
      QTest::keyClicks(editor->findChild<QLineEdit*>("IDC_APP_HOSTNAME"), "gw-any");
      QTest::mouseClick(editor->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    });
    DoubleClickRow(list, 1);
    EXPECT_EQ(Rows(list), (QStringList{QString(kMiddle) + "|Single gateway|Not included", "Any|Manual|Not included"}));
    // After the edit, the catch-all row alone stays selected and the list has focus.
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(1));
    EXPECT_EQ(w->focusWidget(), list);
    EXPECT_FALSE(Button(w, "IDB_CONF_REMOVE")->isEnabled());
    QTest::mouseClick(Button(w, "IDOK"), Qt::LeftButton);
  });
  EXPECT_EQ(result, 1);
  // Stored order differs from the list: the catch-all is stored first, as "default".
  ASSERT_EQ(h.config.appliances.size(), 2u);
  EXPECT_EQ(h.config.appliances[0].mac, "default");
  EXPECT_EQ(h.config.appliances[0].hostname, "gw-any");
}

TEST_F(ConfigListDialogTest, AddedRowsTakeTheirPlaceBeforeTheCatchAllRow) {
  h.setLevel(1, {Appliance(1, kMiddle, DeploymentType::Manual)});
  Configure([](QWidget* w) {
    QTreeView* list = List(w);
    // At level 1 the list has two columns, without the additional configuration.
    EXPECT_EQ(list->model()->columnCount(), 2);
    AddAtLevel1(w, kLast);
    AddAtLevel1(w, kFirst);
    // Rows are shown in MAC order with the catch-all last, whatever order they were added in.
    EXPECT_EQ(Rows(list), (QStringList{QString(kFirst) + "|Manual", QString(kMiddle) + "|Manual",
                                       QString(kLast) + "|Manual", "Any|Manual"}));
    // The new row is the one selected, and the list has the focus.
    EXPECT_TRUE(list->selectionModel()->isRowSelected(0));
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(w->focusWidget(), list);
  });
  // Stored order follows loading then adding: index 2 holds kLast and index 3 kFirst.
  ASSERT_EQ(h.config.appliances.size(), 4u);
  EXPECT_EQ(h.config.appliances[2].mac, kLast);
  EXPECT_EQ(h.config.appliances[3].mac, kFirst);
  EXPECT_EQ(h.config.appliances[3].ipv4, "10.0.0.5");
}

TEST_F(ConfigListDialogTest, RemoveAsksAndTakesTheFirstSelectedRow) {
  h.setLevel(2, {Appliance(2, kFirst), Appliance(2, kMiddle), Appliance(2, kLast)});
  Configure([this](QWidget* w) {
    QTreeView* list = List(w);
    ClickRow(list, 1);
    // A ctrl-click extends the selection to two rows.
    ClickRow(list, 2, /*ctrl=*/true);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
    QTest::mouseClick(Button(w, "IDB_CONF_REMOVE"), Qt::LeftButton);  // No, the default
    // Nothing was removed: the three records and the catch-all row remain.
    EXPECT_EQ(list->model()->rowCount(), 4);
    h.messages.answers.push_back(MessageAnswer::Yes);
    // With Yes, only row 1, kMiddle, is removed, although kLast was selected too.
    QTest::mouseClick(Button(w, "IDB_CONF_REMOVE"), Qt::LeftButton);
    EXPECT_EQ(Rows(list), (QStringList{QString(kFirst) + "|Single gateway|Not included",
                                       QString(kLast) + "|Single gateway|Not included", "Any|Manual|Not included"}));
    // The row now at index 1 is selected, and Remove stays enabled since it is not the catch-all.
    EXPECT_TRUE(list->selectionModel()->isRowSelected(1));
    EXPECT_TRUE(Button(w, "IDB_CONF_REMOVE")->isEnabled());
  });
  // The question was asked both times, once answered No and once Yes.
  EXPECT_EQ(h.texts(), (std::vector<std::string>(2, config_list_text::kRemoveQuestion)));
  EXPECT_EQ(h.config.appliances.size(), 3u);
}

TEST_F(ConfigListDialogTest, ImportsAPackageAndExportsToAZipName) {
  // A package exported from another configuration.
  Configuration other;
  other.level = 2;
  other.enabled = true;
  // The package includes its own catch-all record.
  other.appliances = {Appliance(2, kLast), Appliance(2, kFirst, DeploymentType::Standalone), DefaultRecord(2)};
  const std::string package = h.dir / "made.zip";
  ASSERT_TRUE(ExportConfigurationPackage(h.services, other, package));

  h.setLevel(2);
  // The answers go in order: the open dialog gets the package, the save dialog a name without an
  // extension.
  h.files.answers = {package, h.dir / "conf"};
  h.messages.answers = {MessageAnswer::Yes};
  const int result = Configure([](QWidget* w) {
    QTest::mouseClick(Button(w, "IDB_CONF_ADD_LOAD"), Qt::LeftButton);
    // Imported rows are shown in MAC order with the catch-all last.
    EXPECT_EQ(Rows(List(w)), (QStringList{QString(kFirst) + "|Standalone|Not included",
                                          QString(kLast) + "|Single gateway|Not included", "Any|Manual|Not included"}));
    QTest::mouseClick(Button(w, "IDB_CONF_ADD_SAVE"), Qt::LeftButton);
  });
  // The window was left by the cancel in Configure, hence 0.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(h.texts(), std::vector<std::string>{config_list_text::kImportQuestion});
  ASSERT_EQ(h.files.asked.size(), 2u);
  EXPECT_EQ(h.files.asked[0].kind, "open");
  EXPECT_EQ(h.files.asked[1].kind, "save");
  // ".zip" is added to the chosen name; nothing is written under the bare name.
  EXPECT_TRUE(std::filesystem::is_regular_file(h.dir / "conf.zip"));
  EXPECT_FALSE(std::filesystem::exists(h.dir / "conf"));
  EXPECT_EQ(h.events(),
            (std::vector<std::string>{"Configuration|import successfully", "Configuration|export successfully"}));
  // An import commits at once: cancelling the window keeps it.
  EXPECT_EQ(h.config.committedAppliances.size(), 3u);
}

// The usage hook sees the list's selection as the operator does: each row whose
// selection changes counts twice (changing, changed), whether a click changed it or
// the window refilling the list after an action.
TEST_F(ConfigListDialogTest, TheStatisticsSeeEverySelectionChangeOfTheList) {
  h.setLevel(1, {Appliance(1, kMiddle, DeploymentType::Manual)});
  std::vector<std::ptrdiff_t> changes;  // the list's item changes recorded by each step
  Configure([&](QWidget* w) {
    auto* list = List(w);
    std::ptrdiff_t before = 0;
    // Each step records how many item-change events arrived since the previous step.
    auto step = [&] {
      const std::vector<std::string> events = GenericEvents(h.usage);
      const std::ptrdiff_t now =
          std::count(events.begin(), events.end(), "Configuration|IDC_LIST_CONFIG|notify item change");
      changes.push_back(now - before);
      before = now;
    };
    ClickRow(list, 0);  // the middle row
    step();
    AddAtLevel1(w, kFirst);  // a refill: the new first row is selected
    step();
    WhenModal([](QWidget* editor) { QTest::mouseClick(editor->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton); });
    QTest::mouseClick(Button(w, "IDB_CONF_EDIT"), Qt::LeftButton);  // no change
    step();
    h.messages.answers.push_back(MessageAnswer::Yes);
    QTest::mouseClick(Button(w, "IDB_CONF_REMOVE"), Qt::LeftButton);  // a refill without a selection
    step();
    ClickRow(list, 1);  // the catch-all row
    step();
  });
  // Click one row: 2; the add refill moves the selection from one row to another: 4; a cancelled
  // edit: 0; the remove refill drops one selection: 2; clicking the catch-all: 2.
  EXPECT_EQ(changes, (std::vector<std::ptrdiff_t>{2, 4, 0, 2, 2}));
}

TEST_F(ConfigListDialogTest, TheLinkRecordsItsEventAndOpensTheArticle) {
  Configure([](QWidget* w) {
    auto* link = w->findChild<QLabel*>("IDC_CONFIG_KB_LINK");
    ASSERT_NE(link, nullptr);
    // The label holds rich text whose link target is the bare article id; activating it opens the
    // full article address.
    EXPECT_EQ(link->text(),
              "Manage configuration of one or more devices by MAC address. For more details refer to <a "
              "href=\"kb10402\">kb10402</a>.");
    ActivateLink(link);
  });
  EXPECT_EQ(h.urls.opened, QStringList{"https://support.halvern.com/solutions?id=kb10402"});
  EXPECT_EQ(h.events(), std::vector<std::string>{"Configuration|user click on kb"});
}

}  // namespace
}  // namespace brevane::test
