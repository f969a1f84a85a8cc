/*
 * Drives the hotfix dialog's model against real packages built in a test folder. The tests cover
 * rows and columns, the import of chosen files with its refusals, removal and renumbering, and the
 * rule that OK needs the agent package whenever a hotfix is listed. The fixture's hotfixes vector
 * is the chosen list the model was built on: open copies it into a working list, OK writes the
 * working list back, and Cancel leaves it untouched. Import scripts the file chooser's answer and
 * presses Import, and every busy change the model announces is recorded, so a whole import shows
 * up as one busy span.
 */
#include "app/hotfix_dialog_model.h"

#include <gtest/gtest.h>

#include "hotfix/hotfix_env.h"
#include "scripted_file_chooser.h"
#include "stats/usage_log.h"

namespace brevane {

namespace {

using C = HotfixDialogControl;
using List = std::vector<std::string>;

// The warning shown when OK finds hotfixes but no agent package in the list.
const std::string kAgentMissing =
    "[Brevane warning] Please include updated DeploymentAgent package to install hotfixes you selected.\nYou can "
    "refer to kb10403 to obtain this package.";

class HotfixDialogModelTest : public ::testing::Test {
 protected:
  HotfixDialogModelTest() {
    // Real packages: hotfixes hold hf.config, the deployment agent its rpm.
    EXPECT_TRUE(
        env.sh("mkdir s o DeploymentAgent && printf cfg > s/hf.config && printf x > s/other && "
               "printf rpm > s/HVda-00-00.i386.rpm && for p in A B C D; do tar -czf $p.tgz -C s hf.config; done && "
               "tar -czf bad.tgz -C s other && cp A.tgz o/A.tgz && tar -cf o/A.tar -C o A.tgz && "
               "tar -czf DeploymentAgent/agent.tgz -C s HVda-00-00.i386.rpm && "
               "tar -czf DeploymentAgent_2.tgz -C s HVda-00-00.i386.rpm"));
    // Each busy state the model announces is appended, so tests can check the sequence of changes.
    model.onBusyChanged([this](bool busy) { busyChanges.push_back(busy); });
  }
  void Open(List chosen) {
    hotfixes = std::move(chosen);
    model.open();
  }
  // The working list with the operator's folder written as {op}.
  List Working() const {
    List out;
    // Replacing the first env.op.size() characters assumes that each path starts with the
    // operator's folder, as every imported one does here.
    for (std::string path : model.workingList()) out.push_back(path.replace(0, env.op.size(), "{op}"));
    return out;
  }
  void Import(List names) {
    List paths;
    for (const std::string& name : names) paths.push_back(env / name);
    // The chooser answers the next multi-file request with these paths.
    files.many = {paths};
    model.pressImport();
  }

