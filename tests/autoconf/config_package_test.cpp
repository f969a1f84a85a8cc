/*
 * Checks export and import of configuration packages, which are zip archives of the
 * installation_configuration folder. Export builds the folder in a scratch folder, zips it to the
 * chosen path and then removes the scratch copy. Import unpacks a package and reads its
 * initial.config. Only on success does it replace the appliance list, its committed copy and the
 * rows shown, and the records then point at files kept in the import folder. Test zips come from a
 * Python script or an export, and are inspected with the unzip tool, so both must be installed.
 */
#include "autoconf/config_package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_state.h"
#include "app/entry.h"
#include "autoconf/config_folder.h"
#include "platform/host_file_system.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

using test::RunCommand;

// Starts from the level-2 empty record, so only the MAC and type differ from it.
ApplianceConfig Record(const char* mac, DeploymentType type) {
  ApplianceConfig r = EmptyRecord(2);
  r.mac = mac;
  r.type = type;
  return r;
}

// Logs each call so a test can check that the rows were cleared once and then refilled in record
// order, by MAC.
class RecordingRows final : public ApplianceRows {
 public:
  void clearRows() override { log.push_back("clear"); }
  void addRow(const ApplianceConfig& record) override { log.push_back(record.mac); }
  std::vector<std::string> log;
};

std::vector<std::string> Macs(const std::vector<ApplianceConfig>& list) {
  std::vector<std::string> out;
  for (const ApplianceConfig& r : list) out.push_back(r.mac);
  return out;
}

class ConfigPackageTest : public ::testing::Test {
 protected:
  // The scratch folder must exist before any export or import. Appliances start as the catch-all
  // record alone, committed too, so that a refused import can be compared against that state.
  ConfigPackageTest() {
    EXPECT_EQ(mkdir(scratchDir.c_str(), 0700), 0);
    state.config.enabled = true;
    state.config.level = 2;
    state.config.appliances = {DefaultRecord(2)};
    state.config.committedAppliances = state.config.appliances;
    test::WriteTextFile(dir / "ftw.cfg", "first-time settings\n");
    test::WriteTextFile(dir / "setup.sh", "#!/bin/sh\necho hi\n");
  }

  // A configuration with both kinds of own files.
  void UseRichConfiguration() {
    ApplianceConfig ftw = Record("00:11:22:33:44:55", DeploymentType::CustomFtw);
    ftw.configFile = dir / "ftw.cfg";
    ftw.hasScript = true;
    ftw.scriptFile = dir / "setup.sh";
    ApplianceConfig gw = Record("00:11:22:33:44:66", DeploymentType::SingleGw);
    gw.hostname = "gw-1";
    // gw has no own files, so the package holds nothing of it; the hotfixes and debug mode are set
    // only to show that a package leaves them out.
    state.config.appliances = {ftw, gw, DefaultRecord(2)};
    state.config.hotfixes = {"/srv/fix.tgz"};
    state.debugMode = true;
  }

  // A zip made by Python's zipfile module; `body` writes entries into `z`.
  std::string MakeZip(const std::string& name, const std::string& body) {
    const std::string path = dir / name;
    test::WriteTextFile(dir / "make_zip.py",
                        "import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n" +
                            body + "\nz.close()\n");
    // Paths are single-quoted for the shell, so they must hold no single quote; an empty body
    // makes a zip with no entries.
    EXPECT_EQ(RunCommand("python3 '" + dir / "make_zip.py" + "' '" + path + "'"), 0);
    return path;
  }

  // The recorder is passed as the rows to refill, so each import's row calls land in rows.log.
  bool Import(const std::string& path) { return ImportConfigurationPackage(services, state.config, &rows, path); }

  test::TempDir dir;
  std::string scratchDir = dir / "scratch";
  HostFileSystem scratch{scratchDir};
  test::RecordingMessages messages;
  test::FakeClock clock;
  EmbeddedResources resources{{}};
  // The scratch file system and its path go in together; the export and import folders live under
  // that path.
  Services services{messages, clock, resources, scratch, scratchDir};
  AppState state;
  RecordingRows rows;
};

