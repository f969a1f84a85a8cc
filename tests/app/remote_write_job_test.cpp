/*
 * Checks the window's half of a write done by a separate writer process, and the helpers that
 * prepare one. RemoteWriteJob sends the request as one encoded line on start, decodes each line
 * the writer sends through feed, and updates the view, passes boxes on by id and sends answers and
 * Stop back as command lines. A bad line, a wrong version or a failed or refused writer ends the
 * job with result 1 and one message. MakeWriteRequest turns the application state and a chosen
 * drive into a request with absolute paths and an optional configuration package. HowToStartWriter
 * decides whether the writer runs as a child, through pkexec, or is refused.
 */
#include "app/remote_write_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/app_state.h"
#include "autoconf/config_package.h"
#include "platform/host_file_system.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "writer/write_job_fakes.h"

namespace brevane {
namespace {

using protocol::EventKind;
using protocol::WriterEvent;

// The window's side of one write, recording what it shows and sends.
struct WindowSide {
  // Encodes the event exactly as the writer would, so every test passes through the same line
  // decoding the job applies to real output.
  void Feed(const WriterEvent& event) { job.feed(protocol::EncodeEvent(event)); }

  test::RecordingView view;
  test::RecordingMessages messages;
  std::vector<std::string> sent;
  // Every box the job hands on, with the id that job.answer must echo back to the writer.
  std::vector<std::pair<int, Message>> boxes;
  // Declared last because members initialise in declaration order: the constructor takes
  // references to view and messages, and the lambdas capture this to append to sent and boxes, so
  // all four must exist first.
  RemoteWriteJob job{view, messages, [this](const std::string& line) { sent.push_back(line); },
                     [this](int id, const Message& m) { boxes.emplace_back(id, m); }};
};

// Inheriting WindowSide lets each test name job, view, sent and boxes directly, with a fresh set
// for every test.
class RemoteWriteJobTest : public ::testing::Test, protected WindowSide {};

// Target 0 is /dev/sdb and target 1 is /dev/sdc, the indices that the events' target fields use in
// the tests below.
protocol::WriteRequest TwoTargets() {
  protocol::WriteRequest request;
  request.isoPath = "/isos/r82.iso";
  request.target.path = "/dev/sdb";
  request.moreTargets = {{{"/dev/sdc", 0, "", "", ""}, false}};
  return request;
}

TEST_F(RemoteWriteJobTest, TheWritersEventsDriveTheProgressWindow) {
  protocol::WriteRequest request;
  request.isoPath = "/isos/r82.iso";
  request.target.path = "/dev/sdb";
  job.start(request);
  // start sends exactly one line, the request, and the check below proves it decodes back.
  ASSERT_EQ(sent.size(), 1u);
  protocol::WriteRequest back;
  std::string error;
  EXPECT_TRUE(protocol::DecodeRequest(sent[0], back, error)) << error;

  // The writer must introduce itself first; the "no hello" case below fails a writer that opens
  // with anything else.
  Feed({.kind = EventKind::Hello, .version = protocol::kVersion});
  Feed({.kind = EventKind::StepsText, .text = "0 of 3 steps have completed successfully"});
  Feed({.kind = EventKind::AddStepRow, .number = 1, .text = "Formatting"});
  // Row 0 is the row the AddStepRow above added, because rows are numbered from zero in the order
  // they were added.
  Feed({.kind = EventKind::SetStepRow, .row = 0, .progress = "42", .remaining = "Under a minute"});
  EXPECT_EQ(view.rows.at(0).progress, "42");
  Message box = ErrorBox("File copy failed.\nNo space left on device");
  // A box from the writer goes to the box callback with its id and not to messages.shown, which
  // stays empty to the end.
  Feed({.kind = EventKind::Message, .id = 4, .message = box});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (std::pair<int, Message>{4, box}));
  // The answer returns to the writer as an Answer command that carries the same id, 4.
  job.answer(4, MessageAnswer::Ok);
  EXPECT_EQ(sent.back(), protocol::EncodeCommand({protocol::CommandKind::Answer, 4, MessageAnswer::Ok}));
  Feed({.kind = EventKind::MarkRowCompleted, .row = 0});
  Feed({.kind = EventKind::OverallBar, .position = 57});
  Feed({.kind = EventKind::CompletionSound});
  Feed({.kind = EventKind::CompletionDialog});
  // Sound and the completion dialog do not end the job; only End does.
  EXPECT_FALSE(job.ended());
  Feed({.kind = EventKind::End, .result = 0});
  EXPECT_TRUE(job.ended());
  EXPECT_EQ(job.result(), 0);
  EXPECT_EQ(view.bar, 57);
  // Steps text, added rows, completions, sound, dialog and end are logged; the row progress and
  // the bar are kept as state (rows, bar) instead.
  EXPECT_EQ(view.log, (std::vector<std::string>{"steps 0 of 3 steps have completed successfully", "row 1 Formatting",
                                                "completed 0", "sound", "completion dialog", "end 0"}));
  job.writerEnded(0);  // the writer's exit after its end changes nothing
  EXPECT_TRUE(messages.shown.empty());
}

// A write to several targets: each target's rows and end are its own, each box
// names its target, and the progress window gets the whole write's bar, steps and end.
TEST_F(RemoteWriteJobTest, EachTargetOfSeveralKeepsItsRowsAndItsEnd) {
  job.start(TwoTargets());
  // newest is filled in here; the "version 1" case below shows that a writer limited to one target
  // cannot serve two.
  Feed({.kind = EventKind::Hello, .version = protocol::kVersion, .newest = protocol::kNewestVersion});
  Feed({.kind = EventKind::StepsText, .text = "0 of 3 steps have completed successfully"});
  // Each target gets its own row list, so both targets have a row 0.
  Feed({.kind = EventKind::AddStepRow, .target = 0, .number = 1, .text = "Formatting"});
  Feed({.kind = EventKind::AddStepRow, .target = 1, .number = 1, .text = "Formatting"});
  Feed({.kind = EventKind::SetStepRow, .target = 1, .row = 0, .progress = "42", .remaining = "Under a minute"});
  Feed({.kind = EventKind::OverallBar, .position = 30});
  Feed({.kind = EventKind::Message, .target = 1, .id = 3, .message = ErrorBox("File copy failed.")});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, 3);
  // Every box in a write to several targets is prefixed with its target's path, here target 1,
  // "/dev/sdc: ".
  EXPECT_EQ(boxes[0].second.text, "/dev/sdc: File copy failed.");
  Feed({.kind = EventKind::TargetEnd, .target = 1, .result = 1, .text = "No space left on device"});
  // A TargetEnd ends only that target; the job waits for End.
  EXPECT_FALSE(job.ended());
  Feed({.kind = EventKind::MarkRowCompleted, .target = 0, .row = 0});
  Feed({.kind = EventKind::TargetEnd, .target = 0, .result = 0, .written = true});
  Feed({.kind = EventKind::End, .result = 1});
  EXPECT_TRUE(job.ended());
  // The job's result is End's result (1), even though target 0 ended with 0.
  EXPECT_EQ(job.result(), 1);
  // Each entry holds its path, its own rows (sdb's marked completed, sdc's still at 42 with its
  // remaining text), and what its TargetEnd set: the result, the written flag and the reason text.
  EXPECT_EQ(
      job.targets(),
      (std::vector<RemoteTarget>{
          {"/dev/sdb", {{1, "Formatting", "", "", true}}, true, 0, true, ""},
          {"/dev/sdc", {{1, "Formatting", "42", "Under a minute", false}}, true, 1, false, "No space left on device"},
      }));
  EXPECT_EQ(view.bar, 30);
  // The progress window's log holds only the whole write's steps and end; rows added for one
  // target stay out of it.
  EXPECT_EQ(view.log, (std::vector<std::string>{"steps 0 of 3 steps have completed successfully", "end 1"}));
  EXPECT_TRUE(messages.shown.empty());
}

