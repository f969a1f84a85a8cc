/*
 * Runs the command-line inspect command in process against images built with xorriso, checking its
 * exit codes and its output in both JSON and readable form. Image rebuilds the tree and the image
 * on each call, so a test can call it again to replace the previous image at the same path.
 * Inspect prepends the command name, runs it with the scratch folder, and requires that no
 * messages were raised.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/app_state.h"
#include "cli/cli.h"
#include "iso/iso_fixtures.h"
#include "platform/host_file_system.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/cli_run.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

class InspectCommandTest : public ::testing::Test {
 protected:
  struct Run {
    int code;
    std::string out;
  };
  // args is taken by value so the command name can be inserted without changing the caller's
  // vector.
  Run Inspect(std::vector<std::string> args) {
    std::filesystem::create_directories(dir / "scratch");
    args.insert(args.begin(), "inspect");
    test::CliOutcome o = test::RunCliInProcess(args, dir / "scratch");
    // Every outcome, errors included, must reach the output rather than the message channel.
    EXPECT_TRUE(o.messages.empty());
    return {o.code, o.out};
  }

  std::string Image(const std::string& version, const std::string& setup) {
    const std::string tree = dir / "tree";
    // Clearing the previous tree and image keeps files from one call out of the next image.
    std::filesystem::remove_all(tree);
    std::filesystem::create_directories(tree);
    if (!version.empty()) test::WriteFile(tree + "/system/base/VERSION", version);
    if (!setup.empty()) test::WriteFile(tree + "/system/base/SETUP", setup);
    const std::string iso = dir / "image.iso";
    std::filesystem::remove(iso);
    test::MakeIso(tree, iso, test::IsoFlavour::RockRidge);
    return iso;
  }

  test::TempDir dir;
};

TEST_F(InspectCommandTest, JsonForEveryOutcome) {
  // A detected release exits 0 with status 1, and kind 2 follows from the system/base tree.
  // ANACONDA2_FLAG=yes selects syslinux_cfg_anaconda2 even though pciFlag is true.
  std::string iso = Image("Halvern System R81.10\n", "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\nANACONDA2_FLAG=yes\n");
  Run run = Inspect({iso, "--json"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out,
            "{\"status\":1,\"usable\":true,\"title\":\"\",\"message\":\"System R81.10 release was detected\","
            "\"kind\":2,\"release\":\"System R81.10\",\"autoConfig\":true,\"autoConfigVersion\":2,"
            "\"pciFlag\":true,\"anaconda2Flag\":true,\"bootMenu\":\"syslinux_cfg_anaconda2\"}\n");

  run = Inspect({"--json", dir / "missing.iso"});
  // A missing image exits 2 with status 3, and the message names the cause.
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.out.find("\"status\":3,\"usable\":false,\"title\":\"Error:\",\"message\":\"file not found\""),
            std::string::npos)
      << run.out;

  test::WriteTextFile(dir / "not.iso", "plain text");
  run = Inspect({dir / "not.iso", "--json"});
  EXPECT_EQ(run.code, 2);
  // A file that is not an image also exits 2, with status 2.
  EXPECT_NE(run.out.find("\"status\":2,"), std::string::npos) << run.out;

  iso = Image("", "PCI_FLAG=no\n");
  run = Inspect({iso, "--json"});
  EXPECT_EQ(run.code, 0);  // a release that is not recognised still lets the write start
  EXPECT_NE(run.out.find("\"status\":5,\"usable\":true,\"title\":\"Warning:\",\"message\":\"unable to detect "
                         "release\",\"kind\":0,\"release\":\"\""),
            std::string::npos)
      << run.out;
  // With neither ANACONDA2_FLAG nor a PCI flag the menu is syslinux_cfg_nopci.
  EXPECT_NE(run.out.find("\"pciFlag\":false,\"anaconda2Flag\":false,\"bootMenu\":\"syslinux_cfg_nopci\"}"),
            std::string::npos)
      << run.out;
}

TEST_F(InspectCommandTest, JsonStringsAreEscaped) {
  // A release text is 8-bit: quotes, backslashes, controls, Windows-1252 bytes and UTF-8.
  std::string iso = Image("Halvern R1 \"q\" \\ \t\x01 caf\xE9 \x80 \xC3\xA9\n", "");
  Run run = Inspect({iso, "--json"});
  EXPECT_NE(run.out.find("\"release\":\"R1 \\\"q\\\" \\\\ \\t\\u0001 caf\xC3\xA9 \xE2\x82\xAC \xC3\xA9\""),
            std::string::npos)
      << run.out;
}

TEST_F(InspectCommandTest, ReadableLines) {
  std::string iso = Image("Halvern Strelon R77.30\n", "AUTO_CONFIG=yes\nPCI_FLAG=no\n");
  // Renaming system to Strelon moves VERSION and SETUP under Strelon/base, which gives kind 1. The
  // image is then built under a new name.
  std::filesystem::rename(dir / "tree/system", dir / "tree/Strelon");
  iso = dir / "strelon.iso";
  test::MakeIso(dir / "tree", iso, test::IsoFlavour::RockRidge);
  Run run = Inspect({iso});
  EXPECT_EQ(run.code, 0);
  // The Strelon prefix is dropped from the release, and SETUP's values do not show here: the flags
  // read as their defaults.
  EXPECT_EQ(run.out,
            "Status: 1 (usable)\n"
            "Message: R77.30 release was detected\n"
            "Kind: 1 (Strelon)\n"
            "Release: R77.30\n"
            "Auto-configuration: no, version 0\n"
            "PCI flag: yes\n"
            "Anaconda2 flag: no\n"
            "Boot menu: syslinux_cfg\n");

  run = Inspect({dir / "missing.iso"});
  EXPECT_EQ(run.code, 2);
  // The readable form joins the row title and the message on one line.
  EXPECT_NE(run.out.find("Status: 3 (unusable)\nMessage: Error: file not found\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace brevane
