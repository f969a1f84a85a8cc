/*
 * Tests the main window's model over real ISO images built in a test folder and a fake drive list.
 * The cases cover which steps each image enables and how path length, level changes and the
 * configuration window change the state. They also cover how drive events clear or keep the
 * choice, and what "Go!" checks and saves before a write. The model works on a shared AppState and
 * stores recent lists and the verify box through RecentFiles on in-memory settings, so tests read
 * both back directly. The warning and several-drives dialogs are answered by callbacks such as
 * Typing and Checking that act as the operator.
 */
#include "app/main_window_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <variant>

#include "app/app_state.h"
#include "app/image_size.h"
#include "app/recent_files.h"
#include "app/scripted_file_chooser.h"
#include "app/several_drives_model.h"
#include "app/warn_dialog_model.h"
#include "iso/iso_fixtures.h"
#include "platform/host_file_system.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/fake_clock.h"
#include "support/fake_drive_list.h"
#include "support/memory_settings.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

using test::FakeDriveList;

class MainWindowModelTest : public ::testing::Test {
 protected:
  // sdb carries a volume label; sdc is small, and tests shrink its partition further when they
  // need a drive that is too small.
  MainWindowModelTest() {
    std::filesystem::create_directories(dir / "scratch");
    drives.plugged = {{"/dev/sdb", "OLD", 16'000'000'000, 15'990'000'000, "Kingston", "DataTraveler"},
                      {"/dev/sdc", "", 8'000'000, 7'000'000, "Tiny", "Stick"}};
  }

  // An ISO of the given release file and feature-flag text ("" for none).
  std::string Iso(const std::string& name, const std::string& versionPath, const std::string& flags) {
    // Each name gets its own tree, so images of different names never share files.
    const std::string tree = dir / ("tree-" + name);
    test::WriteFile(tree + "/" + versionPath, "Halvern System R81.20\n");
    // With empty flags the flags file is left out entirely, not written empty.
    if (!flags.empty()) test::WriteFile(tree + "/system/base/SETUP", flags);
    const std::string iso = dir / (name + ".iso");
    test::MakeIso(tree, iso, test::IsoFlavour::RockRidge);
    return iso;
  }
  std::string Level(int level) {
    // Level 0 has no flags file; any other level sets AUTO_CONFIG and the version, so Level(2)
    // writes AUTO_CONFIG_VERSION=2.
    return Iso("level" + std::to_string(level), "system/base/VERSION",
               level == 0 ? "" : "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=" + std::to_string(level) + "\n");
  }
  // Answers the warning window as an operator who types `typed` and presses Yes.
  static MainWindowModel::RunWarning Typing(std::string typed) {
    return [typed](WarnDialogModel& warning) {
      warning.setConfirmText(typed);
      // When pressYes refuses the typed text, pressNo closes the window, so the callback always
      // returns a final result.
      if (!warning.pressYes()) warning.pressNo();
      return warning.result();
    };
  }

  test::TempDir dir;
  HostFileSystem scratch{dir / "scratch"};
  test::RecordingMessages messages;
  test::FakeClock clock;
  EmbeddedResources resources{{}};
  // Declared after messages, clock, resources and scratch, which it is given; model comes last for
  // the same reason.
  Services services{messages, clock, resources, scratch, dir / "scratch"};
  test::MemorySettings settings;
  RecentFiles recent{settings};
  FakeDriveList drives;
  AppState state;
  MainWindowModel model{state, services, drives, recent};
};

TEST_F(MainWindowModelTest, StartsWithDefaultTextsAndDisabledSteps) {
  // Recent ISOs are shown in their stored order.
  settings.values[kRecentIsosValue] = std::vector<std::string>{"/isos/b.iso", "/isos/a.iso"};
  model.open();
  EXPECT_EQ(model.configurationText(), "Default configuration");
  EXPECT_TRUE(model.configurationTextVisible());
  EXPECT_EQ(model.hotfixText(), "No hotfixes were selected");
  EXPECT_FALSE(model.configureEnabled());
  EXPECT_FALSE(model.hotfixEnabled());
  EXPECT_FALSE(model.goEnabled());
  const StatusLine line = model.statusLine();
  EXPECT_EQ(line.icon, StatusIcon::None);
  EXPECT_EQ(line.title + line.message, "");
  EXPECT_EQ(model.isoChoices(), (std::vector<std::string>{"/isos/b.iso", "/isos/a.iso"}));
  // Each drive text is its root, four spaces, then vendor and product in parentheses.
  EXPECT_EQ(model.driveTexts(),
            (std::vector<std::string>{"/dev/sdb    (Kingston DataTraveler)", "/dev/sdc    (Tiny Stick)"}));
  // The detection of no ISO leaves one catch-all record.
  ASSERT_EQ(state.config.appliances.size(), 1u);
  // Even with no ISO, the appliance list holds one catch-all record.
  EXPECT_EQ(state.config.appliances[0].mac, kCatchAllMac);
}

