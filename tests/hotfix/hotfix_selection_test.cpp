/*
 * Tests HotfixSelection, the model behind picking hotfix packages. It starts from a list of paths
 * and shows them as numbered rows of base name and folder. One row can be selected and removed.
 * New files are added after an injected inspector accepts each one, and confirm writes the working
 * list back to the caller only when the list is acceptable. ScriptedInspector takes the place of
 * real package inspection, so the tests can see which files were asked about and where a refusal
 * stops the adding. Messages go to a RecordingMessages so that each warning box can be compared
 * whole.
 */
#include "hotfix/hotfix_selection.h"

#include <gtest/gtest.h>

#include "support/recording_messages.h"

namespace brevane {

// googletest finds this overload beside HotfixRow, so failed row comparisons print number, base
// name and folder instead of raw bytes.
void PrintTo(const HotfixRow& r, std::ostream* os) {
  *os << "{" << r.number << ", " << r.baseName << ", " << r.directory << "}";
}

namespace {

using List = std::vector<std::string>;

// Shown when a DeploymentAgent package is added while the list already holds one.
const std::string kAnotherAgent =
    "There is another DeploymentAgent package in the list. If you want to replace, please remove it manually.";
// Shown by confirm when the list holds packages but no DeploymentAgent package.
const std::string kAgentMissing =
    "Please include updated DeploymentAgent package to install hotfixes you selected.\nYou can refer to kb10403 to "
    "obtain this package.";

// Refuses every path with "bad" in it, and remembers what it was asked.
struct ScriptedInspector {
  List asked;
  HotfixInspector function() {
    // The lambda captures this, so the ScriptedInspector must outlive every use of the function it
    // hands out.
    return [this](const std::string& path) {
      asked.push_back(path);
      return path.find("bad") == std::string::npos;
    };
  }
};

TEST(HotfixSelection, AddingFiles) {
  struct Case {
    const char* what;
    List opening;
    List added;
    bool complete;
    List list;   // the working list afterwards
    List asked;  // the files inspected
    List shown;  // the model's own messages
  };
  // Take "third of several refused": 1 and 2 are inspected and kept, bad3 is inspected and
  // refused, so addFiles returns false and 4 is never asked about. In the second case A.tgz from
  // another folder and A.tar are inspected but not listed, because base name A is already present.
  const Case cases[] = {
      {"one file", {}, {"/hf/A.tgz"}, true, {"/hf/A.tgz"}, {"/hf/A.tgz"}, {}},
      {"same name from another folder, or as a wrapper",
       {"/hf/A.tgz"},
       {"/other/A.tgz", "/hf/A.tar", "/hf/B.gz"},
       true,
       {"/hf/A.tgz", "/hf/B.gz"},
       {"/other/A.tgz", "/hf/A.tar", "/hf/B.gz"},
       {}},
      {"refused one file", {"/hf/A.tgz"}, {"/hf/bad.tgz"}, false, {"/hf/A.tgz"}, {"/hf/bad.tgz"}, {}},
      {"third of several refused",
       {},
       {"/hf/1.tgz", "/hf/2.tgz", "/hf/bad3.tgz", "/hf/4.tgz"},
       false,
       {"/hf/1.tgz", "/hf/2.tgz"},
       {"/hf/1.tgz", "/hf/2.tgz", "/hf/bad3.tgz"},
       {}},
      {"one agent in a folder of that name",
       {},
       {"/DeploymentAgent/latest.tgz"},
       true,
       {"/DeploymentAgent/latest.tgz"},
       {"/DeploymentAgent/latest.tgz"},
       {}},
      {"second agent, the first from an earlier opening",
       {"/hf/DeploymentAgent_1.tgz"},
       {"/hf/DeploymentAgent_2.tgz"},
       false,
       {"/hf/DeploymentAgent_1.tgz"},
       {"/hf/DeploymentAgent_2.tgz"},
       {kAnotherAgent}},
      {"second agent among several stops there",
       {},
       {"/hf/DeploymentAgent_1.tgz", "/hf/1.tgz", "/x/DeploymentAgent_2.tgz", "/hf/2.tgz"},
       false,
       {"/hf/DeploymentAgent_1.tgz", "/hf/1.tgz"},
       {"/hf/DeploymentAgent_1.tgz", "/hf/1.tgz", "/x/DeploymentAgent_2.tgz"},
       {kAnotherAgent}},
      {"agent spelled otherwise is an ordinary package",
       {"/hf/DeploymentAgent.tgz"},
       {"/hf/deploymentagent2.tgz"},
       true,
       {"/hf/DeploymentAgent.tgz", "/hf/deploymentagent2.tgz"},
       {"/hf/deploymentagent2.tgz"},
       {}},
  };
  for (const Case& c : cases) {
    HotfixSelection selection(c.opening);
    ScriptedInspector inspector;
    test::RecordingMessages messages;
    // Row 0 is selected first, so the last check shows that no removal is enabled after addFiles,
    // whether or not that row existed.
    selection.select(0);
    EXPECT_EQ(selection.addFiles(c.added, inspector.function(), messages), c.complete) << c.what;
    EXPECT_EQ(selection.workingList(), c.list) << c.what;
    EXPECT_EQ(inspector.asked, c.asked) << c.what;
    List shown;
    for (const Message& m : messages.shown) {
      // Every message must be an owned warning box captioned Brevane; only its text is then
      // compared.
      EXPECT_EQ(m, WarningBox(m.text, "Brevane", true)) << c.what;
      shown.push_back(m.text);
    }
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_FALSE(selection.removeEnabled()) << c.what;
  }
}

TEST(HotfixSelection, RowsAndRemoval) {
  // The base name drops only the last extension, as "A_1.2" shows, and keeps a name with none, as
  // with "C". The folder keeps its trailing slash, and the number is a 1-based string.
  HotfixSelection selection({"/hf/A_1.2.tgz", "/mnt/usb stick/B.tar", "/hf/C", "/hf/D.gz"});
  EXPECT_EQ(selection.rows()[1], (HotfixRow{"2", "B", "/mnt/usb stick/"}));
  EXPECT_EQ(selection.rows()[0].baseName, "A_1.2");
  EXPECT_EQ(selection.rows()[2].baseName, "C");

  selection.removeSelected();  // nothing selected: nothing happens
  EXPECT_EQ(selection.workingList().size(), 4u);
  selection.select(7);  // no such row
  EXPECT_FALSE(selection.removeEnabled());

  // Row 1 is B. Once it is removed, the rows after it are numbered again from 1.
  selection.select(1);
  EXPECT_TRUE(selection.removeEnabled());
  selection.removeSelected();
  EXPECT_FALSE(selection.removeEnabled());
  std::vector<HotfixRow> expected = {{"1", "A_1.2", "/hf/"}, {"2", "C", "/hf/"}, {"3", "D", "/hf/"}};
  EXPECT_EQ(selection.rows(), expected);

  // The removed name is free again.
  ScriptedInspector inspector;
  test::RecordingMessages messages;
  // Only base names that are still listed block an addition, so a B from another folder is taken
  // and becomes row 4.
  EXPECT_TRUE(selection.addFiles({"/other/B.tgz"}, inspector.function(), messages));
  EXPECT_EQ(selection.rows().back(), (HotfixRow{"4", "B", "/other/"}));
}

TEST(HotfixSelection, OkNeedsTheAgentAndCancelChangesNothing) {
  struct Case {
    List list;
    bool accepted;
  };
  // An empty list is accepted. Any package needs an agent beside it, and a file inside a folder
  // named DeploymentAgent counts as one.
  const Case cases[] = {
      {{}, true},
      {{"/hf/A.tgz"}, false},
      {{"/hf/A.tgz", "/hf/B.tgz"}, false},
      {{"/hf/A.tgz", "/DeploymentAgent/da.tgz", "/hf/B.tgz"}, true},
  };
  for (const Case& c : cases) {
    HotfixSelection selection({});
    ScriptedInspector inspector;
    test::RecordingMessages messages;
    selection.addFiles(c.list, inspector.function(), messages);
    // The old value shows that confirm replaces the caller's list only when it accepts.
    List hotfixes = {"/old/X.tgz"};
    EXPECT_EQ(selection.confirm(hotfixes, messages), c.accepted);
    EXPECT_EQ(hotfixes, c.accepted ? c.list : List{"/old/X.tgz"});
    EXPECT_EQ(messages.shown,
              c.accepted ? std::vector<Message>{} : std::vector<Message>{WarningBox(kAgentMissing, "Brevane", true)});
  }

  // Cancel is dropping the model: the chosen hotfixes keep what they had.
  List hotfixes = {"/hf/DeploymentAgent.tgz"};
  {
    HotfixSelection selection(hotfixes);
    ScriptedInspector inspector;
    test::RecordingMessages messages;
    selection.addFiles({"/hf/A.tgz"}, inspector.function(), messages);
    selection.select(0);
    selection.removeSelected();
  }
  EXPECT_EQ(hotfixes, List{"/hf/DeploymentAgent.tgz"});
}

}  // namespace
}  // namespace brevane
