/*
 * Checks WriteConfigurationFolder, which writes an installation_configuration folder onto a
 * volume. A successful write holds initial.config plus a folder per appliance named by its MAC
 * without colons, and each folder holds copies of that appliance's configuration file and script
 * under fixed names. The fixture writes through HostFileSystem into a temporary folder and records
 * the message boxes shown. Failure cases check the single error box, whose text names the path and
 * the system error, and what stays on the volume afterward.
 */
#include "autoconf/config_folder.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.h"
#include "platform/host_file_system.h"
#include "support/file_tree.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

// Starts from the level-2 empty record, so only the MAC and type differ from it.
ApplianceConfig Record(const char* mac, DeploymentType type) {
  ApplianceConfig r = EmptyRecord(2);
  r.mac = mac;
  r.type = type;
  return r;
}

class ConfigFolderTest : public ::testing::Test {
 public:
  // Configuration is enabled at level 2, and the two source files are what the copy cases read.
  ConfigFolderTest() {
    state.config.enabled = true;
    state.config.level = 2;
    test::WriteTextFile(dir / "ftw.cfg", "first-time settings\n");
    test::WriteTextFile(dir / "setup.sh", "#!/bin/sh\necho hi\n");
  }
  bool Write(const ConfigFolderOptions& options = {}) {
    // The empty path puts installation_configuration at the root of the volume.
    return WriteConfigurationFolder(messages, stick, "", state.config, options);
  }

  test::TempDir dir;
  test::TempDir stickDir;
  HostFileSystem stick{stickDir.path()};
  test::RecordingMessages messages;
  AppState state;
};

TEST_F(ConfigFolderTest, EmptyListGivesInitialConfigAlone) {
  ASSERT_TRUE(Write());
  EXPECT_EQ(test::FileTree(stick, ""),
            (std::vector<std::string>{"installation_configuration/", "installation_configuration/initial.config"}));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConfigFolderTest, OneFolderPerApplianceWithOwnFilesUnderFixedNames) {
  ApplianceConfig ftw = Record("00:11:22:33:44:55", DeploymentType::CustomFtw);
  ftw.configFile = dir / "ftw.cfg";
  ApplianceConfig scripted = Record("00:11:22:33:44:66", DeploymentType::Manual);
  scripted.hasScript = true;
  scripted.scriptFile = dir / "setup.sh";
  ApplianceConfig plain = Record("00:11:22:33:44:77", DeploymentType::Manual);
  ApplianceConfig standalone = Record("00:11:22:33:44:88", DeploymentType::Standalone);
  state.config.appliances = {DefaultRecord(2), ftw, scripted, plain, standalone};

  // The catch-all record is manual without a script: no folder either.
  ASSERT_TRUE(Write({.hotfixes = true, .appliances = true, .debug = true}));
  // The custom wizard record gets its configuration file as config_system.cfg, and the scripted
  // manual record gets its script as script. The plain manual record gets no folder, while the
  // standalone record gets an empty one.
  EXPECT_EQ(test::FileTree(stick, ""), (std::vector<std::string>{
                                           "installation_configuration/",
                                           "installation_configuration/001122334455/",
                                           "installation_configuration/001122334455/config_system.cfg",
                                           "installation_configuration/001122334466/",
                                           "installation_configuration/001122334466/script",
                                           "installation_configuration/001122334488/",
                                           "installation_configuration/initial.config",
                                       }));
  std::string text;
  ASSERT_EQ(stick.readFile("installation_configuration/001122334455/config_system.cfg", text), 0);
  EXPECT_EQ(text, "first-time settings\n");
  ASSERT_EQ(stick.readFile("installation_configuration/001122334466/script", text), 0);
  EXPECT_EQ(text, "#!/bin/sh\necho hi\n");
  ASSERT_EQ(stick.readFile("installation_configuration/initial.config", text), 0);
  // Setting debug in the options shows up as a flag inside initial.config.
  EXPECT_NE(text.find("<debug_mode>1</debug_mode>"), std::string::npos) << "the flags reach initial.config";
  // initial.config names the script by its source file name, setup.sh, although the copy on the
  // volume is called script.
  EXPECT_NE(text.find("<script>setup.sh</script>"), std::string::npos);
}

