// Whole write jobs through `brevane-cli write --image`, checked from outside with
// the ntfs-3g tools on the partition taken out of the image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "app/app_state.h"
#include "app/capacity_check.h"
#include "app/completion_model.h"
#include "app/warn_dialog_model.h"
#include "autoconf/config_package.h"
#include "brevane_resources.h"
#include "cli/cli.h"
#include "cli/terminal_job_view.h"
#include "iso/boot_options.h"
#include "iso/iso_fixtures.h"
#include "iso/release_detection.h"
#include "platform/host_file_system.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/fake_clock.h"
#include "support/memory_settings.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

using test::Quote;
using test::RunCommand;
using test::Shell;

// stat follows symbolic links, so a link whose target is missing counts as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Outcome of one write command: the exit code (-1 until the command ran), both streams, and every
// message box shown.
struct Job {
  int code = -1;
  std::string out, err;
  std::vector<Message> messages;
  // Joins every channel, so a search or a failure message sees all the operator was told.
  std::string allText() const {
    std::string all = out + err;
    for (const Message& m : messages) all += m.text + "\n";
    return all;
  }
  // Searches message boxes only, not the streams, for any box containing the text.
  bool shown(const std::string& text) const {
    for (const Message& m : messages)
      if (m.text.find(text) != std::string::npos) return true;
    return false;
  }
};

// With diag set, MakeIso builds the diagnostics layout and ignores setup.
struct IsoSpec {
  std::string setup;  // the feature-flag file's text; none when empty
  bool diag = false;
};

class WriteCommandTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // Initialized from dir_, which is declared first and so is already constructed.
  std::string stick_ = dir_ / "stick.img";
  test::MemorySettings settings;  // the recent lists, kept across the writes of a test

  // A small image in the newer layout (or the diagnostics one): dummy kernel and
  // ramdisk, since nothing here boots, and a megabyte file that makes the copy real.
  std::string MakeIso(const IsoSpec& spec, const std::string& name = "image.iso") {
    const std::string tree = dir_ / (name + ".tree");
    const std::string iso = dir_ / name;
    // Several tests build an image of the same name more than once; removing the old tree and
    // image keeps earlier files out of the new one.
    Shell("rm -rf " + Quote(tree) + " " + Quote(iso));
    if (spec.diag) {
      test::WriteFile(tree + "/diag/VERSION", "Halvern Diag 3.1\n");
      test::WritePatternFile(tree + "/diag/tools/memtest.bin", 300000, 7);
      test::WriteFile(tree + "/boot/readme.txt", "diagnostics\n");
    } else {
      test::WriteFile(tree + "/system/base/VERSION", "Halvern R82.10\n");
      if (!spec.setup.empty()) test::WriteFile(tree + "/system/base/SETUP", spec.setup);
      test::WritePatternFile(tree + "/system/kernel", 90000, 2);
      test::WritePatternFile(tree + "/system/ramdisk.dok", 40000, 3);
    }
    test::WritePatternFile(tree + "/data/payload.bin", 1 << 20, 5);
    test::MakeIso(tree, iso, test::IsoFlavour::RockRidge);
    return iso;
  }

  // Each call gets its own scratch folder, fake clock, embedded resources and empty AppState, but
  // shares the fixture's settings, so what one write remembers is seen by the next. typed is
  // standard input for the confirmation, and hooked lets a test react to boxes as they are asked.
  Job Write(std::vector<std::string> args, test::RecordingMessages* hooked = nullptr, const std::string& typed = {}) {
    test::TempDir scratchDir;
    test::RecordingMessages own;
    test::RecordingMessages& messages = hooked ? *hooked : own;
    test::FakeClock clock;
    EmbeddedResources resources(embedded::brevane_resources());
    HostFileSystem scratch(scratchDir.path());
    Services services{messages, clock, resources, scratch, scratchDir.path()};
    AppState state;
    std::ostringstream out, err;
    std::istringstream in(typed);
    CliContext context{in, out, err, services, state, settings};
    // Tests pass only the write command's own options; the command word is added here.
    args.insert(args.begin(), "write");
    Job job;
    job.code = RunCli(args, context);
    job.out = out.str();
    job.err = err.str();
    job.messages = messages.shown;
    return job;
  }

  // The stick's partition, taken out of the image at its 1 MiB offset.
  std::string Partition(const std::string& image = {}) {
    const std::string part = dir_ / "part.img";
    // bs=1M skip=1 drops the first MiB, the gap before the partition, and copies the rest; with an
    // image given, that target's partition is taken instead of stick_'s.
    Shell("dd if=" + Quote(image.empty() ? stick_ : image) + " of=" + Quote(part) + " bs=1M skip=1 status=none");
    return part;
  }
  // Every path on the volume, folders with a trailing "/".
  std::set<std::string> Files(const std::string& part) {
    // -R lists folders recursively, -F marks folders with a trailing '/' and -p / starts at the
    // root; stderr is dropped.
    std::istringstream listing(Shell("ntfsls -R -F -p / " + Quote(part) + " 2>/dev/null"));
    std::set<std::string> files;
    std::string prefix, line;
    while (std::getline(listing, line)) {
      // ntfsls remarks on the trailing "/" that -F puts on folder names.
      if (line.empty() || line == "./" || line == "../" || line.rfind("Unnormalized path", 0) == 0) continue;
      // A heading such as '/installation_configuration/:' starts a folder's listing; stripping the
      // leading '/' and the ':' gives 'installation_configuration/', the prefix for the names that
      // follow, and a prefix of '/' for the root is cleared.
      if (line.size() >= 2 && line.back() == ':' && line[0] == '/') {
        prefix = line.substr(1, line.size() - 2);
        if (prefix == "/") prefix.clear();
        continue;
      }
      // Folders keep the trailing '/' from -F, which is how the expected sets tell them from
      // files.
      files.insert(prefix + line);
    }
    return files;
  }
  std::string Cat(const std::string& part, const std::string& path) {
    return Shell("ntfscat " + Quote(part) + " " + Quote(path));
  }
  // Large files are compared by digest, which keeps a failure's output short.
  std::string Sha(const std::string& command) { return Shell(command + " | sha256sum"); }

  // Hotfix packages in the operator's folder, as the hotfix tool builds them.
  void MakeHotfixes() {
    // A.tgz and B.tgz hold only hf.config; DeploymentAgent.tgz holds an rpm instead, and the
    // refusal test shows a job given hotfixes without it is refused.
    Shell("cd " + Quote(dir_.path()) +
          " && mkdir -p s && printf cfg > s/hf.config && printf rpm > s/HVda-00-00.i386.rpm && "
          "tar -czf A.tgz -C s hf.config && tar -czf B.tgz -C s hf.config && "
          "tar -czf DeploymentAgent.tgz -C s HVda-00-00.i386.rpm");
  }
};