// The read-back is on unless the operator cleared it, and a stored value that is
// not plainly "off" keeps it on.
TEST_F(MainWindowModelTest, TheVerifyBoxStartsCheckedAndIsRemembered) {
  const struct {
    const char* name;
    std::optional<test::MemorySettings::Value> stored;
    bool checked;
  } cases[] = {
      {"first start", std::nullopt, true},
      {"cleared before", std::vector<std::string>{"off"}, false},
      {"checked before", std::vector<std::string>{"on"}, true},
      {"another type", std::string("off"), true},
      {"damaged list", std::vector<std::string>{"off", "off"}, true},
  };
  // Each case builds its own settings and window, so exactly one stored value is read at a time.
  for (const auto& c : cases) {
    test::MemorySettings stored;
    // With no stored value the key stays absent, which is the first-start case.
    if (c.stored) stored.values[kVerifyValue] = *c.stored;
    RecentFiles lists{stored};
    AppState fresh;
    MainWindowModel window{fresh, services, drives, lists};
    window.open();
    EXPECT_EQ(window.verifyChecked(), c.checked) << c.name;
    EXPECT_EQ(stored.writes, 0) << c.name;  // opening stores nothing
  }

  model.open();
  // Clearing the box updates the state and stores a one-element list holding "off".
  model.setVerify(false);
  EXPECT_FALSE(state.verify);
  EXPECT_EQ(std::get<std::vector<std::string>>(settings.values.at(kVerifyValue)), std::vector<std::string>{"off"});
  AppState next;
  // A later window on the same settings opens with the stored value.
  MainWindowModel nextStart{next, services, drives, recent};
  nextStart.open();
  EXPECT_FALSE(nextStart.verifyChecked());
  nextStart.setVerify(true);
  EXPECT_TRUE(next.verify);
  EXPECT_EQ(std::get<std::vector<std::string>>(settings.values.at(kVerifyValue)), std::vector<std::string>{"on"});
}

TEST_F(MainWindowModelTest, EachIsoEnablesTheStepsItSupports) {
  const struct {
    std::string iso;
    bool configure, hotfix, go;
    const char* configuration;
    bool configurationVisible;
    const char* hotfixes;
    const char* status;
  } cases[] = {
      {Level(1), true, false, true, "Manual configuration", true, "Hotfix configuration is not supported",
       "System R81.20 release was detected"},
      {Level(2), true, true, true, "Manual configuration", true, "No hotfixes were selected",
       "System R81.20 release was detected"},
      {Level(0), false, false, true, "Automatic configuration is not supported", true,
       "Hotfix configuration is not supported", "System R81.20 release was detected"},
      {Iso("unknown", "readme.txt", "AUTO_CONFIG=yes\n"), true, false, true, "Manual configuration", true,
       "Hotfix configuration is not supported", "Warning:unable to detect release"},
      {dir / "missing.iso", false, false, false, "Automatic configuration is not supported", true,
       "Hotfix configuration is not supported", "Error:file not found"},
  };
  // A drive is chosen first, so "Go!" depends on the image alone.
  model.open();
  model.selectDrive(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    // The cases run in turn on one model, so each detection replaces the one before it.
    model.OnIsoPathChanged(c.iso);
    EXPECT_EQ(model.configureEnabled(), c.configure);
    EXPECT_EQ(model.hotfixEnabled(), c.hotfix);
    EXPECT_EQ(model.goEnabled(), c.go);
    EXPECT_EQ(model.configurationText(), c.configuration);
    EXPECT_EQ(model.configurationTextVisible(), c.configurationVisible);
    EXPECT_EQ(model.hotfixText(), c.hotfixes);
    // Title and message are joined for comparison, such as "Error:" with "file not found".
    EXPECT_EQ(model.statusLine().title + model.statusLine().message, c.status);
  }
}