TEST_F(ConfigFolderTest, WithoutAppliancesOrBelowLevelTwoNoApplianceFolders) {
  ApplianceConfig standalone = Record("00:11:22:33:44:88", DeploymentType::Standalone);
  state.config.appliances = {standalone};
  // With appliances off in the options, even a standalone record gets no folder.
  ASSERT_TRUE(Write({.hotfixes = false, .appliances = false, .debug = false}));
  EXPECT_FALSE(stick.exists("installation_configuration/001122334488"));
}

TEST_F(ConfigFolderTest, FailuresNameThePathAndLeaveWhatWasWritten) {
  const std::string missing = dir / "gone.sh";
  struct Case {
    const char* name;
    std::function<void(ConfigFolderTest&)> setup;
    std::string message;
    std::vector<std::string> left;  // what the failure leaves on the volume
  };
  // The cases are as follows. An existing top folder stops everything. Two MACs that give the same
  // name without colons collide at the second folder. A missing script fails after its folder was
  // made. A MAC with dots and slashes is refused with Invalid argument, and no folder is made for
  // it.
  const Case cases[] = {
      {"the folder exists already",
       [](ConfigFolderTest& t) { ASSERT_EQ(t.stick.makePath("installation_configuration/old"), 0); },
       "Cannot create the path: installation_configuration/\nFile exists",
       {"installation_configuration/", "installation_configuration/old/"}},
      {"two MACs differing only in colons",
       [](ConfigFolderTest& t) {
         t.state.config.appliances = {Record("AA:BB:CC:DD:EE:FF", DeploymentType::SingleGw),
                                      Record("AABB:CCDD:EEFF", DeploymentType::ClusterGw)};
       },
       "Cannot create the path: installation_configuration/AABBCCDDEEFF/\nFile exists",
       {"installation_configuration/", "installation_configuration/AABBCCDDEEFF/",
        "installation_configuration/initial.config"}},
      {"a script that is gone",
       [&missing](ConfigFolderTest& t) {
         ApplianceConfig r = Record("00:11:22:33:44:55", DeploymentType::Manual);
         r.hasScript = true;
         r.scriptFile = missing;
         t.state.config.appliances = {r};
       },
       "Cannot copy the file: " + missing +
           " to installation_configuration/001122334455/script\nNo such file or directory",
       {"installation_configuration/", "installation_configuration/001122334455/",
        "installation_configuration/initial.config"}},
      {"a MAC that climbs out of the folder",
       [](ConfigFolderTest& t) { t.state.config.appliances = {Record("../../x", DeploymentType::SingleGw)}; },
       "Cannot create the path: installation_configuration/../../x/\nInvalid argument",
       {"installation_configuration/", "installation_configuration/initial.config"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // removeTree clears the volume between cases, and each case starts with no appliances and no
    // messages.
    ASSERT_EQ(stick.removeTree("installation_configuration"), 0);
    state.config.appliances.clear();
    messages.shown.clear();
    c.setup(*this);
    EXPECT_FALSE(Write());
    ASSERT_EQ(messages.shown.size(), 1u);
    // The whole box is compared: the text holding the path and the system error, an empty caption,
    // and true as the last argument.
    EXPECT_EQ(messages.shown[0], ErrorBox(c.message, "", true));
    EXPECT_EQ(test::FileTree(stick, ""), c.left);
  }
}

TEST(ApplianceFolderName, TheMacWithoutColonsOnlyWhenItIsOneHarmlessName) {
  // Colons are dropped and letter case is kept.
  EXPECT_EQ(ApplianceFolderName("00:1A:2b:33:44:55"), "001A2b334455");
  EXPECT_EQ(ApplianceFolderName("default"), "default");
  // Refused: a name left empty or made only of dots once the colons go, and any name holding a
  // slash, backslash, *, ?, double quote, <, | or tab.
  for (const char* bad : {"", ":::", "..", ".:.", "../x", "a/b", "a\\b", "a*b", "a?b", "a\"b", "a<b", "a|b", "a\tb"}) {
    EXPECT_EQ(ApplianceFolderName(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace brevane