TEST_F(ConfigPackageTest, ExportedPackageIsAValidZipWithTheFolderLayout) {
  UseRichConfiguration();
  const std::string package = dir / "conf.zip";
  ASSERT_TRUE(ExportConfigurationPackage(services, state.config, package));
  EXPECT_TRUE(messages.shown.empty());

  std::string output;
  // unzip -t checks the data of every entry, and -Z1 lists the entry names one per line.
  EXPECT_EQ(RunCommand("unzip -t '" + package + "'", &output), 0) << output;
  ASSERT_EQ(RunCommand("unzip -Z1 '" + package + "'", &output), 0);
  // Files only, no folder entries, and nothing from an appliance without own files.
  EXPECT_EQ(output,
            "installation_configuration/001122334455/config_system.cfg\n"
            "installation_configuration/001122334455/script\n"
            "installation_configuration/initial.config\n");
  ASSERT_EQ(RunCommand("unzip -p '" + package + "' installation_configuration/initial.config", &output), 0);
  // initial.config must begin with the version-2.0 config element.
  EXPECT_EQ(output.rfind("<config ver=\"2.0\">\n", 0), 0u) << output;
  EXPECT_EQ(output.find("hotfix"), std::string::npos) << "a package carries no hotfixes";
  EXPECT_EQ(output.find("debug_mode"), std::string::npos);
  ASSERT_EQ(RunCommand("unzip -p '" + package + "' installation_configuration/001122334455/script", &output), 0);
  EXPECT_EQ(output, "#!/bin/sh\necho hi\n");
  // The scratch copy of the folder is gone once the archive is written.
  EXPECT_FALSE(scratch.exists(kExportFolder));
}

TEST_F(ConfigPackageTest, FailedExportLeavesNeitherArchiveNorExportFolder) {
  // The archive cannot be created.
  const std::string nowhere = dir / "no/such/folder/conf.zip";
  // The error names the zip path, followed on a new line by the zip error text.
  EXPECT_FALSE(ExportConfigurationPackage(services, state.config, nowhere));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0],
            ErrorBox("Cannot create the zip file: " + nowhere + "\nCouldn't create/open file", "", true));
  EXPECT_FALSE(scratch.exists(kExportFolder));

  // The folder cannot be written: a script has gone; an older package stays as it was.
  const std::string package = dir / "conf.zip";
  test::WriteTextFile(package, "older package");
  UseRichConfiguration();
  // Only the script of the first record is missing; the error names the copy's destination inside
  // the scratch export folder.
  state.config.appliances[0].scriptFile = dir / "gone.sh";
  messages.shown.clear();
  EXPECT_FALSE(ExportConfigurationPackage(services, state.config, package));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text.rfind("Cannot copy the file: " + dir / "gone.sh" + " to " + scratchDir +
                                             "/Brevane_export/installation_configuration/001122334455/script\n",
                                         0),
            0u)
      << messages.shown[0].text;
  // The folder failed before the archive was touched, so the older file keeps its text.
  EXPECT_EQ(test::ReadTextFile(package), "older package");
  EXPECT_FALSE(scratch.exists(kExportFolder));

  // Without a private temporary folder nothing is attempted.
  services.scratchDir.clear();
  messages.shown.clear();
  EXPECT_FALSE(ExportConfigurationPackage(services, state.config, package));
  EXPECT_FALSE(ImportConfigurationPackage(services, state.config, nullptr, package));
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0].text.rfind("Cannot get temporary path\n", 0), 0u);
}

