// The hotfix selection window over its model, with real packages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "app/hotfix_dialog_model.h"
#include "dialog_fixtures.h"
#include "ui_fixtures.h"

namespace brevane::test {
namespace {

// The box text expected when OK is pressed before an agent package is in the list.
const std::string kAgentMissing =
    "Please include updated DeploymentAgent package to install hotfixes you selected.\nYou can refer to kb10403 to "
    "obtain this package.";

class HotfixDialogTest : public ::testing::Test {
 protected:
  // The packages are made in the constructor, so every test finds A to D, bad.tgz and the agent
  // archive in its own folder.
  HotfixDialogTest() { h.makePackages(); }
  // Opens the window; `drive` works it from inside its own event loop.
  void ChooseHotfixes(std::function<void(QWidget*)> drive) {
    WhenModal([drive](QWidget* w) {
      drive(w);
      // If drive leaves the window open, Cancel closes it so that chooseHotfixes can return to the
      // test.
      if (w->isVisible()) QTest::mouseClick(w->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
    });
    h.launcher.chooseHotfixes();
  }
  // "Import..." with these files chosen at once.
  void Import(QWidget* w, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(h.dir / name);
    // A single answer holds every path, so one openMany request returns all the files at once.
    h.files.many = {paths};
    QTest::mouseClick(Button(w, "IDB_HOTFIX_NAME_ADD"), Qt::LeftButton);
  }
  static QPushButton* Button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }
  static QTreeView* List(QWidget* w) { return w->findChild<QTreeView*>("IDC_HOTFIX_NAMES_LIST"); }
  QString Row(int number, const char* name) const {
    // Row(2, "B") gives "2|B|<folder>/": the path column shows the containing folder with a
    // trailing slash.
    return QStringLiteral("%1|%2|%3/").arg(number).arg(name).arg(QString::fromStdString(h.dir.path()));
  }

