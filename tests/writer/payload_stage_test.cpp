/*
 * Tests for the stage that writes the installation payload onto a target volume, and for the
 * worker that copies hotfix files after it. PayloadTest fills an AppState for one configuration
 * level and runs WritePayload against a temporary host folder. It checks the file tree, the
 * configuration text, the embedded scripts and the statistics XML. ScriptedFileSystem wraps that
 * folder to fail chosen creates or writes and to run a hook before each copy. HotfixCopyTest
 * drives HotfixCopyWorker with a JobTicket for the current job generation and checks progress,
 * byte counts, stage and failures. The last test writes onto a formatted NTFS image and reads the
 * files back with the ntfs-3g tools.
 */
#include "writer/payload_stage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/app_state.h"
#include "app/write_job_assembly.h"
#include "brevane_resources.h"
#include "platform/host_file_system.h"
#include "platform/linux/linux_targets.h"
#include "platform/resources.h"
#include "platform/target_fixtures.h"
#include "stats/usage_stats.h"
#include "support/fake_clock.h"
#include "support/file_tree.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "writer/job_stage.h"

namespace brevane {
namespace {

using test::FileTree;
using test::RunCommand;

// The progress value the hotfix worker leaves once every hotfix is copied; the tests compare
// jobProgress against it rather than against a percentage.
constexpr std::int32_t kHotfixesDone = ToInt(JobSentinel::HotfixesDone);

// A missing resource is recorded as a test failure, and the empty string returned then makes the
// later comparison fail instead of dereferencing an empty optional.
std::string ResourceText(const Resources& resources, int number) {
  std::optional<ResourceBytes> bytes = resources.find(number, kTextFileResourceType);
  EXPECT_TRUE(bytes.has_value()) << number;
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : std::string();
}

// A volume that fails on command and reports each copy before it starts.
class ScriptedFileSystem final : public ForwardingFileSystem {
 public:
  explicit ScriptedFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  // A path found here fails createFile with its error before the wrapped volume is touched, so no
  // file appears.
  std::map<std::string, int> createErrors;  // by path
  // A path found here is created for real and then wrapped, so the empty file stays on the volume
  // while every write returns the error.
  std::map<std::string, int> writeErrors;   // by path
  // Called with the volume-relative path before the wrapped copy starts; tests use it to move the
  // clock or to end the job part-way through.
  std::function<void(std::string_view path)> beforeCopy;

  // The checks run in a fixed order: a scripted create error first, then any real create error
  // passed through, and only a created file gets the write-error wrapper.
  int createFile(std::string_view path, std::unique_ptr<WritableFile>& file) override {
    if (auto it = createErrors.find(std::string(path)); it != createErrors.end()) return it->second;
    if (int error = inner().createFile(path, file)) return error;
    if (auto it = writeErrors.find(std::string(path)); it != writeErrors.end()) {
      file = std::make_unique<FailingFile>(std::move(file), it->second);
    }
    return 0;
  }
  int copyIn(const std::string& hostPath, std::string_view path, const CopyProgress& progress,
             const CopyData& data = {}) override {
    if (beforeCopy) beforeCopy(path);
    return inner().copyIn(hostPath, path, progress, data);
  }

 private:
  // Drops the data and returns the stored error on every write, but still forwards close so the
  // real file handle is released.
  class FailingFile final : public WritableFile {
   public:
    FailingFile(std::unique_ptr<WritableFile> inner, int error) : inner_(std::move(inner)), error_(error) {}
    int write(std::span<const std::uint8_t>) override { return error_; }
    int close() override { return inner_->close(); }

