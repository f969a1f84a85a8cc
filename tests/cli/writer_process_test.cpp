// The writer process as the window runs it: brevane-cli write --protocol as a child
// with pipes, fed a request and answers, its events read line by line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/writer_protocol.h"
#include "iso/iso_fixtures.h"
#include "platform/unique_fd.h"
#include "support/temp_dir.h"

extern char** environ;

namespace brevane {
namespace {

using protocol::EventKind;
using protocol::WriterEvent;

// One writer process; every wait is bounded, so a writer that hangs fails the test.
class WriterChild {
 public:
  WriterChild() {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    toChild_.reset(in[1]);
    fromChild_.reset(out[0]);
    UniqueFd childIn(in[0]), childOut(out[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childIn.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, childOut.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {BREVANE_CLI_PATH, "write", "--protocol"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~WriterChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void send(const std::string& line) {
    const std::string whole = line + "\n";
    ASSERT_EQ(write(toChild_.get(), whole.data(), whole.size()), static_cast<ssize_t>(whole.size()));
  }
  void closeInput() { toChild_.reset(); }

  // The next line, or "" when none came within the time or the writer closed.
  std::string nextLine(std::chrono::seconds wait = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd fd{fromChild_.get(), POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return {};
      char chunk[65536];
      const ssize_t n = read(fromChild_.get(), chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // The next event; an Error event saying so when none came.
  WriterEvent nextEvent() {
    WriterEvent event;
    std::string error;
    const std::string line = nextLine();
    if (line.empty()) {
      ADD_FAILURE() << "the writer said nothing more";
      closed_ = true;
      return {.kind = EventKind::Error, .text = "silence"};
    }
    EXPECT_TRUE(protocol::DecodeEvent(line, event, error)) << error << ": \"" << line << "\"";
    return event;
  }
  // Events up to and including the first of `kind`.
  std::vector<WriterEvent> eventsUntil(EventKind kind) {
    std::vector<WriterEvent> events;
    for (int i = 0; i < 100000; ++i) {
      events.push_back(nextEvent());
      if (closed_ || events.back().kind == kind || events.back().kind == EventKind::Refused) break;
    }
    return events;
  }
  // The exit status, waiting at most a minute.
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
  std::string iso = dir / "r82.iso";
  std::string stick = dir / "stick.img";
};

TEST_F(WriterProcessTest, WritesTheImageAndReportsEveryStep) {
  WriterChild writer;
  EXPECT_EQ(writer.nextEvent(), (WriterEvent{.kind = EventKind::Hello, .version = protocol::kVersion}));
  writer.send(protocol::EncodeRequest(Request()));
  const std::vector<WriterEvent> events = writer.eventsUntil(EventKind::End);
  ASSERT_EQ(events.back().kind, EventKind::End);
  EXPECT_EQ(events.back().result, 0);
  EXPECT_EQ(writer.wait(), 0);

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
    EXPECT_NE(e.kind, EventKind::Message) << e.message.text;
  }
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.front(), "1 Formatting");
  EXPECT_EQ(rows.back(), "3 Copying ISO file");
  EXPECT_TRUE(sound && dialog);

  // The stick carries what the window recorded before the write.
  const std::string part = dir / "part.img";
  ASSERT_EQ(std::system(("dd if='" + stick + "' of='" + part + "' bs=1M skip=1 status=none").c_str()), 0);
  ASSERT_EQ(std::system(("ntfscat '" + part + "' installation_configuration/usage_pattern_stat.xml > '" +
                         dir / "usage.xml" + "'")
                            .c_str()),
            0);
  const std::string usage = test::ReadTextFile(dir / "usage.xml");
  EXPECT_NE(usage.find("ISO version"), std::string::npos) << usage;
}

TEST_F(WriterProcessTest, BoxesWaitForTheWindowsAnswer) {
  protocol::WriteRequest request = Request();
  request.hotfixes = {dir / "vanished.tgz"};
  WriterChild writer;
  writer.nextEvent();
  writer.send(protocol::EncodeRequest(request));
  const WriterEvent box = writer.nextEvent();
  ASSERT_EQ(box.kind, EventKind::Message);
  EXPECT_EQ(box.message.text.rfind("The hotfix file " + dir / "vanished.tgz" + " can't be read.", 0), 0u);
  EXPECT_EQ(box.message.caption, "Brevane");
  EXPECT_EQ(writer.nextLine(std::chrono::seconds(1)), "");  // nothing until the box is answered
  writer.send(protocol::EncodeCommand({protocol::CommandKind::Answer, box.id, MessageAnswer::Ok}));
  EXPECT_EQ(writer.nextEvent().kind, EventKind::Refused);
  EXPECT_EQ(writer.wait(), 1);
  EXPECT_FALSE(std::filesystem::exists(stick));  // the image it made is gone again
}

TEST_F(WriterProcessTest, StopOrAWindowThatWentEndTheJob) {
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
    EXPECT_EQ(events.back().kind, EventKind::End);
    EXPECT_EQ(events.back().result, 0);
    for (const WriterEvent& e : events) EXPECT_NE(e.kind, EventKind::CompletionDialog);
    EXPECT_EQ(writer.wait(), 1);
    std::filesystem::remove(stick);
  }
}

TEST_F(WriterProcessTest, BadLinesAreRefusedNeverFatal) {
  {
    WriterChild writer;
    writer.nextEvent();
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
    writer.send(std::string(protocol::kMaxLine + 10, 'x'));
    writer.send("{\"kind\":\"format everything\"}");
    const std::vector<WriterEvent> events = writer.eventsUntil(EventKind::End);
    int errors = 0;
    for (const WriterEvent& e : events) errors += e.kind == EventKind::Error;
    EXPECT_EQ(errors, 3);
    EXPECT_EQ(events.back().kind, EventKind::End);
    EXPECT_EQ(writer.wait(), 0);
  }
}

TEST_F(WriterProcessTest, ATargetThatChangedIsNotWritten) {
  protocol::WriteRequest request = Request();
  ASSERT_EQ(std::system(("truncate -s 64M '" + stick + "'").c_str()), 0);
  request.imageFile = false;  // opened as an existing target, checked against what the window showed
  request.target = {stick, 128u << 20, "", "", ""};
  WriterChild writer;
  writer.nextEvent();
  writer.send(protocol::EncodeRequest(request));
  const WriterEvent refused = writer.nextEvent();
  EXPECT_EQ(refused.kind, EventKind::Refused);
  EXPECT_NE(refused.text.find("is no longer the device that was chosen (now size 67108864 bytes)"), std::string::npos)
      << refused.text;
  EXPECT_EQ(writer.wait(), 1);
}

}  // namespace
}  // namespace brevane