// A copy of `iso` at a path of exactly `characters` characters, its name padded with
// `pad` (one character, perhaps of several bytes).
std::string CopyAtPathOf(const std::string& iso, const std::string& folder, std::size_t characters,
                         const std::string& pad) {
  // The 100-character folder makes the parent long enough for the padding to reach the wanted
  // length.
  const std::string parent = folder + "/" + std::string(100, 'd') + "/";
  std::filesystem::create_directories(parent);
  std::string path = parent;
  // Starting the count at parent.size() + 4 leaves room for ".iso". With an ASCII parent the path
  // then has exactly `characters` characters, one pad per step whatever its byte count.
  for (std::size_t n = parent.size() + 4; n < characters; ++n) path += pad;
  path += ".iso";
  std::filesystem::copy_file(iso, path, std::filesystem::copy_options::overwrite_existing);
  return path;
}

TEST_F(MainWindowModelTest, APathLongerThan259CharactersIsRefusedWholeNotCut) {
  const std::string kTooLong =
      "Error:The path of the ISO file is longer than 259 characters. Move the file to a shorter path.";
  const std::string iso = Level(2);
  const std::string longest = CopyAtPathOf(iso, dir / "ascii", 259, "a");
  const std::string accented = CopyAtPathOf(iso, dir / "accented", 259, "\xc3\xa9");
  // The two-byte pad makes this path longer than 259 bytes while it is still 259 characters.
  ASSERT_GT(accented.size(), 259u);
  const struct {
    std::string path;
    bool usable;
    std::string status;
  } cases[] = {
      {longest, true, "System R81.20 release was detected"},
      // 259 characters of more bytes than that.
      {accented, true, "System R81.20 release was detected"},
      // Its first 259 characters name an ISO: cut, it would be taken for that one.
      {longest + "x", false, kTooLong},
      {std::string(300, 'p'), false, kTooLong},
  };
  model.open();
  model.selectDrive(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    model.OnIsoPathChanged(iso);  // a usable image before: the long path must not keep it
    model.OnIsoPathChanged(c.path);
    // A refusal also drops the earlier usable image, disabling both "Go!" and configuration.
    EXPECT_EQ(state.iso.usable(), c.usable);
    EXPECT_EQ(model.goEnabled(), c.usable);
    EXPECT_EQ(model.configureEnabled(), c.usable);
    // The status icon follows the result.
    EXPECT_EQ(model.statusLine().iconName, c.usable ? "IDI_INFO" : "IDI_ERROR_I");
    EXPECT_EQ(model.statusLine().title + model.statusLine().message, c.status);
  }
}

TEST_F(MainWindowModelTest, ALevelChangeDiscardsAppliancesAndHotfixes) {
  const std::string first = Level(2);
  const std::string sameLevel = Iso("other2", "system/base/VERSION", "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\n");
  model.open();
  model.OnIsoPathChanged(first);
  // A record with its own MAC joins the default one, and closing the configuration window with 1
  // commits both.
  ApplianceConfig own = DefaultRecord(2);
  own.mac = "00:11:22:33:44:55";
  state.config.appliances.push_back(own);
  model.configurationClosed(1);
  state.config.hotfixes = {"/hf/a.tgz", "/hf/b.tgz"};
  model.hotfixesClosed();
  EXPECT_EQ(model.hotfixText(), "2 hotfixes were selected");

  model.OnIsoPathChanged(sameLevel);  // the same level keeps them
  EXPECT_EQ(state.config.appliances.size(), 2u);
  EXPECT_EQ(state.config.hotfixes.size(), 2u);

  // A new level resets appliances and committed records to one, clears the hotfixes and their
  // text, and stores the level.
  model.OnIsoPathChanged(Level(3));
  EXPECT_EQ(state.config.appliances.size(), 1u);
  EXPECT_EQ(state.config.committedAppliances.size(), 1u);
  EXPECT_TRUE(state.config.hotfixes.empty());
  EXPECT_EQ(model.hotfixText(), "No hotfixes were selected");
  EXPECT_EQ(state.config.level, 3);
}

TEST_F(MainWindowModelTest, ConfigurationWindowCommitsOrReverts) {
  model.open();
  model.OnIsoPathChanged(Level(2));
  model.selectDrive(0);
  ApplianceConfig own = DefaultRecord(2);
  own.mac = "00:11:22:33:44:55";

  state.config.appliances.push_back(own);
  model.configurationClosed(0);  // cancelled
  // Closing with 0 puts the appliances back to the committed list.
  EXPECT_EQ(state.config.appliances.size(), 1u);

  state.config.appliances.push_back(own);
  model.configurationClosed(1);
  // Closing with 1 commits, and the text becomes the summary of the list.
  EXPECT_EQ(state.config.committedAppliances.size(), 2u);
  EXPECT_EQ(model.configurationText(), configurationSummary(state.config.appliances));
  EXPECT_TRUE(model.goEnabled());

  // An emptied list keeps "Go!" disabled and hides the summary.
  state.config.appliances.clear();
  model.configurationClosed(1);
  EXPECT_FALSE(model.goEnabled());
  EXPECT_EQ(model.configurationText(), "Not configured");
  EXPECT_FALSE(model.configurationTextVisible());
}

