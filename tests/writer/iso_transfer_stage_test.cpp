/*
 * Tests the ISO transfer stage, which either copies an installation image onto the formatted stick
 * or extracts a diagnostics image's whole tree onto it. When copying, the stage rewrites the boot
 * menu's default, may add marker files, and places the image's "orvo6" files at the stick's root.
 * Each fixture test works on a sparse copy of a 48 MiB image that is formatted once per suite,
 * prepares it through OnVolume, and runs IsoCopyWorker, IsoExtractWorker or TransferIsoFile. It
 * then extracts the partition and inspects it with ntfscat and ntfsls. FaultyFileSystem,
 * HookedOpener and StoppingClock inject full disks, write errors and stops, and the last test runs
 * the full job from AddJobWorkers.
 */
#include "writer/iso_transfer_stage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "app/app_state.h"
#include "app/write_job_assembly.h"
#include "brevane_resources.h"
#include "iso/boot_options.h"
#include "iso/iso_fixtures.h"
#include "platform/file_system.h"
#include "platform/host_file_system.h"
#include "platform/linux/image_file.h"
#include "platform/linux/linux_targets.h"
#include "platform/linux/ntfs_formatter.h"
#include "platform/resources.h"
#include "platform/system_error.h"
#include "platform/target_fixtures.h"
#include "support/fake_clock.h"
#include "support/faults.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "writer/job_stage.h"
#include "writer/job_workers.h"
#include "writer/progress_weights.h"
#include "writer/write_job.h"
#include "writer/write_job_fakes.h"