  test::HotfixEnv env;
  std::vector<std::string> hotfixes;
  test::ScriptedFileChooser files;
  UsageLog usage;
  // Declared after hotfixes, files and usage, which are built first and handed to it.
  HotfixDialogModel model{hotfixes, env.services, files, usage};
  std::vector<bool> busyChanges;
};

TEST_F(HotfixDialogModelTest, OpensOnACopyOfTheChosenHotfixes) {
  Open({env / "A.tgz", "/srv/usb stick/B_1.2.tgz"});
  EXPECT_TRUE(model.isOpen());
  // Row numbers start at 1. The base name drops only the last extension, so "B_1.2.tgz" becomes
  // "B_1.2", and the path column keeps the trailing slash.
  EXPECT_EQ(model.rows(), (std::vector<HotfixRow>{{"1", "A", env.op + "/"}, {"2", "B_1.2", "/srv/usb stick/"}}));
  EXPECT_EQ(HotfixDialogModel::Columns(450),
            (std::vector<ListColumn>{{"Number", 50, true}, {"Base Name", 200}, {"Path", 200, false, true}}));
  // The path column takes the width left after the first two: 451 - 50 - 200 gives 201.
  EXPECT_EQ(HotfixDialogModel::Columns(451)[2].width, 201);
  EXPECT_FALSE(model.removeEnabled());
  EXPECT_EQ(model.focus(), C::Import);
  EXPECT_FALSE(model.busy());

  // Remove is enabled only while a row is selected, and clearing the selection disables it again.
  model.selectRow(1);
  EXPECT_TRUE(model.removeEnabled());
  model.selectRow(std::nullopt);
  EXPECT_FALSE(model.removeEnabled());
}

TEST_F(HotfixDialogModelTest, ImportInspectsEachFileInTurn) {
  Open({});
  model.selectRow(0);
  // In order, the list holds A, a second A in another folder, a tar also named A, B, the refused
  // file and then C.
  Import({"A.tgz", "o/A.tgz", "o/A.tar", "B.tgz", "bad.tgz", "C.tgz"});
  ASSERT_EQ(files.asked.size(), 1u);
  EXPECT_EQ(files.asked[0].kind, "openMany");
  FileRequest request;
  request.filters = {{"tgz,gz,tar", "*.tgz;*.gz;*.tar"}};
  request.fileMustExist = true;
  request.pathMustExist = true;
  EXPECT_EQ(files.asked[0].request, request);

  // A name already listed is passed over; the refused file ends the addition.
  EXPECT_EQ(Working(), (List{"{op}/A.tgz", "{op}/B.tgz"}));
  // Only the refused file is reported: C.tgz after it is never added, and the skipped names raise
  // no message.
  EXPECT_EQ(env.shown(), List{"[Brevane warning] The file {op}/bad.tgz is not a Updock hotfix"});
  // The whole import is one busy span, switched on and off once.
  EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
  EXPECT_FALSE(model.busy());
  // An import clears the selection it started with.
  EXPECT_FALSE(model.selectedRow().has_value());
  EXPECT_EQ(model.rows()[1], (HotfixRow{"2", "B", env.op + "/"}));
  EXPECT_TRUE(hotfixes.empty()) << "nothing is chosen before OK";

  // A cancelled dialog inspects nothing and leaves nothing selected.
  model.selectRow(0);
  busyChanges.clear();
  // files has no answer left, so this Import meets a cancelled dialog.
  model.pressImport();
  // Cancelling inspects nothing, so busy never changes, yet the selection is still cleared.
  EXPECT_TRUE(busyChanges.empty());
  EXPECT_FALSE(model.removeEnabled());
  EXPECT_EQ(Working().size(), 2u);
}

TEST_F(HotfixDialogModelTest, OnlyOneDeploymentAgent) {
  // The first one was chosen at an earlier opening.
  Open({env / "DeploymentAgent/agent.tgz"});
  // With an agent package already listed, the second one is refused with its own message, and that
  // refusal also keeps D.tgz after it from being added.
  Import({"C.tgz", "DeploymentAgent_2.tgz", "D.tgz"});
  EXPECT_EQ(Working(), (List{"{op}/DeploymentAgent/agent.tgz", "{op}/C.tgz"}));
  EXPECT_EQ(env.shown(), List{"[Brevane warning] There is another DeploymentAgent package in the list. If you want "
                              "to replace, please remove it manually."});
}

TEST_F(HotfixDialogModelTest, RemoveRenumbersTheRowsAfterIt) {
  Open({});
  Import({"A.tgz", "B.tgz", "C.tgz", "D.tgz"});
  model.pressRemove();  // nothing selected: nothing happens
  EXPECT_EQ(model.workingList().size(), 4u);

  // Removing row 1 (B) moves C and D up, renumbers them 2 and 3, and clears the selection.
  model.selectRow(1);
  model.pressRemove();
  const std::vector<HotfixRow> rows = model.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (HotfixRow{"2", "C", env.op + "/"}));
  EXPECT_EQ(rows[2], (HotfixRow{"3", "D", env.op + "/"}));
  EXPECT_FALSE(model.removeEnabled());