TEST_F(ConfigPackageTest, ScratchFoldersNeverFollowALinkPlantedInTheirPlace) {
  test::TempDir elsewhere;
  test::WriteTextFile(elsewhere / "precious", "keep me");
  // Links stand where both scratch folders will be made, and both point at a folder with a file
  // that must survive.
  ASSERT_EQ(symlink(elsewhere.path().c_str(), (scratchDir + "/" + kExportFolder).c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.path().c_str(), (scratchDir + "/" + kImportFolder).c_str()), 0);

  UseRichConfiguration();
  const std::string package = dir / "conf.zip";
  ASSERT_TRUE(ExportConfigurationPackage(services, state.config, package));
  ASSERT_TRUE(Import(package));
  EXPECT_EQ(test::ReadTextFile(elsewhere / "precious"), "keep me");
  struct stat st {};
  ASSERT_EQ(lstat((scratchDir + "/" + kImportFolder).c_str(), &st), 0);
  // lstat does not follow links, so a folder here shows that the link itself was replaced.
  EXPECT_TRUE(S_ISDIR(st.st_mode)) << "a real folder replaced the link";
}

TEST_F(ConfigPackageTest, ImportReadsBackWhatWasExportedAndCommitsIt) {
  UseRichConfiguration();
  const std::string package = dir / "conf.zip";
  ASSERT_TRUE(ExportConfigurationPackage(services, state.config, package));
  const std::vector<std::string> hotfixes = state.config.hotfixes;

  // The list is reset before the import, so every record afterward comes from the package.
  state.config.appliances = {DefaultRecord(2)};
  ASSERT_TRUE(Import(package));
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(Macs(state.config.appliances),
            (std::vector<std::string>{"00:11:22:33:44:55", "00:11:22:33:44:66", "default"}));
  EXPECT_EQ(state.config.committedAppliances, state.config.appliances);
  // The rows are cleared once, then one row is added per imported record, in package order.
  EXPECT_EQ(rows.log, (std::vector<std::string>{"clear", "00:11:22:33:44:55", "00:11:22:33:44:66", "default"}));
  EXPECT_EQ(state.config.hotfixes, hotfixes) << "an import leaves the hotfixes alone";

  // The records point at the unpacked files, which stay after the import.
  const ApplianceConfig& ftw = state.config.appliances[0];
  // The unpacked files stay in the import folder, and the records point into it.
  const std::string folder = scratchDir + "/Brevane_import/installation_configuration/001122334455/";
  EXPECT_EQ(ftw.scriptFile, folder + "script");
  EXPECT_EQ(ftw.configFile, folder + "config_system.cfg");
  EXPECT_EQ(test::ReadTextFile(ftw.scriptFile), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(test::ReadTextFile(ftw.configFile), "first-time settings\n");
  EXPECT_EQ(state.config.appliances[1].hostname, "gw-1");
  // The staging folder is gone after a successful import.
  EXPECT_FALSE(scratch.exists(kImportStagingFolder));

  // The imported records can be exported again from where they now live.
  ASSERT_TRUE(ExportConfigurationPackage(services, state.config, dir / "again.zip"));
}

TEST_F(ConfigPackageTest, CatchAllRecordAddedOnlyWhenThePackageHasNone) {
  const char* const withDefault =
      "<config ver=\"2.0\"><appliances>"
      "<appliance mac=\"00:11:22:33:44:55\" type=\"manual\"/><appliance mac=\"default\" type=\"manual\"/>"
      "</appliances></config>";
  const char* const withoutDefault =
      "<config ver=\"2.0\"><appliances>"
      "<appliance mac=\"00:11:22:33:44:55\" type=\"manual\"/><appliance mac=\"Default\" type=\"manual\"/>"
      "</appliances></config>";
  // The catch-all record is appended only when no record's MAC is exactly "default".
  const struct {
    const char* config;
    std::vector<std::string> macs;
  } cases[] = {
      {withDefault, {"00:11:22:33:44:55", "default"}},
      {withoutDefault, {"00:11:22:33:44:55", "Default", "default"}},  // the match is case-sensitive
  };
  for (const auto& c : cases) {
    // Each zip also holds an initial.config outside installation_configuration, and only the one
    // inside the folder is read. Writing p.zip again replaces the previous file, and each import
    // replaces the previous list.
    const std::string package =
        MakeZip("p.zip", "z.writestr('installation_configuration/initial.config', '''" + std::string(c.config) +
                             "''')\nz.writestr('elsewhere/initial.config', 'not read')");
    ASSERT_TRUE(Import(package)) << c.config;
    EXPECT_EQ(Macs(state.config.appliances), c.macs);
    EXPECT_TRUE(scratch.exists("Brevane_import/elsewhere/initial.config")) << "unpacked, never read";
  }
}

// The MAC check guards the folder of a record's own files; records without own
// files get no folder and are taken whatever their MAC.
TEST_F(ConfigPackageTest, RecordsWithoutAFolderAreTakenWhateverTheirMac) {
  const std::string package =
      MakeZip("p.zip",
              "z.writestr('installation_configuration/initial.config', '<config ver=\"2.0\"><appliances>"
              "<appliance mac=\"\" type=\"manual\"/>"
              "<appliance mac=\"a/b\" type=\"manual\"/>"
              "<appliance mac=\"00:11:22:33:44:55\" type=\"manual\"/>"
              "</appliances></config>')");
  // The empty MAC and the one with a slash are taken, since neither record has a script or
  // configuration file needing a folder.
  ASSERT_TRUE(Import(package));
  EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
  EXPECT_EQ(Macs(state.config.appliances), (std::vector<std::string>{"", "a/b", "00:11:22:33:44:55", "default"}));

  // The same MAC on a record with own files still refuses the package.
  const std::string withScript =
      MakeZip("s.zip",
              "z.writestr('installation_configuration/initial.config', '<config ver=\"2.0\"><appliances>"
              "<appliance mac=\"\" type=\"manual\"><script>s</script></appliance>"
              "</appliances></config>')");
  EXPECT_FALSE(Import(withScript));
  ASSERT_EQ(messages.shown.size(), 1u);
  // The parse error names initial.config and quotes the bad MAC.
  EXPECT_EQ(messages.shown[0].text, "Fail to parse: \"initial.config\": invalid MAC address \"\"");
}

TEST_F(ConfigPackageTest, RefusedPackagesChangeNothing) {
  const std::string config =
      "z.writestr('installation_configuration/initial.config', "
      "'<config ver=\"2.0\"><appliances/></config>')\n";
  const std::string extractFailed = "Fail to extract zip file: ";
  struct Case {
    const char* name;
    std::string body;  // of the zip; empty: no zip at all
    std::string message;
  };
  // The cases are as follows. An empty zip has no initial.config to parse. Some entry names lead
  // outside the unpack folder through .., an absolute path or a drive letter. One entry is a Unix
  // link, marked by create_system 3 and the link type in external_attr. Another zip unpacks to 65
  // MiB of zeros, another holds 4100 entries, and the last gives a scripted record an invalid MAC.
  const Case cases[] = {
      {"no entries", "", "Fail to parse: \"initial.config\""},
      {"a climbing name", config + "z.writestr('../escaped', 'x')",
       "\nZipfile entry name points outside the package folder"},
      {"a climbing name inside", config + "z.writestr('installation_configuration/../../escaped', 'x')",
       "\nZipfile entry name points outside the package folder"},
      {"an absolute name", config + "z.writestr('/tmp/escaped', 'x')",
       "\nZipfile entry name points outside the package folder"},
      {"a drive name", config + "z.writestr('C:/escaped', 'x')",
       "\nZipfile entry name points outside the package folder"},
      {"a link",
       config + "i = zipfile.ZipInfo('installation_configuration/link')\ni.create_system = 3\n"
                "i.external_attr = 0o120777 << 16\nz.writestr(i, '/etc')",
       "\nZipfile holds a link, which a configuration package never does"},
      {"a zip bomb",
       config + "with z.open('installation_configuration/big', 'w') as f:\n"
                "    for _ in range(65): f.write(bytes(1 << 20))",
       "\nZipfile unpacks to more data than a configuration package can"},
      {"too many entries", config + "for i in range(4100): z.writestr('installation_configuration/f%d' % i, '')",
       "\nZipfile holds more entries than a configuration package can"},
      {"a MAC naming another folder",
       "z.writestr('installation_configuration/initial.config', '<config ver=\"2.0\"><appliances>"
       "<appliance mac=\"../../x\" type=\"manual\"><script>s</script></appliance></appliances></config>')",
       "Fail to parse: \"initial.config\": invalid MAC address \"../../x\""},
  };
  // A record of the test's own makes any replacement of the list visible.
  ApplianceConfig mine = Record("00:11:22:33:44:99", DeploymentType::SingleGw);
  state.config.appliances = {mine, DefaultRecord(2)};
  state.config.committedAppliances = state.config.appliances;
  const std::vector<ApplianceConfig> before = state.config.appliances;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    rows.log.clear();
    const std::string package = MakeZip("bad.zip", c.body);
    EXPECT_FALSE(Import(package));
    ASSERT_EQ(messages.shown.size(), 1u);
    // A message starting with a newline is an extraction error, so the fixed prefix and the
    // package path go before it.
    const std::string expected = c.message.front() == '\n' ? extractFailed + package + c.message : c.message;
    EXPECT_EQ(messages.shown[0].text, expected);
    EXPECT_EQ(state.config.appliances, before);
    EXPECT_EQ(state.config.committedAppliances, before);
    // A refused import must not touch the rows, the list, its committed copy or either scratch
    // folder.
    EXPECT_TRUE(rows.log.empty());
    EXPECT_FALSE(scratch.exists(kImportStagingFolder));
    EXPECT_FALSE(scratch.exists(kImportFolder));
    // No entry may land beside the test folder or in /tmp, the places the climbing and absolute
    // names point at.
    EXPECT_FALSE(test::RunCommand("test -e '" + dir / "escaped" + "'") == 0);
    EXPECT_FALSE(test::RunCommand("test -e /tmp/escaped") == 0);
  }
}

