// Whole write jobs, with the real workers on their threads, onto an image file whose
// device breaks at one chosen write. Whatever stage the fault hits, the operator
// must see that stage's message with the system's reason, the job must end Failed at
// once, nothing later may run, and the files the job reads must stay as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/app_state.h"
#include "app/write_job_assembly.h"
#include "autoconf/appliance_config.h"
#include "brevane_resources.h"
#include "iso/iso_fixtures.h"
#include "platform/linux/image_file.h"
#include "platform/linux/linux_targets.h"
#include "platform/linux/ntfs_formatter.h"
#include "platform/resources.h"
#include "platform/system_error.h"
#include "platform/target.h"
#include "platform/target_fixtures.h"
#include "support/fake_clock.h"
#include "support/faults.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "writer/bootable_stage.h"
#include "writer/job_stage.h"
#include "writer/job_workers.h"
#include "writer/payload_stage.h"
#include "writer/progress_weights.h"
#include "writer/write_job.h"
#include "writer/write_job_fakes.h"

namespace brevane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::kMiB;

enum class Phase { None, Format, Bootable, Payload, HotfixCopy, IsoTransfer, Finishing };

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::None: return "none";
    case Phase::Format: return "format";
    case Phase::Bootable: return "bootable";
    case Phase::Payload: return "payload";
    case Phase::HotfixCopy: return "hotfix copy";
    case Phase::IsoTransfer: return "ISO transfer";
    case Phase::Finishing: return "finishing";
  }
  return "?";
}

// Which part of the job is running; every device write is filed under it.
struct PhaseLog {
  struct Write {
    Phase phase;
    std::uint64_t offset, length;
  };
  std::atomic<Phase> current{Phase::None};
  std::mutex mutex;
  std::vector<Write> writes;      // in order: writes[i] is the plan's write i + 1
  std::vector<Phase> started;     // each phase as it began
  std::uint64_t finishCalls = 0;  // device calls before the finishing began
  // The first write of this phase waits until `release` is set.
  Phase gate = Phase::None;
  std::atomic<bool> gated{false};
  std::shared_future<void> release;

  void enter(Phase phase) {
    std::lock_guard lock(mutex);
    current = phase;
    started.push_back(phase);
  }
};

// Logs each write with the phase it belongs to, then hands it to the faulty device.
class LoggingDevice final : public BlockDevice {
 public:
  LoggingDevice(std::unique_ptr<BlockDevice> inner, PhaseLog& log) : inner_(std::move(inner)), log_(log) {}
  std::uint64_t size() const override { return inner_->size(); }
  int read(std::uint64_t offset, std::span<std::uint8_t> buffer) override { return inner_->read(offset, buffer); }
  int write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    {
      std::lock_guard lock(log_.mutex);
      log_.writes.push_back({log_.current.load(), offset, data.size()});
    }
    if (log_.gate != Phase::None && log_.current.load() == log_.gate && !log_.gated.exchange(true)) {
      log_.release.wait();
    }
    return inner_->write(offset, data);
  }
  int flush() override { return inner_->flush(); }

 private:
  std::unique_ptr<BlockDevice> inner_;
  PhaseLog& log_;
};

// Opens image files through the fault plan, as the real opener opens them.
class FaultyOpener final : public TargetOpener {
 public:
  FaultyOpener(test::FaultPlan& plan, PhaseLog& log) : plan_(plan), log_(log) {}
  int open(const std::string& root, std::unique_ptr<Target>& target, std::string& why) override {
    std::unique_ptr<ImageFile> image;
    if (int error = ImageFile::Open(root, true, image)) {
      why = "Can't open " + root + ".\n" + SystemErrorText(error);
      return error;
    }
    const std::uint64_t size = image->size();
    auto faulty = std::make_unique<test::FaultyBlockDevice>(std::move(image), plan_);
    target = MakeTarget(std::make_unique<LoggingDevice>(std::move(faulty), log_), {root, size, {}, {}, {}});
    return 0;
  }

 private:
  test::FaultPlan& plan_;
  PhaseLog& log_;
};

class PhasePayload final : public PayloadStep {
 public:
  PhasePayload(PayloadStep& inner, PhaseLog& log) : inner_(inner), log_(log) {}
  bool WritePayload() override {
    log_.enter(Phase::Payload);
    return inner_.WritePayload();
  }

 private:
  PayloadStep& inner_;
  PhaseLog& log_;
};

