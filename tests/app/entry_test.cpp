#include "app/entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "app/app_state.h"
#include "platform/host_file_system.h"
#include "platform/process.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

using namespace std::chrono_literals;

TEST(ParseDebugFlag, ExactCaseSensitiveAnywhere) {
  const struct {
    std::vector<std::string> args;
    bool debug;
  } cases[] = {
      {{"/usr/bin/brevane"}, false},
      {{"/usr/bin/brevane", "--debug"}, true},
      {{"/usr/bin/brevane", "-d"}, true},
      {{"-d"}, true},  // even as the program path
      {{"/usr/bin/brevane", "-D"}, false},
      {{"/usr/bin/brevane", "--DEBUG"}, false},
      {{"/usr/bin/brevane", "--debug=1", "-dd", " -d"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDebugFlag(c.args), c.debug) << testing::PrintToString(c.args);
}

class FakeHooks final : public EntryHooks {
 public:
  bool acquireSingleInstance() override {
    calls.push_back("acquire");
    return otherInstance == false;
  }
  void releaseSingleInstance() override { calls.push_back("release"); }
  void raiseRunningInstance() override { calls.push_back("raise"); }
  bool isAdministrator() override { return admin; }
  void runMainWindow(AppState& state) override {
    calls.push_back(state.debugMode ? "main window (debug)" : "main window");
  }
  bool otherInstance = false;
  bool admin = true;
  std::vector<std::string> calls;
};

class EntryTest : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args = {"brevane"}) { return RunEntry(args, state, hooks, messages, scratch); }
  AppState state;
  FakeHooks hooks;
  test::RecordingMessages messages;
  test::TempDir dir;
  HostFileSystem scratch{dir.path()};
};

TEST_F(EntryTest, RunsTheMainWindowThenRemovesTheScratchFolders) {
  ASSERT_EQ(scratch.makePath("Brevane_export/installation_configuration/default"), 0);
  ASSERT_EQ(scratch.writeFile("Brevane_export/installation_configuration/initial.config", "x"), 0);
  ASSERT_EQ(scratch.makePath("Brevane_import"), 0);
  ASSERT_EQ(scratch.writeFile("keep.txt", "mine"), 0);
  EXPECT_EQ(Run({"brevane", "-d"}), 0);
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"acquire", "main window (debug)", "release"}));
  EXPECT_FALSE(scratch.exists("Brevane_export"));
  EXPECT_FALSE(scratch.exists("Brevane_import"));
  EXPECT_TRUE(scratch.exists("keep.txt"));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EntryTest, MissingScratchFoldersAreNotReported) {
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EntryTest, SecondInstanceRaisesTheFirstAndLeavesQuietly) {
  hooks.otherInstance = true;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"acquire", "raise"}));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EntryTest, WithoutAdministratorRightsOnlyTheRefusalIsShown) {
  hooks.admin = false;
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], WarningBox("You must be an administrator in order to use Brevane.", "Brevane"));
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"acquire", "release"}));
}

TEST(FileLock, OneHolderAtATimeAndCrashesLeaveNothingStale) {
  test::TempDir dir;
  const std::string path = dir / "brevane.lock";
  FileLock first(path), second(path);
  ASSERT_TRUE(first.acquire(1000ms));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(second.acquire(200ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 200ms);
  first.release();
  EXPECT_TRUE(second.acquire(0ms));
  second.release();

  // A holder that dies without releasing.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock crashed(path);
    _exit(crashed.acquire(0ms) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(first.acquire(0ms));
}

class TmpdirOverride {
 public:
  explicit TmpdirOverride(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TmpdirOverride() {
    if (old_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

TEST(PrivateTempDir, PrivateToTheUserAndNeverALink) {
  test::TempDir dir;
  const std::string expected = dir / ("brevane-" + std::to_string(geteuid()));
  {
    TmpdirOverride tmp(dir.path());
    int error = -1;
    EXPECT_EQ(PrivateTempDir(error), expected);
    EXPECT_EQ(error, 0);
    struct stat st {};
    ASSERT_EQ(lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chmod(expected.c_str(), 0755);  // opened up by someone: closed again
    EXPECT_EQ(PrivateTempDir(error), expected);
    ASSERT_EQ(lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  test::TempDir planted;
  ASSERT_EQ(mkdir((planted / "elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(symlink((planted / "elsewhere").c_str(), (planted / ("brevane-" + std::to_string(geteuid()))).c_str()), 0);
  TmpdirOverride tmp(planted.path());
  int error = 0;
  EXPECT_EQ(PrivateTempDir(error), "");
  EXPECT_EQ(error, EPERM);
}

}  // namespace
}  // namespace brevane
