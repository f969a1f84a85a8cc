// The read-back check of whole write jobs on a stick that loses data: a device
// model with a cache in front of its medium, as the kernel keeps one, so that
// lost writes show only once the cache is dropped, as on a real stick.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include "app/app_state.h"
#include "app/main_window_model.h"
#include "app/recent_files.h"
#include "app/warn_dialog_model.h"
#include "app/write_job_assembly.h"
#include "brevane_resources.h"
#include "iso/iso_fixtures.h"
#include "platform/host_file_system.h"
#include "platform/linux/linux_targets.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/fake_clock.h"
#include "support/fake_drive_list.h"
#include "support/memory_settings.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "writer/verify_stage.h"
#include "writer/write_job_fakes.h"

namespace brevane {
namespace {

constexpr std::uint64_t kMiB = 1u << 20;

// A stick whose medium may lose what it is given: writes at or past `limit` never
// reach it (a counterfeit stick smaller than it claims), and `flipAt` flips one
// byte on its way there. Reads come from the cache for every sector written since
// the last dropCaches, else from the medium.
class LossyStick final : public BlockDevice {
 public:
  explicit LossyStick(std::uint64_t size) : medium_(size), cache_(size), cached_(size / kSectorSize) {}

  std::optional<std::uint64_t> limit;   // absolute offset
  std::optional<std::uint64_t> flipAt;  // absolute offset
  // Where the ISO file's data starts, so that faults can aim at it.
  std::optional<std::uint64_t> isoStart;
  std::function<void(LossyStick&, std::uint64_t offset)> onIsoWrite;

  std::uint64_t size() const override { return medium_.size(); }
  int read(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    if (!RangeFits(offset, buffer.size(), size())) return EIO;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      const std::uint64_t at = offset + i;
      buffer[i] = cached_[at / kSectorSize] ? cache_[at] : medium_[at];
    }
    return 0;
  }
  int write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    if (!RangeFits(offset, data.size(), size())) return ENOSPC;
    // The ISO copy's first piece: the image's volume descriptor at 32 KiB.
    static constexpr std::string_view kIsoMagic =
        "\x01"
        "CD001";
    if (!isoStart && data.size() > 32768 + kIsoMagic.size() &&
        std::string_view(reinterpret_cast<const char*>(data.data()) + 32768, kIsoMagic.size()) == kIsoMagic) {
      isoStart = offset;
      if (onIsoWrite) onIsoWrite(*this, offset);
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
      const std::uint64_t at = offset + i;
      cache_[at] = data[i];
      cached_[at / kSectorSize] = true;
      if (limit && at >= *limit) continue;
      medium_[at] = flipAt && at == *flipAt ? static_cast<std::uint8_t>(~data[i]) : data[i];
    }
    return 0;
  }
  int flush() override { return 0; }
  int dropCaches() override {
    std::fill(cached_.begin(), cached_.end(), false);
    return 0;
  }

 private:
  std::vector<std::uint8_t> medium_, cache_;
  std::vector<bool> cached_;
};

struct Outcome {
  int result = -1;
  std::vector<Message> messages;
  test::RecordingView view;
};

class VerifyJobTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string iso_ = dir_ / "image.iso";

  void SetUp() override {
    const std::string tree = dir_ / "tree";
    test::WriteFile(tree + "/system/base/VERSION", "Halvern R82.10\n");
    test::WriteFile(tree + "/system/base/SETUP", "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\n");
    test::WritePatternFile(tree + "/system/kernel", 90000, 2);
    test::WritePatternFile(tree + "/system/ramdisk.dok", 40000, 3);
    test::WritePatternFile(tree + "/data/payload.bin", 12 * kMiB, 5);
    test::MakeIso(tree, iso_, test::IsoFlavour::RockRidge);
  }

  // The whole job onto `stick`, as brevane-cli write runs it, with the check on.
  Outcome Write(std::unique_ptr<LossyStick> stick) {
    test::TempDir scratchDir;
    test::RecordingMessages messages;
    test::FakeClock clock;
    EmbeddedResources resources(embedded::brevane_resources());
    HostFileSystem scratch(scratchDir.path());
    Services services{messages, clock, resources, scratch, scratchDir.path()};
    AppState state;
    test::FakeDriveList drives;
    test::MemorySettings settings;
    RecentFiles recent(settings);
    MainWindowModel model(state, services, drives, recent);
    model.open();
    model.OnIsoPathChanged(iso_);
    const std::string root = dir_ / "stick";
    const std::uint64_t size = stick->size();
    model.chooseTarget({root, "", size, PartitionSizeFor(size), "Generic", "Flash Disk", "SER1"});
    const bool confirmed = model.go(iso_, [](WarnDialogModel& warning) {
      warning.setConfirmText("yes");
      warning.pressYes();
      return warning.result();
    });
    EXPECT_TRUE(confirmed);

    Outcome outcome;
    {
      AssembledWriteJob assembled(state.job, model.writeTarget()->plan, DescribeJob(state), DescribePayload(state),
                                  services, outcome.view, {false, false, /*verify=*/true},
                                  MakeTarget(std::move(stick), {root, size, {}, {}, {}}));
      WriteJob& job = assembled.job();
      job.Start();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!job.ended() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        job.Tick();
      }
      EXPECT_TRUE(job.ended());
      outcome.result = job.result();
      EXPECT_TRUE(assembled.waitForWorkers(std::chrono::seconds(30)));
    }
    outcome.messages = messages.shown;
    return outcome;
  }
};

TEST_F(VerifyJobTest, ASoundStickPassesAndShowsTheStep) {
  Outcome outcome = Write(std::make_unique<LossyStick>(64 * kMiB));
  for (const Message& m : outcome.messages) ADD_FAILURE() << m.text;
  ASSERT_EQ(outcome.result, 0);
  ASSERT_FALSE(outcome.view.rows.empty());
  const test::RecordingView::Row& last = outcome.view.rows.back();
  EXPECT_EQ(last.text, "Verifying");
  EXPECT_EQ(last.number, 4);
  EXPECT_TRUE(last.completed);
  EXPECT_EQ(outcome.view.stepsText, "4 out of 4 steps have completed successfully");
}

TEST_F(VerifyJobTest, AStickThatLosesDataFailsTheJob) {
  struct Case {
    const char* name;
    std::function<void(LossyStick&, std::uint64_t)> fault;
    std::string expected;  // the message
  };
  const Case cases[] = {
      // Everything from 4 MiB into the ISO's data on never reaches the medium:
      // the rest of the file, and whatever the volume writes there later.
      {"writes past an offset are lost", [](LossyStick& s, std::uint64_t at) { s.limit = at + 4 * kMiB; },
       "Verification failed: image.iso: its contents differ from what was written"},
      {"one byte is flipped", [](LossyStick& s, std::uint64_t at) { s.flipAt = at + 3 * kMiB + 17; },
       "Verification failed: image.iso: its contents differ from what was written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stick = std::make_unique<LossyStick>(64 * kMiB);
    stick->onIsoWrite = c.fault;
    Outcome outcome = Write(std::move(stick));
    EXPECT_EQ(outcome.result, 1);
    ASSERT_EQ(outcome.messages.size(), 1u);
    // The reason first, then what it means for the stick in the operator's hand.
    EXPECT_EQ(outcome.messages[0].text, c.expected + "\n" + kVerifyFailedAdvice);
    EXPECT_EQ(outcome.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(outcome.view.log.back(), "end 1");
    for (const char* success : {"completion dialog", "sound"}) {
      EXPECT_EQ(std::count(outcome.view.log.begin(), outcome.view.log.end(), success), 0) << success;
    }
  }
}

}  // namespace
}  // namespace brevane