class PhaseFinisher final : public VolumeFinisher {
 public:
  PhaseFinisher(VolumeFinisher& inner, PhaseLog& log, test::FaultPlan& plan) : inner_(inner), log_(log), plan_(plan) {}
  void FinishVolume(const std::string& root) override {
    log_.finishCalls = plan_.calls.load();
    log_.enter(Phase::Finishing);
    inner_.FinishVolume(root);
  }

 private:
  VolumeFinisher& inner_;
  PhaseLog& log_;
  test::FaultPlan& plan_;
};

const Resources& ProgramResources() {
  static EmbeddedResources resources(embedded::brevane_resources());
  return resources;
}

// The files a job reads and the image it writes.
struct Sources {
  std::string iso, image;
  bool extract = false;
  std::vector<std::string> hotfixes;
  std::string script;

  std::vector<std::string> all() const {
    std::vector<std::string> files = hotfixes;
    files.push_back(iso);
    if (!script.empty()) files.push_back(script);
    return files;
  }
};

std::string Checksums(const std::vector<std::string>& files) {
  std::string sums;
  for (const std::string& f : files) sums += test::Shell("sha256sum '" + f + "'");
  return sums;
}

// One installation image with hotfixes and a per-appliance script, and one
// diagnostics image that is extracted; both made once for the suite.
class FaultInjectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    const test::TempDir& dir = *dir_;
    const std::string tree = dir / "install";
    test::WritePatternFile(tree + "/payload.bin", 3 * kMiB + 321, 7);
    test::WriteFile(tree + "/system/base/VERSION", "R81.20\n");
    test::WriteFile(tree + "/orvo6/sub/c.txt", "two folders down\n");
    test::MakeIso(tree, dir / "release.iso", test::IsoFlavour::RockRidge);
    test::WriteFile(dir / "diag/live/vmlinuz", "kernel");
    test::WritePatternFile(dir / "diag/live/initrd.img", 2 * kMiB + 5, 9);
    test::WriteFile(dir / "diag/isolinux/isolinux.cfg", "default live\n");
    test::MakeIso(dir / "diag", dir / "diag.iso", test::IsoFlavour::RockRidge);
    test::WritePatternFile(dir / "hotfixes/first fix.tgz", 1 * kMiB + 77, 11);
    test::WriteFile(dir / "hotfixes/second.tgz", "second");
    test::WriteFile(dir / "setup.sh", "#!/bin/sh\necho configured\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  Sources Install(const std::string& image) const {
    return {*dir_ / "release.iso",
            image,
            false,
            {*dir_ / "hotfixes/first fix.tgz", *dir_ / "hotfixes/second.tgz"},
            *dir_ / "setup.sh"};
  }
  Sources Diagnostics(const std::string& image) const { return {*dir_ / "diag.iso", image, true, {}, ""}; }

  struct Outcome {
    bool ended = false;
    bool endedAtTheNextTick = true;
    bool idle = false;
    int result = -1;
    std::uint64_t writesAtEnd = 0, writesAfterIdle = 0;
    std::vector<Message> shown;
    std::string diag;
    std::vector<std::string> rows;
    std::vector<Phase> started;
    std::vector<PhaseLog::Write> writes;
    std::uint64_t finishCalls = 0;
  };

  void Prepare(AppState& state, const Sources& s) const {
    fs::remove(s.image);
    test::MakeImage(s.image, 48 * kMiB);
    state.iso.isoPath = s.iso;
    state.targetRoot = s.image;
    state.volumeLabel = "R81.20";
    state.iso.releaseName = "R81.20";
    state.iso.kind = s.extract ? ReleaseKind::Diag : ReleaseKind::Strelon;
    state.config.level = s.extract ? 0 : 2;
    state.config.enabled = !s.extract;
    state.config.hotfixes = s.hotfixes;
    state.job.hotfixBytesTotal = 0;
    for (const std::string& h : s.hotfixes) state.job.hotfixBytesTotal += fs::file_size(h);
    if (!s.extract) {
      ApplianceConfig own = EmptyRecord(2);
      own.mac = "00:11:22:33:44:55";
      own.hasScript = true;
      own.scriptFile = s.script;
      state.config.appliances = {own, DefaultRecord(2)};
      state.config.committedAppliances = state.config.appliances;
    }
    ComputeProgressWeights(state.job, fs::file_size(s.iso), state.job.hotfixBytesTotal, state.iso.diagnostics());
  }

  // Runs the whole job on the image through the plan; bounded in time.
  // With `shared`, the job runs on that state; with a gate, `onGate` runs once the
  // gated write waits, and gets the job, its messages and its log.
  using GateHook = std::function<void(WriteJob&, test::RecordingMessages&, PhaseLog&)>;
  Outcome Run(const Sources& s, test::FaultPlan& plan, AppState* shared = nullptr, Phase gate = Phase::None,
              std::shared_future<void> release = {}, const GateHook& onGate = {}) const {
    AppState own;
    AppState& state = shared ? *shared : own;
    Prepare(state, s);
    PhaseLog log;
    log.gate = gate;
    log.release = release;
    bool hooked = false;
    Outcome out;
    test::RecordingMessages messages;
    test::FakeClock clock;
    std::ostringstream diag;
    FaultyOpener opener(plan, log);
    LinuxFormatter formatter(opener, {dir_->path(), false, ""});
    test::WorkerTracker tracker;
    {
      ThreadStageLauncher launcher;
      AddJobWorkers(launcher, {messages, clock, opener, formatter},
                    {BootableWorkerEntry(messages, opener, ProgramResources(), diag),
                     HotfixCopyWorkerEntry(messages, clock, opener),
                     {}});
      const std::pair<WorkerKind, Phase> kinds[] = {{WorkerKind::Format, Phase::Format},
                                                    {WorkerKind::Bootable, Phase::Bootable},
                                                    {WorkerKind::HotfixCopy, Phase::HotfixCopy},
                                                    {WorkerKind::IsoCopy, Phase::IsoTransfer},
                                                    {WorkerKind::IsoExtract, Phase::IsoTransfer}};
      for (const auto& [kind, phase] : kinds) {
        launcher.setWorker(kind, tracker.wrap([&log, phase, entry = launcher.worker(kind)](JobTicket ticket,
                                                                                           const WorkerParams& params) {
          log.enter(phase);
          entry(ticket, params);
        }));
      }
      PayloadStage realPayload(DescribePayload(state), messages, ProgramResources(), opener);
      PhasePayload payload(realPayload, log);
      LinuxVolumeFinisher realFinisher(opener);
      PhaseFinisher finisher(realFinisher, log, plan);
      test::RecordingView view;
      WriteJob job(state.job, DescribeJob(state), view, {launcher, payload, finisher, messages, clock});
      job.Start();
      const auto deadline = std::chrono::steady_clock::now() + 90s;
      while (!job.ended() && std::chrono::steady_clock::now() < deadline) {
        if (log.gated.load() && !hooked) {
          hooked = true;
          onGate(job, messages, log);
          continue;
        }
        const bool failed = state.job.jobStage.load() == ToInt(JobStage::Failed) || state.job.bootableFailed.load();
        job.Tick();
        if (failed && !job.ended()) out.endedAtTheNextTick = false;
        std::this_thread::sleep_for(2ms);
      }
      out.ended = job.ended();
      out.result = job.result();
      out.writesAtEnd = plan.writes.load();
      if (!out.ended) {
        messages.answers = {MessageAnswer::Yes};
        job.stop();
      }
      out.idle = tracker.waitIdle();
      out.writesAfterIdle = plan.writes.load();
      for (const auto& row : view.rows) out.rows.push_back(row.text);
    }
    out.shown = messages.shown;
    out.diag = diag.str();
    std::lock_guard lock(log.mutex);
    out.started = log.started;
    out.writes = log.writes;
    out.finishCalls = log.finishCalls;
    return out;
  }

  // What the stick holds: its files and the ISO copy's checksum.
  std::string Contents(const std::string& image) const {
    const std::string part = test::ExtractPartition(image, *dir_ / "part");
    std::string listing = test::Shell("ntfsls -R -p / '" + part + "' 2>/dev/null | sort");
    for (const char* file : {"release.iso", "syslinux.cfg", "k-dok", "installation_configuration/hotfixes/second.tgz",
                             "orvo6/sub/c.txt", "live/initrd.img"}) {
      listing += std::string(file) + " " + test::Shell("ntfscat '" + part + "' '" + file + "' 2>/dev/null | sha256sum");
    }
    fs::remove(part);
    return listing;
  }

  static test::TempDir* dir_;
};