  DialogHarness h;
};

TEST_F(HotfixDialogTest, ImportAddsOneOrSeveralAndStopsAtARefusedFile) {
  std::vector<bool> waitCursorAtBox;
  // For each box that is asked, records whether the wait cursor was overriding at that moment;
  // only the bad.tgz box is expected.
  h.messages.onAsk = [&](const Message&) {
    const QCursor* cursor = QApplication::overrideCursor();
    waitCursorAtBox.push_back(cursor && cursor->shape() == Qt::WaitCursor);
  };
  ChooseHotfixes([this](QWidget* w) {
    EXPECT_EQ(w->objectName(), "IDD_HOTFIX");
    EXPECT_EQ(w->windowTitle(), "Hotfixes");
    QTreeView* list = List(w);
    EXPECT_EQ(Headers(list), (QStringList{"Number", "Base Name", "Path"}));
    // The Number column's header is right-aligned.
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_EQ(w->focusWidget(), Button(w, "IDB_HOTFIX_NAME_ADD"));
    EXPECT_FALSE(Button(w, "IDB_HOTFIX_NAME_REMOVE")->isEnabled());

    Import(w, {"A.tgz"});
    EXPECT_EQ(Rows(list), QStringList{Row(1, "A")});
    // The third of four is refused: the fourth is not looked at.
    Import(w, {"B.tgz", "C.tgz", "bad.tgz", "D.tgz"});
    EXPECT_EQ(Rows(list), (QStringList{Row(1, "A"), Row(2, "B"), Row(3, "C")}));
    // The columns together fill the visible width, and the import leaves no cursor override
    // behind.
    EXPECT_EQ(list->header()->length(), list->viewport()->width());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  });
  // One file request per Import, each a multi-file open with the single tgz, gz and tar filter.
  ASSERT_EQ(h.files.asked.size(), 2u);
  EXPECT_EQ(h.files.asked[0].kind, "openMany");
  EXPECT_EQ(h.files.asked[0].request.filters, (std::vector<FileFilter>{{"tgz,gz,tar", "*.tgz;*.gz;*.tar"}}));
  EXPECT_EQ(h.texts(), std::vector<std::string>{"The file " + h.dir / "bad.tgz" + " is not a Updock hotfix"});
  EXPECT_EQ(waitCursorAtBox, std::vector<bool>{true});
  // Cancel leaves the configuration's list untouched, even after files were accepted in the
  // window.
  EXPECT_TRUE(h.config.hotfixes.empty()) << "Cancel";
}

TEST_F(HotfixDialogTest, RemoveRenumbersTheRowsAfterIt) {
  h.config.hotfixes = {h.dir / "A.tgz", h.dir / "B.tgz", h.dir / "C.tgz", h.dir / "D.tgz"};
  ChooseHotfixes([this](QWidget* w) {
    QTreeView* list = List(w);
    // Row 1 is B. After its removal C and D move up to numbers 2 and 3, nothing stays selected,
    // and Remove is disabled again.
    ClickRow(list, 1);
    ASSERT_TRUE(Button(w, "IDB_HOTFIX_NAME_REMOVE")->isEnabled());
    QTest::mouseClick(Button(w, "IDB_HOTFIX_NAME_REMOVE"), Qt::LeftButton);
    EXPECT_EQ(Rows(list), (QStringList{Row(1, "A"), Row(2, "C"), Row(3, "D")}));
    EXPECT_FALSE(Button(w, "IDB_HOTFIX_NAME_REMOVE")->isEnabled());
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
  });
}

TEST_F(HotfixDialogTest, OkNeedsTheDeploymentAgentPackage) {
  ChooseHotfixes([this](QWidget* w) {
    Import(w, {"A.tgz", "B.tgz"});
    QTest::mouseClick(Button(w, "IDOK"), Qt::LeftButton);
    // Without an agent package, OK keeps the window open, shows one box and stores nothing.
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(h.texts(), std::vector<std::string>{kAgentMissing});
    EXPECT_TRUE(h.config.hotfixes.empty());
    Import(w, {"DeploymentAgent/agent.tgz"});
    QTest::mouseClick(Button(w, "IDOK"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
  });
  // Once the agent is imported, OK closes the window and stores the paths in list order.
  EXPECT_EQ(h.config.hotfixes,
            (std::vector<std::string>{h.dir / "A.tgz", h.dir / "B.tgz", h.dir / "DeploymentAgent/agent.tgz"}));
}

TEST_F(HotfixDialogTest, CancelChangesNothing) {
  const std::vector<std::string> chosen = {h.dir / "A.tgz", h.dir / "DeploymentAgent/agent.tgz"};
  h.config.hotfixes = chosen;
  ChooseHotfixes([this](QWidget* w) {
    // The agent row's base name is agent, and its path column shows the DeploymentAgent folder.
    EXPECT_EQ(Rows(List(w)),
              (QStringList{Row(1, "A"),
                           QStringLiteral("2|agent|%1/DeploymentAgent/").arg(QString::fromStdString(h.dir.path()))}));
    Import(w, {"B.tgz"});
    ClickRow(List(w), 0);
    QTest::mouseClick(Button(w, "IDB_HOTFIX_NAME_REMOVE"), Qt::LeftButton);
    EXPECT_EQ(List(w)->model()->rowCount(), 2);
    // Escape cancels the window after one import and one removal, so the stored list stays as it
    // was.
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_EQ(h.config.hotfixes, chosen);
}

TEST_F(HotfixDialogTest, TheLinksRecordTheirEventsAndOpenTheArticles) {
  ChooseHotfixes([](QWidget* w) {
    // Both links are followed from the keyboard; the catcher takes the https addresses and the
    // filter records one event per link.
    ActivateLink(w->findChild<QLabel*>("IDC_HOTFIX_KB_LINK"));
    ActivateLink(w->findChild<QLabel*>("IDC_DA_KB_LINK"));
  });
  EXPECT_EQ(h.urls.opened, (QStringList{"https://support.halvern.com/solutions?id=kb10402",
                                        "https://support.halvern.com/solutions?id=kb10403"}));
  EXPECT_EQ(h.events(), (std::vector<std::string>{"Hotfixes|user click on kb", "Hotfixes|user click on DA kb"}));
}

}  // namespace
}  // namespace brevane::test