TEST_F(MainWindowModelTest, ADeviceChangeClearsTheChoice) {
  model.open();
  model.OnIsoPathChanged(Level(1));
  // Disks coming and going, and a medium swapped in a reader, read the list again
  // and clear the choice; any other change of any disk leaves both alone.
  using K = DriveEvent::Kind;
  // Only Changed events keep the choice; a batch with any Arrived, Removed or MediumChanged event
  // rereads the list once and clears the choice.
  const struct {
    std::vector<DriveEvent> events;
    bool reread;
  } cases[] = {
      {{{K::Changed, "/dev/loop3"}}, false},
      {{{K::Changed, "/dev/sdb"}, {K::Changed, "/dev/sdc"}}, false},
      {{}, false},
      {{{K::Arrived, "/dev/sdd"}}, true},
      {{{K::Removed, "/dev/sdz"}}, true},
      {{{K::Changed, "/dev/loop3"}, {K::MediumChanged, "/dev/sdc"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.events.size()) + (c.reread ? " reread" : " kept"));
    // Drive 1 is chosen before each case, so the case shows whether the choice gets cleared.
    model.selectDrive(1);
    const int before = drives.enumerations;
    EXPECT_EQ(model.driveEvents(c.events), c.reread);
    // A rereading batch enumerates once, even when it holds several events.
    EXPECT_EQ(drives.enumerations, before + (c.reread ? 1 : 0));
    EXPECT_EQ(model.driveSelection(), c.reread ? -1 : 1);
    EXPECT_EQ(model.goEnabled(), !c.reread);
  }
  model.selectDrive(1);
  EXPECT_TRUE(model.goEnabled());
  drives.plugged.pop_back();
  const int before = drives.enumerations;
  // devicesChanged always rereads; with sdc gone the list has one drive and the choice is cleared.
  model.devicesChanged();
  EXPECT_EQ(drives.enumerations, before + 1);
  EXPECT_EQ(model.driveSelection(), -1);
  EXPECT_FALSE(state.driveChosen);
  EXPECT_FALSE(model.goEnabled());
  EXPECT_EQ(model.driveTexts().size(), 1u);
  model.selectDrive(5);  // not in the list
  EXPECT_FALSE(model.goEnabled());
}

TEST_F(MainWindowModelTest, GoRefusesWithoutAnIsoOrADriveOrRoom) {
  model.open();
  // Without an ISO text or a usable image "Go!" refuses first, whether or not a drive is chosen.
  EXPECT_FALSE(model.go("", Typing("yes")));
  model.selectDrive(0);
  EXPECT_FALSE(model.go("", Typing("yes")));
  const std::string iso = Level(1);
  model.selectDrive(-1);
  EXPECT_FALSE(model.go(iso, Typing("yes")));  // the combo's text is detected first
  EXPECT_EQ(state.iso.isoPath, iso);
  // sdc's partition shrinks to 1000 bytes, and devicesChanged rereads the list so the model sees
  // it.
  drives.plugged[1].partitionSize = 1000;
  model.devicesChanged();
  model.selectDrive(1);
  EXPECT_FALSE(model.go(iso, Typing("yes")));
  std::vector<std::string> texts;
  for (const Message& m : messages.shown) texts.push_back(m.text);
  // One error box per refusal, in call order, with the program's caption and an error icon.
  EXPECT_EQ(texts, (std::vector<std::string>{"Choose an ISO file", "Choose an ISO file", "Choose a USB device",
                                             "The target partition is too small for this ISO image and hotfixes."}));
  EXPECT_EQ(messages.shown[0].caption, "Brevane");
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
  EXPECT_TRUE(settings.values.empty());  // nothing was saved
}

TEST_F(MainWindowModelTest, CancellingTheWarningKeepsTheSizesButWritesNothing) {
  model.open();
  model.OnIsoPathChanged(Level(2));
  model.selectDrive(0);
  // Typed text other than "yes" makes pressYes refuse; the drive's sizes and root are set before
  // the warning and kept after it is cancelled.
  EXPECT_FALSE(model.go("", Typing("no")));
  // Sizes are shown in decimal units: 16,000,000,000 bytes reads "16.00 GB".
  EXPECT_EQ(state.driveSizeText, "16.00 GB");
  EXPECT_EQ(state.targetDiskSize, 16'000'000'000u);
  EXPECT_EQ(state.targetRoot, "/dev/sdb");
  // writeCount stays 1 here, while one confirmed go in the next test makes it 2, so a cancelled
  // warning is not counted.
  EXPECT_EQ(state.writeCount, 1);
  EXPECT_TRUE(settings.values.empty());
}

TEST_F(MainWindowModelTest, AConfirmedGoSetsTheTargetAndSavesTheRecentLists) {
  const std::string diag = Iso("diag", "diag/VERSION", "");
  model.open();
  model.OnIsoPathChanged(diag);
  model.selectDrive(0);
  ASSERT_TRUE(model.go("", Typing("yes")));
  // An image whose version file sits under diag/ gets the fixed label DIAGLIVE.
  EXPECT_EQ(state.volumeLabel, "DIAGLIVE");
  EXPECT_EQ(state.targetRoot, "/dev/sdb");
  ASSERT_TRUE(model.writeTarget());
  EXPECT_EQ(model.writeTarget()->record, drives.plugged[0]);  // with the identity the writer compares
  EXPECT_FALSE(model.writeTarget()->imageFile);
  EXPECT_EQ(state.writeCount, 2);
  // Only a confirmed go puts the ISO into the recent list and the settings.
  EXPECT_EQ(recent.isos(), std::vector<std::string>{diag});
  EXPECT_EQ(std::get<std::vector<std::string>>(settings.values.at(kRecentIsosValue)), std::vector<std::string>{diag});

  model.OnIsoPathChanged(Level(1));
  ASSERT_TRUE(model.go("", Typing("yes")));
  // A system image's label is its release text, as the status line shows it.
  EXPECT_EQ(state.volumeLabel, "System R81.20");

  // The job's return code is logged as a usage event with the code as its detail.
  model.jobFinished(1);
  ASSERT_FALSE(state.usage.specific().empty());
  const UsageEvent& last = state.usage.specific().back();
  EXPECT_EQ(last.dialogName, "Halvern Brevane");
  EXPECT_EQ(last.item, "progress dialog return");
  EXPECT_EQ(last.detail, "1");
}

TEST_F(MainWindowModelTest, BrowseStartsInTheTypedFolderAndDetectsTheChoice) {
  model.open();
  test::ScriptedFileChooser files;
  // A cancelled browse returns nullopt and detects nothing.
  EXPECT_EQ(model.browseIso("/isos/old.iso", files), std::nullopt);  // cancelled
  EXPECT_EQ(state.iso.status, IsoStatus::NoIso);
  const std::string iso = Level(2);
  files.answers.push_back(iso);
  EXPECT_EQ(model.browseIso("relative.iso", files), iso);
  EXPECT_EQ(state.iso.status, IsoStatus::Detected);
  // The chosen file is detected at once, and a level 2 image enables hotfixes.
  EXPECT_TRUE(model.hotfixEnabled());

  ASSERT_EQ(files.asked.size(), 2u);
  const FileRequest& first = files.asked[0].request;
  EXPECT_EQ(files.asked[0].kind, "open");
  EXPECT_EQ(first.filters, (std::vector<FileFilter>{{"ISO Images", "*.ISO"}, {"All", "*.*"}}));
  EXPECT_TRUE(first.fileMustExist);
  // The dialog starts in the folder part of the typed path, with the trailing slash kept.
  EXPECT_EQ(first.folder, "/isos/");
  EXPECT_EQ(files.asked[1].request.folder, "");  // a bare name has no folder
}

TEST_F(MainWindowModelTest, TheImageEntryMakesAFileSizedForTheWriteAtGo) {
  model.open();
  const std::string iso = Level(2);
  model.OnIsoPathChanged(iso);
  model.selectDrive(1);
  // The image entry comes after every drive.
  EXPECT_EQ(model.destinationTexts(), (std::vector<std::string>{"/dev/sdb    (Kingston DataTraveler)",
                                                                "/dev/sdc    (Tiny Stick)", "Disk image file..."}));
  test::ScriptedFileChooser files;
  EXPECT_FALSE(model.chooseDestination(2, files));  // cancelled: the drive stays chosen
  EXPECT_EQ(model.destinationSelection(), 1);
  ASSERT_EQ(files.asked.size(), 1u);
  EXPECT_EQ(files.asked[0].kind, "save");
  EXPECT_EQ(files.asked[0].request.filters, (std::vector<FileFilter>{{"Disk images", "*.img"}, {"All", "*.*"}}));

  const std::string image = dir / "stick.img";
  files.answers.push_back(image);
  // The chosen file's path replaces the entry text, and the entry counts as a destination for
  // "Go!".
  ASSERT_TRUE(model.chooseDestination(2, files));
  EXPECT_EQ(model.destinationSelection(), 2);
  EXPECT_EQ(model.destinationTexts().back(), image + "    (Disk image file)");
  EXPECT_TRUE(model.goEnabled());

  // A hotfix chosen after the file still fits: the image is sized at "Go!".
  test::WritePatternFile(dir / "big.tgz", 3'000'000);
  state.config.hotfixes = {dir / "big.tgz"};
  ASSERT_TRUE(model.go(iso, Typing("yes")));
  EXPECT_EQ(state.targetRoot, image);
  // The size comes from the payload at "Go!", so the 3,000,000-byte hotfix chosen later makes it
  // larger than the image alone would need.
  EXPECT_EQ(state.targetDiskSize, ImageSizeFor(ImagePayloadBytes(iso, state.config)));
  EXPECT_GT(state.targetDiskSize, ImageSizeFor(ImagePayloadBytes(iso, {})));
  ASSERT_TRUE(model.writeTarget());
  EXPECT_TRUE(model.writeTarget()->imageFile);
  EXPECT_EQ(model.writeTarget()->record.root, image);
  EXPECT_EQ(model.writeTarget()->record.diskSize, state.targetDiskSize);

  // A chosen image file is no device: it stays chosen whatever disks come and go.
  model.devicesChanged();
  // The image entry is last, at the index equal to the drive count.
  EXPECT_EQ(model.destinationSelection(), static_cast<int>(state.drives.size()));
  ASSERT_TRUE(model.writeTarget());
  EXPECT_TRUE(model.writeTarget()->imageFile);
  EXPECT_EQ(model.writeTarget()->record.root, image);
  EXPECT_TRUE(model.goEnabled());
  EXPECT_EQ(model.destinationTexts().back().rfind(image, 0), 0u);
  // Choosing a drive after the image goes back to that drive.
  ASSERT_TRUE(model.chooseDestination(0, files));
  EXPECT_EQ(model.destinationSelection(), 0);
}

// Answers the list of several drives as an operator who checks `rows` and presses OK.
MainWindowModel::RunSeveralDrives Checking(std::vector<std::size_t> rows) {
  // The callback checks the given rows, presses OK and returns the list's result; the tests below
  // show that OK needs at least two checked rows.
  return [rows](SeveralDrivesModel& list) {
    for (std::size_t row : rows) list.setChecked(row, true);
    list.pressOk();
    return list.result();
  };
}

class SeveralDrivesTest : public MainWindowModelTest {
 protected:
  SeveralDrivesTest() {
    // A third drive, so that several can be chosen.
    drives.plugged.push_back({"/dev/sdd", "", 32'000'000'000, 31'990'000'000, "SanDisk", "Ultra"});
    // Unless a test replaces it, the several-drives callback checks all three.
    model.offerSeveralDrives(Checking({0, 1, 2}));
  }
  std::vector<std::string> Roots(const std::vector<MainWindowModel::WriteTarget>& targets) {
    std::vector<std::string> roots;
    for (const auto& target : targets) roots.push_back(target.record.root);
    return roots;
  }
  void Unplug(const std::string& root) {
    // The drive leaves the fake list first, so the reread that the Removed event triggers no
    // longer finds it.
    std::erase_if(drives.plugged, [&](const DriveRecord& d) { return d.root == root; });
    model.driveEvents({{DriveEvent::Kind::Removed, root}});
  }
  test::ScriptedFileChooser files;
};

TEST_F(SeveralDrivesTest, TheEntryComesWithTwoDrivesBeforeTheImageEntry) {
  // The several-drives entry appears only with two or more drives, between them and the image
  // entry.
  const struct {
    std::size_t plugged;
    std::vector<std::string> texts;
  } cases[] = {
      {0, {"Disk image file..."}},
      {1, {"/dev/sdb    (Kingston DataTraveler)", "Disk image file..."}},
      {2,
       {"/dev/sdb    (Kingston DataTraveler)", "/dev/sdc    (Tiny Stick)", "Several drives...", "Disk image file..."}},
  };
  const std::vector<DriveRecord> all = drives.plugged;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plugged);
    drives.plugged.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.plugged));
    // A fresh window per case opens on the trimmed list.
    MainWindowModel window{state, services, drives, recent};
    window.offerSeveralDrives(Checking({0, 1}));
    window.open();
    EXPECT_EQ(window.destinationTexts(), c.texts);
    // The last entry stays the image file's.
    files.answers.push_back(dir / "stick.img");
    // The image entry is always at the last index.
    ASSERT_TRUE(window.chooseDestination(static_cast<int>(c.texts.size()) - 1, files));
    ASSERT_TRUE(window.writeTarget());
    EXPECT_TRUE(window.writeTarget()->imageFile);
  }
}