test::TempDir* FaultInjectionTest::dir_ = nullptr;

// The Nth write (1-based) of the clean run that belongs to `phase`; `pick` chooses
// among them.
std::uint64_t WriteIn(const std::vector<PhaseLog::Write>& writes, Phase phase,
                      const std::function<bool(const PhaseLog::Write&)>& pick, bool last = false) {
  std::uint64_t found = 0;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (writes[i].phase == phase && pick(writes[i])) {
      found = i + 1;
      if (!last) break;
    }
  }
  return found;
}

bool AnyText(const std::vector<Message>& shown, const std::string& needle) {
  for (const Message& m : shown) {
    if (m.text.find(needle) != std::string::npos) return true;
  }
  return false;
}

TEST_F(FaultInjectionTest, AFaultInEachStageFailsTheJobThereAndLeavesTheSourcesAlone) {
  const std::string image = *dir_ / "stick.img";
  const Sources install = Install(image), diagnostics = Diagnostics(image);
  const std::string sums = Checksums(install.all()) + Checksums(diagnostics.all());

  test::FaultPlan cleanPlan;
  const Outcome clean = Run(install, cleanPlan);
  ASSERT_TRUE(clean.ended);
  ASSERT_EQ(clean.result, 0) << (clean.shown.empty() ? clean.diag : clean.shown[0].text);
  test::FaultPlan cleanExtractPlan;
  const Outcome cleanExtract = Run(diagnostics, cleanExtractPlan);
  ASSERT_EQ(cleanExtract.result, 0) << (cleanExtract.shown.empty() ? cleanExtract.diag : cleanExtract.shown[0].text);

  // The loader's boot sector, written over the volume's first sector (a failed
  // update of the master boot record only warns, as the loader's installers do).
  auto bootSector = [](const PhaseLog::Write& w) { return w.offset == kPartitionOffset; };
  auto middle = [](const std::vector<PhaseLog::Write>& writes, Phase phase) {
    std::uint64_t first = WriteIn(writes, phase, [](const PhaseLog::Write&) { return true; });
    std::uint64_t last = WriteIn(
        writes, phase, [](const PhaseLog::Write&) { return true; }, true);
    return (first + last) / 2;
  };

  const std::string eio = SystemErrorText(EIO);
  struct Case {
    const char* name;
    bool extract;
    std::uint64_t write;      // the write that fails with EIO
    Phase phase;              // where it lands
    std::string message;      // in the stage's own message
    std::string diagnostics;  // what the boot loader's installer says
    std::size_t rows;         // rows of the progress window: the failing stage is the last
  };
  const Case cases[] = {
      {"format", false, middle(clean.writes, Phase::Format), Phase::Format, "Writing to " + image + " failed.\n" + eio,
       "", 1},
      {"boot loader", false, WriteIn(clean.writes, Phase::Bootable, bootSector, true), Phase::Bootable,
       kBootableFailedText, "Could not write the whole boot sector", 2},
      // The kernel, the first file after the boot loader's boot sector and its copy
      // at the volume's end (the screen-clearing file is the one whose loss only warns).
      {"bootable files", false, WriteIn(clean.writes, Phase::Bootable, bootSector, true) + 2, Phase::Bootable,
       "Making the USB Removable Disk bootable has failed\nCould not create the target file", "", 2},
      {"payload", false, middle(clean.writes, Phase::Payload), Phase::Payload, eio, "", 2},
      {"hotfix copy", false, middle(clean.writes, Phase::HotfixCopy), Phase::HotfixCopy, eio, "", 3},
      // A block of the image's own copy (the files taken out of it afterwards are
      // written without their results being examined).
      {"ISO copy", false,
       WriteIn(clean.writes, Phase::IsoTransfer, [](const PhaseLog::Write& w) { return w.length >= 64 * 1024; }),
       Phase::IsoTransfer, "File copy failed.\n" + eio, "", 4},
      {"extraction", true, middle(cleanExtract.writes, Phase::IsoTransfer), Phase::IsoTransfer,
       "ISO extract failed.\n" + eio, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.write, 0u) << "the clean run wrote nothing in this stage";
    ASSERT_EQ((c.extract ? cleanExtract : clean).writes.at(c.write - 1).phase, c.phase);
    test::FaultPlan plan;
    plan.eioOnWrite = c.write;
    const Outcome out = Run(c.extract ? diagnostics : install, plan);
    ASSERT_TRUE(out.ended) << "hung";
    EXPECT_TRUE(plan.triggered.load());
    EXPECT_EQ(out.result, 1);
    EXPECT_TRUE(out.endedAtTheNextTick);
    EXPECT_TRUE(out.idle) << "a worker is still running";
    EXPECT_EQ(out.writesAfterIdle, out.writesAtEnd) << "a worker wrote after the job had ended";
    ASSERT_FALSE(out.shown.empty());
    EXPECT_TRUE(AnyText(out.shown, c.message)) << out.shown[0].text;
    EXPECT_NE(out.diag.find(c.diagnostics), std::string::npos) << out.diag;
    EXPECT_EQ(out.rows.size(), c.rows);
    ASSERT_FALSE(out.started.empty());
    EXPECT_EQ(out.started.back(), c.phase) << PhaseName(out.started.back());
    // Nothing of a later stage ran after the fault.
    for (std::size_t i = c.write; i < out.writes.size(); ++i) EXPECT_EQ(out.writes[i].phase, c.phase);
    EXPECT_EQ(Checksums(install.all()) + Checksums(diagnostics.all()), sums);
  }

  // The end of the job only flushes and lets go of a stick that already holds
  // everything: the device vanishing then loses nothing, and the job is done.
  {
    SCOPED_TRACE("finishing");
    ASSERT_GT(clean.finishCalls, 0u);
    test::FaultPlan cleanAgain;
    Run(install, cleanAgain);
    const std::string expected = Contents(image);
    ASSERT_NE(expected.find("initial.config"), std::string::npos) << expected;
    test::FaultPlan plan;
    plan.vanishAfter = clean.finishCalls;
    const Outcome out = Run(install, plan);
    EXPECT_TRUE(plan.triggered.load());
    EXPECT_EQ(out.result, 0);
    EXPECT_TRUE(out.shown.empty());
    EXPECT_TRUE(out.idle);
    EXPECT_EQ(out.started.back(), Phase::Finishing);
    EXPECT_EQ(Contents(image), expected);
  }
  EXPECT_EQ(Checksums(install.all()) + Checksums(diagnostics.all()), sums);
}

