/*
 * Tests the recent-path lists: PushRecent orders and caps a list, while LoadRecentList and
 * SaveRecentList read and write a list under a settings key. The RecentFiles class holds three
 * persisted lists (ISOs, scripts, config files) plus editor copies of the script and config lists.
 * RememberAppliancePaths adds paths from appliance records, and rememberWrite records a finished
 * job and saves all three keys. MemorySettings stands in for the settings store: it keeps values
 * in a map, counts writes and can be made to fail them.
 */
#include "app/recent_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/memory_settings.h"

namespace brevane {
namespace {

// Builds prefix plus each number from first to last inclusive, e.g. Paths(1, 3) gives /iso/1,
// /iso/2, /iso/3.
RecentList Paths(int first, int last, const std::string& prefix = "/iso/") {
  RecentList list;
  for (int i = first; i <= last; ++i) list.push_back(prefix + std::to_string(i));
  return list;
}

TEST(PushRecent, MovesToFrontInsertsAndCaps) {
  struct Case {
    const char* what;
    RecentList before;
    std::string path;
    RecentList after;
  };
  // Paths match by exact string, so case differences and doubled slashes are different entries. A
  // list holds at most ten entries, with the newest first.
  const Case cases[] = {
      {"third of five moves to the front", {"a", "b", "c", "d", "e"}, "c", {"c", "a", "b", "d", "e"}},
      {"the front entry stays", {"a", "b"}, "a", {"a", "b"}},
      {"new path into an empty list", {}, "a", {"a"}},
      {"letter case makes a new entry", {"/iso/A.iso"}, "/iso/a.iso", {"/iso/a.iso", "/iso/A.iso"}},
      {"no path normalisation", {"/iso//a.iso"}, "/iso/a.iso", {"/iso/a.iso", "/iso//a.iso"}},
      {"eleventh distinct path drops the oldest", Paths(1, 10), "/iso/new",
       [] {
         // The new path goes to the front and /iso/10, the last entry, falls off, so the list
         // stays at ten.
         RecentList l = Paths(1, 9);
         l.insert(l.begin(), "/iso/new");
         return l;
       }()},
      {"the oldest of ten comes back to the front", Paths(1, 10), "/iso/10",
       [] {
         // /iso/10 is already in the list, so it only moves to the front and nothing is dropped.
         RecentList l = Paths(1, 9);
         l.insert(l.begin(), "/iso/10");
         return l;
       }()},
  };
  for (const Case& c : cases) {
    RecentList list = c.before;
    PushRecent(list, c.path);
    EXPECT_EQ(list, c.after) << c.what;
  }
}

TEST(RecentList, LoadsOnlyAListValue) {
  test::MemorySettings settings;
  settings.values["RecentlyUsed"] = std::string("/iso/a.iso");  // a value of another type
  // The second path holds a 0xff byte and an embedded NUL; the length 6 keeps the NUL, so loading
  // must hand back the exact bytes.
  settings.values["RecentlyUsedScript"] = RecentList{"/s/one.sh", std::string("/s/\xff\0x", 6)};

  RecentList list = {"left over"};
  // A value of the wrong type counts as a failure and still empties the output list.
  EXPECT_FALSE(LoadRecentList(settings, list, "RecentlyUsed"));
  EXPECT_TRUE(list.empty());
  list = {"left over"};
  EXPECT_FALSE(LoadRecentList(settings, list, "RecentlyUsedConfigSystem"));  // missing
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(LoadRecentList(settings, list, "RecentlyUsedScript"));
  EXPECT_EQ(list, (RecentList{"/s/one.sh", std::string("/s/\xff\0x", 6)}));
}

TEST(RecentList, EmptyListSavesAndLoadsBack) {
  test::MemorySettings settings;
  // An empty list is stored as a list value, so loading it succeeds rather than counting as
  // missing.
  EXPECT_TRUE(SaveRecentList(settings, {}, "RecentlyUsed"));
  RecentList list = {"left over"};
  EXPECT_TRUE(LoadRecentList(settings, list, "RecentlyUsed"));
  EXPECT_TRUE(list.empty());
}

TEST(RecentList, StoredValueBeyondTheRulesIsTrimmedOnLoad) {
  // Written by hand or by another program: duplicates and more than ten entries.
  test::MemorySettings settings;
  RecentList stored = {"/iso/1", "/iso/1"};
  RecentList more = Paths(2, 12);
  stored.insert(stored.end(), more.begin(), more.end());
  settings.values["RecentlyUsed"] = stored;
  RecentList list;
  EXPECT_TRUE(LoadRecentList(settings, list, "RecentlyUsed"));
  // Loading keeps the first copy of /iso/1 and then the first ten distinct paths, so /iso/11 and
  // /iso/12 are dropped.
  EXPECT_EQ(list, Paths(1, 10));
}

class RecentFilesTest : public ::testing::Test {
 protected:
  // A config-file path only counts on a CustomFtw record.
  static ApplianceConfig Ftw(std::string configFile) {
    ApplianceConfig a;
    a.type = DeploymentType::CustomFtw;
    a.configFile = std::move(configFile);
    return a;
  }
  // A script path only counts when hasScript is set; the type defaults to SingleGw.
  static ApplianceConfig WithScript(std::string scriptFile, DeploymentType type = DeploymentType::SingleGw) {
    ApplianceConfig a;
    a.type = type;
    a.hasScript = true;
    a.scriptFile = std::move(scriptFile);
    return a;
  }
  // Reads a stored list straight from the fake store; at and std::get throw if the key is missing
  // or holds another type.
  RecentList Stored(const std::string& name) const { return std::get<RecentList>(settings.values.at(name)); }

