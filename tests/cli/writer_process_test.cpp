// The writer process as the window runs it: brevane-cli write --protocol as a child
// with pipes, fed a request and answers, its events read line by line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/writer_protocol.h"
#include "autoconf/config_package.h"
#include "iso/iso_fixtures.h"
#include "platform/fake_system.h"
#include "platform/host_file_system.h"
#include "platform/loop_device.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "platform/unique_fd.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

extern char** environ;

namespace brevane {
namespace {

using protocol::EventKind;
using protocol::WriterEvent;

// One writer process; every wait is bounded, so a writer that hangs fails the test.
class WriterChild {
 public:
  // `extra` follows "write --protocol"; `env` adds NAME=value entries to ours.
  // Its standard error goes to `errPath` when one is given.
  explicit WriterChild(const std::vector<std::string>& extra = {}, const std::vector<std::string>& env = {},
                       const std::vector<std::string>& args = {BREVANE_CLI_PATH, "write", "--protocol"},
                       const std::string& errPath = "/dev/null") {
    // Both pipes are close-on-exec so the test's own ends never reach the child; the dup2 actions
    // below give the child fresh copies as descriptors 0 and 1, and dup2 clears close-on-exec on
    // the copy, so only those survive the exec.
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    // The parent keeps the write end of the request pipe and the read end of the event pipe; the
    // child's two ends are held only by locals of this constructor.
    toChild_.reset(in[1]);
    fromChild_.reset(out[0]);
    UniqueFd childIn(in[0]), childOut(out[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childIn.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, childOut.get(), 1);
    // The child's standard error is opened by path in the child itself and truncated on each
    // spawn, so a test reading `errPath` after wait() sees only this run's text.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Arguments come first and `extra` after them: by default the child runs "<cli> write
    // --protocol <extra...>", while a caller passing only the program path in `args` makes `extra`
    // the whole command line.
    std::vector<std::string> all = args;
    all.insert(all.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, which must outlive posix_spawn; they are locals of
    // this constructor, so they do.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = env;
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    // The added entries go in front of every inherited one, so a name given in `env` comes before
    // the same name from the test's own environment.
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be a usable path; it returns an error
    // number rather than setting errno, hence the comparison with 0.
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // A child that wait() has already reaped has pid_ -1 and is left alone; any other is killed and
  // reaped here so no test leaves a running writer or a zombie behind.
  ~WriterChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Each line gets its newline here, and partial writes are resumed from `done` until the whole
  // line is in the pipe; writing to a pipe whose reader has gone raises SIGPIPE unless it is
  // ignored, as AHugeLineIsRefusedWithoutBeingHeld does.
  void send(const std::string& line) {
    const std::string whole = line + "\n";
    std::size_t done = 0;
    while (done < whole.size()) {
      const ssize_t n = write(toChild_.get(), whole.data() + done, whole.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ASSERT_GT(n, 0) << "the writer stopped reading";
      done += static_cast<std::size_t>(n);
    }
  }
  // Closing the only write end gives the child end of file on its standard input, which
  // StopOrAWindowThatWentEndTheJob uses as a window that went away.
  void closeInput() { toChild_.reset(); }

  // The next line, or "" when none came within the time or the writer closed.
  std::string nextLine(std::chrono::seconds wait = std::chrono::seconds(60)) {
    // The deadline is fixed once, so `wait` bounds the whole call however many reads it takes, not
    // each read.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      // Lines already buffered are returned before anything more is read; one read can bring
      // several lines, and the rest stay in buffer_ for the next call.
      if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // With the default 60 s the first poll waits up to 60000 ms, and each later poll only for
      // what is left of it.
      if (left.count() <= 0) return {};
      pollfd fd{fromChild_.get(), POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return {};
      char chunk[65536];
      // A read of 0 means the writer closed its output, usually by exiting; text after the last
      // newline is then never returned as a line.
      const ssize_t n = read(fromChild_.get(), chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // The next event; an Error event saying so when none came.
  WriterEvent nextEvent() {
    // An empty line and no line at all look the same here, and both count as the writer having
    // nothing more to say.
    WriterEvent event;
    std::string error;
    const std::string line = nextLine();
    if (line.empty()) {
      ADD_FAILURE() << "the writer said nothing more";
      closed_ = true;
      // The "silence" text is what the loop in SeveralTargetsEndEachWithItsOwnResult checks to
      // stop, and closed_ is what stops eventsUntil.
      return {.kind = EventKind::Error, .text = "silence"};
    }
    // A line that does not decode fails the test but still returns whatever DecodeEvent left in
    // `event`, so the caller's loop goes on.
    EXPECT_TRUE(protocol::DecodeEvent(line, event, error)) << error << ": \"" << line << "\"";
    return event;
  }
  // Events up to and including the first of `kind`.
  std::vector<WriterEvent> eventsUntil(EventKind kind) {
    std::vector<WriterEvent> events;
    // Refused also stops the loop, because a refused request sends no End; the bound of 100000
    // stops a writer that keeps sending events but never the awaited kind.
    for (int i = 0; i < 100000; ++i) {
      events.push_back(nextEvent());
      if (closed_ || events.back().kind == kind || events.back().kind == EventKind::Refused) break;
    }
    return events;
  }
  // The exit status, waiting at most a minute.
  // The running writer's peak resident memory (VmHWM), in KiB; -1 when unknown.
  long peakMemoryKiB() const {
    // The child must still be running or unreaped for its /proc entry to exist; a VmHWM line reads
    // like "VmHWM:   5120 kB", so substr(6) leaves "   5120 kB" and stol skips the spaces and
    // stops at " kB", giving 5120.
    std::istringstream status(test::ReadTextFile("/proc/" + std::to_string(pid_) + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
  }
  // The child is polled with WNOHANG every 100 ms, 600 times, so about 60 s; death by a signal
  // gives 128 plus its number, e.g. 137 for SIGKILL, and a timeout gives -1 with pid_ kept so the
  // destructor still kills it.
  int wait() {
    for (int i = 0; i < 600; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(100'000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  UniqueFd toChild_, fromChild_;
  std::string buffer_;
  bool closed_ = false;
};

// Each test gets its own ISO built from a small release tree; the 4 MiB payload (4 << 20 bytes)
// makes the copy step big enough to be seen in progress events.
class WriterProcessTest : public ::testing::Test {
 protected:
  WriterProcessTest() {
    test::WriteFile(dir / "tree/system/base/VERSION", "Halvern R82.10\n");
    test::WriteFile(dir / "tree/system/base/SETUP", "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\n");
    test::WritePatternFile(dir / "tree/system/kernel", 90000, 2);
    test::WritePatternFile(dir / "tree/system/ramdisk.dok", 40000, 3);
    test::WritePatternFile(dir / "tree/data/payload.bin", 4 << 20, 5);
    test::MakeIso(dir / "tree", iso, test::IsoFlavour::RockRidge);
  }
  // The default request writes a 96 MiB image file (96u << 20 = 100663296 bytes) at `stick`, with
  // one event recorded beforehand that WritesTheImageAndReportsEveryStep later finds on the stick.
  protocol::WriteRequest Request() const {
    protocol::WriteRequest r;
    r.isoPath = iso;
    r.target = {stick, 96u << 20, "Disk", "image file", ""};
    r.imageFile = true;
    r.level = 2;
    r.specificEvents = {{1700000000, "Warning", "ISO version", "R82.10"}};
    r.writeCount = 2;
    return r;
  }

  test::TempDir dir;
  // Members are initialised in declaration order, so `dir` already exists when these two paths are
  // built from it.
  std::string iso = dir / "r82.iso";
  std::string stick = dir / "stick.img";
};

TEST_F(WriterProcessTest, WritesTheImageAndReportsEveryStep) {
  WriterChild writer;
  // The writer speaks first: its hello with both versions comes before any request is sent.
  EXPECT_EQ(writer.nextEvent(),
            (WriterEvent{.kind = EventKind::Hello, .version = protocol::kVersion, .newest = protocol::kNewestVersion}));
  writer.send(protocol::EncodeRequest(Request()));
  const std::vector<WriterEvent> events = writer.eventsUntil(EventKind::End);
  ASSERT_EQ(events.back().kind, EventKind::End);
  EXPECT_EQ(events.back().result, 0);
  EXPECT_EQ(writer.wait(), 0);

  // Step rows are kept as "number text", the overall bar must never go down, and both completion
  // events must appear at least once.
  std::vector<std::string> rows;
  int lastBar = -1;
  bool sound = false, dialog = false;
  for (const WriterEvent& e : events) {
    if (e.kind == EventKind::AddStepRow) rows.push_back(std::to_string(e.number) + " " + e.text);
    if (e.kind == EventKind::OverallBar) {
      EXPECT_GE(e.position, lastBar);
      lastBar = e.position;
    }
    sound = sound || e.kind == EventKind::CompletionSound;
    dialog = dialog || e.kind == EventKind::CompletionDialog;
    // A Message is a box that waits for an answer, and this test never answers one.
    EXPECT_NE(e.kind, EventKind::Message) << e.message.text;
  }
  // The request leaves the read-back as it is by default: on.
  EXPECT_EQ(rows, (std::vector<std::string>{"1 Formatting", "2 Making bootable", "3 Copying ISO file", "4 Verifying"}));
  EXPECT_EQ(lastBar, 100);
  EXPECT_TRUE(sound && dialog);

  // The stick carries what the window recorded before the write.
  const std::string part = dir / "part.img";
  // dd copies the image from 1 MiB on (bs=1M skip=1) into part.img, and ntfscat reads one file out
  // of that NTFS file system without mounting it.
  ASSERT_EQ(std::system(("dd if='" + stick + "' of='" + part + "' bs=1M skip=1 status=none").c_str()), 0);
  ASSERT_EQ(std::system(("ntfscat '" + part + "' installation_configuration/usage_pattern_stat.xml > '" +
                         dir / "usage.xml" + "'")
                            .c_str()),
            0);
  const std::string usage = test::ReadTextFile(dir / "usage.xml");
  EXPECT_NE(usage.find("ISO version"), std::string::npos) << usage;
}

// The entry is checked against the menu the stick gets; a diagnostics stick gets
// none, so a window that sends one there (as windows did after an automatic-install
// choice) is not refused for it.
TEST_F(WriterProcessTest, TheBootEntryCountsOnlyWhereThereIsAMenu) {
  // Two more ISOs: a tree with only diag/VERSION, and a release tree whose SETUP adds PCI_FLAG=no.
  test::WriteFile(dir / "diag/diag/VERSION", "Halvern Diag 3.1\n");
  test::MakeIso(dir / "diag", dir / "diag.iso", test::IsoFlavour::RockRidge);
  test::WriteFile(dir / "nopci/system/base/VERSION", "Halvern R82.10\n");
  test::WriteFile(dir / "nopci/system/base/SETUP", "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\nPCI_FLAG=no\n");
  test::MakeIso(dir / "nopci", dir / "nopci.iso", test::IsoFlavour::RockRidge);
  struct Case {
    std::string iso;
    int level, bootOption;
    EventKind last;
  } cases[] = {
      {dir / "diag.iso", 0, 2, EventKind::End},
      {dir / "nopci.iso", 2, 5, EventKind::Refused},
  };
  // Each case removes the image first, so a refused case is checked against a writer that starts
  // with no image at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iso);
    std::filesystem::remove(stick);
    protocol::WriteRequest request = Request();
    request.isoPath = c.iso;
    request.level = c.level;
    request.bootOption = c.bootOption;
    request.confirmBeforeInstall = false;
    WriterChild writer;
    // The hello is read and dropped so that the next event is the answer to the request.
    writer.nextEvent();
    writer.send(protocol::EncodeRequest(request));
    const std::vector<WriterEvent> events = writer.eventsUntil(EventKind::End);
    // The diagnostics ISO is written to the end with result 0 and exit 0; the other is refused
    // over entry 5 and the writer exits 1.
    ASSERT_EQ(events.back().kind, c.last) << events.back().text;
    if (c.last == EventKind::End) {
      EXPECT_EQ(events.back().result, 0);
      EXPECT_EQ(writer.wait(), 0);
    } else {
      EXPECT_EQ(events.back().text, "The boot menu of this ISO has no entry 5");
      EXPECT_EQ(writer.wait(), 1);
    }
  }
}

TEST_F(WriterProcessTest, BoxesWaitForTheWindowsAnswer) {
  protocol::WriteRequest request = Request();
  // 4 MiB is no more than the payload file alone, before the rest of the ISO and the format's own
  // data.
  request.target.size = 4u << 20;  // an image too small for the ISO
  WriterChild writer;
  writer.nextEvent();
  writer.send(protocol::EncodeRequest(request));
  const WriterEvent box = writer.nextEvent();
  ASSERT_EQ(box.kind, EventKind::Message);
  EXPECT_EQ(box.message.text, "The target partition is too small for this ISO image and hotfixes.");
  EXPECT_EQ(box.message.caption, "Brevane");
  // A one-second wait that returns nothing shows the writer sends no further event while the box
  // is open.
  EXPECT_EQ(writer.nextLine(std::chrono::seconds(1)), "");  // nothing until the box is answered
  // The answer names the box by the id from its event; after it the writer refuses, exits 1 and
  // removes the image it made.
  writer.send(protocol::EncodeCommand({protocol::CommandKind::Answer, box.id, MessageAnswer::Ok}));
  EXPECT_EQ(writer.nextEvent().kind, EventKind::Refused);
  EXPECT_EQ(writer.wait(), 1);
  EXPECT_FALSE(std::filesystem::exists(stick));  // the image it made is gone again
}

TEST_F(WriterProcessTest, StopOrAWindowThatWentEndTheJob) {
  // The same job is ended twice: once by a Stop command, once by closing the writer's input.
  for (const bool closeInstead : {false, true}) {
    SCOPED_TRACE(closeInstead ? "input closed" : "stop");
    WriterChild writer;
    writer.nextEvent();
    // Sent at once, so that the stop reaches a job that has just started, whatever
    // the machine's load: the writer looks for it before every tick.
    writer.send(protocol::EncodeRequest(Request()));
    if (closeInstead) {
      writer.closeInput();
    } else {
      writer.send(protocol::EncodeCommand({protocol::CommandKind::Stop}));
    }
    const std::vector<WriterEvent> events = writer.eventsUntil(EventKind::End);
    // The job ends with End carrying result 0, yet the process exits 1 and shows no completion
    // dialog.
    EXPECT_EQ(events.back().kind, EventKind::End);
    EXPECT_EQ(events.back().result, 0);
    for (const WriterEvent& e : events) EXPECT_NE(e.kind, EventKind::CompletionDialog);
    EXPECT_EQ(writer.wait(), 1);
    // The image is removed so the second round starts as the first did.
    std::filesystem::remove(stick);
  }
}

// One request, three image files: one in a folder too small for what the format
// writes fails while written (so does a second there), the boxes of both name
// their target under ids of their own, and the third is written to its end.
TEST_F(WriterProcessTest, SeveralTargetsEndEachWithItsOwnResult) {
  const std::string full = dir / "full";
  std::filesystem::create_directories(full);
  // A 1 MiB tmpfs needs the right to mount; without it the test is skipped rather than failed.
  if (test::RunCommand("mount -t tmpfs -o size=1M tmpfs '" + full + "' 2>/dev/null") != 0) {
    GTEST_SKIP() << "cannot mount a file system here";
  }
  // Unmount's destructor runs however the test leaves its body, including a failed ASSERT, so the
  // tmpfs never outlives the test.
  struct Unmount {
    std::string path;
    ~Unmount() { test::RunCommand("umount '" + path + "'"); }
  } unmount{full};
  protocol::WriteRequest request = Request();
  for (const char* name : {"/a.img", "/b.img"}) {
    // Both extra targets ask for 96 MiB inside the 1 MiB tmpfs.
    request.moreTargets.push_back({{full + name, 96u << 20, "Disk", "image file", ""}, true});
  }
  WriterChild writer;
  EXPECT_EQ(writer.nextEvent().newest, protocol::kNewestVersion);
  writer.send(protocol::EncodeRequest(request));

  // Targets are numbered from 0 for the request's own target, then 1 and 2 for moreTargets in
  // order.
  std::map<int, std::string> ends;  // target: "written", or "failed: <reason>"
  std::set<int> boxIds, boxTargets;
  std::map<int, int> rows;
  std::vector<int> bars;
  int completions = 0;
  WriterEvent e;
  do {
    e = writer.nextEvent();
    if (e.kind == EventKind::Message) {
      EXPECT_TRUE(boxIds.insert(e.id).second) << "box " << e.id << " twice";
      boxTargets.insert(e.target);
      // Every box is answered with its own default so the writer can go on; a box id seen twice
      // fails the test.
      writer.send(protocol::EncodeCommand({protocol::CommandKind::Answer, e.id, e.message.defaultAnswer}));
    }
    if (e.kind == EventKind::AddStepRow) ++rows[e.target];
    if (e.kind == EventKind::OverallBar) bars.push_back(e.position);
    if (e.kind == EventKind::CompletionDialog) ++completions;
    if (e.kind == EventKind::TargetEnd) {
      EXPECT_FALSE(ends.count(e.target)) << "target " << e.target << " ended twice";
      // Each target's TargetEnd carries result 0 when written and 1 when it failed.
      ends[e.target] = e.written ? "written" : "failed: " + e.text;
      EXPECT_EQ(e.result, e.written ? 0 : 1);
    }
  } while (e.kind != EventKind::End && e.kind != EventKind::Refused && e.text != "silence");
  ASSERT_EQ(e.kind, EventKind::End) << e.text;
  // The request as a whole ends with result 1 because two of its three targets failed, and the
  // writer exits 1.
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(writer.wait(), 1);

  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[0], "written");
  for (const int failing : {1, 2}) {
    EXPECT_NE(ends[failing].find("No space left on device"), std::string::npos) << ends[failing];
  }
  EXPECT_EQ(boxTargets, (std::set<int>{1, 2}));
  // Step rows are counted per target; target 0 shows all four.
  EXPECT_EQ(rows[0], 4);  // every step of the written one
  // The bar follows the slowest target still writing: once the failing ones have
  // failed it is the written one's, up to the end.
  EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end())) << ::testing::PrintToString(bars);
  EXPECT_EQ(bars.back(), 100);
  // One completion dialog is shown for the whole request, not one per target.
  EXPECT_EQ(completions, 1);
  const std::string part = dir / "part.img";
  ASSERT_EQ(std::system(("dd if='" + stick + "' of='" + part + "' bs=1M skip=1 status=none").c_str()), 0);
  // The ISO on target 0's image is compared byte for byte with the source; the shell's status is
  // that of cmp at the end of the pipe.
  EXPECT_EQ(std::system(("ntfscat '" + part + "' r82.iso | cmp -s - '" + iso + "'").c_str()), 0);
}

// Every target is held before anything is written: one that cannot be, or a
// target named twice, refuses the whole request, and the image made for the first
// goes again.
TEST_F(WriterProcessTest, SeveralTargetsAreRefusedTogether) {
  // The file's text is checked after each case to show the writer never wrote to it.
  test::WriteTextFile(dir / "plain.file", "a file, not a device");
  const struct {
    const char* what;
    protocol::RequestTarget second;
    std::string refusal;
  } cases[] = {
      {"a file as a device", {{dir / "plain.file", 1u << 30, "", "", ""}, false}, "plain.file"},
      {"the first target again", {{dir.path() + "/./stick.img", 96u << 20, "", "", ""}, true}, "are the same target"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    protocol::WriteRequest request = Request();
    request.moreTargets = {c.second};
    WriterChild writer;
    writer.nextEvent();
    writer.send(protocol::EncodeRequest(request));
    const WriterEvent refused = writer.nextEvent();
    EXPECT_EQ(refused.kind, EventKind::Refused);
    EXPECT_NE(refused.text.find(c.refusal), std::string::npos) << refused.text;
    EXPECT_EQ(writer.wait(), 1);
    // Nothing may be left at `stick`, though the first target alone would have been accepted.
    EXPECT_FALSE(std::filesystem::exists(stick));
    EXPECT_EQ(test::ReadTextFile(dir / "plain.file"), "a file, not a device");
  }
}

TEST_F(WriterProcessTest, BadLinesAreRefusedNeverFatal) {
  {
    WriterChild writer;
    writer.nextEvent();
    // A request that has only a kind and a version is refused for lacking an ISO, with exit 2,
    // where the refusals of a job exit 1.
    writer.send("{\"kind\":\"request\",\"version\":1}");
    const WriterEvent refused = writer.nextEvent();
    EXPECT_EQ(refused.kind, EventKind::Refused);
    EXPECT_NE(refused.text.find("bad request: no iso"), std::string::npos) << refused.text;
    EXPECT_EQ(writer.wait(), 2);
  }
  {
    // Garbage, a huge line and an unknown kind while the job runs: each is
    // answered with an error event, and the job goes on to the end.
    WriterChild writer;
    writer.nextEvent();
    writer.send(protocol::EncodeRequest(Request()));
    writer.send("{not json");
    // One byte of 'x' past kMaxLine plus nine more, so the line is over the limit.
    writer.send(std::string(protocol::kMaxLine + 10, 'x'));
    writer.send("{\"kind\":\"format everything\"}");
    const std::vector<WriterEvent> events = writer.eventsUntil(EventKind::End);
    int errors = 0;
    for (const WriterEvent& e : events) errors += e.kind == EventKind::Error;
    // Exactly three errors, one for each bad line, and the job still ends normally with exit 0.
    EXPECT_EQ(errors, 3);
    EXPECT_EQ(events.back().kind, EventKind::End);
    EXPECT_EQ(writer.wait(), 0);
  }
}

TEST_F(WriterProcessTest, ATargetThatChangedIsNotWritten) {
#ifndef BREVANE_TEST_SWITCHES
  GTEST_SKIP() << "the loop device is made a stick by a switch that only test builds have";
#endif
  // A 64 MiB sparse file attached to a loop device stands as the stick.
  ASSERT_EQ(std::system(("truncate -s 64M '" + stick + "'").c_str()), 0);
  test::LoopDevice loop(stick);
  if (!loop.attached()) GTEST_SKIP() << "no loop devices here (losetup needs root)";
  test::FakeSystem fake(dir);
  fake.addDisk({loop.name(), test::DevNumber(loop.name()), 64u << 11, true, true, "Generic ", "Flash Disk", "S1", {}});
  protocol::WriteRequest request = Request();
  request.imageFile = false;  // checked against what the window showed
  // The request says 128 MiB (128u << 20 bytes) while the device is 64 MiB, the 67108864 bytes the
  // refusal names.
  request.target = {loop.path(), 128u << 20, "Generic", "Flash Disk", "S1"};
  // --sysfs-root points the writer at the fake tree describing the loop disk.
  WriterChild writer({"--sysfs-root", fake.paths().sysfs});
  writer.nextEvent();
  writer.send(protocol::EncodeRequest(request));
  const WriterEvent refused = writer.nextEvent();
  EXPECT_EQ(refused.kind, EventKind::Refused);
  EXPECT_NE(refused.text.find("is no longer the device that was chosen (now size 67108864 bytes)"), std::string::npos)
      << refused.text;
  EXPECT_EQ(writer.wait(), 1);
}

// A line far over the limit is refused without being held: the writer's peak
// memory (VmHWM, measured while it waits for a box's answer, so that nothing else
// grows) rises by about the limit, not by the line.
TEST_F(WriterProcessTest, AHugeLineIsRefusedWithoutBeingHeld) {
  // With SIGPIPE ignored, a write to a writer that has closed its input fails with an error in
  // send instead of ending the test process.
  std::signal(SIGPIPE, SIG_IGN);
  {
    WriterChild writer;
    writer.nextEvent();
    // 8 MiB (8u << 20 bytes) is eight times the 1048576-byte limit named in the refusal; coming
    // before any request, it ends the writer with exit 2.
    writer.send(std::string(8u << 20, 'x'));
    const WriterEvent refused = writer.nextEvent();
    EXPECT_EQ(refused.kind, EventKind::Refused);
    EXPECT_EQ(refused.text, "bad request: longer than 1048576 bytes");
    EXPECT_EQ(writer.wait(), 2);
  }
  protocol::WriteRequest request = Request();
  // While the box waits for its answer the job does nothing, so any rise in peak memory comes from
  // the line sent next.
  request.target.size = 4u << 20;  // too small: the writer asks and waits
  WriterChild writer;
  writer.nextEvent();
  writer.send(protocol::EncodeRequest(request));
  const WriterEvent box = writer.nextEvent();
  ASSERT_EQ(box.kind, EventKind::Message);
  const long before = writer.peakMemoryKiB();
  // The line is 64 MiB, 64 times the limit; the writer answers with an Error event and keeps
  // waiting for the box.
  writer.send(std::string(64u << 20, 'x'));
  const WriterEvent dropped = writer.nextEvent();
  EXPECT_EQ(dropped, (WriterEvent{.kind = EventKind::Error, .text = "a line longer than 1048576 bytes was dropped"}));
  const long after = writer.peakMemoryKiB();
  EXPECT_GT(before, 0);
  // The peak may rise by less than 4 * 1024 KiB, 4 MiB, against 64 MiB of line.
  EXPECT_LT(after - before, 4 * 1024) << "peak " << after << " KiB, " << before << " KiB before the line";
  // Answering the box then ends the request as in BoxesWaitForTheWindowsAnswer.
  writer.send(protocol::EncodeCommand({protocol::CommandKind::Answer, box.id, MessageAnswer::Ok}));
  EXPECT_EQ(writer.nextEvent().kind, EventKind::Refused);
  EXPECT_EQ(writer.wait(), 1);
}

// Two writers at once, each with its own configuration: each stick carries its own.
TEST_F(WriterProcessTest, WritersAtOnceKeepTheirConfigurationsApart) {
  // These services are built from test doubles only to export the configuration packages; the
  // writers are separate processes.
  test::RecordingMessages messages;
  test::FakeClock clock;
  EmbeddedResources resources({});
  HostFileSystem scratch(dir.path());
  Services services{messages, clock, resources, scratch, dir.path()};
  std::vector<std::unique_ptr<WriterChild>> writers;
  const std::vector<std::string> addresses = {"10.0.0.11", "10.0.0.22"};
  // Both writers are spawned and sent their requests before either is read, so the two run at the
  // same time.
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    Configuration config;
    config.level = 2;
    config.enabled = true;
    ApplianceConfig own = DefaultRecord(2);
    // Appending the index gives the addresses 00:11:22:33:44:50 and 00:11:22:33:44:51.
    own.mac = "00:11:22:33:44:5" + std::to_string(i);
    own.ipv4 = addresses[i];
    own.subnet = "255.255.255.0";
    own.defaultGw = "10.0.0.1";
    config.appliances = {own, DefaultRecord(2)};
    const std::string package = dir / ("package" + std::to_string(i) + ".zip");
    ASSERT_TRUE(ExportConfigurationPackage(services, config, package)) << ::testing::PrintToString(messages.shown);
    protocol::WriteRequest request = Request();
    request.configurationPackage = package;
    request.target.path = dir / ("stick" + std::to_string(i) + ".img");
    writers.push_back(std::make_unique<WriterChild>());
    writers.back()->nextEvent();
    writers.back()->send(protocol::EncodeRequest(request));
  }
  for (std::size_t i = 0; i < writers.size(); ++i) {
    const std::vector<WriterEvent> events = writers[i]->eventsUntil(EventKind::End);
    EXPECT_EQ(events.back().kind, EventKind::End);
    EXPECT_EQ(events.back().result, 0) << events.back().text;
    EXPECT_EQ(writers[i]->wait(), 0);
    const std::string image = dir / ("stick" + std::to_string(i) + ".img");
    // part.img is shared by both rounds; dd overwrites it each time.
    const std::string part = dir / "part.img";
    ASSERT_EQ(std::system(("dd if='" + image + "' of='" + part + "' bs=1M skip=1 status=none").c_str()), 0);
    ASSERT_EQ(std::system(("ntfscat '" + part + "' installation_configuration/initial.config > '" +
                           dir / "initial.config" + "'")
                              .c_str()),
              0);
    const std::string config = test::ReadTextFile(dir / "initial.config");
    EXPECT_NE(config.find(addresses[i]), std::string::npos) << config;
    // 1 - i picks the other writer's address, which must not appear on this stick.
    EXPECT_EQ(config.find(addresses[1 - i]), std::string::npos) << config;
  }
}

// Root started through pkexec works for the caller named by PKEXEC_UID, who may
// start it with any arguments and any request: it writes only a removable stick,
// from files the caller can read. Each hostile case is refused, and nothing of
// root's changes.
class TrustedWriterTest : public WriterProcessTest {
 protected:
  void SetUp() override {
    // The writer for a caller runs as root, and PKEXEC_UID names the caller it works for.
    if (geteuid() != 0) GTEST_SKIP() << "a writer for a caller runs as root";
    // The caller (nobody) reaches the legitimate fixtures and nothing of root's.
    chmod(dir.path().c_str(), 0755);
    std::filesystem::create_directories(legit);
    std::filesystem::create_directories(secret);
    chmod(legit.c_str(), 0755);
    chmod(secret.c_str(), 0700);
    std::filesystem::copy_file(iso, legit + "/r82.iso");
    std::filesystem::copy_file(iso, secret + "/r82.iso");
    test::WriteTextFile(legit + "/hf.tgz", "not inspected by the writer");
    test::WriteTextFile(secret + "/shadow", "root:$6$secret:19000:0:99999:7:::\n");
    test::WriteTextFile(secret + "/existing.img", "8 bytes!");
    test::WriteTextFile(secret + "/package.zip", "PK root's own");
    // Root's files are 0600 inside a 0700 folder; the legitimate ones are 0644 inside a 0755
    // folder.
    for (const auto& entry : std::filesystem::directory_iterator(secret)) chmod(entry.path().c_str(), 0600);
    for (const auto& entry : std::filesystem::directory_iterator(legit)) chmod(entry.path().c_str(), 0644);
    // The FIFO is made after the chmod loop, so that loop never touches it.
    ASSERT_EQ(mkfifo((legit + "/fifo.tgz").c_str(), 0666), 0);
    // The snapshot is taken once all setup is done, so any later change in root's folder is the
    // writer's.
    before = Snapshot();
  }

  // Every file of root's folder: its bytes, size and modification time.
  std::map<std::string, std::string> Snapshot() const {
    // Size, modification time to the nanosecond and the bytes together show a file that was
    // rewritten even with the same content.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(secret)) {
      struct stat st {};
      stat(entry.path().c_str(), &st);
      files[entry.path().string()] = std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                                     std::to_string(st.st_mtim.tv_nsec) + " " +
                                     test::ReadTextFile(entry.path().string());
    }
    return files;
  }

  protocol::WriteRequest LegitRequest() const {
    protocol::WriteRequest r = Request();
    r.isoPath = legit + "/r82.iso";
    r.imageFile = false;
    // The target is a 16 GiB device path with no image file, as a window would send for a stick.
    r.target = {"/dev/sdz", 16u << 30, "Generic", "Flash Disk", ""};
    return r;
  }

  // 65534 is the caller these tests name through PKEXEC_UID.
  const std::vector<std::string> caller = {"PKEXEC_UID=65534"};
  std::string legit = dir / "legit";
  std::string secret = dir / "secret";
  std::map<std::string, std::string> before;
};

TEST_F(TrustedWriterTest, HostileRequestsAreRefusedAndNothingOfRootsChanges) {
  struct Case {
    const char* what;
    std::function<void(protocol::WriteRequest&)> change;
    std::string refusal;
  };
  // Each case changes one thing in the legitimate request and names a part of the refusal it must
  // get.
  const std::vector<Case> cases = {
      {"an image in a root-only folder",
       [&](auto& r) {
         r.imageFile = true;
         r.target.path = secret + "/new.img";
       },
       "writes only removable drives"},
      {"an existing root file as an image",
       [&](auto& r) {
         r.imageFile = true;
         r.target.path = secret + "/existing.img";
       },
       "writes only removable drives"},
      {"an existing root file as a device", [&](auto& r) { r.target.path = secret + "/existing.img"; },
       "is not a drive's own name (/dev/NAME)"},
      {"a new file in a root-only folder as a device", [&](auto& r) { r.target.path = secret + "/cron-job"; },
       "is not a drive's own name (/dev/NAME)"},
      {"another spelling of a device", [&](auto& r) { r.target.path = "/dev/../dev/null"; },
       "is not a drive's own name (/dev/NAME)"},
      {"a device that is no drive", [&](auto& r) { r.target.path = "/dev/null"; }, "/dev/null is not a drive"},
      {"a root-only ISO", [&](auto& r) { r.isoPath = secret + "/r82.iso"; },
       "Cannot read " + secret + "/r82.iso: Permission denied"},
      {"a root-only hotfix", [&](auto& r) { r.hotfixes = {secret + "/shadow"}; },
       "Cannot read " + secret + "/shadow: Permission denied"},
      {"a root-only package", [&](auto& r) { r.configurationPackage = secret + "/package.zip"; },
       "Cannot read " + secret + "/package.zip: Permission denied"},
      {"a FIFO as a hotfix", [&](auto& r) { r.hotfixes = {legit + "/fifo.tgz"}; },
       "Cannot read " + legit + "/fifo.tgz: it is not a regular file"},
      {"a relative path", [&](auto& r) { r.hotfixes = {"hf.tgz"}; }, "Cannot read hf.tgz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    protocol::WriteRequest request = LegitRequest();
    c.change(request);
    WriterChild writer({}, caller);
    EXPECT_EQ(writer.nextEvent().kind, EventKind::Hello);
    writer.send(protocol::EncodeRequest(request));
    const WriterEvent refused = writer.nextEvent();
    EXPECT_EQ(refused.kind, EventKind::Refused);
    EXPECT_NE(refused.text.find(c.refusal), std::string::npos) << refused.text;
    EXPECT_EQ(writer.wait(), 1);
    // Root's folder must be unchanged after every case, refused or not.
    EXPECT_EQ(Snapshot(), before);
  }
  // The legitimate request gets as far as the device itself.
  WriterChild writer({}, caller);
  writer.nextEvent();
  writer.send(protocol::EncodeRequest(LegitRequest()));
  const WriterEvent refused = writer.nextEvent();
  EXPECT_EQ(refused.kind, EventKind::Refused);
  // The legitimate request is refused at the device, and the refusal is not about reading any of
  // its files.
  EXPECT_NE(refused.text.find("/dev/sdz"), std::string::npos) << refused.text;
  EXPECT_EQ(refused.text.find("Cannot read"), std::string::npos) << refused.text;
}

TEST_F(TrustedWriterTest, OnlyTheWindowsWriteRunsForACaller) {
  const std::string legitIso = legit + "/r82.iso";
  // With the caller's PKEXEC_UID each command line replaces the default one, so it is run as
  // given; the empty one runs the program with no arguments.
  const std::vector<std::vector<std::string>> commands = {
      {},
      {"--version"},
      {"drives"},
      {"drives", "--json", "--allow-fixed-usb"},
      {"inspect", legitIso},
      {"config", "show", secret + "/package.zip"},
      {"hotfix", "check", secret + "/shadow"},
      {"write", "--iso", legitIso, "--image", secret + "/new.img", "--yes"},
      {"write", "--iso", legitIso, "--device", secret + "/existing.img", "--yes"},
      {"write", "--protocol", "--sysfs-root", dir.path()},
      {"write", "--protocol", "--debug"},
      {"--debug", "write", "--protocol"},
      {"write", "--protocol", "--protocol"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const std::string err = dir / "err.txt";
    WriterChild child(args, caller, {BREVANE_CLI_PATH}, err);
    // Within 10 s nothing comes on standard output, the exit is 2, and standard error has exactly
    // one line.
    EXPECT_EQ(child.nextLine(std::chrono::seconds(10)), "");  // not even a hello
    EXPECT_EQ(child.wait(), 2);
    const std::string said = test::ReadTextFile(err);
    EXPECT_NE(said.find("runs only as the window's writer ('write --protocol'); nothing was done"), std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(std::filesystem::exists(secret + "/new.img"));
  }
  // A PKEXEC_UID that names nobody trusts nobody.
  for (const char* uid : {"PKEXEC_UID=abc", "PKEXEC_UID=4000000000", "PKEXEC_UID="}) {
    SCOPED_TRACE(uid);
    WriterChild child({}, {uid});
    EXPECT_EQ(child.nextLine(std::chrono::seconds(10)), "");
    EXPECT_EQ(child.wait(), 2);
  }
}

// Under `sudo -E` root still has the user's home: it keeps no settings there,
// neither making root's folders in it nor following the user's links.
TEST_F(WriterProcessTest, RootKeepsNoSettingsInAnotherUsersHome) {
  if (geteuid() != 0) GTEST_SKIP() << "root's settings";
  const std::string home = dir / "home";
  std::filesystem::create_directories(home);
  // The home folder is owned by 65534, so to root it belongs to another user.
  ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
  const std::string err = dir / "err.txt";
  // A plain write, not the protocol, with HOME and an empty XDG_CONFIG_HOME added in front of the
  // test's own environment, and standard error kept for the checks below.
  WriterChild write({"--iso", iso, "--image", dir / "out.img", "--image-size", "96M", "--yes", "--debug"},
                    {"HOME=" + home, "XDG_CONFIG_HOME="}, {BREVANE_CLI_PATH, "write"}, err);
  EXPECT_EQ(write.wait(), 0) << test::ReadTextFile(err);
  EXPECT_FALSE(std::filesystem::exists(home + "/.config"));
  EXPECT_NE(test::ReadTextFile(err).find("settings are not saved: " + home + " belongs to another user"),
            std::string::npos)
      << test::ReadTextFile(err);

  // Nor through a link the user put where root's own settings would go.
  ASSERT_EQ(chown(home.c_str(), 0, 0), 0);
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directories(home + "/.config");
  std::filesystem::create_directory_symlink(dir / "elsewhere", home + "/.config/brevane");
  WriterChild again({"--iso", iso, "--image", dir / "out.img", "--image-size", "96M", "--yes", "--debug"},
                    {"HOME=" + home, "XDG_CONFIG_HOME="}, {BREVANE_CLI_PATH, "write"}, err);
  EXPECT_EQ(again.wait(), 0) << test::ReadTextFile(err);
  // The folder behind the link must stay empty, and the writer must say that it is a link.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
  EXPECT_NE(test::ReadTextFile(err).find(home + "/.config/brevane is a link"), std::string::npos)
      << test::ReadTextFile(err);
}

}  // namespace
}  // namespace brevane
