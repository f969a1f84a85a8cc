#include "platform/linux/file_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace brevane {
namespace {

using List = std::vector<std::string>;

class FileSettingsTest : public ::testing::Test {
 protected:
  std::vector<std::string> FolderEntries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir;
  std::string path = dir / "settings.json";
};

TEST_F(FileSettingsTest, ListsRoundTripEveryByteAndKeepEachOther) {
  const List isos = {
      "/home/J\xc3\xbcrgen/R81.iso",      // UTF-8: kept readable in the file
      "/mnt/\xe9t\xe9.iso",               // Latin-1 bytes
      "/x/\xc0\xaf overlong",             // not valid UTF-8 either
      "/x/\xed\xa0\x80 surrogate",        // nor is an encoded surrogate
      std::string("nul\0inside", 10),     //
      "",                                 //
      "50% \"quoted\" back\\slash\ttab",  //
  };
  const List scripts = {"/s/a.sh"};
  {
    FileSettings settings(path);
    ASSERT_TRUE(settings.writeList("RecentlyUsed", isos));
    ASSERT_TRUE(settings.writeList("RecentlyUsedScript", scripts));
    ASSERT_TRUE(settings.writeList("RecentlyUsedConfigSystem", {}));
  }
  FileSettings reopened(path);
  EXPECT_EQ(reopened.readList("RecentlyUsed"), isos);
  EXPECT_EQ(reopened.readList("RecentlyUsedScript"), scripts);
  EXPECT_EQ(reopened.readList("RecentlyUsedConfigSystem"), List{});
  EXPECT_EQ(reopened.readList("Absent"), std::nullopt);

  const std::string file = test::ReadTextFile(path);
  EXPECT_NE(file.find("\"/home/J\xc3\xbcrgen/R81.iso\""), std::string::npos) << file;
  EXPECT_NE(file.find("{\n      \"base64\": \"L21udC/pdOkuaXNv\"\n    }"), std::string::npos) << file;
  EXPECT_EQ(FolderEntries(dir.path()), List{"settings.json"});  // no temporary file left behind
}

TEST_F(FileSettingsTest, OnlyAnArrayOfEntriesIsAList) {
  struct Case {
    const char* file;
    std::optional<List> list;
  };
  const Case cases[] = {
      {R"({"RecentlyUsed": ["/a.iso", {"base64": "/w=="}]})", List{"/a.iso", "\xff"}},
      {R"({"RecentlyUsed": []})", List{}},
      {R"({"Other": ["/a.iso"]})", std::nullopt},
      {R"({"RecentlyUsed": "/a.iso"})", std::nullopt},
      {R"({"RecentlyUsed": {"base64": "/w=="}})", std::nullopt},
      {R"({"RecentlyUsed": ["/a.iso", 3]})", std::nullopt},
      {R"({"RecentlyUsed": [null]})", std::nullopt},
      {R"({"RecentlyUsed": [{"base64": "not base64"}]})", std::nullopt},
      {R"({"RecentlyUsed": [{"base64": "/w="}]})", std::nullopt},
      {R"({"RecentlyUsed": [{"base64": "/w==", "more": 1}]})", std::nullopt},
  };
  FileSettings settings(path);
  for (const Case& c : cases) {
    test::WriteTextFile(path, c.file);
    EXPECT_EQ(settings.readList("RecentlyUsed"), c.list) << c.file;
  }
}

TEST_F(FileSettingsTest, DamagedFileReadsEmptyAndIsReplacedByTheNextWrite) {
  const std::string damaged[] = {
      "",
      "{",
      R"({"RecentlyUsed": ["/a.iso"])",
      "[]",
      "null",
      "\xff\xfe{}",
      R"({"RecentlyUsed": ["/\xff.iso"]})",  // raw bytes that are not UTF-8
      std::string(100000, '['),
      R"({"RecentlyUsed": [")" + std::string(2u << 20, 'a') + R"("]})",  // far beyond any file of ours
  };
  for (const std::string& text : damaged) {
    const std::string shown = text.substr(0, 40);
    test::WriteTextFile(path, text);
    FileSettings settings(path);
    EXPECT_EQ(settings.readList("RecentlyUsed"), std::nullopt) << shown;
    ASSERT_TRUE(settings.writeList("RecentlyUsedScript", {"/s/a.sh"})) << shown;
    EXPECT_EQ(settings.readList("RecentlyUsedScript"), List{"/s/a.sh"}) << shown;
    EXPECT_EQ(settings.readList("RecentlyUsed"), std::nullopt) << shown;
  }
}

TEST_F(FileSettingsTest, MakesMissingFoldersPrivate) {
  const std::string folder = dir / "config/brevane";
  FileSettings settings(folder + "/settings.json");
  EXPECT_EQ(settings.readList("RecentlyUsed"), std::nullopt);
  ASSERT_TRUE(settings.writeList("RecentlyUsed", {"/a.iso"}));
  EXPECT_EQ(settings.readList("RecentlyUsed"), List{"/a.iso"});

  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(settings.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileSettingsTest, WriteFailsWithoutHarm) {
  // A file where the folder should be.
  test::WriteTextFile(dir / "blocker", "keep");
  FileSettings underFile(dir / "blocker/brevane/settings.json");
  EXPECT_FALSE(underFile.writeList("RecentlyUsed", {"/a.iso"}));
  EXPECT_EQ(test::ReadTextFile(dir / "blocker"), "keep");

  // A folder where the file should be is not ours to replace.
  std::filesystem::create_directory(path);
  FileSettings atFolder(path);
  EXPECT_EQ(atFolder.readList("RecentlyUsed"), std::nullopt);
  EXPECT_FALSE(atFolder.writeList("RecentlyUsed", {"/a.iso"}));
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(FolderEntries(dir.path()), (List{"blocker", "settings.json"}));

  // No store at all.
  FileSettings nowhere("");
  EXPECT_EQ(nowhere.readList("RecentlyUsed"), std::nullopt);
  EXPECT_FALSE(nowhere.writeList("RecentlyUsed", {"/a.iso"}));
}

TEST(UserSettingsPath, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdgConfigHome;
    const char* home;
    const char* path;
  };
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/brevane/settings.json"},
      {"/cfg/", "/home/u", "/cfg/brevane/settings.json"},
      {nullptr, "/home/u", "/home/u/.config/brevane/settings.json"},
      {"", "/home/u", "/home/u/.config/brevane/settings.json"},
      {"relative/cfg", "/home/u", "/home/u/.config/brevane/settings.json"},
      {nullptr, "/", "/.config/brevane/settings.json"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserSettingsPath(c.xdgConfigHome, c.home), c.path)
        << (c.xdgConfigHome ? c.xdgConfigHome : "null") << " " << (c.home ? c.home : "null");
  }
}

}  // namespace
}  // namespace brevane