// A writer that breaks off, says something else, or never started: the job ends
// as failed (or quietly, when the operator dismissed the prompt), and nothing waits.
TEST(RemoteWriteJob, AWriterThatFailsEndsTheJobWithTheReason) {
  // A proper introduction, reused as the first line of most cases.
  const std::string hello = protocol::EncodeEvent({.kind = EventKind::Hello, .version = protocol::kVersion});
  // exitStatus goes to writerEnded. result and shown are what the job must end with. stopSent
  // tells whether Stop was the last command sent.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    int exitStatus;
    int result;
    std::string shown;  // "" for no box
    bool stopSent;
  } cases[] = {
      {"killed", {hello}, -1, 1, "The write could not be completed.\nThe writer process was killed.", false},
      {"exited early", {hello}, 1, 1, "ended (exit status 1) before the job", false},
      {"garbage", {hello, "Segmentation fault"}, 139, 1, "not part of its protocol (not a JSON object)", true},
      {"unknown kind", {hello, "{\"kind\":\"dance\"}"}, 0, 1, "unknown kind \"dance\"", true},
      {"no hello",
       {protocol::EncodeEvent({.kind = EventKind::StepsText, .text = "x"})},
       0,
       1,
       "did not introduce",
       false},
      {"other version", {protocol::EncodeEvent({.kind = EventKind::Hello, .version = 9})}, 0, 1, "version 9", false},
      {"unknown row",
       {hello, protocol::EncodeEvent({.kind = EventKind::MarkRowCompleted, .row = 3})},
       0,
       1,
       "a step row it never added",
       true},
      {"a target in a write to one",
       {hello, protocol::EncodeEvent({.kind = EventKind::AddStepRow, .target = 0, .number = 1, .text = "x"})},
       0,
       1,
       "named a target it was not given",
       true},
      {"refused",
       {hello, protocol::EncodeEvent({.kind = EventKind::Refused, .text = "/dev/sdb is mounted"})},
       1,
       1,
       "/dev/sdb is mounted",
       false},
      {"prompt dismissed", {}, 126, 0, "", false},
      {"not authorised", {}, 127, 1, "You must be an administrator in order to use Brevane.", false},
  };
  // The job is never started here, so sent holds only what the job sends back; an empty sent
  // therefore means no Stop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowSide side;
    for (const std::string& line : c.lines) side.job.feed(line);
    // The exit is reported after all the lines. Cases whose lines already ended the job must stay
    // ended with the first reason, and exit 126 with no lines must end quietly with result 0.
    side.job.writerEnded(c.exitStatus);
    EXPECT_TRUE(side.job.ended());
    EXPECT_EQ(side.job.result(), c.result);
    const std::vector<Message>& shown = side.messages.shown;
    if (c.shown.empty()) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      // Only a part of the text is matched, because the full message wraps the reason in more
      // words.
      EXPECT_NE(shown[0].text.find(c.shown), std::string::npos) << shown[0].text;
      EXPECT_EQ(shown[0].caption, "Brevane");
    }
    const std::vector<std::string>& sent = side.sent;
    // Stop is expected only where the job rejected a line while the writer was still running
    // (garbage, unknown kind, unknown row, a stray target).
    EXPECT_EQ(!sent.empty() && sent.back() == protocol::EncodeCommand({protocol::CommandKind::Stop}), c.stopSent);
  }
}