  test::MemorySettings settings;
  RecentFiles recent{settings};
};

TEST_F(RecentFilesTest, LoadFillsTheListsAndTheEditorsCopies) {
  settings.values["RecentlyUsed"] = RecentList{"/iso/a.iso"};
  settings.values["RecentlyUsedScript"] = RecentList{"/s/x.sh"};
  // A non-list value leaves both the config list and its editor copy empty.
  settings.values["RecentlyUsedConfigSystem"] = std::string("not a list");
  recent.load();
  EXPECT_EQ(recent.isos(), RecentList{"/iso/a.iso"});
  EXPECT_EQ(recent.scripts(), RecentList{"/s/x.sh"});
  EXPECT_EQ(recent.scriptChoices(), RecentList{"/s/x.sh"});
  EXPECT_TRUE(recent.configFiles().empty());
  EXPECT_TRUE(recent.configFileChoices().empty());
  EXPECT_EQ(settings.writes, 0);  // opening saves nothing
}

TEST_F(RecentFilesTest, RememberAppliancePathsPushesInOrderForTenAppliancesEach) {
  std::vector<ApplianceConfig> appliances;
  for (int i = 1; i <= 12; ++i) appliances.push_back(Ftw("/cfg/" + std::to_string(i)));
  for (int i = 1; i <= 12; ++i) appliances.push_back(WithScript("/s/" + std::to_string(i)));
  // Neither counts: a stale path on a record of another type, a script path with the box unticked.
  ApplianceConfig stale = WithScript("/s/unticked");
  stale.hasScript = false;
  stale.configFile = "/cfg/stale";
  appliances.insert(appliances.begin(), stale);

  recent.RememberAppliancePaths(appliances);
  // The first ten of each kind were pushed; the tenth pushed is first.
  RecentList expectedCfg = Paths(1, 10, "/cfg/");
  // Each push goes to the front, so the tenth pushed ends up first.
  std::reverse(expectedCfg.begin(), expectedCfg.end());
  RecentList expectedScripts = Paths(1, 10, "/s/");
  std::reverse(expectedScripts.begin(), expectedScripts.end());
  EXPECT_EQ(recent.configFiles(), expectedCfg);
  EXPECT_EQ(recent.scripts(), expectedScripts);
}

TEST_F(RecentFilesTest, RememberAppliancePathsCountsAppliancesNotNewPaths) {
  settings.values["RecentlyUsedConfigSystem"] = RecentList{"/cfg/old"};
  recent.load();
  // One appliance with both, then ten that share a script: the shared script is
  // pushed for each, and the eleventh script appliance is past the limit.
  std::vector<ApplianceConfig> appliances = {WithScript("/s/own", DeploymentType::CustomFtw)};
  // This CustomFtw record also has a script, so it counts once for each kind.
  appliances[0].configFile = "/cfg/new";
  for (int i = 0; i < 9; ++i) appliances.push_back(WithScript("/s/shared"));
  appliances.push_back(WithScript("/s/late"));
  recent.RememberAppliancePaths(appliances);
  // The new config path goes in front of the one loaded from settings.
  EXPECT_EQ(recent.configFiles(), (RecentList{"/cfg/new", "/cfg/old"}));
  // own plus nine shared makes ten script appliances, so late is skipped. Each shared push moves
  // it back to the front, leaving shared before own.
  EXPECT_EQ(recent.scripts(), (RecentList{"/s/shared", "/s/own"}));
}

TEST_F(RecentFilesTest, RememberWriteSavesThePersistedListsNotTheEditorsPicks) {
  settings.values["RecentlyUsed"] = RecentList{"/iso/old.iso", "/iso/new.iso"};
  recent.load();
  // Changes to the editor copy must not reach the saved script list.
  recent.scriptChoices().insert(recent.scriptChoices().begin(), "/s/browsed-only.sh");
  recent.rememberWrite("/iso/new.iso", {Ftw("/cfg/a"), WithScript("/s/used.sh")});

  EXPECT_EQ(Stored("RecentlyUsed"), (RecentList{"/iso/new.iso", "/iso/old.iso"}));
  EXPECT_EQ(Stored("RecentlyUsedScript"), RecentList{"/s/used.sh"});
  EXPECT_EQ(Stored("RecentlyUsedConfigSystem"), RecentList{"/cfg/a"});
  // One write per key.
  EXPECT_EQ(settings.writes, 3);

  RecentFiles reopened(settings);
  reopened.load();
  EXPECT_EQ(reopened.isos(), recent.isos());
  // Reloading fills the editor copy from the saved list, so the browsed-only path is gone.
  EXPECT_EQ(reopened.scriptChoices(), RecentList{"/s/used.sh"});
}

TEST_F(RecentFilesTest, FailedSaveKeepsTheListsInMemory) {
  settings.failWrites = true;
  recent.rememberWrite("/iso/a.iso", {Ftw("/cfg/a")});
  // With writes failing, nothing reaches the store, but the in-memory lists keep the new paths.
  EXPECT_FALSE(recent.SaveAppliancePathLists());
  EXPECT_TRUE(settings.values.empty());
  EXPECT_EQ(recent.isos(), RecentList{"/iso/a.iso"});
  EXPECT_EQ(recent.configFiles(), RecentList{"/cfg/a"});
}

}  // namespace
}  // namespace brevane
