/*
 * Tests release detection: parsing the feature-flag text and the release text, the status table
 * behind the messages, and DetectRelease on images built with xorriso. DetectReleaseTest threads
 * one IsoInspection through every call, passing the previous state in and keeping the result, so
 * tests can check what a failed detection keeps from the previous one. Files read from the image
 * go through the scratch HostFileSystem, rooted at the folder made in SetUp.
 */
#include "iso/release_detection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "iso/iso_fixtures.h"
#include "platform/host_file_system.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

using test::IsoFlavour;

// Each case gives the flags in the order autoConfig, autoConfigVersion, pci, anaconda2. The empty
// text shows the defaults: off, 0, on, off.
TEST(ParseIsoFeatureFlagsText, AppliesEachLineExactly) {
  struct Case {
    const char* text;
    IsoFeatureFlags flags;
  } cases[] = {
      {"", {false, 0, true, false}},
      {"AUTO_CONFIG=yes\n", {true, 1, true, false}},
      {"AUTO_CONFIG=no\nAUTO_CONFIG_VERSION=2\n", {false, 0, true, false}},
      {"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\nPCI_FLAG=no\nANACONDA2_FLAG=yes", {true, 2, false, true}},
      // Values are the whole rest of the line, blanks included.
      {"AUTO_CONFIG=yes \n", {false, 0, true, false}},
      {"AUTO_CONFIG= yes\n", {false, 0, true, false}},
      {"PCI_FLAG= no\n", {false, 0, true, false}},
      {"PCI_FLAG=no \n", {false, 0, true, false}},
      {"ANACONDA2_FLAG=YES\n", {false, 0, true, false}},
      // Keys are exact and case-sensitive; lines without "=" are ignored.
      {"auto_config=yes\nAUTO_CONFIG\nAUTO_CONFIG yes\n", {false, 0, true, false}},
      // The version: leading blanks and a sign, trailing text ignored, unreadable kept.
      {"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=abc\n", {true, 1, true, false}},
      {"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3x\n", {true, 3, true, false}},
      {"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=  +2\n", {true, 2, true, false}},
      {"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\nAUTO_CONFIG_VERSION=abc\n", {true, 2, true, false}},
      {"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\nAUTO_CONFIG_VERSION=3\n", {true, 3, true, false}},
      {"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\nAUTO_CONFIG_VERSION=99999999999\n", {true, 3, true, false}},
      {"AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2147483647\n", {true, 2147483647, true, false}},
      // A flag once set stays set.
      {"PCI_FLAG=no\nPCI_FLAG=yes\nAUTO_CONFIG=yes\nAUTO_CONFIG=no\n", {true, 1, false, false}},
      // Files written with CR LF line ends read the same.
      {"AUTO_CONFIG=yes\r\nAUTO_CONFIG_VERSION=2\r\nPCI_FLAG=no\r\n", {true, 2, false, false}},
  };
  // The version follows AUTO_CONFIG. With yes it starts at 1 and takes later readable values; with
  // no it stays 0 whatever the version lines say. A value too large for int, such as 99999999999,
  // leaves the previous 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IsoFeatureFlags got = ParseIsoFeatureFlagsText(c.text);
    EXPECT_EQ(got.autoConfig, c.flags.autoConfig);
    EXPECT_EQ(got.autoConfigVersion, c.flags.autoConfigVersion);
    EXPECT_EQ(got.pci, c.flags.pci);
    EXPECT_EQ(got.anaconda2, c.flags.anaconda2);
  }
}

