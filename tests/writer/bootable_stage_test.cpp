/*
 * Tests the stage that makes a freshly formatted NTFS stick bootable. The bootable worker installs
 * the Syslinux loader files and, for most image kinds, also copies a kernel, a ramdisk, a menu
 * template and a clear-screen file, taking each from the ISO when it has one and from embedded
 * resources otherwise. BootableStageTest formats one image per suite and gives each case a sparse
 * copy; a case records what detection found with Detected, calls Run, then reads the stick back
 * through StickRoot. The BoxLog, diag_ stream and job state carry over between loop iterations
 * unless a test clears them.
 */
#include "writer/bootable_stage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/app_state.h"
#include "app/write_job_assembly.h"
#include "brevane_resources.h"
#include "iso/boot_options.h"
#include "iso/iso_fixtures.h"
#include "platform/linux/image_file.h"
#include "platform/linux/linux_targets.h"
#include "platform/linux/ntfs_formatter.h"
#include "platform/linux/ntfs_volume.h"
#include "platform/messages.h"
#include "platform/resources.h"
#include "platform/target_fixtures.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "writer/bootloader/boot_fixtures.h"
#include "writer/bootloader/install_boot_loader.h"
#include "writer/bootloader/patch_loader.h"
#include "writer/format_stage.h"
#include "writer/job_stage.h"
#include "writer/progress_weights.h"
#include "writer/target_boot_adapter.h"
#include "writer/write_job.h"
#include "writer/write_job_fakes.h"

namespace brevane {
namespace {

using test::kMiB;
using test::Shell;

constexpr std::uint64_t kStickSize = 32 * kMiB;
// Boxes for failures after the volume is open start with this line, followed by the reason; the
// two open failures show kBootableFailedText alone instead.
constexpr const char* kFailedPrefix = "Making the USB Removable Disk bootable has failed\n";

std::string Text(ResourceBytes bytes) {
  return {bytes.begin(), bytes.end()};
}

// Built once on first use and shared by every test, so the byte spans it hands out all point into
// one object that lives for the whole run.
const EmbeddedResources& ProgramResources() {
  static EmbeddedResources resources(embedded::brevane_resources());
  return resources;
}

// A missing resource is recorded as a test failure naming the number and yields an empty string,
// so the comparison that uses it fails rather than dereferencing nothing.
std::string Resource(int number) {
  std::optional<ResourceBytes> bytes = ProgramResources().find(number, "BIN");
  EXPECT_TRUE(bytes) << number;
  return bytes ? Text(*bytes) : std::string();
}

// The program's resources with some taken out or emptied.
class EditedResources final : public Resources {
 public:
  // A number in both sets counts as missing because missing is checked first; every other number
  // passes through to the program's resources unchanged.
  std::optional<ResourceBytes> find(int number, std::string_view type) const override {
    if (missing.count(number)) return std::nullopt;
    if (empty.count(number)) return ResourceBytes{};
    return ProgramResources().find(number, type);
  }
  std::set<int> missing, empty;
};

// Records each box together with the job's progress at the moment it was shown.
class BoxLog final : public Messages {
 public:
  explicit BoxLog(const AppState& state) : state_(state) {}
  // Answers every box with its default, so the worker carries on as if the default button were
  // pressed; progress is read at the same moment so tests can check that no box comes after the
  // BootableDone sentinel.
  MessageAnswer ask(const Message& message) override {
    shown.push_back(message);
    progressWhenShown.push_back(state_.job.jobProgress.load());
    return message.defaultAnswer;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Message& m : shown) out.push_back(m.text);
    return out;
  }
  std::vector<Message> shown;
  std::vector<std::int32_t> progressWhenShown;