// A write to several targets takes nothing from a writer that cannot tell them
// apart: one of version 1, or one that names no target, another one, or a row the
// target never added.
TEST(RemoteWriteJob, AWriterThatConfusesTheTargetsEndsTheJob) {
  const std::string hello = protocol::EncodeEvent(
      {.kind = EventKind::Hello, .version = protocol::kVersion, .newest = protocol::kNewestVersion});
  // Builds an AddStepRow line for the given target index, so one case can name no target, a third
  // target or a valid one.
  const auto row = [](int target) {
    return protocol::EncodeEvent({.kind = EventKind::AddStepRow, .target = target, .number = 1, .text = "Formatting"});
  };
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::string shown;
  } cases[] = {
      {"version 1",
       {protocol::EncodeEvent({.kind = EventKind::Hello, .version = 1})},
       "writes one target at a time; it cannot write several at once"},
      {"no target", {hello, row(protocol::kNoTarget)}, "named a target it was not given"},
      {"a third target", {hello, row(2)}, "named a target it was not given"},
      {"a row of the other target",
       {hello, row(0), protocol::EncodeEvent({.kind = EventKind::MarkRowCompleted, .target = 1, .row = 0})},
       "or a step row it never added"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowSide side;
    // The two-target request is what makes target numbers mandatory and a version-1 writer unfit.
    side.job.start(TwoTargets());
    for (const std::string& line : c.lines) side.job.feed(line);
    // writerEnded is never called: the job must end on the offending line itself.
    EXPECT_TRUE(side.job.ended());
    EXPECT_EQ(side.job.result(), 1);
    ASSERT_EQ(side.messages.shown.size(), 1u);
    EXPECT_NE(side.messages.shown[0].text.find(c.shown), std::string::npos) << side.messages.shown[0].text;
    // The job tells the still-running writer to stop.
    EXPECT_EQ(side.sent.back(), protocol::EncodeCommand({protocol::CommandKind::Stop}));
  }
}