// The vendor prefix is dropped and trailing blanks are trimmed, but "System" is kept. Reading
// stops at the first line end, CR or NUL. 250 bytes minus the 8-byte prefix leaves 242 of the 300
// x's.
TEST(ParseReleaseText, TakesTheFirstLineAfterThePrefix) {
  struct Case {
    std::string bytes;
    std::string release;
  } cases[] = {
      {"Halvern Strelon R77.30  \n", "R77.30"},
      {"Halvern System R81.10\nbuild 42\n", "System R81.10"},
      {"Halvern R81\r\n", "R81"},
      {"Halvern R81", "R81"},
      {"Halvern Strelon", "Strelon"},  // the long prefix needs its blank, the short one matches
      {"Other vendor R1\n", ""},
      {"halvern R1\n", ""},
      {"", ""},
      {std::string("Halvern R8\0junk\n", 16), "R8"},
      // Only 250 bytes are read.
      {"Halvern " + std::string(300, 'x'), std::string(242, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    EXPECT_EQ(ParseReleaseText(c.bytes), c.release);
  }
}

// Rows are found by status value through IsoStatusRowIndex: status 5 sits at row 4 and status 4
// has no row (-1). The detected message puts the release before " release was detected", so an
// empty release leaves a leading blank.
TEST(IsoStatusTable, RowsAndMessages) {
  const auto table = IsoStatusTable();
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(IsoStatusRowIndex(5), 4);
  EXPECT_EQ(IsoStatusRowIndex(4), -1);
  const IsoStatusRow& detected = table[static_cast<std::size_t>(IsoStatusRowIndex(1))];
  EXPECT_TRUE(detected.usable);
  EXPECT_EQ(IsoStatusMessage(detected, "R81.10"), "R81.10 release was detected");
  EXPECT_EQ(IsoStatusMessage(detected, ""), " release was detected");
  const IsoStatusRow& notIso = table[static_cast<std::size_t>(IsoStatusRowIndex(2))];
  EXPECT_FALSE(notIso.usable);
  EXPECT_STREQ(notIso.title, "Error:");
  EXPECT_EQ(IsoStatusMessage(notIso, "x"), "file does not seem to be a valid ISO");
  // Row 4, for status 5, carries the warning icon yet stays usable.
  EXPECT_STREQ(table[4].iconName, "IDI_WARN_I");
  EXPECT_TRUE(table[4].usable);
  // Status 6 maps to an unusable row.
  EXPECT_FALSE(table[static_cast<std::size_t>(IsoStatusRowIndex(6))].usable);
}

class DetectReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(dir / "scratch"); }

  // An image of the given files (path inside the image, content).
  std::string Image(const std::string& name, std::vector<std::pair<std::string, std::string>> files,
                    IsoFlavour flavour = IsoFlavour::RockRidge) {
    const std::string tree = dir / ("tree-" + name);
    std::filesystem::create_directories(tree);
    for (const auto& [path, content] : files) test::WriteFile(tree + "/" + path, content);
    const std::string iso = dir / (name + ".iso");
    test::MakeIso(tree, iso, flavour);
    return iso;
  }
  // The result is stored back into state, so the next call receives it as the previous inspection.
  IsoStatus Detect(const std::string& path) {
    state = DetectRelease(scratch, path, state);
    return state.status;
  }

  test::TempDir dir;
  HostFileSystem scratch{dir / "scratch"};
  IsoInspection state;
};

TEST_F(DetectReleaseTest, ReadsReleaseAndFlags) {
  // The trailing blank on the first line is trimmed and the second line is ignored.
  std::string iso = Image("full", {{"system/base/VERSION", "Halvern System R81.20 \nmore\n"},
                                   {"system/base/SETUP",
                                    "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\nPCI_FLAG=no\n"
                                    "ANACONDA2_FLAG=yes\n"}});
  EXPECT_EQ(Detect(iso), IsoStatus::Detected);
  // Detected is status 1 and maps to row 1; kind 2 comes from the system/base path.
  EXPECT_EQ(static_cast<int>(state.status), 1);
  EXPECT_EQ(state.statusRow(), 1);
  EXPECT_EQ(state.isoPath, iso);
  EXPECT_EQ(static_cast<int>(state.kind), 2);
  EXPECT_EQ(state.releaseName, "System R81.20");
  EXPECT_TRUE(state.flags.autoConfig);
  EXPECT_EQ(state.flags.autoConfigVersion, 3);
  EXPECT_FALSE(state.flags.pci);
  EXPECT_TRUE(state.flags.anaconda2);
  // The scratch copy stays in the private folder.
  EXPECT_TRUE(scratch.exists("VERSION"));

  // Without a flag file the configuration is off while the boot flags stay.
  std::string bare = Image("bare", {{"system/base/VERSION", "Halvern System R80\n"}});
  EXPECT_EQ(Detect(bare), IsoStatus::Detected);
  EXPECT_FALSE(state.flags.autoConfig);
  EXPECT_EQ(state.flags.autoConfigVersion, 0);
  // pci and anaconda2 keep the values from the previous image, because state is passed back in.
  EXPECT_FALSE(state.flags.pci);
  EXPECT_TRUE(state.flags.anaconda2);
  EXPECT_EQ(state.releaseName, "System R80");
}

