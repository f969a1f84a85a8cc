/*
 * Tests the program's start-up path and the helpers it relies on. Debug-flag parsing comes first,
 * then the order in which RunEntry calls the single-instance, administrator and main-window hooks,
 * and the removal of the scratch folders afterward. FakeHooks records each hook call as a string
 * so tests can compare whole call sequences. Further cases drive FileLock across a thread and a
 * forked child, check root's private lock folder, and check how ScratchFolder picks, repairs and
 * removes its directory. TmpdirOverride and EnvOverride steer the environment for those cases and
 * restore it on scope exit.
 */
#include "app/entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "platform/host_file_system.h"
#include "platform/process.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

using namespace std::chrono_literals;

// Only the exact strings "--debug" and "-d" count, in any position including the program path; a
// change of case, a suffix such as "=1", a doubled letter or a leading space does not.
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
  // The table has no labels, so the printed argument list is what names a failing case.
  for (const auto& c : cases) EXPECT_EQ(ParseDebugFlag(c.args), c.debug) << testing::PrintToString(c.args);
}

// Records each hook call in order as a string; isAdministrator is answered but not recorded, so it
// never shows in a call sequence.
class FakeHooks final : public EntryHooks {
 public:
  bool acquireSingleInstance() override {
    calls.push_back("acquire");
    // Acquiring fails only when otherInstance is set, which stands for a first instance already
    // running.
    return otherInstance == false;
  }
  void releaseSingleInstance() override { calls.push_back("release"); }
  void raiseRunningInstance() override { calls.push_back("raise"); }
  bool isAdministrator() override { return admin; }
  void runMainWindow(AppState& state) override {
    // The debug flag parsed by RunEntry reaches the window through AppState, so the recorded text
    // shows whether it was passed on.
    calls.push_back(state.debugMode ? "main window (debug)" : "main window");
  }
  bool otherInstance = false;
  bool admin = true;
  std::vector<std::string> calls;
};

class EntryTest : public ::testing::Test {
 protected:
  // RunEntry gets the fixture's state, hooks, message sink and scratch file system, so each test
  // can inspect them afterward; the default argument list holds only a program name, which leaves
  // debug off.
  int Run(std::vector<std::string> args = {"brevane"}) { return RunEntry(args, state, hooks, messages, scratch); }
  AppState state;
  FakeHooks hooks;
  test::RecordingMessages messages;
  test::TempDir dir;
  // Declared after dir, so the temporary folder exists before the file system is rooted at it.
  HostFileSystem scratch{dir.path()};
};

TEST_F(EntryTest, RunsTheMainWindowThenRemovesTheScratchFolders) {
  // Both scratch folders get content, one with nested folders and a file, so the test shows they
  // are removed whole and not only when empty.
  ASSERT_EQ(scratch.makePath("Brevane_export/installation_configuration/default"), 0);
  ASSERT_EQ(scratch.writeFile("Brevane_export/installation_configuration/initial.config", "x"), 0);
  ASSERT_EQ(scratch.makePath("Brevane_import"), 0);
  ASSERT_EQ(scratch.writeFile("keep.txt", "mine"), 0);
  EXPECT_EQ(Run({"brevane", "-d"}), 0);
  // The main window opens only between acquiring and releasing the instance, and "-d" reaches it
  // as debug mode.
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"acquire", "main window (debug)", "release"}));
  EXPECT_FALSE(scratch.exists("Brevane_export"));
  EXPECT_FALSE(scratch.exists("Brevane_import"));
  // A file beside the scratch folders survives, so the cleanup touches only those two names.
  EXPECT_TRUE(scratch.exists("keep.txt"));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EntryTest, MissingScratchFoldersAreNotReported) {
  // With neither scratch folder present, removal is skipped without any message.
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EntryTest, SecondInstanceRaisesTheFirstAndLeavesQuietly) {
  hooks.otherInstance = true;
  EXPECT_EQ(Run(), 0);
  // A second instance raises the first and returns 0 without releasing, since it never held the
  // instance.
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"acquire", "raise"}));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EntryTest, WithoutAdministratorRightsOnlyTheRefusalIsShown) {
  hooks.admin = false;
  // Refusal returns 1; the administrator check comes after acquiring, so the instance is still
  // released and the window never opens.
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], WarningBox("You must be an administrator in order to use Brevane.", "Brevane"));
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"acquire", "release"}));
}