namespace brevane {
namespace {

namespace fs = std::filesystem;
using test::kMiB;
using test::Shell;

// Reads the boot menu embedded in the program's resources. If the resource is missing it records a
// test failure and returns an empty menu, so the caller keeps running.
std::string MenuTemplate() {
  EmbeddedResources resources(embedded::brevane_resources());
  auto bytes = resources.find(kMenuPci.resource, kBootMenuResourceType);
  if (!bytes) {
    ADD_FAILURE() << "no embedded menu";
    return {};
  }
  // Built with an explicit size, so the bytes are copied as they are, including any zero bytes.
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// getline strips only the "\n", so lines of a CR LF file keep their trailing "\r", which the menu
// test checks.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Writes straight to a target's volume, as the stages before this one do.
void OnVolume(const std::string& image, const std::function<void(FileSystem&)>& work) {
  // Each ASSERT ends the helper at the first step that fails; on success the volume is closed
  // after the work.
  LinuxTargetOpener opener;
  std::unique_ptr<Target> target;
  std::string why;
  ASSERT_EQ(opener.open(image, target, why), 0) << why;
  FileSystem* volume = nullptr;
  ASSERT_EQ(target->volume(volume), 0);
  work(*volume);
  ASSERT_EQ(target->closeVolume(), 0);
}

// An installation image: a payload larger than one copy block, a VERSION file, and
// files below "//orvo6", one of them two folders deep.
void MakeInstallIso(const test::TempDir& dir, const std::string& iso, bool orvo,
                    test::IsoFlavour flavour = test::IsoFlavour::RockRidge) {
  // The tree is rebuilt from scratch each call, so an earlier call's "orvo6" files never leak into
  // an image made without them.
  const std::string tree = dir / "install-tree";
  fs::remove_all(tree);
  test::WritePatternFile(tree + "/payload.bin", 6 * kMiB + 123, 3);
  test::WriteFile(tree + "/system/base/VERSION", "R81.20\n");
  if (orvo) {
    test::WriteFile(tree + "/orvo6/a.txt", "top level\n");
    test::WritePatternFile(tree + "/orvo6/sub/b.bin", 100'000, 5);
    test::WriteFile(tree + "/orvo6/sub/deeper/c.txt", "two folders down\n");
  }
  // The image may sit in a subfolder such as "images/", which is created here.
  fs::create_directories(fs::path(iso).parent_path());
  fs::remove(iso);
  test::MakeIso(tree, iso, flavour);
}

std::string Sha(const std::string& command) {
  // Keeps the 64 hex digits of sha256sum's output and drops the trailing stream name.
  return Shell(command + " | sha256sum").substr(0, 64);
}

// Every folder ("a/") and file ("a/b") of an NTFS partition, as ntfsls lists them
// folder by folder ("-F" marks folders with a trailing "/").
void ListNtfs(const std::string& part, const std::string& folder, std::set<std::string>& tree) {
  // A folder is either empty or ends in "/". For example, "sub/deeper/" becomes the ntfsls path
  // "/sub/deeper", and the empty folder becomes "/".
  const std::string path = folder.empty() ? "/" : "/" + folder.substr(0, folder.size() - 1);
  const std::string listing = Shell("{ ntfsls -F -p '" + path + "' '" + part + "'; } 2>/dev/null");
  for (const std::string& name : SplitLines(listing)) {
    // Skipping the self and parent entries stops the recursion from looping back up the tree.
    if (name.empty() || name == "./" || name == "../") continue;
    tree.insert(folder + name);
    if (name.back() == '/') ListNtfs(part, folder + name, tree);
  }
}
std::set<std::string> NtfsTree(const std::string& part) {
  std::set<std::string> tree;
  ListNtfs(part, "", tree);
  return tree;
}

// Builds the same shape as NtfsTree (relative paths, folders ending in "/"), so the two sets
// compare directly.
std::set<std::string> HostTree(const std::string& root) {
  std::set<std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    tree.insert(e.is_directory() ? rel + "/" : rel);
  }
  return tree;
}

// A formatted 48 MiB image is made once; each test writes on a copy of it.
class IsoTransferTest : public ::testing::Test {
 protected:
  // Formats the base image once for the suite, labelled R81.20. The static pointer owns the folder
  // until TearDownTestSuite.
  static void SetUpTestSuite() {
    base_ = new test::TempDir;
    test::FormatImage(*base_, *base_ / "base.img", 48 * kMiB, "R81.20");
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }

  // Tests call SetUp again inside their loops to get a fresh stick. The sparse copy keeps that
  // cheap, and generation 1 makes Ticket() current.
  void SetUp() override {
    image_ = dir_ / "stick.img";
    Shell("cp --sparse=always '" + *base_ / "base.img" + "' '" + image_ + "'");
    state_.job.jobGeneration = 1;
  }

  // The stick as the bootable stage and the payload step leave it.
  void PrepareStick(const std::string& menu) {
    // Writes the menu and creates the "installation_configuration" folder, the state in which the
    // earlier stages leave the stick.
    OnVolume(image_, [&](FileSystem& volume) {
      ASSERT_EQ(volume.writeFile(kBootMenuFileName, menu), 0);
      ASSERT_EQ(volume.makeDirectory("installation_configuration"), 0);
    });
  }

  WorkerParams Params(const std::string& iso, int bootOption, int autoConfigVersion) {
    // The fields are the ISO path, the target image, the release name, the boot option and the
    // auto-config version.
    return {iso, image_, "R81.20", bootOption, autoConfigVersion};
  }
  JobTicket Ticket() { return JobTicket(state_.job, 1); }

  // Extracts the partition again on each call, so it reflects the image as it is now.
  std::string Partition() { return test::ExtractPartition(image_, dir_ / "part"); }

  static test::TempDir* base_;
  test::TempDir dir_;
  std::string image_;
  AppState state_;
  test::RecordingMessages messages_;
  test::FakeClock clock_;
  LinuxTargetOpener opener_;
};
test::TempDir* IsoTransferTest::base_ = nullptr;

TEST_F(IsoTransferTest, BootOptionDecidesTheMenuDefaultAndTheMarkers) {
  const std::string iso = dir_ / "images/release.iso";
  MakeInstallIso(dir_, iso, false);
  const std::string menu = MenuTemplate();
  const std::vector<std::string> original = SplitLines(menu);
  // The rewrite checks below assume the template's second line is "default 1".
  ASSERT_EQ(original[1], "default 1");

  const struct {
    int bootOption, autoConfigVersion;
    bool markers;
  } cases[] = {{1, 3, false}, {4, 1, false}, {4, 2, true}, {12, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bootOption " << c.bootOption << " level " << c.autoConfigVersion);
    // Re-copies the base image so one case's menu and markers do not carry into the next.
    SetUp();
    PrepareStick(menu);
    EXPECT_TRUE(IsoCopyWorker(Ticket(), Params(iso, c.bootOption, c.autoConfigVersion), messages_, opener_, clock_));
    EXPECT_EQ(state_.job.jobProgress.load(), ToInt(JobSentinel::IsoDone));
    EXPECT_TRUE(messages_.shown.empty());

    const std::string part = Partition();
    const std::string written = Shell("ntfscat '" + part + "' syslinux.cfg");
    if (c.bootOption == 1) {
      EXPECT_EQ(written, menu);
    } else {
      // Every line ends in CR LF, and the menu's final line feed gives one more,
      // empty, line.
      const std::vector<std::string> lines = SplitLines(written);
      // The rewritten menu has one line per template line plus the empty "\r" line.
      ASSERT_EQ(lines.size(), original.size() + 1);
      EXPECT_EQ(lines.back(), "\r");
      EXPECT_TRUE(written.ends_with("\r\n\r\n"));
      const std::string n = std::to_string(c.bootOption);
      for (std::size_t i = 0; i < original.size(); ++i) {
        ASSERT_FALSE(lines[i].empty());
        EXPECT_EQ(lines[i].back(), '\r') << i;
        // Strips the "\r" so the line can be compared with the template.
        const std::string line = lines[i].substr(0, lines[i].size() - 1);
        // Only two lines change, with n put in place of 1; for option 12 this gives "default 12".
        if (original[i] == "default 1") {
          EXPECT_EQ(line, "default " + n);
        } else if (original[i] == "say Default is 1, press <tab> for a list of options.") {
          EXPECT_EQ(line, "say Default is " + n + ", press <tab> for a list of options.");
        } else {
          EXPECT_EQ(line, original[i]) << i;
        }
      }
    }
    const std::set<std::string> tree = NtfsTree(part);
    const std::set<std::string> markers = {"tessel.conf", "installation_configuration/unattended"};
    for (const std::string& marker : markers) {
      EXPECT_EQ(tree.count(marker), c.markers ? 1u : 0u) << marker;
      if (c.markers) {
        // The markers are empty files; their presence is what counts.
        EXPECT_EQ(Shell("ntfscat '" + part + "' " + marker), "");
      }
    }
    EXPECT_EQ(tree.count("syslinux.cfg.tmp"), 0u);
    // The image lands at the root under its own name, byte for byte.
    EXPECT_EQ(Sha("ntfscat '" + part + "' release.iso 2>/dev/null"), Sha("cat '" + iso + "'"));
  }
}

// A file below "//orvo6" that cannot be written leaves the stick incomplete, so the
// copy fails instead of ending as a success.
TEST_F(IsoTransferTest, AnOrvoFileThatCannotBeWrittenFailsTheCopy) {
  // Runs TransferIsoFile directly on a host folder wrapped to fail with ENOSPC once a set number
  // of bytes has been written.
  const std::string iso = dir_ / "orvo.iso";
  MakeInstallIso(dir_, iso, true);
  fs::create_directories(dir_ / "volume");
  HostFileSystem host(dir_ / "volume");
  test::FaultPlan plan;
  // The 20 spare bytes beyond the ISO hold a.txt's 10 bytes but not b.bin's 100 000.
  plan.enospcAfterBytes = fs::file_size(iso) + 20;  // the ISO fits, sub/b.bin does not
  test::FaultyFileSystem volume(host, plan);
  JobTicket ticket = Ticket();
  std::string why;
  // The failure comes back as the ENOSPC code alone, with no extra text in why.
  EXPECT_EQ(TransferIsoFile(ticket, Params(iso, 1, 0), clock_, volume, why), ENOSPC);
  EXPECT_EQ(why, "");
}

// The image's "//orvo6" files go beside what the earlier stages wrote, never over
// it: an image carrying its own boot loader, menu, kernel or ramdisk would leave a
// stick that does not start as the job reports.
TEST_F(IsoTransferTest, OrvoFilesNeverReplaceWhatTheStickHolds) {
  const struct {
    std::string orvo, existing;
  } cases[] = {
      {"ldlinux.sys", "ldlinux.sys"},
      {"ldlinux.c32", "ldlinux.c32"},
      {"syslinux.cfg", "syslinux.cfg"},
      {"k-dok", "k-dok"},
      {"r-dok", "r-dok"},
      {"LDLINUX.SYS", "ldlinux.sys"},  // the boot loader reads names without regard to case
      {"installation_configuration/install", "installation_configuration/install"},
      {"release.iso", "release.iso"},  // the stage's own copy
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orvo);
    SetUp();
    // Cases share state_ and messages_, so both are reset before each case expects Failed and
    // exactly one box.
    state_.job.jobStage = 0;
    messages_.shown.clear();
    const std::string tree = dir_ / "orvo-tree";
    fs::remove_all(tree);
    test::WriteFile(tree + "/system/base/VERSION", "R81.20\n");
    test::WriteFile(tree + "/orvo6/a-first.txt", "beside\n");
    test::WriteFile(tree + "/orvo6/" + c.orvo, "from the image\n");
    const std::string iso = dir_ / "release.iso";
    fs::remove(iso);
    test::MakeIso(tree, iso, test::IsoFlavour::RockRidge);
    // The parent path is made first, which the nested "installation_configuration/install" case
    // needs.
    OnVolume(image_, [&](FileSystem& volume) {
      ASSERT_EQ(volume.makePath(std::string(ParentPath(c.existing))), 0);
      ASSERT_EQ(volume.writeFile(c.existing, "written by an earlier stage\n"), 0);
    });

    // Each clash fails the worker with a box that names both the image's file and the file already
    // on the stick.
    EXPECT_FALSE(IsoCopyWorker(Ticket(), Params(iso, 1, 0), messages_, opener_, clock_));
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0], ErrorBox("File copy failed.\nThe image's file orvo6/" + c.orvo + " would replace " +
                                           c.existing + ", which the stick already holds."));
    EXPECT_EQ(state_.job.jobStage.load(), ToInt(JobStage::Failed));
    const std::string part = Partition();
    // For release.iso the stick's content is not checked.
    if (c.existing != "release.iso") {
      EXPECT_EQ(Shell("ntfscat '" + part + "' '" + c.existing + "'"), "written by an earlier stage\n");
    }
    // The image's name shows up only where it equals the file already there; "LDLINUX.SYS" is not
    // added beside "ldlinux.sys".
    EXPECT_EQ(NtfsTree(part).count(c.orvo), c.orvo == c.existing ? 1u : 0u);
    EXPECT_EQ(Shell("ntfscat '" + part + "' a-first.txt"), "beside\n");  // files listed before it stay
  }
}

// For all three flavours, the "orvo6" contents land at the root with their subfolders kept, beside
// the copied ISO. Nothing else from the image's tree, such as VERSION or payload.bin, appears.
TEST_F(IsoTransferTest, OrvoFilesKeepTheirPathsBelowTheRoot) {
  for (test::IsoFlavour flavour : {test::IsoFlavour::RockRidge, test::IsoFlavour::Joliet, test::IsoFlavour::Plain}) {
    SCOPED_TRACE(test::FlavourName(flavour));
    SetUp();
    const std::string iso = dir_ / "orvo.iso";
    MakeInstallIso(dir_, iso, true, flavour);
    ASSERT_TRUE(IsoCopyWorker(Ticket(), Params(iso, 1, 0), messages_, opener_, clock_));
    const std::string part = Partition();
    EXPECT_EQ(NtfsTree(part),
              (std::set<std::string>{"orvo.iso", "a.txt", "sub/", "sub/b.bin", "sub/deeper/", "sub/deeper/c.txt"}));
    EXPECT_EQ(Shell("ntfscat '" + part + "' a.txt"), "top level\n");
    EXPECT_EQ(Sha("ntfscat '" + part + "' sub/b.bin"), Sha("cat '" + dir_ / "install-tree/orvo6/sub/b.bin" + "'"));
    EXPECT_EQ(Shell("ntfscat '" + part + "' sub/deeper/c.txt"), "two folders down\n");
  }
  // An image without the folder adds nothing after the copy.
  SetUp();
  const std::string plain = dir_ / "plain.iso";
  MakeInstallIso(dir_, plain, false);
  ASSERT_TRUE(IsoCopyWorker(Ticket(), Params(plain, 1, 0), messages_, opener_, clock_));
  EXPECT_EQ(NtfsTree(Partition()), std::set<std::string>{"plain.iso"});
}

// Extraction must produce the same tree and the same file contents as xorriso's own extraction of
// the same image, including deep paths, a name with a space and an empty file.
TEST_F(IsoTransferTest, DiagnosticsImageTreeMatchesXorrisoExtraction) {
  const std::string tree = dir_ / "diag-tree";
  test::WriteFile(tree + "/isolinux/isolinux.cfg", "default live\n");
  test::WritePatternFile(tree + "/live/filesystem.squashfs", 5 * kMiB + 7, 9);
  test::WritePatternFile(tree + "/live/vmlinuz", 300'000, 10);
  test::WriteFile(tree + "/EFI/BOOT/BOOTX64.EFI", "efi");
  test::WriteFile(tree + "/deep/a/b/c/d.txt", "deep");
  test::WriteFile(tree + "/read me.txt", "spaces");
  test::WriteFile(tree + "/empty", "");
  const std::string iso = dir_ / "diag.iso";
  test::MakeIso(tree, iso, test::IsoFlavour::RockRidge);

  EXPECT_TRUE(IsoExtractWorker(Ticket(), Params(iso, 1, 3), messages_, opener_, clock_));
  EXPECT_EQ(state_.job.jobProgress.load(), ToInt(JobSentinel::IsoDone));
  EXPECT_TRUE(messages_.shown.empty());

  const std::string reference = dir_ / "xorriso-out";
  // Restores write permission on xorriso's extracted copy.
  Shell("xorriso -osirrox on -indev '" + iso + "' -extract / '" + reference + "' && chmod -R u+w '" + reference + "'");
  const std::string part = Partition();
  const std::set<std::string> expected = HostTree(reference);
  ASSERT_EQ(NtfsTree(part), expected);
  for (const std::string& path : expected) {
    // Folders are compared only through the tree; only files are hashed.
    if (path.back() == '/') continue;
    EXPECT_EQ(Sha("ntfscat '" + part + "' '" + path + "' 2>/dev/null"), Sha("cat '" + reference + "/" + path + "'"))
        << path;
  }
}

TEST_F(IsoTransferTest, FailuresShowTheMessageAndFailTheJob) {
  PrepareStick(MenuTemplate());
  // Larger than the volume: the copy is refused before anything is copied.
  const std::string huge = dir_ / "huge.iso";
  // A sparse 64 MiB file cannot fit on the 48 MiB volume.
  Shell("truncate -s 64M '" + huge + "'");
  EXPECT_FALSE(IsoCopyWorker(Ticket(), Params(huge, 4, 1), messages_, opener_, clock_));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0], ErrorBox("File copy failed.\n" + SystemErrorText(ENOSPC)));
  EXPECT_EQ(state_.job.jobStage.load(), ToInt(JobStage::Failed));
  EXPECT_NE(state_.job.jobProgress.load(), ToInt(JobSentinel::IsoDone));
  const std::string part = Partition();
  // The menu change made before the copy stays; no partial image is left.
  EXPECT_NE(Shell("ntfscat '" + part + "' syslinux.cfg").find("default 4\r\n"), std::string::npos);
  EXPECT_EQ(NtfsTree(part).count("huge.iso"), 0u);