// Strelon/base wins over system/base when both exist (kind 1). diag/VERSION gives kind 3 and keeps
// "Diag 2.1" whole. A VERSION without the prefix is still detected, with an empty release.
TEST_F(DetectReleaseTest, ReleaseKindComesFromWhichFileExists) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    IsoStatus status;
    int kind;
    std::string release;
  } cases[] = {
      {"strelon", {{"Strelon/base/VERSION", "Halvern Strelon R77.30\n"}}, IsoStatus::Detected, 1, "R77.30"},
      {"both",
       {{"Strelon/base/VERSION", "Halvern Strelon R77\n"}, {"system/base/VERSION", "Halvern System R81\n"}},
       IsoStatus::Detected,
       1,
       "R77"},
      {"diag", {{"diag/VERSION", "Halvern Diag 2.1\n"}}, IsoStatus::Detected, 3, "Diag 2.1"},
      {"noprefix", {{"system/base/VERSION", "Something else\n"}}, IsoStatus::Detected, 2, ""},
      {"long",
       {{"system/base/VERSION", "Halvern " + std::string(150, 'r') + "\n"}},
       IsoStatus::Detected,
       2,
       std::string(99, 'r')},
  };
  // In the long case the release is capped at 99 characters, so 150 'r's become 99.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Detect(Image(c.name, c.files)), c.status);
    EXPECT_EQ(static_cast<int>(state.kind), c.kind);
    EXPECT_EQ(state.releaseName, c.release);
  }
}

TEST_F(DetectReleaseTest, OutcomesWithoutARelease) {
  // Seeds state with earlier values, to show which fields each failed outcome keeps or replaces.
  state.isoPath = "previous.iso";
  state.releaseName = "previous";
  state.kind = static_cast<ReleaseKind>(2);

  // An empty path is NoIso at row 0; a missing file keeps the previous path.
  EXPECT_EQ(Detect(""), IsoStatus::NoIso);
  EXPECT_EQ(state.statusRow(), 0);
  EXPECT_EQ(Detect(dir / "missing.iso"), IsoStatus::FileMissing);
  EXPECT_EQ(state.isoPath, "previous.iso");

  test::WriteTextFile(dir / "not.iso", std::string(40000, 'z'));
  // A file that is not an image still replaces the stored path.
  EXPECT_EQ(Detect(dir / "not.iso"), IsoStatus::NotAnIso);
  EXPECT_EQ(state.isoPath, dir / "not.iso");

  std::string none = Image("none", {{"readme.txt", "hello"}});
  // Unrecognised (row 4) resets kind to 0, takes the new path, and keeps the old release name.
  EXPECT_EQ(Detect(none), IsoStatus::Unrecognised);
  EXPECT_EQ(state.statusRow(), 4);
  EXPECT_EQ(static_cast<int>(state.kind), 0);
  EXPECT_EQ(state.releaseName, "previous");
  EXPECT_EQ(state.isoPath, none);
}

TEST_F(DetectReleaseTest, NamesFollowTheImagesFlavour) {
  const std::vector<std::pair<std::string, std::string>> files = {{"system/base/VERSION", "Halvern System R81\n"},
                                                                  {"system/base/SETUP", "AUTO_CONFIG=yes\n"}};
  // Joliet keeps the stored case, so both files are found, and AUTO_CONFIG=yes gives version 1.
  EXPECT_EQ(Detect(Image("joliet", files, IsoFlavour::Joliet)), IsoStatus::Detected);
  EXPECT_EQ(state.flags.autoConfigVersion, 1);
  // Plain ISO 9660 names read lower-cased, so the upper-case file names are not there.
  EXPECT_EQ(Detect(Image("plain", files, IsoFlavour::Plain)), IsoStatus::Unrecognised);
  // After an unrecognised image the version is back to 0.
  EXPECT_EQ(state.flags.autoConfigVersion, 0);
}

}  // namespace
}  // namespace brevane