   private:
    std::unique_ptr<WritableFile> inner_;
    int error_;
  };
};

class PayloadTest : public ::testing::Test {
 protected:
  // Each call overwrites the configuration fields, so the tests can call it once per loop pass.
  // The hotfix path is listed but never created, because only its name reaches the configuration
  // text.
  void Configure(int level) {
    state.config.enabled = true;
    state.config.level = level;
    state.debugMode = true;
    state.config.hotfixes = {dir / "fix.tgz"};
    test::WriteTextFile(dir / "setup.sh", "#!/bin/sh\necho configured\n");
    ApplianceConfig own = EmptyRecord(level);
    own.mac = "00:11:22:33:44:55";
    own.ipv4 = "10.0.0.2";
    own.subnet = "255.255.255.0";
    own.defaultGw = "10.0.0.1";
    // From level 2 the own record becomes standalone with a script, which is what puts the per-MAC
    // folder and its script file into the expected tree.
    if (level >= 2) {
      own.type = DeploymentType::Standalone;
      own.hasScript = true;
      own.scriptFile = dir / "setup.sh";
    }
    state.config.appliances = {own, DefaultRecord(level)};
    RecordUsageEvent(state.usage, clock, "Brevane", "ISO version", "R81 <&>");
  }
  // The payload is described from the state at call time, so changes made after Configure are
  // included.
  bool Write(FileSystem& fs, const Resources& with) { return WritePayload(messages, with, fs, DescribePayload(state)); }
  bool Write() { return Write(stick, resources); }