TEST(RemoteWriteJob, AWriterThatCannotStartEndsTheJobWithTheReason) {
  test::RecordingView view;
  test::RecordingMessages messages;
  std::vector<std::string> sent;
  RemoteWriteJob job(
      view, messages, [&](const std::string& line) { sent.push_back(line); }, [](int, const Message&) {});
  // Even an empty request is sent, so sent holds one line before the failure.
  job.start({});
  // The reason text from the failed start is carried into the message, in parentheses after the
  // fixed first line.
  job.writerNotStarted("execve: No such file or directory");
  EXPECT_TRUE(job.ended());
  EXPECT_EQ(job.result(), 1);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "The write could not be completed.\nThe writer process could not be started (execve: No such file or "
            "directory).");
  // The view sees only the end, with result 1.
  EXPECT_EQ(view.log, std::vector<std::string>{"end 1"});
  job.stop();  // nobody to tell
  // Still only the request line: after the failure, stop sends nothing.
  EXPECT_EQ(sent.size(), 1u);
}

// The window's services over a scratch folder of the test's own.
class MakeWriteRequestTest : public ::testing::Test {
 protected:
  // Declaration order matters: scratch and services are built from dir's path, so dir comes first
  // and services last.
  test::TempDir dir;
  HostFileSystem scratch{dir.path()};
  test::RecordingMessages messages;
  test::FakeClock clock;
  // No embedded resources are needed to build a request.
  EmbeddedResources resources{{}};
  Services services{messages, clock, resources, scratch, dir.path()};
};

