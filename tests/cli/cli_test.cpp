/*
 * Runs the command-line front end in process through RunCliInProcess and checks its exit codes and
 * streams. The tests cover version and help text, usage errors that exit 2 and name the option,
 * JSON output that stays one parseable document whatever the input, and scratch folders removed
 * after each write. TerminalMessages is tested on its own, answering questions from its flag
 * rather than from input.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/about_model.h"
#include "app/app_state.h"
#include "app/version_text.h"
#include "cli/terminal_messages.h"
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

TEST(Cli, VersionHelpAndBadUsage) {
  test::CliOutcome version = test::RunCliInProcess({"--version"});
  EXPECT_EQ(version.code, 0);
  // The version line is the text VersionText builds from the program's name and configured
  // version, plus a line feed.
  EXPECT_EQ(version.out, VersionText("brevane-cli", ConfiguredProductVersion()) + "\n");
  // No arguments at all prints the usage and succeeds.
  test::CliOutcome help = test::RunCliInProcess({});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage"), std::string::npos);
  test::CliOutcome bad = test::RunCliInProcess({"no-such-command"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_FALSE(bad.err.empty());
  // Options a command does not know are tried on the program (for --debug), and
  // still refused when it does not know them either.
  bad = test::RunCliInProcess({"inspect", "x.iso", "--no-such-option"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--no-such-option"), std::string::npos) << bad.err;
}

// Standard output is the result: with --json exactly one JSON document, even when
// a library has something to say about a damaged image (that goes to the
// diagnostics, shown on stderr only with --debug).
TEST(Cli, JsonCommandsPrintOneDocumentWhateverTheInput) {
  test::TempDir dir;
  test::WriteFile(dir / "tree/system/base/VERSION", "Halvern System R81.20\n");
  const std::string good = dir / "good.iso";
  test::MakeIso(dir / "tree", good, test::IsoFlavour::RockRidge);
  // The primary volume descriptor's identifier "CD001" at block 16, damaged.
  const std::string damaged = dir / "damaged.iso";
  std::filesystem::copy_file(good, damaged);
  // Byte 16 * 2048 + 1 = 32769 is the second byte of block 16; a volume descriptor's first byte is
  // its type, so the two X's land inside the five-character identifier.
  std::fstream(damaged, std::ios::in | std::ios::out | std::ios::binary).seekp(16 * 2048 + 1).write("XX", 2);
  const std::string truncated = dir / "truncated.iso";
  std::filesystem::copy_file(good, truncated);
  // 20 * 2048 bytes keep blocks 0 to 19, which still hold the descriptor at block 16.
  std::filesystem::resize_file(truncated, 20 * 2048);
  test::WriteTextFile(dir / "text.iso", "plain text");
  test::WriteTextFile(dir / "notes.zip", "not a zip");

  const std::vector<std::vector<std::string>> commands = {
      {"inspect", damaged, "--json"},
      {"inspect", truncated, "--json"},
      {"inspect", dir / "text.iso", "--json"},
      {"inspect", "--json", damaged, "--debug"},
      {"--debug", "inspect", damaged, "--json"},
      {"config", "show", "--level", "2", "--json", dir / "notes.zip"},
#ifdef BREVANE_TEST_SWITCHES
      {"drives", "--json", "--sysfs-root", dir / "no-sysfs"},
#endif
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const test::CliOutcome o = test::RunCliInProcess(args);
    EXPECT_EQ(o.stray, "");
    // Any stray output is put in front of standard output before parsing, so a stray line would
    // fail the check above and also make the parse fail with it shown.
    EXPECT_NO_THROW(nlohmann::json::parse(o.stray + o.out)) << o.stray + o.out;
    const bool debug = std::find(args.begin(), args.end(), "--debug") != args.end();
    // Only runs on the damaged image are checked: the library's warning must reach stderr exactly
    // when --debug was given, whether before or after the command word.
    if (std::find(args.begin(), args.end(), damaged) != args.end()) {
      EXPECT_EQ(o.err.find("libiso9660 warning: ") != std::string::npos, debug) << o.err;
    }
  }
}

// Every malformed option value is a usage error that names the option.
TEST(Cli, MalformedOptionValuesExitWithTwo) {
  test::TempDir dir;
  test::WriteTextFile(dir / "x.iso", "not read");
  const struct {
    std::vector<std::string> args;
    const char* option;
  } cases[] = {
      {{"write", "--iso", dir / "x.iso", "--image", dir / "s.img", "--image-size", "lots"}, "--image-size"},
      {{"write", "--iso", dir / "x.iso", "--image", dir / "s.img", "--image-size", "-5"}, "--image-size"},
      {{"write", "--iso", dir / "x.iso", "--image", dir / "s.img", "--boot-option", "two"}, "--boot-option"},
      {{"write", "--iso", dir / "x.iso", "--image", dir / "s.img", "--boot-option", "-1"}, "--boot-option"},
      {{"config", "show", dir.path(), "--level", "high"}, "--level"},
  };
  for (const auto& c : cases) {
    // The last argument is the malformed value, which tells the cases apart in a failure.
    SCOPED_TRACE(c.args.back());
    const test::CliOutcome o = test::RunCliInProcess(c.args);
    EXPECT_EQ(o.code, 2) << o.out << o.err;
    EXPECT_NE(o.err.find(c.option), std::string::npos) << o.err;
  }
}

// The configuration packages' scratch folders never outlive a command, whether
// it wrote a stick, was refused or failed.
TEST(Cli, ScratchFoldersAreRemovedWhateverTheOutcome) {
  test::TempDir dir;
  test::WriteFile(dir / "tree/system/base/VERSION", "Halvern R82.10\n");
  test::WriteFile(dir / "tree/system/base/SETUP", "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\n");
  test::MakeIso(dir / "tree", dir / "l2.iso", test::IsoFlavour::RockRidge);
  test::WriteFile(dir / "pkg/installation_configuration/initial.config",
                      "<config ver=\"2.0\"><appliances><appliance mac=\"00:11:22:33:44:55\" type=\"manual\"/>"
                      "</appliances></config>");
  ASSERT_EQ(test::RunCommand("cd '" + dir / "pkg" + "' && zip -qr ../conf.zip installation_configuration"), 0);
  const std::string scratch = dir / "scratch";
  // The sizes take three paths: 4M is too small for the image, lots is a malformed value, and 64M
  // is written.
  for (const char* size : {"4M", "lots", "64M"}) {
    SCOPED_TRACE(size);
    // A leftover file is planted before each run, so the export folder must be removed even by a
    // command that wrote nothing into it.
    test::WriteFile(scratch + "/Brevane_export/left.txt", "from an earlier run");
    const test::CliOutcome o = test::RunCliInProcess({"write", "--iso", dir / "l2.iso", "--image", dir / "s.img",
                                                      "--image-size", size, "--config", dir / "conf.zip", "--yes"},
                                                     scratch);
    EXPECT_FALSE(std::filesystem::exists(scratch + "/Brevane_import")) << o.err;
    EXPECT_FALSE(std::filesystem::exists(scratch + "/Brevane_export"));
  }
}

TEST(TerminalMessages, PrintsAndAnswersFromTheFlags) {
  std::ostringstream err;
  // Both share one stream, so the expected text shows each call in turn: an ask prints the title
  // and question, and a box made from its text alone prints just that text.
  TerminalMessages cautious(err, false), yes(err, true);
  Message q = InfoBox("Stop?", "Brevane");
  q.buttons = MessageButtons::YesNo;
  q.defaultAnswer = MessageAnswer::No;
  // Without the flag, the question's default answer comes back; with it, Yes.
  EXPECT_EQ(cautious.ask(q), MessageAnswer::No);
  EXPECT_EQ(yes.ask(q), MessageAnswer::Yes);
  yes.show(ErrorBox("plain"));
  EXPECT_EQ(err.str(), "Brevane: Stop?\nBrevane: Stop?\nplain\n");
}

}  // namespace
}  // namespace brevane