  test::TempDir dir;
  test::TempDir stickDir;
  HostFileSystem stick{stickDir.path()};
  test::RecordingMessages messages;
  test::FakeClock clock;
  EmbeddedResources resources{embedded::brevane_resources()};
  AppState state;
};

TEST_F(PayloadTest, WhatEachLevelWrites) {
  const std::vector<std::string> folder = {
      "installation_configuration/",
      "installation_configuration/001122334455/",
      "installation_configuration/001122334455/script",
      "installation_configuration/generic_event_stat.xml",
      "installation_configuration/initial.config",
      "installation_configuration/install",
      "installation_configuration/install_hotfixes",
      "installation_configuration/usage_pattern_stat.xml",
  };
  const struct {
    int level;
    std::vector<std::string> tree;
  } cases[] = {{0, {}}, {1, {"initial.config"}}, {2, folder}, {3, folder}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // All levels share one folder, so both possible outputs of the previous pass are removed
    // first.
    ASSERT_EQ(stick.removeTree("installation_configuration"), 0);
    ASSERT_EQ(stick.removeTree("initial.config"), 0);
    Configure(c.level);
    ASSERT_TRUE(Write());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(FileTree(stick), c.tree);
    std::string text;
    if (c.level == 1) {
      ASSERT_EQ(stick.readFile("initial.config", text), 0);
      // rfind with position 0 acts as a prefix test: the level-1 file starts with the version 1.0
      // header.
      EXPECT_EQ(text.rfind("<config ver=\"1.0\">\n", 0), 0u) << text;
      EXPECT_NE(text.find("<ipv4>10.0.0.2</ipv4>"), std::string::npos);
      // Level 1 leaves out hotfixes and debug mode even though Configure sets both.
      EXPECT_EQ(text.find("hotfix"), std::string::npos);
      EXPECT_EQ(text.find("debug_mode"), std::string::npos);
    }
    if (c.level >= 2) {
      ASSERT_EQ(stick.readFile("installation_configuration/initial.config", text), 0);
      // The hotfix appears by file name only, without the folder it was configured from.
      EXPECT_EQ(
          text.rfind("<config ver=\"2.0\">\n\t<debug_mode>1</debug_mode>\n\t<hotfixes>\n\t\t<hotfix>fix.tgz</hotfix>",
                     0),
          0u)
          << text;
      ASSERT_EQ(stick.readFile("installation_configuration/install", text), 0);
      EXPECT_TRUE(text == ResourceText(resources, kInstallScriptResource));
      ASSERT_EQ(stick.readFile("installation_configuration/install_hotfixes", text), 0);
      EXPECT_TRUE(text == ResourceText(resources, kInstallHotfixesScriptResource));
      const std::string stats = stickDir / "installation_configuration/";
      std::string output;
      // xmllint exits non-zero if either statistics file is not well-formed XML.
      EXPECT_EQ(
          RunCommand("xmllint --noout '" + stats + "generic_event_stat.xml' '" + stats + "usage_pattern_stat.xml' 2>&1",
                     &output),
          0)
          << output;
      EXPECT_NE(test::ReadTextFile(stats + "usage_pattern_stat.xml").find("R81 &lt;&amp;&gt;"), std::string::npos);
    }
  }
}

TEST_F(PayloadTest, FailuresShowTheirMessageAndStopThePayload) {
  ScriptedFileSystem fs(stick);
  EmbeddedResources none({});
  struct Case {
    const char* name;
    int level;
    std::function<void()> setup;
    const Resources* resources;
    // An empty message also means the write must return true; any other case must return false.
    std::string message;  // empty: the payload succeeds silently
  };
  // For the folder and initial.config the "Fail to" line comes first; for the scripts the system
  // error comes first. A missing script resource is reported as a failed create of install.
  const Case cases[] = {
      {"the folder exists", 2, [&] { ASSERT_EQ(stick.makeDirectory("installation_configuration"), 0); }, &resources,
       "Cannot create the path: /dev/sdz/installation_configuration/\nFile exists"},
      {"its initial.config cannot be created", 2,
       [&] { fs.createErrors["installation_configuration/initial.config"] = EIO; }, &resources,
       "Fail to create: /dev/sdz/installation_configuration/initial.config file.\nInput/output error"},
      {"install cannot be created", 2, [&] { fs.createErrors["installation_configuration/install"] = EIO; }, &resources,
       "Input/output error\nFail to create: /dev/sdz/installation_configuration/install file."},
      {"install_hotfixes cannot be written", 2,
       [&] { fs.writeErrors["installation_configuration/install_hotfixes"] = ENOSPC; }, &resources,
       "No space left on device\nFail to write into: /dev/sdz/installation_configuration/install_hotfixes file."},
      {"a script missing from the program", 2, [] {}, &none,
       "No such file or directory\nFail to create: /dev/sdz/installation_configuration/install file."},
      {"statistics are not written", 2,
       [&] {
         // Statistics failures at either create or write are ignored: the payload still succeeds
         // and shows nothing.
         fs.createErrors["installation_configuration/generic_event_stat.xml"] = EIO;
         fs.writeErrors["installation_configuration/usage_pattern_stat.xml"] = EIO;
       },
       &resources, ""},
      {"initial.config at the root cannot be created", 1, [&] { fs.createErrors["initial.config"] = EACCES; },
       &resources, "Fail to create: /dev/sdz/initial.config file.\nPermission denied"},
      {"initial.config at the root cannot be written", 1, [&] { fs.writeErrors["initial.config"] = ENOSPC; },
       &resources, "Fail to write into: /dev/sdz/initial.config file.\nNo space left on device"},
  };
  // Paths are named on the target the operator chose.
  state.targetRoot = "/dev/sdz";
  // Scripted errors, shown messages and the folder are reset so each case starts from the same
  // volume.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(stick.removeTree("installation_configuration"), 0);
    fs.createErrors.clear();
    fs.writeErrors.clear();
    messages.shown.clear();
    Configure(c.level);
    c.setup();
    EXPECT_EQ(Write(fs, *c.resources), c.message.empty());
    if (c.message.empty()) {
      EXPECT_TRUE(messages.shown.empty());
    } else {
      ASSERT_EQ(messages.shown.size(), 1u);
      // Each failure shows exactly one box, with paths named under the targetRoot set above.
      EXPECT_EQ(messages.shown[0], ErrorBox(c.message, "", true));
    }
  }
}

// The hotfix copy worker on a host folder that already holds the configuration folder.
class HotfixCopyTest : public ::testing::Test {
 public:
  // The configuration folder is made as a level-2 payload would leave it. Generation 7 matches the
  // ticket below, so the worker treats the job as current. Folders a and b let two hotfixes share
  // a file name.
  HotfixCopyTest() {
    EXPECT_EQ(stick.makeDirectory("installation_configuration"), 0);
    state.job.jobGeneration = 7;
    state.job.jobStage = ToInt(JobStage::CopyingHotfixes);
    EXPECT_EQ(RunCommand("mkdir '" + dir / "a" + "' '" + dir / "b" + "'"), 0);
  }
  // hotfixBytesTotal grows with each file because the worker's progress divides the copied bytes
  // by it.
  std::string Hotfix(const std::string& name, std::size_t size, char fill) {
    const std::string path = dir / name;
    test::WriteTextFile(path, std::string(size, fill));
    state.config.hotfixes.push_back(path);
    state.job.hotfixBytesTotal += size;
    return path;
  }
  bool Run(FileSystem& fs) { return HotfixCopyWorker(ticket, state.config.hotfixes, messages, clock, fs, "/dev/sdz"); }