TEST_F(MakeWriteRequestTest, TheConfigurationTravelsAsAPackage) {
  // Level 0 means no configuration and so no package; levels 1 and 2 must produce one.
  for (const int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    AppState state;
    state.iso.isoPath = "/isos/r82.iso";
    state.config.level = level;
    state.config.enabled = level > 0;
    // Two appliances, the first with its own addresses, so the import below can show which record
    // came back first.
    ApplianceConfig own = DefaultRecord(level);
    own.mac = "00:11:22:33:44:55";
    own.ipv4 = "10.0.0.5";
    own.subnet = "255.255.255.0";
    own.defaultGw = "10.0.0.1";
    state.config.appliances = {own, DefaultRecord(level)};
    state.bootOption = 3;
    state.writeCount = 2;
    // The request's target keeps the path, the first size (16 000 000 000), the vendor and the
    // model, but neither the label nor the second size.
    const DriveRecord target{"/dev/sdb", "", 16'000'000'000, 15'998'951'424, "Kingston", "DataTraveler"};
    protocol::WriteRequest request;
    ASSERT_TRUE(MakeWriteRequest(state, services, target, false, "request.zip", request));
    EXPECT_EQ(request.target, (DeviceIdentity{"/dev/sdb", 16'000'000'000, "Kingston", "DataTraveler", ""}));
    EXPECT_EQ(request.bootOption, 3);
    EXPECT_EQ(request.writeCount, 2);
    if (level == 0) {
      EXPECT_TRUE(request.configurationPackage.empty());
      continue;
    }
    // The package is written into the scratch folder under the name that was passed in.
    ASSERT_EQ(request.configurationPackage, dir / "request.zip");
    // The writer imports it as the configuration window would, and finds the same.
    Configuration imported;
    // The importing side must set level and enabled itself before the import can take the
    // appliances.
    imported.level = level;
    imported.enabled = true;
    ASSERT_TRUE(ImportConfigurationPackage(services, imported, nullptr, request.configurationPackage));
    ASSERT_EQ(imported.appliances.size(), 2u);
    EXPECT_EQ(imported.appliances[0].mac, "00:11:22:33:44:55");
    EXPECT_EQ(imported.appliances[0].ipv4, "10.0.0.5");
    // Removed before the next level writes a package under the same name.
    std::filesystem::remove(request.configurationPackage);
  }
}

// A diagnostics stick has no boot menu: whatever entry the state still holds, the
// writer is sent none.
TEST_F(MakeWriteRequestTest, ADiagnosticsWriteCarriesNoBootEntry) {
  // A system image keeps boot entry 3 from the state; a diagnostics image is sent entry 1 whatever
  // the state holds.
  for (const auto& [kind, sent] : {std::pair{ReleaseKind::System, 3}, std::pair{ReleaseKind::Diag, 1}}) {
    SCOPED_TRACE(static_cast<int>(kind));
    AppState state;
    state.iso.isoPath = "/isos/image.iso";
    state.iso.kind = kind;
    state.bootOption = 3;
    state.confirmBeforeInstall = false;
    protocol::WriteRequest request;
    ASSERT_TRUE(MakeWriteRequest(state, services, {"/dev/sdb", "", 16'000'000'000, 15'998'951'424, "K", "D"}, false,
                                 "request.zip", request));
    EXPECT_EQ(request.bootOption, sent);
  }
}

// An image file is never written through pkexec: root would write where the user
// may not. One the user may not write is refused in the window.
TEST(HowToStartWriter, ImageFilesAreTheUsersOwnBusiness) {
  test::TempDir dir;
  // Mode 0500 lets the owner read and enter the folder but not create files in it.
  ASSERT_EQ(mkdir((dir / "closed").c_str(), 0500), 0);
  const bool root = geteuid() == 0;  // root may write anywhere: the closed cases need a user
  struct Case {
    bool userIsRoot;
    bool imageFile;
    std::string target;
    WriterStart start;
    std::string refusal;
  };
  // A device needs pkexec unless the user is root. An image file is always started as a child, and
  // for root its folder goes unchecked (the /etc path). A user's file is refused when its folder
  // is missing or not writable.
  const std::vector<Case> cases = {
      {false, false, "/dev/sdb", WriterStart::ThroughPkexec, ""},
      {true, false, "/dev/sdb", WriterStart::AsChild, ""},
      {false, true, dir / "new.img", WriterStart::AsChild, ""},
      {true, true, "/etc/brevane-never.img", WriterStart::AsChild, ""},
      {false, true, dir / "missing/new.img", WriterStart::Refused,
       "You cannot write the image file " + dir / "missing/new.img" +
           ": No such file or directory. Choose a file in a folder you may write."},
      {false, true, dir / "closed/new.img", WriterStart::Refused,
       "You cannot write the image file " + dir / "closed/new.img" +
           ": Permission denied. Choose a file in a folder you may write."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Root would pass the permission check on the closed folder, so those cases prove nothing and
    // are skipped.
    if (root && c.target.find("closed") != std::string::npos) continue;
    // Starts with text in it, so an allowed start must be seen to clear the refusal to empty.
    std::string refusal = "stale";
    EXPECT_EQ(HowToStartWriter(c.userIsRoot, c.imageFile, c.target, refusal), c.start);
    EXPECT_EQ(refusal, c.refusal);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "new.img"));  // only looked at
}

// The writer may start in another folder (pkexec starts it in /).
TEST_F(MakeWriteRequestTest, EveryPathIsWhole) {
  AppState state;
  state.iso.isoPath = "isos/r82.iso";
  state.config.hotfixes = {"hf/one.tgz", "/abs/two.tgz"};
  const std::string here = std::filesystem::current_path().string();
  protocol::WriteRequest request;
  // 1u << 30 is 1 073 741 824 bytes, a 1 GiB image file given by a relative path.
  ASSERT_TRUE(MakeWriteRequest(state, services, {"out/stick.img", "", 1u << 30, 1u << 30, "Disk", "image file"}, true,
                               "request.zip", request));
  EXPECT_EQ(request.isoPath, here + "/isos/r82.iso");
  // Only the relative hotfix is prefixed; "/abs/two.tgz" stays as it is.
  EXPECT_EQ(request.hotfixes, (std::vector<std::string>{here + "/hf/one.tgz", "/abs/two.tgz"}));
  EXPECT_EQ(request.target.path, here + "/out/stick.img");
}

}  // namespace
}  // namespace brevane