  // The name is free again.
  Import({"B.tgz"});
  // B is appended at the end, not put back in its old place.
  EXPECT_EQ(Working(), (List{"{op}/A.tgz", "{op}/C.tgz", "{op}/D.tgz", "{op}/B.tgz"}));
}

TEST_F(HotfixDialogModelTest, OkNeedsTheDeploymentAgentWithAnyHotfix) {
  struct Case {
    const char* what;
    List imported;
    bool closes;
    List shown;
  };
  const Case cases[] = {
      {"empty list", {}, true, {}},
      {"hotfixes without the agent", {"A.tgz", "B.tgz"}, false, {kAgentMissing}},
      {"hotfixes with the agent", {"A.tgz", "DeploymentAgent/agent.tgz"}, true, {}},
  };
  for (const Case& c : cases) {
    // Each case opens on the same two earlier entries, then removes row 1 before row 0 so that the
    // second removal still finds its row.
    Open({"/earlier/E.tgz", "/earlier/DeploymentAgent_1.tgz"});
    env.messages.shown.clear();
    model.selectRow(1);
    model.pressRemove();
    model.selectRow(0);
    model.pressRemove();
    // Import runs only when the case has files, so the empty case ends with nothing in the list.
    if (!c.imported.empty()) Import(c.imported);
    // The working list is copied before OK so the committed list can be compared with it.
    const List working = model.workingList();
    model.pressOk();
    EXPECT_EQ(model.isOpen(), !c.closes) << c.what;
    EXPECT_EQ(env.shown(), c.shown) << c.what;
    // A closing OK returns 1 and writes the working list back. A refused OK keeps the dialog open
    // and the chosen list as it was, and Cancel then closes it before the next case opens it
    // again.
    if (c.closes) {
      EXPECT_EQ(model.result(), 1) << c.what;
      EXPECT_EQ(hotfixes, working) << c.what;
    } else {
      EXPECT_EQ(hotfixes, (List{"/earlier/E.tgz", "/earlier/DeploymentAgent_1.tgz"})) << c.what;
      model.pressCancel();
    }
  }
}

TEST_F(HotfixDialogModelTest, CancelKeepsTheChosenHotfixes) {
  Open({env / "A.tgz"});
  Import({"B.tgz"});
  model.selectRow(0);
  // The removed row is A, the entry that came from the chosen list.
  model.pressRemove();
  model.pressCancel();
  EXPECT_FALSE(model.isOpen());
  // Cancel returns 0 and discards both the import and the removal.
  EXPECT_EQ(model.result(), 0);
  EXPECT_EQ(hotfixes, List{env / "A.tgz"});

  // Reopening starts again from the chosen list.
  model.open();
  EXPECT_EQ(Working(), List{"{op}/A.tgz"});
}

TEST_F(HotfixDialogModelTest, LinksRecordTheirEvents) {
  Open({});
  // Each link control returns its address and logs one usage event; any other control returns an
  // empty string and logs nothing.
  EXPECT_EQ(model.clickLink(C::HotfixKbLink), "https://support.halvern.com/solutions?id=kb10402");
  EXPECT_EQ(model.clickLink(C::AgentKbLink), "https://support.halvern.com/solutions?id=kb10403");
  EXPECT_EQ(model.clickLink(C::Import), "");
  ASSERT_EQ(usage.specific().size(), 2u);
  // The events are kept in click order under the dialog's name, each with an empty detail.
  EXPECT_EQ(usage.specific()[0], (UsageEvent{1'700'000'000, "Hotfixes", "user click on kb", ""}));
  EXPECT_EQ(usage.specific()[1], (UsageEvent{1'700'000'000, "Hotfixes", "user click on DA kb", ""}));
}

}  // namespace
}  // namespace brevane