  test::TempDir dir;
  test::TempDir stickDir;
  HostFileSystem stick{stickDir.path()};
  test::RecordingMessages messages;
  test::FakeClock clock;
  AppState state;
  // Declared after state, so state.job already exists when the ticket is built from it.
  JobTicket ticket{state.job, 7};
};

TEST_F(HotfixCopyTest, CopiesEachHotfixInOrderWithProgress) {
  Hotfix("a/first.tgz", 3000, '1');
  Hotfix("b/second.tar.gz", 1000, '2');
  // Each copy begins at a later tick, and the bar moves through both files.
  ScriptedFileSystem fs(stick);
  // copies, startTicks and progressBefore are filled by the hook at each copy start, and each copy
  // takes 5000 ms of fake time.
  std::vector<std::string> copies;
  std::vector<std::uint32_t> startTicks;
  std::vector<std::int32_t> progressBefore;
  fs.beforeCopy = [&](std::string_view path) {
    copies.emplace_back(path);
    startTicks.push_back(state.job.stageStartTick.load());
    progressBefore.push_back(state.job.jobProgress.load());
    clock.advanceMs(5000);
  };
  clock.tick = 1000;
  // The worker must reset this count; the 4000 checked below is 3000 + 1000 from this job alone.
  state.job.hotfixBytesCopied = 12345;  // left from an earlier job

  EXPECT_TRUE(Run(fs));
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(copies, (std::vector<std::string>{"installation_configuration/hotfixes/first.tgz",
                                              "installation_configuration/hotfixes/second.tar.gz"}));
  // The stage start tick is reset at each file: the first starts at 1000, the second after the
  // hook's 5000 ms.
  EXPECT_EQ(startTicks, (std::vector<std::uint32_t>{1000, 6000}));
  // 3000 of the 4000 total bytes are done before the second file starts: 3000 * 100 / 4000 = 75.
  EXPECT_EQ(progressBefore[1], 75) << "the first file is three quarters of the bytes";
  EXPECT_EQ(state.job.hotfixBytesCopied.load(), 4000u);
  EXPECT_EQ(state.job.jobProgress.load(), kHotfixesDone);
  // The worker sets the done value but does not advance the stage itself.
  EXPECT_EQ(state.job.jobStage.load(), ToInt(JobStage::CopyingHotfixes));
  EXPECT_EQ(test::ReadTextFile(stickDir / "installation_configuration/hotfixes/first.tgz"), std::string(3000, '1'));
  EXPECT_EQ(test::ReadTextFile(stickDir / "installation_configuration/hotfixes/second.tar.gz"), std::string(1000, '2'));
}

// Both files land at hotfixes/fix.tgz, so the later one overwrites the earlier; the byte count
// still adds 10 + 20.
TEST_F(HotfixCopyTest, SameNameTwiceLeavesTheSecondAndCountsBoth) {
  Hotfix("a/fix.tgz", 10, 'a');
  Hotfix("b/fix.tgz", 20, 'b');
  EXPECT_TRUE(Run(stick));
  EXPECT_EQ(test::ReadTextFile(stickDir / "installation_configuration/hotfixes/fix.tgz"), std::string(20, 'b'));
  EXPECT_EQ(state.job.hotfixBytesCopied.load(), 30u);
  EXPECT_EQ(state.job.jobProgress.load(), kHotfixesDone);
}

// An empty list still creates the hotfixes folder and reports done.
TEST_F(HotfixCopyTest, NoHotfixesStillMakesTheFolder) {
  EXPECT_TRUE(Run(stick));
  EXPECT_TRUE(stick.isDirectory("installation_configuration/hotfixes"));
  EXPECT_EQ(state.job.jobProgress.load(), kHotfixesDone);
}

TEST_F(HotfixCopyTest, FailuresFailTheJobWithTheirMessage) {
  const std::string missing = dir / "b/gone.tgz";
  struct Case {
    const char* name;
    std::function<void(HotfixCopyTest&)> setup;
    std::string message;
    std::vector<std::string> left;
  };
  // The worker must create the hotfixes folder itself: an existing one fails with EEXIST, and a
  // missing parent fails with ENOENT and leaves nothing behind. A vanished file stops the job
  // after the files before it are copied.
  const Case cases[] = {
      {"the hotfix folder exists",
       [](HotfixCopyTest& t) { ASSERT_EQ(t.stick.makeDirectory("installation_configuration/hotfixes"), 0); },
       "Fail to create the path \"/dev/sdz/installation_configuration/hotfixes/\".\nFile exists",
       {"installation_configuration/", "installation_configuration/hotfixes/"}},
      {"no configuration folder (a level-1 stick)",
       [](HotfixCopyTest& t) { ASSERT_EQ(t.stick.remove("installation_configuration"), 0); },
       "Fail to create the path \"/dev/sdz/installation_configuration/hotfixes/\".\nNo such file or directory",
       {}},
      {"a hotfix vanished",
       [&missing](HotfixCopyTest& t) {
         t.Hotfix("a/one.tgz", 5, 'x');
         // Added without its size, so the total counts only one.tgz.
         t.state.config.hotfixes.push_back(missing);
       },
       "Fail to copy \"" + missing + "\".\nNo such file or directory",
       {"installation_configuration/", "installation_configuration/hotfixes/",
        "installation_configuration/hotfixes/one.tgz"}},
  };
  // Stage and progress are put back each pass because a failure sets the stage to Failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(stick.removeTree("installation_configuration"), 0);
    ASSERT_EQ(stick.makeDirectory("installation_configuration"), 0);
    state.config.hotfixes.clear();
    state.job.jobStage = ToInt(JobStage::CopyingHotfixes);
    state.job.jobProgress = 0;
    messages.shown.clear();
    c.setup(*this);
    EXPECT_FALSE(Run(stick));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], ErrorBox(c.message)) << "no owner, no caption";
    EXPECT_EQ(state.job.jobStage.load(), ToInt(JobStage::Failed));
    EXPECT_NE(state.job.jobProgress.load(), kHotfixesDone);
    EXPECT_EQ(FileTree(stick), c.left);
  }
}