 private:
  const AppState& state_;
};

// The files at the stick's root (folders as "<dir>"), read back through a read-only
// mount of the partition.
std::map<std::string, std::string> StickRoot(const std::string& image) {
  std::map<std::string, std::string> root;
  std::unique_ptr<ImageFile> device;
  std::unique_ptr<NtfsVolume> volume;
  // If either open fails, the map comes back empty with a recorded failure, so a comparison
  // against an expected empty set cannot pass unnoticed.
  if (ImageFile::Open(image, false, device) != 0 ||
      NtfsVolume::Open(*device, kPartitionOffset, PartitionSizeFor(device->size()), true, volume) != 0) {
    ADD_FAILURE() << "the stick does not mount";
    return root;
  }
  std::vector<DirectoryEntry> entries;
  EXPECT_EQ(volume->listDirectory("", entries), 0);
  for (const DirectoryEntry& e : entries) {
    // operator[] creates the entry first, so a file whose read fails still appears by name,
    // holding whatever readFile left in it.
    std::string& content = root[e.name];
    if (e.isDirectory) {
      content = "<dir>";
    } else {
      EXPECT_EQ(volume->readFile(e.name, content), 0) << e.name;
    }
  }
  return root;
}

std::set<std::string> Names(const std::map<std::string, std::string>& root) {
  std::set<std::string> names;
  for (const auto& [name, content] : root) names.insert(name);
  return names;
}

// Sets are ordered, so comparisons through Names ignore the order in which the volume lists its
// entries.
const std::set<std::string> kLoaderOnly = {"ldlinux.c32", "ldlinux.sys"};
const std::set<std::string> kWholeMenu = {"ctrl_l", "k-dok", "ldlinux.c32", "ldlinux.sys", "r-dok", "syslinux.cfg"};

// A stick formatted once for the suite; every test writes on a copy of it.
class BootableStageTest : public ::testing::Test {
 public:
  // Formatting runs once for the whole suite; formatted_ is a raw pointer, so the directory lives
  // until TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    formatted_ = new test::TempDir;
    test::FormatImage(*formatted_, *formatted_ / "formatted.img", kStickSize, "BOOTTEST");
  }
  static void TearDownTestSuite() {
    delete formatted_;
    formatted_ = nullptr;
  }

  std::string Stick() {
    const std::string path = dir_ / "stick.img";
    // Every call overwrites the same stick.img, so each case starts from the untouched formatted
    // volume; --sparse=always keeps the 32 MiB copy small on disk.
    Shell("cp --sparse=always '" + *formatted_ / "formatted.img" + "' '" + path + "'");
    return path;
  }

  // An image holding these files (paths with '/'), made by xorriso.
  std::string Iso(const std::map<std::string, std::string>& files) {
    const std::string tree = dir_ / "tree";
    const std::string iso = dir_ / "image.iso";
    // The old tree and image are removed first so that files from a previous case cannot leak into
    // this one; README keeps the tree non-empty even for an empty map.
    Shell("rm -rf '" + tree + "' '" + iso + "'");
    test::WriteFile(tree + "/README", "installation image\n");
    for (const auto& [path, content] : files) test::WriteFile(tree + "/" + path, content);
    test::MakeIso(tree, iso, test::IsoFlavour::RockRidge);
    return iso;
  }

  // Plays the part of detection; kind is cast straight to ReleaseKind, so tests pass bare numbers.
  void Detected(int kind, std::string release, bool pci, bool anaconda2) {
    job_.isoKind = static_cast<ReleaseKind>(kind);
    job_.releaseName = std::move(release);
    job_.pciFlag = pci;
    job_.anaconda2Flag = anaconda2;
  }

  bool Run(const std::string& iso, const std::string& stick, const Resources& resources = ProgramResources()) {
    // Generation 1 on both the job and the ticket makes the worker see its job as current;
    // progress is reset to 0 so that the BootableDone check afterwards reflects this run only.
    state_.job.jobGeneration = 1;
    state_.job.jobProgress = 0;
    WorkerParams params = job_;
    params.isoPath = iso;
    params.targetRoot = stick;
    params.volumeLabel = "LABEL";
    return BootableWorker(JobTicket(state_.job, 1), params, messages_, opener_, resources, diag_);
  }

  static test::TempDir* formatted_;
  test::TempDir dir_;
  AppState state_;
  WorkerParams job_;  // what detection found, as the job hands it to the worker
  BoxLog messages_{state_};
  LinuxTargetOpener opener_;
  std::ostringstream diag_;
};

test::TempDir* BootableStageTest::formatted_ = nullptr;