  const struct {
    std::string iso, target;
    bool extract;
    std::string text;
  } cases[] = {
      {dir_ / "missing.iso", image_, false, "File copy failed.\n" + SystemErrorText(ENOENT)},
      {huge, dir_ / "no-such-stick.img", false, "File copy failed.\n" + SystemErrorText(ENOENT)},
      {huge, image_, true, "ISO extract failed.\n" + SystemErrorText(EIO)},  // not an ISO 9660 image
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case gets its own state and recorder, independent of the fixture.
    AppState state;
    state.job.jobGeneration = 1;
    test::RecordingMessages messages;
    const WorkerParams params{c.iso, c.target, "X", 1, 1};
    const bool done = c.extract ? IsoExtractWorker(JobTicket(state.job, 1), params, messages, opener_, clock_)
                                : IsoCopyWorker(JobTicket(state.job, 1), params, messages, opener_, clock_);
    EXPECT_FALSE(done);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], ErrorBox(c.text));
    EXPECT_EQ(state.job.jobStage.load(), ToInt(JobStage::Failed));
  }
}

// A clock that ends the job (as the operator's stop does) at its nth reading.
class StoppingClock final : public Clock {
 public:
  StoppingClock(AppState& state, int stopAt) : state_(state), stopAt_(stopAt) {}
  std::uint32_t tickMs() const override {
    if (++readings_ == stopAt_) {
      std::lock_guard lock(state_.job.jobStoreMutex);
      ++state_.job.jobGeneration;
    }
    return 0;
  }
  std::int64_t nowSeconds() const override { return 0; }