TEST_F(FaultInjectionTest, AStaleWorkerStoppedInAnyStageLeavesTheNextJobAlone) {
  const std::string image = *dir_ / "stick.img", next = *dir_ / "next.img";
  test::FaultPlan cleanPlan;
  ASSERT_EQ(Run(Install(next), cleanPlan).result, 0);
  const std::string cleanInstall = Contents(next);
  ASSERT_EQ(Run(Diagnostics(next), cleanPlan).result, 0);
  const std::string cleanDiagnostics = Contents(next);

  struct Case {
    const char* name;
    Phase phase;
    bool extract;
  };
  const Case cases[] = {{"format", Phase::Format, false},
                        {"bootable", Phase::Bootable, false},
                        {"hotfix copy", Phase::HotfixCopy, false},
                        {"ISO copy", Phase::IsoTransfer, false},
                        {"extraction", Phase::IsoTransfer, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    std::promise<void> release;
    test::FaultPlan stalePlan, nextPlan;
    Outcome second;
    std::int32_t stage = 0, progress = 0;
    std::uint32_t generation = 0;
    bool bootableFailed = true;
    std::string remaining, contents;
    // The first job's worker waits inside its first write of the stage: the operator
    // stops the job and starts the next one on another image at once; the stale
    // worker goes on only once the next job has finished.
    const Outcome first =
        Run(c.extract ? Diagnostics(image) : Install(image), stalePlan, &state, c.phase, release.get_future().share(),
            [&](WriteJob& job, test::RecordingMessages& messages, PhaseLog&) {
              messages.answers = {MessageAnswer::Yes};
              job.stop();
              ASSERT_TRUE(job.ended());
              second = Run(c.extract ? Diagnostics(next) : Install(next), nextPlan, &state);
              stage = state.job.jobStage.load();
              progress = state.job.jobProgress.load();
              generation = state.job.jobGeneration.load();
              bootableFailed = state.job.bootableFailed.load();
              remaining = state.job.remainingText.get();
              contents = Contents(next);
              release.set_value();
            });
    ASSERT_TRUE(first.ended);
    EXPECT_EQ(first.result, 0);  // stopped by the operator
    EXPECT_TRUE(first.idle);
    ASSERT_EQ(first.shown.size(), 1u);  // the stop question
    EXPECT_EQ(first.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(second.result, 0);
    EXPECT_TRUE(second.shown.empty()) << second.shown[0].text;
    EXPECT_EQ(contents, c.extract ? cleanDiagnostics : cleanInstall);
    // Whatever the stale worker did afterwards reached neither the fields nor the image.
    EXPECT_EQ(state.job.jobStage.load(), stage);
    EXPECT_EQ(stage, ToInt(JobStage::Done));
    EXPECT_EQ(state.job.jobProgress.load(), progress);
    EXPECT_EQ(state.job.jobGeneration.load(), generation);
    EXPECT_EQ(state.job.bootableFailed.load(), bootableFailed);
    EXPECT_FALSE(bootableFailed);
    EXPECT_EQ(state.job.remainingText.get(), remaining);
    EXPECT_EQ(Contents(next), contents);
  }
}

}  // namespace
}  // namespace brevane