// lstat does not follow a link, so a planted link reports its own mode; a missing path gives 0,
// which fails every mode check below.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(FileLock, OneHolderAtATimeAndCrashesLeaveNothingStale) {
  test::TempDir dir;
  const std::string path = dir / "brevane.lock";
  FileLock first(path), second(path);
  ASSERT_TRUE(first.acquire(1000ms));
  const auto before = std::chrono::steady_clock::now();
  // While the lock is held, a timed acquire waits out its whole timeout before failing, as the
  // elapsed-time check shows.
  EXPECT_FALSE(second.acquire(200ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 200ms);
  first.release();
  // A timeout of 0ms makes a single attempt, which succeeds once the holder has let go.
  EXPECT_TRUE(second.acquire(0ms));
  second.release();

  // A holder that dies without releasing.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child takes the lock and exits through _exit without releasing it; the parent then takes
  // it at once, so a holder's death frees the lock and leaves nothing stale.
  if (child == 0) {
    FileLock crashed(path);
    _exit(crashed.acquire(0ms) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The exit code reports whether the child really got the lock, which rules out a pass from a
  // child that never held it.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(first.acquire(0ms));
  // The lock file is readable and writable by its owner only.
  EXPECT_EQ(ModeOf(path) & 0777, 0600u);

  // Letting go removes the file. One who had it open, waiting, then holds a file
  // that is no longer at the path: it must take the one there now, or a third
  // writer could hold the path at the same time.
  std::thread waiter([&] { EXPECT_TRUE(second.acquire(5000ms)); });
  // The pause lets the waiter start its timed acquire while first still holds the lock; without it
  // the waiter might only try after the release, and the case below would not be exercised.
  std::this_thread::sleep_for(200ms);
  first.release();
  waiter.join();
  FileLock third(path);
  // third opens whatever file is at the path now; its failure shows that second holds the lock on
  // that file and not on the one first removed.
  EXPECT_FALSE(third.acquire(0ms));
  second.release();
  // The last release removes the lock file.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Root's locks are where no other user can make, hold or remove one.
TEST(FileLock, RootKeepsItsLocksToItself) {
  // Skipped for other users, since only root's locks go to that folder.
  if (geteuid() != 0) GTEST_SKIP() << "root's lock folder";
  // The lock name is built from the last part of the device path.
  EXPECT_EQ(TargetLockPath("/dev/sdb"), "/run/brevane/brevane-sdb.lock");
  // The 07777 mask also checks that no setuid, setgid or sticky bit is set on the folder.
  EXPECT_EQ(ModeOf("/run/brevane") & 07777, 0700u);
  EXPECT_TRUE(S_ISDIR(ModeOf("/run/brevane")));
}

// Sets TMPDIR for a scope and puts back its earlier value when destroyed.
class TmpdirOverride {
 public:
  explicit TmpdirOverride(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TmpdirOverride() {
    // old_ stays empty when TMPDIR was unset, so in that case the destructor unsets it.
    if (old_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

// Restores one environment variable when it goes.
class EnvOverride {
 public:
  // A null value unsets the variable for the scope; name_ keeps only the pointer, so the name must
  // outlive the object, as the string literals passed here do.
  EnvOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvOverride() {
    // The optional tells an unset variable apart from one set to an empty string.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ScratchFolder, PrivateToTheUserAndNeverALink) {
  test::TempDir dir;
  const std::string usual = dir / ("brevane-" + std::to_string(geteuid()));
  {
    // With no runtime folder named, the private folder falls back to TMPDIR, here the test's own
    // folder.
    EnvOverride runtime("XDG_RUNTIME_DIR", nullptr);
    TmpdirOverride tmp(dir.path());
    ScratchFolder folder;
    ASSERT_EQ(ScratchFolder::Private(folder), 0);
    EXPECT_EQ(folder.path(), usual);
    // fresh() is false for the usual named folder, which is kept rather than removed.
    EXPECT_FALSE(folder.fresh());
    EXPECT_EQ(ModeOf(usual) & 0777, 0700u);

    chmod(usual.c_str(), 0755);  // opened up by someone: closed again
    // Calling Private again on the existing folder closes it to 0700 and keeps the same path.
    ASSERT_EQ(ScratchFolder::Private(folder), 0);
    EXPECT_EQ(folder.path(), usual);
    EXPECT_EQ(ModeOf(usual) & 0777, 0700u);
  }
  {
    // The runtime folder comes first, when it is the user's.
    test::TempDir runtimeDir;
    // The runtime folder is used only when it is private to the user, so it is closed to 0700
    // first.
    chmod(runtimeDir.path().c_str(), 0700);
    EnvOverride runtime("XDG_RUNTIME_DIR", runtimeDir.path().c_str());
    ScratchFolder folder;
    ASSERT_EQ(ScratchFolder::Private(folder), 0);
    EXPECT_EQ(folder.path(), runtimeDir / "brevane");
    EXPECT_EQ(ModeOf(folder.path()) & 0777, 0700u);
  }
  // Anyone may take the usual name in /tmp first, with a link or a folder of their
  // own: a fresh folder is made beside it, and removed again at the end.
  test::TempDir planted;
  ASSERT_EQ(mkdir((planted / "elsewhere").c_str(), 0700), 0);
  const std::string taken = planted / ("brevane-" + std::to_string(geteuid()));
  // The usual name is taken by a link to a folder elsewhere before Private runs.
  ASSERT_EQ(symlink((planted / "elsewhere").c_str(), taken.c_str()), 0);
  EnvOverride runtime("XDG_RUNTIME_DIR", nullptr);
  TmpdirOverride tmp(planted.path());
  std::string made;
  {
    ScratchFolder folder;
    ASSERT_EQ(ScratchFolder::Private(folder), 0);
    made = folder.path();
    EXPECT_TRUE(folder.fresh());
    // The fresh folder's name begins with the taken name followed by a dot.
    EXPECT_EQ(made.rfind(taken + ".", 0), 0u) << made;
    EXPECT_TRUE(S_ISDIR(ModeOf(made)));
    // A file inside shows that the removal at the end takes the folder's content with it.
    test::WriteTextFile(made + "/leftover", "x");
  }
  // Leaving the scope removed the fresh folder.
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_TRUE(std::filesystem::exists(planted / "elsewhere"));  // what the link named is left alone
}

TEST(ScratchFolder, EachProcessGetsAFreshOneOnDisk) {
  test::TempDir dir;
  TmpdirOverride tmp(dir.path());
  ScratchFolder a, b, root;
  // With true, the fresh folder goes under TMPDIR.
  ASSERT_EQ(ScratchFolder::Fresh(a, true), 0);
  ASSERT_EQ(ScratchFolder::Fresh(b, true), 0);
  // Two calls in one process still give two distinct folders.
  EXPECT_NE(a.path(), b.path());
  EXPECT_EQ(a.path().rfind(dir / "brevane.", 0), 0u) << a.path();
  EXPECT_EQ(ModeOf(a.path()) & 0777, 0700u);
  // Root's is never in a folder the environment names: another user may own it.
  ASSERT_EQ(ScratchFolder::Fresh(root, false), 0);
  EXPECT_EQ(root.path().rfind("/var/tmp/brevane.", 0), 0u) << root.path();
  const std::string gone = root.path();
  // Assigning an empty ScratchFolder removes the folder that the old value held.
  root = ScratchFolder{};
  EXPECT_FALSE(std::filesystem::exists(gone));
}

}  // namespace
}  // namespace brevane