TEST_F(HotfixCopyTest, AWorkerOfAnEndedJobLeavesEverythingAlone) {
  Hotfix("a/one.tgz", 5, 'x');
  Hotfix("a/two.tgz", 5, 'y');

  // Started for a job that has already ended.
  JobTicket stale(state.job, 6);
  // Generation 6 no longer matches the job's 7, so the worker returns false before creating
  // anything.
  EXPECT_FALSE(HotfixCopyWorker(stale, state.config.hotfixes, messages, clock, stick));
  EXPECT_FALSE(stick.exists("installation_configuration/hotfixes"));

  // The job is stopped while the first hotfix is copied: the copy is cancelled
  // quietly and the next job's fields are not touched.
  ScriptedFileSystem fs(stick);
  // Moving the generation on during the first copy ends this worker's job while the copy runs.
  fs.beforeCopy = [&](std::string_view) { state.job.jobGeneration = 8; };
  state.job.hotfixBytesCopied = 99;
  EXPECT_FALSE(Run(fs));
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(state.job.jobStage.load(), ToInt(JobStage::CopyingHotfixes));
  EXPECT_EQ(state.job.jobProgress.load(), 0);
  // The stale worker still reset the count from 99 at its start, but added nothing for the
  // cancelled copy.
  EXPECT_EQ(state.job.hotfixBytesCopied.load(), 0u);
  EXPECT_FALSE(stick.exists("installation_configuration/hotfixes/two.tgz"));
}