TEST(EmbeddedRamdisk, ChosenByTheFirstMarkerInTheReleaseName) {
  struct Case {
    const char* release;
    int resource;
  };
  // The table shows that matching is case-sensitive ("q65" is no marker), that an empty or
  // unmarked name such as "VOZ-2" gets kRamdisk26Resource, and that in "Q65 Q70.1" the earlier Q65
  // decides.
  const Case cases[] = {
      {"R65 Q65", kRamdiskResource},   {"Q70.40", kRamdisk26Resource},  {"R70 Q70", kRamdiskFloppyResource},
      {"VOZ-2", kRamdisk26Resource},   {"R81.20", kRamdisk26Resource},  {"", kRamdisk26Resource},
      {"Q65 Q70.1", kRamdiskResource}, {"Q70 VOZ", kRamdisk26Resource}, {"q65", kRamdisk26Resource},
  };
  for (const Case& c : cases) EXPECT_EQ(EmbeddedRamdiskFor(c.release), c.resource) << c.release;
}

TEST_F(BootableStageTest, BootMenuFilesComeFromTheImageOrTheProgram) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> image;
    int kind;
    const char* release;
    bool pci, anaconda2;
    std::string kernel, ramdisk;  // what k-dok and r-dok hold
    int menu;
  };
  // Both layouts at once: with kind 1 the worker must take the Strelon files even though system/
  // ones are present.
  const std::map<std::string, std::string> both = {{"Strelon/kernel", "strelon kernel"},
                                                   {"Strelon/ramdisk.dok", "strelon ramdisk"},
                                                   {"Strelon/base/VERSION", "Halvern Strelon R77.30\n"},
                                                   {"system/kernel", "system kernel"},
                                                   {"system/ramdisk.dok", "system ramdisk"}};
  // In the third case the image has neither file, so k-dok gets kKernelResource and r-dok the
  // ramdisk EmbeddedRamdiskFor picks for "R65 Q65". In the fourth case the kernel comes from the
  // image while r-dok still falls back, to the ramdisk chosen for "R70 Q70".
  const Case cases[] = {
      {"the older layout is looked at first", both, 1, "R77.30", true, false, "strelon kernel", "strelon ramdisk",
       kMenuPci.resource},
      {"the newer layout, anaconda2 wins over pci",
       {{"system/kernel", "system kernel"}, {"system/ramdisk.dok", "system ramdisk"}},
       2,
       "R81.20",
       true,
       true,
       "system kernel",
       "system ramdisk",
       kMenuAnaconda2.resource},
      {"neither: the embedded kernel and the Q65 ramdisk",
       {},
       2,
       "R65 Q65",
       false,
       false,
       Resource(kKernelResource),
       Resource(kRamdiskResource),
       kMenuNoPci.resource},
      {"a kernel but no ramdisk: the Q70 ramdisk",
       {{"system/kernel", "system kernel"}},
       2,
       "R70 Q70",
       true,
       false,
       "system kernel",
       Resource(kRamdiskFloppyResource),
       kMenuPci.resource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stick = Stick();
    const std::string iso = Iso(c.image);
    Detected(c.kind, c.release, c.pci, c.anaconda2);
    EXPECT_TRUE(Run(iso, stick));
    // messages_ and diag_ are not cleared between iterations, so these checks also prove that no
    // earlier case left a box or a report behind.
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{});
    EXPECT_EQ(diag_.str(), "");
    EXPECT_FALSE(state_.job.bootableFailed.load());
    EXPECT_EQ(state_.job.jobProgress.load(), ToInt(JobSentinel::BootableDone));

    std::map<std::string, std::string> root = StickRoot(stick);
    EXPECT_EQ(Names(root), kWholeMenu);
    EXPECT_EQ(root["k-dok"], c.kernel);
    EXPECT_EQ(root["r-dok"], c.ramdisk);
    EXPECT_EQ(root["syslinux.cfg"], Resource(c.menu)) << "the template byte for byte";
    EXPECT_EQ(root["ctrl_l"], "\x0C");
  }
}

TEST_F(BootableStageTest, DiagnosticsImageGetsOnlyTheBootLoader) {
  const std::string stick = Stick();
  const std::string iso = Iso({{"diag/VERSION", "Halvern Diag 3\n"}, {"system/kernel", "k"}});
  Detected(3, "Diag 3", true, false);
  EXPECT_TRUE(Run(iso, stick));
  EXPECT_EQ(messages_.texts(), std::vector<std::string>{});
  // Kind 3 gets only the ldlinux files even though the image carries system/kernel.
  EXPECT_EQ(Names(StickRoot(stick)), kLoaderOnly);
  EXPECT_EQ(state_.job.jobProgress.load(), ToInt(JobSentinel::BootableDone));
}