TEST_F(SeveralDrivesTest, ChosenDrivesNameTheDestinationAndCancelKeepsTheEarlierChoice) {
  model.open();
  model.OnIsoPathChanged(Level(1));
  model.selectDrive(1);
  model.offerSeveralDrives([](SeveralDrivesModel& list) {
    list.setChecked(0, true);
    list.pressOk();  // one check is not enough: the list stays open
    EXPECT_TRUE(list.isOpen());
    // The callback returns 0 as the list's result, so no choice is taken and the drive chosen
    // before stays.
    return 0;
  });
  EXPECT_FALSE(model.chooseDestination(3, files));
  EXPECT_EQ(model.destinationSelection(), 1);

  model.offerSeveralDrives(Checking({0, 1, 2}));
  ASSERT_TRUE(model.chooseDestination(3, files));
  // The entry names the count and the last path part of each device.
  EXPECT_EQ(model.destinationTexts()[3], "3 drives (sdb, sdc, sdd)");
  EXPECT_EQ(model.destinationSelection(), 3);
  EXPECT_TRUE(model.goEnabled());
  EXPECT_EQ(model.writeTarget(), std::nullopt);  // no one target stands for the write

  // The list opens with the chosen drives checked.
  model.offerSeveralDrives([](SeveralDrivesModel& list) {
    // The list reopens with the three chosen drives checked.
    EXPECT_EQ(list.checkedDrives().size(), 3u);
    list.setChecked(1, false);
    list.pressOk();
    return list.result();
  });
  ASSERT_TRUE(model.chooseDestination(3, files));
  EXPECT_EQ(model.destinationTexts()[3], "2 drives (sdb, sdd)");
  // Choosing one drive restores the entry's own text and leaves one write target.
  model.selectDrive(0);  // one drive again
  EXPECT_EQ(model.destinationTexts()[3], "Several drives...");
  EXPECT_EQ(model.writeTargets().size(), 1u);
}