// Files that every stick of the newer layout has at its root, whatever the level.
const std::set<std::string> kBootFiles = {"ctrl_l", "k-dok", "ldlinux.c32", "ldlinux.sys", "r-dok", "syslinux.cfg"};

// a is taken by value and returned merged, so the callers' sets are untouched.
std::set<std::string> Union(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST_F(WriteCommandTest, EachAutoConfigurationLevelGetsItsPayload) {
  const std::set<std::string> folder = {"installation_configuration/",
                                        "installation_configuration/initial.config",
                                        "installation_configuration/install",
                                        "installation_configuration/install_hotfixes",
                                        "installation_configuration/generic_event_stat.xml",
                                        "installation_configuration/usage_pattern_stat.xml"};
  struct Case {
    std::string setup;
    std::set<std::string> payload;
    std::string configHead;  // initial.config's first line, on the stick
  };
  // AUTO_CONFIG=no gives no payload even with a version; yes without a version gives a lone
  // initial.config at the root in format 1.0; versions 2 and 3 give the same folder in format 2.0.
  const Case cases[] = {
      {"AUTO_CONFIG=no\nAUTO_CONFIG_VERSION=2\n", {}, ""},
      {"AUTO_CONFIG=yes\n", {"initial.config"}, "<config ver=\"1.0\">"},
      {"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\n", folder, "<config ver=\"2.0\">"},
      {"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\n", folder, "<config ver=\"2.0\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    // Each case starts with no image file.
    std::remove(stick_.c_str());
    const std::string iso = MakeIso({c.setup});
    Job job = Write({"--iso", iso, "--image", stick_, "--yes"});
    ASSERT_EQ(job.code, 0) << job.allText();
    EXPECT_EQ(job.out.find(completion_text::kWarning), std::string::npos);
    EXPECT_NE(job.out.find(completion_text::kText), std::string::npos);

    const std::string part = Partition();
    EXPECT_EQ(Files(part), Union(Union(kBootFiles, c.payload), {"image.iso"}));
    // The volume label is the release taken from VERSION, R82.10 out of its line.
    EXPECT_EQ(Shell("ntfslabel " + Quote(part)), "R82.10\n");
    // The ISO is copied to the stick byte for byte.
    EXPECT_EQ(Sha("ntfscat " + Quote(part) + " image.iso"), Sha("cat " + Quote(iso)));
    // Boot option 1 leaves the menu's own default, without CR LF rewrite.
    EXPECT_NE(Cat(part, "syslinux.cfg").find("\ndefault 1\n"), std::string::npos);

    std::string config;
    // The level-1 file sits at the root, and the level-2 and level-3 one sits in the folder; at
    // level 0 nothing is read, matching the case's empty head.
    if (c.payload.count("initial.config")) config = Cat(part, "initial.config");
    if (c.payload.count("installation_configuration/initial.config")) {
      config = Cat(part, "installation_configuration/initial.config");
      for (const char* stats : {"generic_event_stat.xml", "usage_pattern_stat.xml"}) {
        const std::string local = dir_ / stats;
        test::WriteFile(local, Cat(part, std::string("installation_configuration/") + stats));
        // Each statistics file is copied out to the host, where xmllint can read it; exit 0 means
        // it parsed as XML.
        EXPECT_EQ(RunCommand("xmllint --noout " + Quote(local), nullptr), 0) << stats;
      }
      EXPECT_NE(Cat(part, "installation_configuration/usage_pattern_stat.xml").find("local boot"), std::string::npos);
    }
    // With no line feed, find gives npos and substr keeps the whole string.
    EXPECT_EQ(config.substr(0, config.find('\n')), c.configHead);
  }
}

// The full stick of the newer layout: a package exported by the program itself,
// hotfixes in the operator's order, and an installer entry as the default.
TEST_F(WriteCommandTest, PackageHotfixesAndAutomaticInstall) {
  const std::string iso = MakeIso({"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\n"});
  MakeHotfixes();
  test::WriteFile(dir_ / "ftw.cfg", "install_security_gw=true\n");
  test::WriteFile(dir_ / "post.sh", "echo configured\n");
  const std::string package = dir_ / "appliances.zip";
  {
    test::TempDir scratchDir;
    test::RecordingMessages messages;
    test::FakeClock clock;
    EmbeddedResources resources({});
    HostFileSystem scratch(scratchDir.path());
    Services services{messages, clock, resources, scratch, scratchDir.path()};
    AppState state;
    state.config.level = 3;
    state.config.enabled = true;
    // DefaultRecord(3) gives the level-3 starting record; it is changed here for two appliances
    // and used unchanged as the third.
    ApplianceConfig gw = DefaultRecord(3);
    gw.mac = "00:11:22:33:44:55";
    gw.type = DeploymentType::SingleGw;
    gw.hostname = "gw-1";
    ApplianceConfig ftw = DefaultRecord(3);
    ftw.mac = "00:11:22:33:44:AA";
    ftw.type = DeploymentType::CustomFtw;
    ftw.configFile = dir_ / "ftw.cfg";
    ftw.hasScript = true;
    ftw.scriptFile = dir_ / "post.sh";
    state.config.appliances = {gw, ftw, DefaultRecord(3)};
    // On failure, the count of message boxes shown is printed.
    ASSERT_TRUE(ExportConfigurationPackage(services, state.config, package)) << messages.shown.size();
  }

  // The hotfixes are named in the order B, DeploymentAgent, A, which is not sorted, so the order
  // check below shows that the operator's order was kept.
  Job job = Write({"--iso", iso, "--image", stick_, "--yes", "--config", package, "--boot-option", "4", "--hotfix",
                   dir_ / "B.tgz", "--hotfix", dir_ / "DeploymentAgent.tgz", "--hotfix", dir_ / "A.tgz"});
  ASSERT_EQ(job.code, 0) << job.allText();
  EXPECT_TRUE(job.shown(warn_text::kAutoInstallQuestion));
  EXPECT_TRUE(job.shown(kStuckRebootWarning));  // entry 4 is the Keel-1 one
  EXPECT_NE(job.out.find(completion_text::kWarning), std::string::npos);

  const std::string part = Partition();
  const std::string ic = "installation_configuration/";
  EXPECT_EQ(Files(part),
            Union(kBootFiles, {"image.iso", "tessel.conf", ic, ic + "initial.config", ic + "001122334455/",
                               ic + "0011223344AA/", ic + "0011223344AA/config_system.cfg", ic + "0011223344AA/script",
                               ic + "hotfixes/", ic + "hotfixes/A.tgz", ic + "hotfixes/B.tgz",
                               ic + "hotfixes/DeploymentAgent.tgz", ic + "install", ic + "install_hotfixes",
                               ic + "unattended", ic + "generic_event_stat.xml", ic + "usage_pattern_stat.xml"}));
  const std::string menu = Cat(part, "syslinux.cfg");
  // Choosing an entry rewrites the menu with CR LF line ends, the chosen default, and the prompt
  // text naming it.
  EXPECT_NE(menu.find("\r\ndefault 4\r\n"), std::string::npos);
  EXPECT_NE(menu.find("say Default is 4,"), std::string::npos);
  EXPECT_NE(menu.find("label 1\r\n"), std::string::npos);
  EXPECT_EQ(Cat(part, ic + "0011223344AA/config_system.cfg"), "install_security_gw=true\n");
  EXPECT_EQ(Cat(part, ic + "0011223344AA/script"), "echo configured\n");
  EXPECT_EQ(Sha("ntfscat " + Quote(part) + " " + ic + "hotfixes/B.tgz"), Sha("cat " + Quote(dir_ / "B.tgz")));

  const std::string config = Cat(part, ic + "initial.config");
  const std::size_t b = config.find("<hotfix>B.tgz</hotfix>"), d = config.find("<hotfix>DeploymentAgent.tgz</hotfix>"),
                    a = config.find("<hotfix>A.tgz</hotfix>");
  // npos is the largest size_t, so a missing B or agent entry also breaks the order check.
  ASSERT_NE(a, std::string::npos) << config;
  EXPECT_TRUE(b < d && d < a) << config;
  EXPECT_NE(config.find("mac=\"00:11:22:33:44:55\""), std::string::npos);
  EXPECT_NE(config.find("<hostname>gw-1</hostname>"), std::string::npos);
  EXPECT_NE(config.find("type=\"custom_ftw\""), std::string::npos);
  for (const char* stats : {"generic_event_stat.xml", "usage_pattern_stat.xml"}) {
    const std::string local = dir_ / stats;
    test::WriteFile(local, Cat(part, ic + stats));
    EXPECT_EQ(RunCommand("xmllint --noout " + Quote(local), nullptr), 0) << stats;
  }
}

// Entry 2 of the 3.1-kernel menus (the anaconda2 one too, whatever the PCI flag)
// carries its warning behind the window's check box; the command prints it all the
// same.
TEST_F(WriteCommandTest, Kernel31EntryWarningIsPrinted) {
  // n gives each image its own name.
  int n = 0;
  for (const char* flags : {"PCI_FLAG=no\n", "ANACONDA2_FLAG=yes\n"}) {
    SCOPED_TRACE(flags);
    std::remove(stick_.c_str());
    const std::string iso = MakeIso({std::string("AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\n") + flags},
                                    "k31-" + std::to_string(n++) + ".iso");
    Job job = Write({"--iso", iso, "--image", stick_, "--yes", "--boot-option", "2"});
    ASSERT_EQ(job.code, 0) << job.allText();
    EXPECT_TRUE(job.shown(kStuckRebootWarning));
    const std::string part = Partition();
    EXPECT_NE(Cat(part, "syslinux.cfg").find("\r\ndefault 2\r\n"), std::string::npos);
    // Entry 2 also puts the unattended file into the folder.
    EXPECT_TRUE(Files(part).count("installation_configuration/unattended"));
  }
}

TEST_F(WriteCommandTest, DiagnosticsImageIsExtractedWithoutMenu) {
  const std::string iso = MakeIso({.setup = "", .diag = true});
  Job job = Write({"--iso", iso, "--image", stick_, "--yes"});
  ASSERT_EQ(job.code, 0) << job.allText();
  EXPECT_EQ(job.out.find(completion_text::kWarning), std::string::npos);
  const std::string part = Partition();
  // The diagnostics volume gets a fixed label instead of a release.
  EXPECT_EQ(Shell("ntfslabel " + Quote(part)), "DIAGLIVE\n");
  const std::set<std::string> files = Files(part);
  for (const char* path : {"diag/VERSION", "diag/tools/memtest.bin", "boot/readme.txt", "data/payload.bin"}) {
    EXPECT_TRUE(files.count(path)) << path;
  }
  // No menu, kernel, ramdisk or ISO file: the image's files are unpacked instead.
  for (const char* path : {"syslinux.cfg", "k-dok", "r-dok", "image.iso"}) EXPECT_FALSE(files.count(path)) << path;
  // The tree is still there, so the payload is compared with its source file.
  EXPECT_EQ(Sha("ntfscat " + Quote(part) + " data/payload.bin"),
            Sha("cat " + Quote(dir_ / "image.iso.tree/data/payload.bin")));
}

// The write reads back every kind of file a job writes unless told not to: the
// boot files with the loader patched in place, a menu replaced by rename, payload,
// hotfixes, the ISO, or the diagnostics image's extracted tree.
TEST_F(WriteCommandTest, WritesReadEverythingBackUnlessToldNotTo) {
  MakeHotfixes();
  struct Case {
    IsoSpec iso;
    std::vector<std::string> extra;
    std::string steps;
    bool verified;
  };
  // The second case passes no verify flag yet is verified, so read-back is the default; the step
  // counts in each summary differ with what the job does.
  const Case cases[] = {
      {{"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\n"},
       {"--verify", "--boot-option", "2", "--hotfix", dir_ / "A.tgz", "--hotfix", dir_ / "DeploymentAgent.tgz"},
       "5 out of 5 steps have completed successfully",
       true},
      {IsoSpec{std::string(), true}, {}, "4 out of 4 steps have completed successfully", true},
      {{"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\n"},
       {"--no-verify"},
       "3 out of 3 steps have completed successfully",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    std::remove(stick_.c_str());
    std::vector<std::string> args = {"--iso", MakeIso(c.iso), "--image", stick_, "--yes"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Job job = Write(args);
    ASSERT_EQ(job.code, 0) << job.allText();
    // 'Verifying' appears in the output exactly when a read-back step ran.
    EXPECT_EQ(job.out.find("Verifying") != std::string::npos, c.verified) << job.out;
    EXPECT_NE(job.out.find(c.steps), std::string::npos) << job.out;
  }
}

// Without --image-size the image must hold a large ISO too, where NTFS's log file
// and MFT zone take their full size.
TEST_F(WriteCommandTest, DefaultImageSizeHoldsALargeIso) {
  const std::string tree = dir_ / "large";
  test::WriteFile(tree + "/system/base/VERSION", "Halvern R82.10\n");
  test::WritePatternFile(tree + "/system/kernel", 90000, 2);
  test::WritePatternFile(tree + "/system/ramdisk.dok", 40000, 3);
  // 450 MiB of zeros makes the ISO large; the tree is removed once the image is built, to save
  // disk space.
  Shell("head -c 450M /dev/zero > " + Quote(tree + "/payload.bin"));
  const std::string iso = dir_ / "large.iso";
  test::MakeIso(tree, iso, test::IsoFlavour::RockRidge);
  Shell("rm -rf " + Quote(tree));
  Job job = Write({"--iso", iso, "--image", stick_, "--yes"});
  EXPECT_EQ(job.code, 0) << job.allText();
}

// An entry the stick's menu lacks is a bad argument, found before any file is made.
TEST_F(WriteCommandTest, BootEntryOutsideTheMenuIsABadArgument) {
  struct Case {
    IsoSpec spec;
    const char* option;
  };
  // 13 is past the level-1 menu, 5 is past the four-entry PCI_FLAG=no and anaconda2 menus, 2 has
  // no menu to choose from on a diagnostics stick, and 0 is refused as well.
  const Case cases[] = {
      {{"AUTO_CONFIG=yes\n"}, "13"},      {{"PCI_FLAG=no\n"}, "5"},
      {{"ANACONDA2_FLAG=yes\n"}, "5"},  // the anaconda2 menu's 4 entries, whatever the PCI flag
      {{.setup = "", .diag = true}, "2"}, {{"AUTO_CONFIG=yes\n"}, "0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string iso = MakeIso(c.spec, "bad" + std::to_string(n++) + ".iso");
    Job job = Write({"--iso", iso, "--image", stick_, "--yes", "--boot-option", c.option});
    EXPECT_EQ(job.code, 2) << job.allText();
    // No image file is made, so the entry is checked before formatting.
    EXPECT_FALSE(Exists(stick_));
  }
}

// The check at Go counts what the format keeps and every file the job writes, so a
// stick that fits is written and one a few MiB short is refused before anything
// is copied, where counting only the ISO and the reserve would have let it start.
TEST_F(WriteCommandTest, CapacityCheckRefusesWhatWouldNotFitAndPassesWhatFits) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  for (const IsoSpec& spec :
       {IsoSpec{"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\n"}, IsoSpec{.setup = "", .diag = true}}) {
    SCOPED_TRACE(spec.diag ? "diagnostics" : "level 2");
    const std::string iso = MakeIso(spec, spec.diag ? "diag.iso" : "tessel.iso");
    test::TempDir scratchDir;
    HostFileSystem scratch(scratchDir.path());
    AppState probe;
    // The probe holds what the command itself works out: the release detected in the image and the
    // level taken from its SETUP.
    probe.iso = DetectRelease(scratch, iso);
    probe.config.level = probe.iso.flags.autoConfigVersion;
    EmbeddedResources resources(embedded::brevane_resources());
    // Below 200 MiB the format keeps the same room whatever the size.
    const std::uint64_t needed = CapacityNeeded(probe, resources, 64 * kMiB);
    // Asking again at needed itself gives the same value, so the room is constant up to there and
    // needed can serve as the image size.
    ASSERT_EQ(CapacityNeeded(probe, resources, needed), needed);
    // Rounds up to whole 512-byte sectors and adds the MiB before the partition; for example,
    // needed = 10000001 gives 10000384 + 1048576 = 11048960.
    const std::uint64_t fits = (needed + 511) / 512 * 512 + kMiB;  // the partition starts at 1 MiB

    // 3 MiB short of what fits must be refused with the capacity message.
    Job tooSmall = Write({"--iso", iso, "--image", stick_, "--yes", "--image-size", std::to_string(fits - 3 * kMiB)});
    EXPECT_EQ(tooSmall.code, 1);
    EXPECT_TRUE(tooSmall.shown("The target partition is too small for this ISO image and hotfixes."))
        << tooSmall.allText();
    EXPECT_GT(fits - 4 * kMiB, std::filesystem::file_size(iso) + kCapacityReserve);  // the old count passed it
    EXPECT_FALSE(Exists(stick_));

    Job job = Write({"--iso", iso, "--image", stick_, "--yes", "--image-size", std::to_string(fits)});
    EXPECT_EQ(job.code, 0) << job.allText();
    // ntfsfix -n checks the volume without changing it; 'processed successfully' means it found
    // the volume consistent.
    EXPECT_NE(Shell("ntfsfix -n " + Quote(Partition()) + " 2>&1").find("processed successfully"), std::string::npos);
    // Removed so that the next spec formats a new image.
    std::remove(stick_.c_str());
  }
}

// Two writers never write one target: the second is refused before it touches it,
// whichever name it uses for it.
TEST_F(WriteCommandTest, ASecondWriterOfTheSameTargetIsRefused) {
  const std::string iso = MakeIso({"AUTO_CONFIG=yes\n"});
  // Takes the lock that a writer of stick_ takes, without waiting, so the command finds it held.
  FileLock other(TargetLockPath(stick_));
  ASSERT_TRUE(other.acquire(std::chrono::milliseconds(0)));
  const std::string link = dir_ / "another-name.img";
  // The second name is a symbolic link to stick_, so the lock must be found through the link as
  // well.
  for (const std::string& name : {stick_, link}) {
    if (name == link) {
      // The link dangles, since stick_ was never made.
      ASSERT_EQ(symlink(stick_.c_str(), link.c_str()), 0);
    }
    Job job = Write({"--iso", iso, "--image", name, "--yes", "--image-size", "64M"});
    EXPECT_EQ(job.code, 1);
    EXPECT_NE(job.err.find("is being written by another brevane-cli"), std::string::npos) << job.err;
  }
  EXPECT_FALSE(Exists(stick_));
  other.release();
  // Once the lock is released, the same command writes, so the refusals came from the lock alone.
  EXPECT_EQ(Write({"--iso", iso, "--image", stick_, "--yes", "--image-size", "64M"}).code, 0);
}

TEST_F(WriteCommandTest, MalformedImageSizesAreBadArguments) {
  const std::string iso = MakeIso({"AUTO_CONFIG=yes\n"});
  // Words, a negative, a fraction, an unknown suffix and zero are malformed; 99999999999999999999
  // exceeds 2^64 - 1, about 1.8e19, and 20000000T does too once scaled, about 2e19 even at 10^12
  // bytes per T.
  for (const char* size : {"lots", "-5", "1.5G", "12X", "0", "99999999999999999999", "20000000T"}) {
    SCOPED_TRACE(size);
    Job job = Write({"--iso", iso, "--image", stick_, "--yes", "--image-size", size});
    EXPECT_EQ(job.code, 2) << job.allText();
    EXPECT_NE(job.err.find("--image-size"), std::string::npos) << job.err;
    EXPECT_FALSE(Exists(stick_));
  }
}

TEST_F(WriteCommandTest, VerifyAndNoVerifyTogetherAreBadArguments) {
  const std::string iso = MakeIso({"AUTO_CONFIG=yes\n"});
  // The two options contradict each other, and the error names --no-verify.
  Job job = Write({"--iso", iso, "--image", stick_, "--yes", "--verify", "--no-verify"});
  EXPECT_EQ(job.code, 2) << job.allText();
  EXPECT_NE(job.err.find("--no-verify"), std::string::npos) << job.err;
  EXPECT_FALSE(Exists(stick_));
}

TEST_F(WriteCommandTest, OnlyATypedYesWritesAndTheIsoIsRemembered) {
  const std::string iso = MakeIso({"AUTO_CONFIG=yes\n"});
  // Only a line of exactly yes confirms: end of input, no, upper case or extra words all refuse.
  for (const char* typed : {"", "no\n", "YES\n", "yes please\n"}) {
    SCOPED_TRACE(typed);
    Job job = Write({"--iso", iso, "--image", stick_}, nullptr, typed);
    EXPECT_EQ(job.code, 1) << job.allText();
    EXPECT_NE(job.err.find("not confirmed; nothing was written"), std::string::npos) << job.err;
    EXPECT_FALSE(Exists(stick_));
  }
  // Nothing is remembered from refused writes, though settings is shared across these calls.
  EXPECT_TRUE(settings.values.empty());

  Job job = Write({"--iso", iso, "--image", stick_}, nullptr, "yes\n");
  EXPECT_EQ(job.code, 0) << job.allText();
  EXPECT_NE(job.out.find("Confirm by typing 'yes' below:"), std::string::npos);
  // After the confirmed write, RecentlyUsed holds this ISO alone.
  EXPECT_EQ(std::get<std::vector<std::string>>(settings.values.at("RecentlyUsed")), std::vector<std::string>{iso});
}

TEST_F(WriteCommandTest, RefusalsLeaveNoStickAndSayWhy) {
  const std::string level0 = MakeIso({"AUTO_CONFIG=no\n"}, "l0.iso");
  const std::string level1 = MakeIso({"AUTO_CONFIG=yes\n"}, "l1.iso");
  const std::string level3 = MakeIso({"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\n"}, "l3.iso");
  MakeHotfixes();
  test::WriteFile(dir_ / "legacy.xml", "<appliances/>\n");
  test::WriteFile(dir_ / "package.zip", "not read");
  const std::string a = dir_ / "A.tgz", agent = dir_ / "DeploymentAgent.tgz";
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // In order: an image too small, a hotfix that does not exist and is named in the message,
  // hotfixes without DeploymentAgent, hotfixes on a level-1 image, a configuration for a level-0
  // image, and a package that is not a zip.
  const Case cases[] = {
      {{"--iso", level3, "--image-size", "2M"}, "The target partition is too small for this ISO image and hotfixes."},
      {{"--iso", level3, "--hotfix", dir_ / "gone.tgz", "--hotfix", agent}, "gone.tgz"},
      {{"--iso", level3, "--hotfix", a}, "DeploymentAgent"},
      {{"--iso", level1, "--hotfix", a, "--hotfix", agent}, "cannot take hotfixes"},
      {{"--iso", level0, "--config", dir_ / "legacy.xml"}, "does not take an auto-configuration"},
      {{"--iso", level1, "--config", dir_ / "package.zip"}, "Fail to open: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = c.args;
    // Each case's arguments are completed with the same target and --yes.
    args.insert(args.end(), {"--image", stick_, "--yes"});
    Job job = Write(args);
    EXPECT_EQ(job.code, 1);
    EXPECT_NE(job.allText().find(c.says), std::string::npos) << job.allText();
    EXPECT_FALSE(Exists(stick_));
  }
}

// A hotfix removed after it was chosen and checked fails the job, which says so.
TEST_F(WriteCommandTest, HotfixThatVanishedFailsTheJob) {
  const std::string iso = MakeIso({"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\n"});
  MakeHotfixes();
  const std::string a = dir_ / "A.tgz";
  test::RecordingMessages messages;
  // The automatic-install question comes after every check, just before the job.
  messages.onAsk = [&](const Message& m) {
    // A.tgz is removed at this question, after it was checked, so the job itself finds it gone.
    if (m.text == warn_text::kAutoInstallQuestion) std::remove(a.c_str());
  };
  Job job = Write({"--iso", iso, "--image", stick_, "--yes", "--boot-option", "3", "--hotfix", a, "--hotfix",
                   dir_ / "DeploymentAgent.tgz"},
                  &messages);
  EXPECT_EQ(job.code, 1) << job.allText();
  // A failed job prints no completion text.
  EXPECT_EQ(job.out.find(completion_text::kText), std::string::npos);
  EXPECT_TRUE(job.shown("A.tgz")) << job.allText();
}

// Several targets in one command: one confirmation naming each, then every target
// gets its own whole stick (its own payload too, which the payload step opens by
// the job's target) and its own read-back check, and the summary accounts for each.
TEST_F(WriteCommandTest, SeveralImagesAreWrittenAtOnce) {
  const std::string iso = MakeIso({"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\n"});
  MakeHotfixes();
  const std::vector<std::string> images = {dir_ / "a.img", dir_ / "b.img", dir_ / "c.img"};
  // There is no --yes, so the single typed yes confirms all three targets.
  Job job = Write({"--iso", iso, "--image", images[0], "--image", images[1], "--image", images[2], "--hotfix",
                   dir_ / "A.tgz", "--hotfix", dir_ / "DeploymentAgent.tgz", "--verify"},
                  nullptr, "yes\n");
  ASSERT_EQ(job.code, 0) << job.allText();
  EXPECT_NE(job.out.find("The write goes to 3 targets at once:"), std::string::npos) << job.out;
  EXPECT_NE(job.out.find("3 of 3 targets written:"), std::string::npos) << job.out;
  const std::size_t completion = job.out.find(completion_text::kText);
  ASSERT_NE(completion, std::string::npos);
  // Searching again past the first hit shows that the completion text is printed once for the
  // command, not once per target.
  EXPECT_EQ(job.out.find(completion_text::kText, completion + 1), std::string::npos) << "printed once";
  const std::string ic = "installation_configuration/";
  for (const std::string& image : images) {
    SCOPED_TRACE(image);
    // The confirmation lists each target with its kind.
    EXPECT_NE(job.out.find("  " + image + "    (Disk image file), "), std::string::npos) << job.out;
    // Progress lines are prefixed with their target's path, so the three jobs' output can be told
    // apart.
    EXPECT_NE(job.out.find(image + ": Step 4: Copying ISO file"), std::string::npos) << job.out;
    EXPECT_NE(job.out.find(image + ": 5. Verifying: Completed"), std::string::npos) << job.out;
    EXPECT_NE(job.out.find("  " + image + ": written"), std::string::npos) << job.out;
    const std::string part = Partition(image);
    const std::set<std::string> files = Files(part);
    for (const std::string& path : {ic + "initial.config", ic + "hotfixes/A.tgz", ic + "usage_pattern_stat.xml",
                                    std::string("syslinux.cfg"), std::string("image.iso")}) {
      EXPECT_TRUE(files.count(path)) << path;
    }
    EXPECT_EQ(Sha("ntfscat " + Quote(part) + " image.iso"), Sha("cat " + Quote(iso)));
    EXPECT_NE(Shell("ntfsfix -n " + Quote(part) + " 2>&1").find("processed successfully"), std::string::npos);
  }
}

// A target that cannot take the write refuses the whole command before the
// question; one that fails while written fails alone, and the summary and the exit
// status say which and why while the others are written.
TEST_F(WriteCommandTest, OneFailingTargetLeavesTheOthersWritten) {
  const std::string iso = MakeIso({"AUTO_CONFIG=yes\n"});
  // An existing image keeps its size; --image-size makes the new one too small.
  const std::string good = dir_ / "good.img", small = dir_ / "small.img";
  // truncate makes a file of zeros without writing them.
  Shell("truncate -s 64M " + Quote(good));
  Job refused = Write({"--iso", iso, "--image", good, "--image", small, "--image-size", "4M", "--yes"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_TRUE(refused.shown(small + ": The target partition is too small for this ISO image and hotfixes."))
      << refused.allText();
  EXPECT_NE(refused.err.find(small + " is too small for this write; nothing was written"), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.out.find(warn_text::kQuestion), std::string::npos);
  EXPECT_FALSE(Exists(small));
  // good still reads as 64 MiB of zeros, so nothing was written to it before the refusal.
  EXPECT_EQ(Sha("cat " + Quote(good)), Sha("head -c 64M /dev/zero"));

  // A folder too small for what the format writes: the image is made sparse, so
  // the target is only found short once the job writes it.
  const std::string full = dir_ / "full";
  Shell("mkdir " + Quote(full));
  // Mounting a 1 MiB tmpfs needs privileges; without them the rest is skipped.
  if (RunCommand("mount -t tmpfs -o size=1M tmpfs " + Quote(full) + " 2>/dev/null") != 0) {
    GTEST_SKIP() << "cannot mount a file system here";
  }
  // Unmounts when the test leaves this scope, a failing ASSERT included.
  struct Unmount {
    std::string path;
    ~Unmount() { RunCommand("umount " + Quote(path)); }
  } unmount{full};
  const std::string failing = full + "/stick.img";
  // The 64 MiB image is made sparse in a 1 MiB file system, so it is created, but the job runs out
  // of space while writing it.
  Job job = Write({"--iso", iso, "--image", good, "--image", failing, "--image-size", "64M", "--yes"});
  EXPECT_EQ(job.code, 1) << job.allText();
  EXPECT_NE(job.out.find("1 of 2 targets written:"), std::string::npos) << job.out;
  EXPECT_NE(job.out.find("  " + good + ": written"), std::string::npos) << job.out;
  EXPECT_NE(job.out.find("  " + failing + ": FAILED: "), std::string::npos) << job.out;
  EXPECT_NE(job.out.find("No space left on device"), std::string::npos) << job.out;
  EXPECT_NE(job.err.find("brevane-cli: 1 of 2 targets failed: " + failing), std::string::npos) << job.err;
  EXPECT_TRUE(job.shown(failing + ": ")) << "the failing job's boxes name it";
  // No box text names the target that was written without trouble.
  EXPECT_FALSE(job.shown(good + ": "));
  // good was written in full beside the failing target.
  EXPECT_EQ(Sha("ntfscat " + Quote(Partition(good)) + " image.iso"), Sha("cat " + Quote(iso)));
}

// One target named twice, by any name, is refused before anything is made.
TEST_F(WriteCommandTest, TheSameTargetTwiceIsRefused) {
  const std::string iso = MakeIso({"AUTO_CONFIG=yes\n"});
  const std::string link = dir_ / "link.img", existing = dir_ / "existing.img", hard = dir_ / "hard.img";
  ASSERT_EQ(symlink(stick_.c_str(), link.c_str()), 0);
  Shell("truncate -s 64M " + Quote(existing) + " && ln " + Quote(existing) + " " + Quote(hard));
  // The same path twice, a symbolic link and its target, a path through /./, a hard link and its
  // original, and a --device that is the same file as an --image two targets later.
  const std::vector<std::vector<std::string>> cases = {
      {"--image", stick_, "--image", stick_},
      {"--image", link, "--image", stick_},
      {"--image", stick_, "--image", dir_.path() + "/./stick.img"},
      {"--image", existing, "--image", hard},
      {"--device", existing, "--image", dir_ / "other.img", "--image", hard},
  };
  for (std::vector<std::string> args : cases) {
    // args[1] and args[3] are the first two target names.
    SCOPED_TRACE(args[1] + " " + args[3]);
    args.insert(args.end(), {"--iso", iso, "--yes"});
    Job job = Write(args);
    // Exit 2: a duplicate target is a usage error.
    EXPECT_EQ(job.code, 2);
    EXPECT_NE(job.err.find("are the same target; nothing was written"), std::string::npos) << job.err;
    EXPECT_FALSE(Exists(stick_));
    // Neither image is created, so the duplicate check runs before any target is made.
    EXPECT_FALSE(Exists(dir_ / "other.img"));
  }
}

}  // namespace
}  // namespace brevane