 private:
  AppState& state_;
  int stopAt_;
  mutable int readings_ = 0;
};

// Opens image files through a device that runs a hook before each write.
class HookedOpener final : public TargetOpener {
 public:
  // Forwards everything to the ImageFile. Before each write it passes the owner's 1-based write
  // count to beforeWrite, and a non-zero result is returned in place of writing.
  class Device final : public BlockDevice {
   public:
    Device(std::unique_ptr<ImageFile> inner, HookedOpener& owner) : inner_(std::move(inner)), owner_(owner) {}
    std::uint64_t size() const override { return inner_->size(); }
    int read(std::uint64_t offset, std::span<std::uint8_t> buffer) override { return inner_->read(offset, buffer); }
    int write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
      if (int error = owner_.beforeWrite(++owner_.writes)) return error;
      return inner_->write(offset, data);
    }
    int flush() override { return inner_->flush(); }

   private:
    std::unique_ptr<ImageFile> inner_;
    HookedOpener& owner_;
  };

  // Builds the target from the hooked device with the root and its size; why is left untouched.
  int open(const std::string& root, std::unique_ptr<Target>& target, std::string&) override {
    std::unique_ptr<ImageFile> image;
    if (int error = ImageFile::Open(root, true, image)) return error;
    const std::uint64_t size = image->size();
    target = MakeTarget(std::make_unique<Device>(std::move(image), *this), {root, size, {}, {}, {}});
    return 0;
  }
  // By default every write goes through.
  std::function<int(int)> beforeWrite = [](int) { return 0; };
  int writes = 0;
};