TEST_F(ConfigPackageTest, FailedSecondImportKeepsTheFirst) {
  UseRichConfiguration();
  const std::string package = dir / "conf.zip";
  ASSERT_TRUE(ExportConfigurationPackage(services, state.config, package));
  state.config.appliances = {DefaultRecord(2)};
  ASSERT_TRUE(Import(package));
  const std::vector<ApplianceConfig> imported = state.config.appliances;

  const std::string notZip = dir / "notes.zip";
  test::WriteTextFile(notZip, "just text");
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {notZip, "Fail to open: " + notZip + "\nZipfile is corrupt or not a zipfile"},
      {dir / "missing.zip", "Fail to open: " + dir / "missing.zip" + "\nCouldn't create/open file"},
  };
  // A file that is not a zip and a missing file both fail to open. The first import's list, its
  // committed copy and its unpacked script must all stay, so a failed import leaves the import
  // folder alone.
  for (const auto& c : cases) {
    messages.shown.clear();
    EXPECT_FALSE(Import(c.path));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], ErrorBox(c.message, "", true));
    EXPECT_EQ(state.config.appliances, imported);
    EXPECT_EQ(state.config.committedAppliances, imported);
    EXPECT_EQ(test::ReadTextFile(imported[0].scriptFile), "#!/bin/sh\necho hi\n");
  }
}

TEST(SafeEntryPath, RelativeNamesKeptEverythingElseRefused) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"installation_configuration/initial.config", "installation_configuration/initial.config"},
      {"a\\b\\c", "a/b/c"},
      {"./a//b/./c", "a/b/c"},
      {"dir/", "dir/"},
      {"a..b/c..", "a..b/c.."},
      {"", ""},
      {"/etc/passwd", ""},
      {"\\x", ""},
      {"C:x", ""},
      {"..", ""},
      {"a/../b", ""},
      {"a\\..\\b", ""},
      {"./", ""},
  };
  // Backslashes become slashes, and "." and empty parts drop, while a trailing slash stays. An
  // empty result means refused: an absolute or drive-prefixed name, any ".." part, or a name with
  // nothing left, such as "./". Dots inside a part, as in "a..b", are kept.
  for (const auto& c : cases) EXPECT_EQ(SafeEntryPath(c.name), c.path) << c.name;
  // A NUL byte inside the name is also refused.
  EXPECT_EQ(SafeEntryPath(std::string_view("a\0b", 3)), "");
}

}  // namespace
}  // namespace brevane