// A checked drive that leaves drops out: two left stay the choice, one left becomes
// the chosen drive, none clears the choice.
TEST_F(SeveralDrivesTest, DrivesThatLeaveDropOutOfTheChoice) {
  model.open();
  model.OnIsoPathChanged(Level(1));
  // Index 3 is the several-drives entry, and the fixture's callback checks all three drives.
  ASSERT_TRUE(model.chooseDestination(3, files));
  Unplug("/dev/sdc");
  // With sdc gone only two drives are listed, so the entry moves to index 2 and keeps sdb and sdd.
  EXPECT_EQ(model.destinationTexts()[2], "2 drives (sdb, sdd)");
  EXPECT_TRUE(model.goEnabled());
  Unplug("/dev/sdb");
  // With one drive left the entry disappears, and that drive becomes the chosen one.
  EXPECT_EQ(model.destinationTexts(), (std::vector<std::string>{"/dev/sdd    (SanDisk Ultra)", "Disk image file..."}));
  EXPECT_EQ(model.destinationSelection(), 0);
  EXPECT_TRUE(model.goEnabled());
  ASSERT_TRUE(model.writeTarget());
  EXPECT_EQ(model.writeTarget()->record.root, "/dev/sdd");

  drives.plugged.push_back({"/dev/sde", "", 16'000'000'000, 15'990'000'000, "Tiny", "Stick"});
  model.devicesChanged();
  // chooseDrives sets the chosen drives without opening the list.
  model.chooseDrives(drives.plugged);
  EXPECT_EQ(model.destinationTexts()[2], "2 drives (sdd, sde)");
  drives.plugged.clear();
  // Removing both in one batch clears the choice.
  model.driveEvents({{DriveEvent::Kind::Removed, "/dev/sdd"}, {DriveEvent::Kind::Removed, "/dev/sde"}});
  EXPECT_EQ(model.destinationSelection(), -1);
  EXPECT_FALSE(state.driveChosen);
  EXPECT_FALSE(model.goEnabled());
  EXPECT_TRUE(model.writeTargets().empty());
}