TEST_F(BootableStageTest, FailuresAreShownBeforeTheSentinel) {
  // What a case may change before the worker runs.
  struct Setup {
    std::string stick, iso;
    EditedResources resources;
  };
  struct Case {
    const char* name;
    std::function<void(BootableStageTest&, Setup&)> arrange;
    std::vector<std::string> boxes;
    bool failed;
    std::set<std::string> root;  // empty: the stick is not looked at
    const char* diag;            // the start of what the installer reports
  };
  auto failed = [](const char* reason) { return std::string(kFailedPrefix) + reason; };
  const Case cases[] = {
      {"no such target",
       [](BootableStageTest& t, Setup& s) { s.stick = t.dir_ / "gone"; },
       {kBootableFailedText},
       true,
       {},
       "Could not open drive: No such file or directory\n"},
      {"no NTFS volume",
       [](BootableStageTest& t, Setup& s) {
         // An unformatted image: the device opens but no volume is found, so the report's tail
         // comes from the volume code.
         s.stick = t.dir_ / "blank.img";
         test::MakeImage(s.stick, kStickSize);
       },
       {kBootableFailedText},
       true,
       {},
       "Could not open drive: "},
      {"kernel resource missing",
       [](BootableStageTest&, Setup& s) { s.resources.missing = {kKernelResource}; },
       {failed("Could not locate resource to copy")},
       true,
       kLoaderOnly,
       ""},
      {"ramdisk resource empty",
       [](BootableStageTest&, Setup& s) { s.resources.empty = {kRamdisk26Resource}; },
       {failed("Resource size is zero")},
       true,
       {"k-dok", "ldlinux.c32", "ldlinux.sys"},
       ""},
      {"menu resource missing: ctrl_l is still written",
       [](BootableStageTest&, Setup& s) { s.resources.missing = {kMenuPci.resource}; },
       {failed("Could not locate resource to copy")},
       true,
       {"ctrl_l", "k-dok", "ldlinux.c32", "ldlinux.sys", "r-dok"},
       ""},
      {"the image's kernel cannot be read: no embedded kernel instead",
       [](BootableStageTest& t, Setup& s) {
         // A 1 MiB kernel, then 800K cut from the image's end: the worker still finds
         // /system/kernel, but copying it hits an input/output error, and it does not fall back to
         // the embedded kernel.
         s.iso = t.Iso({{"system/kernel", std::string(1 << 20, 'k')}});
         Shell("truncate -s -800K '" + s.iso + "'");
       },
       {failed("Could not copy /system/kernel from the image\nInput/output error")},
       true,
       kLoaderOnly,
       ""},
      {"ctrl_l cannot be created: the stage still succeeds",
       [](BootableStageTest&, Setup& s) {
         // Creates a directory named ctrl_l on the stick, so the worker's later attempt to create
         // that file fails; StickRoot then lists it as "<dir>", which still matches kWholeMenu.
         std::unique_ptr<ImageFile> device;
         std::unique_ptr<NtfsVolume> volume;
         ASSERT_EQ(ImageFile::Open(s.stick, true, device), 0);
         ASSERT_EQ(NtfsVolume::Open(*device, kPartitionOffset, PartitionSizeFor(kStickSize), false, volume), 0);
         ASSERT_EQ(volume->makeDirectory("ctrl_l"), 0);
         ASSERT_EQ(volume->close(), 0);
       },
       {kClearScreenFailedText},
       false,
       kWholeMenu,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup s;
    s.stick = Stick();
    // Every case starts from an image holding only a VERSION file, so with release "R81.20" the
    // worker uses the embedded kernel and the kRamdisk26Resource ramdisk; that is why the
    // empty-ramdisk case edits that number.
    s.iso = Iso({{"system/base/VERSION", "Halvern R81.20\n"}});
    c.arrange(*this, s);
    Detected(2, "R81.20", true, false);
    // BoxLog, diag_ and the failed flag outlive each iteration, so they are reset here; otherwise
    // a box from one case would be counted in the next.
    messages_.shown.clear();
    messages_.progressWhenShown.clear();
    diag_.str("");
    state_.job.bootableFailed = false;

    // Run returns the stage's success, so the ctrl_l case returns true despite its box.
    EXPECT_EQ(Run(s.iso, s.stick, s.resources), !c.failed);
    EXPECT_EQ(messages_.texts(), c.boxes);
    for (const Message& m : messages_.shown) {
      EXPECT_EQ(m.caption, "");
      EXPECT_EQ(m.icon, MessageIcon::Error);
      EXPECT_FALSE(m.owned);
    }
    // The sentinel must be set only after the last box has been raised.
    for (std::int32_t p : messages_.progressWhenShown) EXPECT_NE(p, ToInt(JobSentinel::BootableDone));
    EXPECT_EQ(state_.job.bootableFailed.load(), c.failed);
    // Progress reaches the sentinel on failure too; bootableFailed is what tells the outcomes
    // apart.
    EXPECT_EQ(state_.job.jobProgress.load(), ToInt(JobSentinel::BootableDone));
    // An empty expected prefix compares zero characters and so checks nothing.
    EXPECT_EQ(diag_.str().substr(0, std::string_view(c.diag).size()), c.diag);
    // For the two open failures there is no volume to read back, so their root is left empty.
    if (!c.root.empty()) {
      EXPECT_EQ(Names(StickRoot(s.stick)), c.root);
    }
  }
}

TEST_F(BootableStageTest, WorkerOfAnEndedJobLeavesTheStickAlone) {
  const std::string stick = Stick();
  const std::string iso = Iso({});
  // Run is not used here because it would set the generation back to 1.
  state_.job.jobGeneration = 2;  // the job this worker was started for has ended
  EXPECT_FALSE(
      BootableWorker(JobTicket(state_.job, 1), {iso, stick, "LABEL"}, messages_, opener_, ProgramResources(), diag_));
  EXPECT_EQ(messages_.texts(), std::vector<std::string>{});
  EXPECT_EQ(state_.job.jobProgress.load(), 0);
  // The formatted copy starts with an empty root, so an empty listing shows that nothing was
  // written.
  EXPECT_EQ(Names(StickRoot(stick)), std::set<std::string>{});
}

TEST(ExtractResource, HandsOutTheBytesOrReportsWhyTheFileWasNotWritten) {
  const ResourceBytes menu = *ProgramResources().find(kMenuNoPci.resource, "BIN");
  {
    test::RecordingMessages messages;
    ResourceBytes data;
    std::size_t size = 0;
    // With writing off and no file set, data points at the very bytes the program resources hold,
    // not at a copy, and size is their length.
    EXPECT_TRUE(
        ExtractResource(ProgramResources(), messages, kMenuNoPci.resource, "BIN", false, nullptr, "", &data, &size));
    EXPECT_EQ(data.data(), menu.data());
    EXPECT_EQ(size, menu.size());
    EXPECT_TRUE(messages.shown.empty());
  }
  struct Case {
    const char* name;
    std::function<void(test::LaidOutFiles&)> arrange;
    const char* reason;
  };
  // A close error is reported with the same reason as a write error.
  const Case cases[] = {
      {"not created", [](test::LaidOutFiles& f) { f.createError = EACCES; }, "Could not create the target file"},
      {"not written", [](test::LaidOutFiles& f) { f.writeError = ENOSPC; }, "Error while writing the file"},
      {"lost when closed", [](test::LaidOutFiles& f) { f.closeError = EIO; }, "Error while writing the file"},
      {"written", [](test::LaidOutFiles&) {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::MemoryDevice device(512);
    test::LaidOutFiles files(device, {});
    c.arrange(files);
    test::RecordingMessages messages;
    const bool result =
        ExtractResource(ProgramResources(), messages, kMenuNoPci.resource, "BIN", true, &files, "syslinux.cfg");
    if (c.reason == nullptr) {
      EXPECT_TRUE(result);
      EXPECT_TRUE(messages.shown.empty());
      EXPECT_EQ(Text(files.files.at("syslinux.cfg").bytes), Text(menu));
      continue;
    }
    EXPECT_FALSE(result);
    ASSERT_EQ(messages.shown.size(), 1u);
    // Each failure shows exactly one error box: the standard prefix, then the reason.
    EXPECT_EQ(messages.shown[0], ErrorBox(std::string(kFailedPrefix) + c.reason));
  }
}

// The installer over a target's image file: the partition as the volume, the whole
// image as the disk, checked afterwards with the ntfs-3g tools.
TEST_F(BootableStageTest, BootLoaderOnAFormattedNtfsImage) {
  const std::string stick = Stick();
  const std::vector<std::uint8_t> mbrBefore = test::ReadImage(stick, 0, 512);
  SyslinuxImages images;
  ASSERT_TRUE(FindSyslinuxImages(ProgramResources(), images));

  // Each round opens the target afresh and closes the volume, so the second install sees what the
  // first wrote.
  for (int round = 0; round < 2; ++round) {  // a second install replaces the first
    SCOPED_TRACE(round);
    std::unique_ptr<Target> target;
    std::string why;
    ASSERT_EQ(opener_.open(stick, target, why), 0) << why;
    FileSystem* files = nullptr;
    ASSERT_EQ(target->volume(files), 0);
    TargetBootAdapter adapter(*target, *files);
    // The boot target's volume covers only the partition, counted in 512-byte sectors.
    EXPECT_EQ(adapter.bootTarget().volumeSectors, PartitionSizeFor(kStickSize) / 512);
    std::ostringstream diag;
    ASSERT_EQ(InstallBootLoader(adapter.bootTarget(), images, diag), 0);
    EXPECT_EQ(diag.str(), "");
    ASSERT_EQ(target->closeVolume(), 0);
  }

  const std::vector<std::uint8_t> mbr = test::ReadImage(stick, 0, 512);
  // The boot code at the start of the MBR is replaced by the Syslinux MBR code.
  EXPECT_TRUE(std::equal(images.mbrCode.begin(), images.mbrCode.end(), mbr.begin()));
  // Bytes 440 to 511 hold the disk signature, partition table and boot signature; the expected
  // copy differs from the pre-install bytes only at 446, the first entry's boot indicator, set to
  // 0x80.
  std::vector<std::uint8_t> table(mbrBefore.begin() + 440, mbrBefore.end());
  table[446 - 440] = 0x80;
  EXPECT_EQ(std::vector<std::uint8_t>(mbr.begin() + 440, mbr.end()), table) << "only the active flag changes";

  // Offset of the partition's last sector, where NTFS keeps its backup boot sector; it must equal
  // the primary after the install.
  const std::uint64_t last = kPartitionOffset + PartitionSizeFor(kStickSize) - 512;
  const std::vector<std::uint8_t> boot = test::ReadImage(stick, kPartitionOffset, 512);
  EXPECT_EQ(test::ReadImage(stick, last, 512), boot) << "the backup boot sector";
  // The first three bytes, the jump, come from the Syslinux boot sector, while the OEM name right
  // after them still reads as NTFS.
  EXPECT_TRUE(std::equal(boot.begin(), boot.begin() + 3, images.bootSector.begin()));
  EXPECT_EQ(std::string(boot.begin() + 3, boot.begin() + 11), "NTFS    ");

  const std::string part = test::ExtractPartition(stick, dir_ / "part");
  // The -n run only reports without changing the volume; its success text shows the install left
  // NTFS consistent.
  const std::string fix = Shell("ntfsfix -n '" + part + "'");
  EXPECT_NE(fix.find("processed successfully"), std::string::npos) << fix;
  const std::string sys = Shell("ntfscat '" + part + "' ldlinux.sys");
  // The file holds the loader followed by the ADV area and nothing else.
  ASSERT_EQ(sys.size(), images.loader.size() + images.adv.size());
  EXPECT_EQ(sys.substr(0, 16), Text(images.loader.first(16)));
  // The patch area is located with the help of the boot sector, and its sum must equal
  // kPatchAreaMagic.
  const test::PatchedLoader p =
      test::ReadPatchedLoader(std::span(reinterpret_cast<const std::uint8_t*>(sys.data()), sys.size()), boot);
  EXPECT_EQ(p.sum, kPatchAreaMagic) << "the loader on the volume is the patched one";
  EXPECT_EQ(Shell("ntfscat '" + part + "' ldlinux.c32"), Text(images.ldlinuxC32));
}

TEST(BlockRange, StaysInsideItsRange) {
  MemoryBlockDevice device(8 * 512);
  // The range starts at sector 2 and is 4 sectors long, covering device sectors 2 to 5.
  BlockRange range(device, 2 * 512, 4 * 512);
  std::vector<std::uint8_t> sector(512, 0xAB);
  std::size_t moved = 0;
  // Offsets are relative to the range: 3*512 lands at device byte 5*512, the range's last sector.
  EXPECT_EQ(range.write(3 * 512, sector, moved), 0);
  EXPECT_EQ(moved, 512u);
  EXPECT_EQ(device.bytes()[5 * 512], 0xAB);
  // Offset 4*512 is the range's end, so the write is refused with ENOSPC and moves nothing.
  EXPECT_EQ(range.write(4 * 512, sector, moved), ENOSPC);
  EXPECT_EQ(moved, 0u);
  std::vector<std::uint8_t> two(1024);
  // Of the 1024 bytes asked for at 3*512, only the 512 left inside the range are read.
  EXPECT_EQ(range.read(3 * 512, two, moved), 0);
  EXPECT_EQ(moved, 512u) << "a read reaching the end comes back short";
  EXPECT_EQ(device.bytes()[6 * 512], 0) << "nothing after the range was written";
}

// The job over its real format and bootable workers on threads; the payload and ISO
// stages are stand-ins that only record whether the job reached them.
TEST_F(BootableStageTest, WriteJobMovesOnOnlyAfterTheStickIsBootable) {
  // One run with the program's full resources and one with the kernel removed, which makes the
  // bootable stage fail.
  for (bool kernelMissing : {false, true}) {
    SCOPED_TRACE(kernelMissing);
    const std::string stick = dir_ / "job.img";
    Shell("rm -f '" + stick + "'");
    // A fresh unformatted image, since the real format worker runs first and must format it.
    test::MakeImage(stick, kStickSize);
    const std::string iso = Iso({{"system/base/VERSION", "Halvern R81.20\n"}});
    AppState state;
    state.iso.isoPath = iso;
    state.targetRoot = stick;
    state.volumeLabel = "R81.20";
    state.iso.kind = static_cast<ReleaseKind>(2);
    state.iso.releaseName = "R81.20";
    ComputeProgressWeights(state.job, 1'000'000, 0, false);
    EditedResources resources;
    if (kernelMissing) resources.missing = {kKernelResource};

    test::RecordingMessages messages;
    LinuxFormatter formatter(opener_, {dir_.path(), false, ""});
    std::ostringstream diag;
    ThreadStageLauncher launcher;
    launcher.setWorker(WorkerKind::Format, FormatWorkerEntry(messages, formatter));
    launcher.setWorker(WorkerKind::Bootable, BootableWorkerEntry(messages, opener_, resources, diag));
    // This ISO copy worker marks itself done at once, so only the format and bootable stages do
    // real work.
    launcher.setWorker(WorkerKind::IsoCopy,
                       [](JobTicket ticket, const WorkerParams&) { ticket.setDone(JobSentinel::IsoDone); });
    test::RecordingView view;
    test::FakePayload payload;
    test::FakeFinisher finisher;
    test::FakeClock clock;
    WriteJob job(state.job, DescribeJob(state), view, {launcher, payload, finisher, messages, clock});
    job.Start();
    // The job advances only through Tick; the real-time deadline keeps a stuck stage from hanging
    // the test, while the job's own time comes from FakeClock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!job.ended() && std::chrono::steady_clock::now() < deadline) {
      job.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(job.ended());
    EXPECT_EQ(diag.str(), "");
    if (kernelMissing) {
      // With the kernel missing, the job ends with result 1 and never calls the payload; the
      // bootable row is the second row and stays incomplete, and the single box is the stage's
      // failure.
      EXPECT_EQ(job.result(), 1);
      EXPECT_EQ(payload.calls, 0);
      ASSERT_EQ(view.rows.size(), 2u);
      EXPECT_FALSE(view.rows[1].completed) << "the bootable row";
      EXPECT_EQ(messages.shown.size(), 1u);
    } else {
      EXPECT_EQ(job.result(), 0);
      EXPECT_EQ(payload.calls, 1);
      EXPECT_TRUE(messages.shown.empty());
      // On success the stick holds the full menu set, just as after a direct worker run.
      EXPECT_EQ(Names(StickRoot(stick)), kWholeMenu);
    }
  }
}

}  // namespace
}  // namespace brevane