TEST_F(IsoTransferTest, StoppedJobStopsTheTransferAndReportsNothing) {
  const std::string iso = dir_ / "release.iso";
  MakeInstallIso(dir_, iso, true);

  // Stopped before the worker ran: the stick is not touched.
  state_.job.jobGeneration = 2;
  HookedOpener untouched;
  EXPECT_FALSE(IsoCopyWorker(Ticket(), Params(iso, 4, 3), messages_, untouched, clock_));
  EXPECT_FALSE(IsoExtractWorker(Ticket(), Params(iso, 4, 3), messages_, untouched, clock_));
  // No writes means neither worker reached the device.
  EXPECT_EQ(untouched.writes, 0);

  // Stopped after the copy's first block (the clock's third reading): the copy
  // ends there, without a message or a later store, and leaves no partial image.
  state_.job.jobGeneration = 1;
  // Stops on the third reading of tickMs.
  StoppingClock clock(state_, 3);
  EXPECT_FALSE(IsoCopyWorker(Ticket(), Params(iso, 1, 0), messages_, opener_, clock));
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(state_.job.jobProgress.load(), 0);  // stored before the stop; the block's 63 % never is
  EXPECT_EQ(state_.job.jobStage.load(), 0);
  EXPECT_EQ(NtfsTree(Partition()), std::set<std::string>{});

  // Stopped during an extraction, which cannot be cancelled itself: its next
  // write is refused and the file it was writing removed.
  SetUp();
  HookedOpener stopping;
  // At the third write the hook ends the job but still lets that write through; the worker must
  // notice on its next write.
  stopping.beforeWrite = [&](int n) {
    if (n == 3) {
      std::lock_guard lock(state_.job.jobStoreMutex);
      ++state_.job.jobGeneration;
    }
    return 0;
  };
  EXPECT_FALSE(IsoExtractWorker(Ticket(), Params(iso, 1, 0), messages_, stopping, clock_));
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(state_.job.jobStage.load(), 0);
  EXPECT_NE(state_.job.jobProgress.load(), ToInt(JobSentinel::IsoDone));
  EXPECT_EQ(NtfsTree(Partition()), std::set<std::string>{});
}