TEST_F(SeveralDrivesTest, TheOpenListFollowsTheDrives) {
  model.open();
  // The drives change while the list is open.
  model.offerSeveralDrives([this](SeveralDrivesModel& list) {
    list.setChecked(0, true);
    list.setChecked(2, true);
    Unplug("/dev/sdb");
    drives.plugged.push_back({"/dev/sde", "", 16'000'000'000, 15'990'000'000, "Tiny", "Stick"});
    model.driveEvents({{DriveEvent::Kind::Arrived, "/dev/sde"}});
    // The rows are now sdc, sdd and sde; sdb's check left with it, so one drive stays checked and
    // OK is disabled until a second is checked.
    EXPECT_EQ(list.rows().size(), 3u);
    EXPECT_FALSE(list.okEnabled());  // only sdd is still checked
    // Row 2 is now sde.
    list.setChecked(2, true);
    list.pressOk();
    return list.result();
  });
  ASSERT_TRUE(model.chooseDestination(3, files));
  EXPECT_EQ(model.destinationTexts()[3], "2 drives (sdd, sde)");
}

// One "yes" confirms every drive, after the window named each; the request gets
// every target with the plan of the capacity check.
TEST_F(SeveralDrivesTest, OneConfirmationNamesAndWritesEveryDrive) {
  model.open();
  model.OnIsoPathChanged(Level(1));
  ASSERT_TRUE(model.chooseDestination(3, files));
  std::vector<std::string> lines;
  std::string notice;
  // The callback captures what the warning shows, then answers it with "yes".
  ASSERT_TRUE(model.go("", [&](WarnDialogModel& warning) {
    lines = warning.targetLines();
    notice = warning.eraseNotice();
    return Typing("yes")(warning);
  }));
  // One line per drive: root, vendor and product, then the size in decimal units.
  EXPECT_EQ(lines, (std::vector<std::string>{"/dev/sdb: Kingston DataTraveler, 16.00 GB",
                                             "/dev/sdc: Tiny Stick, 8.00 MB", "/dev/sdd: SanDisk Ultra, 32.00 GB"}));
  EXPECT_EQ(notice, warn_text::kEraseNoticeSeveral);
  EXPECT_EQ(state.writeCount, 2);
  const std::vector<MainWindowModel::WriteTarget> targets = model.writeTargets();
  EXPECT_EQ(Roots(targets), (std::vector<std::string>{"/dev/sdb", "/dev/sdc", "/dev/sdd"}));
  for (const auto& target : targets) {
    EXPECT_FALSE(target.imageFile);
    // Each target carries a plan from the capacity check.
    EXPECT_GT(target.plan.isoBytes, 0u);
  }
  EXPECT_EQ(targets[1].record, drives.plugged[1]);  // with the identity the writer compares
  // No one drive stands for the write in the state.
  EXPECT_EQ(state.targetRoot, "");
  EXPECT_EQ(state.volumeLabel, "System R81.20");
  // A confirmed write to several drives still saves the settings.
  EXPECT_FALSE(settings.values.empty());
}