// The payload and the hotfixes written onto a real NTFS image through its target,
// then read back with the ntfs-3g tools.
TEST(PayloadOnAStick, FolderScriptsStatisticsAndHotfixesOnAFormattedImage) {
  test::TempDir dir;
  const std::string image = dir / "stick.img";
  // A 64 MiB image with the label PAYLOAD; targetRoot below points the opener at this image.
  test::FormatImage(dir, image, 64 * test::kMiB, "PAYLOAD");

  AppState state;
  state.config.enabled = true;
  state.config.level = 2;
  state.targetRoot = image;
  test::WriteTextFile(dir / "setup.sh", "#!/bin/sh\necho configured\n");
  ApplianceConfig own = EmptyRecord(2);
  own.mac = "00:11:22:33:44:55";
  own.hasScript = true;
  own.scriptFile = dir / "setup.sh";
  state.config.appliances = {own, DefaultRecord(2)};
  test::WriteTextFile(dir / "first.tgz", std::string(200000, 'f'));
  test::WriteTextFile(dir / "second.tgz", "second");
  state.config.hotfixes = {dir / "first.tgz", dir / "second.tgz"};
  // Must equal the two file sizes, 200000 + 6, for the worker to reach the done value.
  state.job.hotfixBytesTotal = 200006;
  state.job.jobGeneration = 1;

  test::RecordingMessages messages;
  test::FakeClock clock;
  EmbeddedResources resources(embedded::brevane_resources());
  LinuxTargetOpener opener;
  PayloadStage payload(DescribePayload(state), messages, resources, opener);
  ASSERT_TRUE(payload.WritePayload());
  // The entry returns a callable that runs the worker for the given ticket and job description
  // through the same opener.
  HotfixCopyWorkerEntry(messages, clock, opener)(JobTicket(state.job, 1), DescribeJob(state));
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(state.job.jobProgress.load(), kHotfixesDone);

  const std::string part = test::ExtractPartition(image, dir / "part");
  // ntfsfix with -n only checks the volume and reports, so the image is read without being
  // changed.
  EXPECT_NE(test::Shell("ntfsfix -n '" + part + "'").find("processed successfully"), std::string::npos);
  // grep drops the dot entries that ntfsls lists, and sort makes the order fixed.
  EXPECT_EQ(test::Shell("ntfsls -p /installation_configuration '" + part + "' | grep -v '^\\.' | sort"),
            "001122334455\ngeneric_event_stat.xml\nhotfixes\ninitial.config\ninstall\ninstall_hotfixes\n"
            "usage_pattern_stat.xml\n");
  EXPECT_EQ(test::Shell("ntfsls -p /installation_configuration/hotfixes '" + part + "' | grep -v '^\\.' | sort"),
            "first.tgz\nsecond.tgz\n");
  auto cat = [&](const std::string& path) { return test::Shell("ntfscat '" + part + "' '" + path + "'"); };
  EXPECT_TRUE(cat("installation_configuration/install") == ResourceText(resources, kInstallScriptResource));
  EXPECT_TRUE(cat("installation_configuration/install_hotfixes") ==
              ResourceText(resources, kInstallHotfixesScriptResource));
  EXPECT_EQ(cat("installation_configuration/001122334455/script"), "#!/bin/sh\necho configured\n");
  EXPECT_TRUE(cat("installation_configuration/hotfixes/first.tgz") == std::string(200000, 'f'));
  EXPECT_EQ(cat("installation_configuration/hotfixes/second.tgz"), "second");
  // The configuration lists the hotfixes by file name, matching the copies in the hotfixes folder.
  EXPECT_NE(cat("installation_configuration/initial.config").find("<hotfix>second.tgz</hotfix>"), std::string::npos);
  for (const char* stats : {"generic_event_stat.xml", "usage_pattern_stat.xml"}) {
    test::Shell("ntfscat '" + part + "' 'installation_configuration/" + std::string(stats) + "' | xmllint --noout -");
  }
}

}  // namespace
}  // namespace brevane