TEST_F(IsoTransferTest, WriteErrorDuringExtractionFailsTheJob) {
  const std::string iso = dir_ / "release.iso";
  MakeInstallIso(dir_, iso, true);
  HookedOpener failing;
  // The first four writes succeed and every write from the fifth on fails with EIO.
  failing.beforeWrite = [](int n) { return n >= 5 ? EIO : 0; };
  EXPECT_FALSE(IsoExtractWorker(Ticket(), Params(iso, 1, 0), messages_, failing, clock_));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0], ErrorBox("ISO extract failed.\n" + SystemErrorText(EIO)));
  EXPECT_EQ(state_.job.jobStage.load(), ToInt(JobStage::Failed));
}

// The job as the window runs it, with the real format and transfer workers on
// their threads and a bootable stage that only writes the menu.
WorkerEntry MenuOnlyBootableWorker(TargetOpener& opener, const std::string& menu) {
  // Captures the opener by reference, so it must outlive the worker, and the menu by value. It
  // writes the menu only if the open and volume calls succeed, ignoring errors, and then always
  // stores BootableDone.
  return [&opener, menu](JobTicket ticket, const WorkerParams& params) {
    std::unique_ptr<Target> target;
    std::string why;
    FileSystem* volume = nullptr;
    if (opener.open(params.targetRoot, target, why) == 0 && target->volume(volume) == 0) {
      volume->writeFile(kBootMenuFileName, menu);
      target->closeVolume();
    }
    ticket.setDone(JobSentinel::BootableDone);
  };
}