TEST_F(SeveralDrivesTest, ADriveTooSmallIsNamedBeforeAnythingIsWritten) {
  // sdc and sdd get partitions too small, while sdb still fits.
  drives.plugged[1].partitionSize = 1000;
  drives.plugged[2].partitionSize = 2000;
  model.open();
  model.OnIsoPathChanged(Level(1));
  ASSERT_TRUE(model.chooseDestination(3, files));
  bool warned = false;
  EXPECT_FALSE(model.go("", [&](WarnDialogModel&) {
    warned = true;
    return 1;
  }));
  // The size check runs before the warning, which never opens.
  EXPECT_FALSE(warned);
  ASSERT_EQ(messages.shown.size(), 1u);
  // One error box names every drive that is too small, each with its disk size, in list order.
  EXPECT_EQ(messages.shown[0],
            ErrorBox("These drives are too small for this ISO image and hotfixes:\n/dev/sdc: Tiny Stick, 8.00 MB\n"
                     "/dev/sdd: SanDisk Ultra, 32.00 GB",
                     "Brevane", true));
  EXPECT_EQ(state.writeCount, 1);
  EXPECT_TRUE(settings.values.empty());
}

TEST_F(MainWindowModelTest, ExitAsksAndNoIsTheDefault) {
  // With no answer queued, the message box does not return Yes, so exit is refused.
  EXPECT_FALSE(model.confirmExit());
  messages.answers.push_back(MessageAnswer::Yes);
  EXPECT_TRUE(model.confirmExit());
  // Both calls asked, each with Yes and No buttons and an information icon.
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0].text, "Are you sure you want to close Brevane?");
  EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::Information);
}

}  // namespace
}  // namespace brevane