TEST(IsoTransferJob, JobFormatsAndTransfersOntoAnImageFile) {
  test::TempDir dir;
  const std::string iso = dir / "images/release.iso";
  MakeInstallIso(dir, iso, true);
  const std::string diagTree = dir / "diag";
  test::WriteFile(diagTree + "/live/vmlinuz", "kernel");
  test::WriteFile(diagTree + "/isolinux/isolinux.cfg", "default live\n");
  const std::string diag = dir / "diag.iso";
  test::MakeIso(diagTree, diag, test::IsoFlavour::RockRidge);

  // The same job runs twice: copying the installation image, then extracting the diagnostics
  // image.
  for (bool extract : {false, true}) {
    SCOPED_TRACE(extract ? "extract" : "copy");
    const std::string image = dir / "stick.img";
    fs::remove(image);
    test::MakeImage(image, 64 * kMiB);

    AppState state;
    state.iso.isoPath = extract ? diag : iso;
    state.iso.kind = extract ? ReleaseKind::Diag : ReleaseKind::Strelon;
    state.targetRoot = image;
    state.volumeLabel = "R81.20";
    state.bootOption = 4;
    state.config.level = 1;
    // The progress weights come from the chosen ISO's size.
    ComputeProgressWeights(state.job, fs::file_size(state.iso.isoPath), 0, state.iso.diagnostics());

    test::RecordingMessages messages;
    test::FakeClock clock;
    LinuxTargetOpener opener;
    LinuxFormatter formatter(opener, {dir.path(), false, ""});
    ThreadStageLauncher launcher;
    // Sets the bootable worker to the menu-only one, with two empty entries.
    AddJobWorkers(launcher, {messages, clock, opener, formatter},
                  {MenuOnlyBootableWorker(opener, MenuTemplate()), {}, {}});
    test::RecordingView view;
    test::FakePayload payload;
    LinuxVolumeFinisher finisher(opener);
    WriteJob job(state.job, DescribeJob(state), view, {launcher, payload, finisher, messages, clock});
    job.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ticks every 5 ms until the job ends, for at most 60 seconds.
    while (!job.ended() && std::chrono::steady_clock::now() < deadline) {
      job.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(job.ended());
    EXPECT_EQ(job.result(), 0);
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    // Three rows, the third being the transfer stage, whose text depends on the mode.
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[2].text, extract ? "Extracting ISO file" : "Copying ISO file");
    EXPECT_TRUE(view.rows[2].completed);
    EXPECT_EQ(payload.calls, 1);

    const std::string part = test::ExtractPartition(image, dir / "part");
    EXPECT_EQ(Shell("ntfslabel '" + part + "'"), "R81.20\n");
    if (extract) {
      // The diagnostics image's menu is its own: the job's default is not applied.
      EXPECT_EQ(NtfsTree(part),
                (std::set<std::string>{"syslinux.cfg", "live/", "live/vmlinuz", "isolinux/", "isolinux/isolinux.cfg"}));
      // The menu stays exactly as the bootable worker wrote it.
      EXPECT_EQ(Shell("ntfscat '" + part + "' syslinux.cfg"), MenuTemplate());
    } else {
      EXPECT_NE(Shell("ntfscat '" + part + "' syslinux.cfg").find("\r\ndefault 4\r\n"), std::string::npos);
      EXPECT_EQ(Sha("ntfscat '" + part + "' release.iso 2>/dev/null"), Sha("cat '" + iso + "'"));
      EXPECT_EQ(Shell("ntfscat '" + part + "' sub/deeper/c.txt"), "two folders down\n");
    }
    std::string fix;
    // ntfsfix's "-n" checks the volume without changing it; exit status 0 means the volume is
    // consistent.
    EXPECT_EQ(test::RunCommand("ntfsfix -n '" + part + "'", &fix), 0) << fix;
  }
}

}  // namespace
}  // namespace brevane
