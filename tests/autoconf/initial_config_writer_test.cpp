/*
 * Checks how the initial configuration XML is built and written. BuildInitialConfig and
 * FormatAppliance are compared with golden text, and WriteInitialConfig runs against a temporary
 * host directory and against a fake volume whose writes or closes fail. Every build hashes
 * passwords with fresh salts, so golden text may hold {CRYPT} and {PBKDF2} placeholders, which
 * ExpectMatchesGolden turns into regular expressions. The file tests read the written file back
 * and, where xmllint is present, require it to parse as XML. A failure must show up as a false
 * return with exactly one error box in RecordingMessages.
 */
#include "autoconf/initial_config_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <sstream>

#include "app/app_state.h"
#include "autoconf/password_hash.h"
#include "platform/host_file_system.h"
#include "platform/system_error.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

using test::RecordingMessages;

// MD5-crypt form: the "$1$" magic, eight salt characters from the alphabet checked in
// password_hash_test, "$", then 22 characters of the crypt base-64 set, 34 characters in all.
const char* const kCryptPattern = R"(\$1\$[a-cA-Z\[\]^_`]{8}\$[./0-9A-Za-z]{22})";
// GRUB PBKDF2 form: a fixed prefix naming 10000 iterations, then the salt and the key as 128
// upper-case hex digits each, that is 64 bytes each.
const char* const kPbkdf2Pattern = R"(grub\.pbkdf2\.sha512\.10000\.[0-9A-F]{128}\.[0-9A-F]{128})";

// getline drops each '\n' and yields no empty final element, so "a\nb\n" gives two lines. A
// missing final newline is invisible here, which is why ExpectMatchesGolden checks for it
// separately.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares line by line; in the golden text {CRYPT} and {PBKDF2} stand for a fresh
// hash of that form.
void ExpectMatchesGolden(const std::string& actual, const std::string& golden) {
  // ASSERT stops the test here, because actual.back() on an empty string would be undefined.
  ASSERT_FALSE(actual.empty());
  EXPECT_EQ(actual.back(), '\n');
  EXPECT_EQ(actual.find('\r'), std::string::npos);
  std::vector<std::string> got = Lines(actual), want = Lines(golden);
  // The counts must agree before got[i] is indexed below.
  ASSERT_EQ(got.size(), want.size()) << actual;
  for (std::size_t i = 0; i < want.size(); ++i) {
    std::string line = want[i];
    // Only the first placeholder on a line is honoured, and {CRYPT} is looked for first, so a line
    // holding both would be read as a crypt line.
    std::size_t crypt = line.find("{CRYPT}"), pbkdf2 = line.find("{PBKDF2}");
    if (crypt == std::string::npos && pbkdf2 == std::string::npos) {
      EXPECT_EQ(got[i], line) << "line " << i + 1;
      continue;
    }
    std::size_t at = crypt != std::string::npos ? crypt : pbkdf2;
    // These are the placeholder lengths: "{CRYPT}" has 7 characters and "{PBKDF2}" has 8.
    std::size_t length = crypt != std::string::npos ? 7 : 8;
    // Each regex metacharacter in the literal text on either side gets a backslash ("$&"
    // re-inserts the match), and the hash pattern goes between. For
    // "\t\t\t<password>{CRYPT}</password>", at is 13: the prefix is three tabs plus "<password>",
    // and the suffix "</password>" needs no escaping.
    std::regex pattern(std::regex_replace(line.substr(0, at), std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)") +
                       (crypt != std::string::npos ? kCryptPattern : kPbkdf2Pattern) +
                       std::regex_replace(line.substr(at + length), std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)"));
    // regex_match must cover the whole line, so any extra text around the hash fails.
    EXPECT_TRUE(std::regex_match(got[i], pattern)) << "line " << i + 1 << ": " << got[i];
  }
}

// Starts from EmptyRecord(2), so only the MAC and the type differ; each test then sets the fields
// it needs.
ApplianceConfig Record(const char* mac, DeploymentType type) {
  ApplianceConfig r = EmptyRecord(2);
  r.mac = mac;
  r.type = type;
  return r;
}

// Level 3, form 2.0, with debug and hotfixes on. The golden text expects: hotfix and script paths
// cut to their last component; <, &, ' and " escaped; admin lines at level 3 even with an empty
// name; no TAK line for Standalone; only the config line for CustomFtw; and DefaultRecord(3)
// written as mac="default" type="manual".
TEST(InitialConfigWriter, Form20Golden) {
  ApplianceConfig gw = Record("0A:0B:0C:0D:0E:0F", DeploymentType::SingleGw);
  gw.hasTak = true;
  gw.tak = "a<b&c";
  gw.hostname = "gw-1";
  gw.ipv4 = "10.0.0.5";
  gw.subnet = "255.255.255.0";
  gw.defaultGw = "10.0.0.1";
  gw.password = "Secret1!";
  gw.hasScript = true;
  gw.scriptFile = "/home/op/scripts/post.sh";
  gw.uploadInfo = UploadInfo::True;

  ApplianceConfig mgmt = Record("0A:0B:0C:0D:0E:10", DeploymentType::PrimaryMgmt);
  mgmt.hasAdminPassword = true;  // the name stays empty: written all the same
  mgmt.adminPassword = "p'w\"";
  // The fixed salt makes the hash text known in advance, so the golden can require it to be
  // written unchanged, with an empty maintenance hash and change_password true.
  mgmt.password = Md5CryptHash("velka", "fixedslt");
  mgmt.passwordIsHash = true;
  mgmt.uploadInfo = UploadInfo::False;

  ApplianceConfig ftw = Record("0A:0B:0C:0D:0E:11", DeploymentType::CustomFtw);
  ftw.configFile = "/home/op/first&time.cfg";

  ApplianceConfig standalone = Record("0A:0B:0C:0D:0E:12", DeploymentType::Standalone);
  standalone.hasTak = true;  // the type takes no TAK: no line
  standalone.tak = "ignored";
  standalone.adminName = "admin";
  standalone.password = "Other2#";

  InitialConfigWrite options;
  options.hotfixes = true;
  options.debug = true;
  // The second argument is the level. The hotfix list holds an absolute path and a bare name; both
  // come out as bare names.
  std::string text = BuildInitialConfig(options, 3, {"/isos/hf/hotfix_1.tgz", "relative.tgz"},
                                        {gw, mgmt, ftw, standalone, DefaultRecord(3)});
  ExpectMatchesGolden(text,
                      "<config ver=\"2.0\">\n"
                      "\t<debug_mode>1</debug_mode>\n"
                      "\t<hotfixes>\n"
                      "\t\t<hotfix>hotfix_1.tgz</hotfix>\n"
                      "\t\t<hotfix>relative.tgz</hotfix>\n"
                      "\t</hotfixes>\n"
                      "\t<appliances>\n"
                      "\t\t<appliance mac=\"0A:0B:0C:0D:0E:0F\" type=\"single_gw\">\n"
                      "\t\t\t<tak>a&lt;b&amp;c</tak>\n"
                      "\t\t\t<hostname>gw-1</hostname>\n"
                      "\t\t\t<ipv4>10.0.0.5</ipv4>\n"
                      "\t\t\t<subnet>255.255.255.0</subnet>\n"
                      "\t\t\t<default_gw>10.0.0.1</default_gw>\n"
                      "\t\t\t<password>{CRYPT}</password>\n"
                      "\t\t\t<maintenance_hash>{PBKDF2}</maintenance_hash>\n"
                      "\t\t\t<change_password>false</change_password>\n"
                      "\t\t\t<script>post.sh</script>\n"
                      "\t\t\t<upload_info>true</upload_info>\n"
                      "\t\t</appliance>\n"
                      "\t\t<appliance mac=\"0A:0B:0C:0D:0E:10\" type=\"primary_mgmt\">\n"
                      "\t\t\t<admin_name></admin_name>\n"
                      "\t\t\t<admin_pass>p&apos;w&quot;</admin_pass>\n"
                      "\t\t\t<password>" +
                          mgmt.password +
                          "</password>\n"
                          "\t\t\t<maintenance_hash></maintenance_hash>\n"
                          "\t\t\t<change_password>true</change_password>\n"
                          "\t\t\t<upload_info>false</upload_info>\n"
                          "\t\t</appliance>\n"
                          "\t\t<appliance mac=\"0A:0B:0C:0D:0E:11\" type=\"custom_ftw\">\n"
                          "\t\t\t<config>first&amp;time.cfg</config>\n"
                          "\t\t</appliance>\n"
                          "\t\t<appliance mac=\"0A:0B:0C:0D:0E:12\" type=\"standalone\">\n"
                          "\t\t\t<admin_name>admin</admin_name>\n"
                          "\t\t\t<password>{CRYPT}</password>\n"
                          "\t\t\t<maintenance_hash>{PBKDF2}</maintenance_hash>\n"
                          "\t\t\t<change_password>false</change_password>\n"
                          "\t\t</appliance>\n"
                          "\t\t<appliance mac=\"default\" type=\"manual\">\n"
                          "\t\t\t<ipv4>192.168.1.1</ipv4>\n"
                          "\t\t\t<subnet>255.255.255.0</subnet>\n"
                          "\t\t\t<default_gw>192.168.1.254</default_gw>\n"
                          "\t\t\t<password>{CRYPT}</password>\n"
                          "\t\t\t<maintenance_hash>{PBKDF2}</maintenance_hash>\n"
                          "\t\t\t<change_password>true</change_password>\n"
                          "\t\t</appliance>\n"
                          "\t</appliances>\n"
                          "</config>\n");
}

// Form 1.0 drops the type attribute, the hostname, the password lines and the <appliances>
// wrapper, and adds an empty <interface> line. The appliance lines keep their two-tab indent.
TEST(InitialConfigWriter, Form10Golden) {
  ApplianceConfig r = Record("0A:0B:0C:0D:0E:0F", DeploymentType::Manual);
  r.hostname = "not-written";
  r.ipv4 = "10.0.0.5";
  r.password = "Secret1!";  // form 1.0 never carries a password
  InitialConfigWrite options;
  options.form = InitialConfigForm::V1;
  options.hotfixes = true;  // hotfixes given but empty list: no block
  std::string text = BuildInitialConfig(options, 1, {}, {r, DefaultRecord(1)});
  EXPECT_EQ(text,
            "<config ver=\"1.0\">\n"
            "\t\t<appliance mac=\"0A:0B:0C:0D:0E:0F\">\n"
            "\t\t\t<ipv4>10.0.0.5</ipv4>\n"
            "\t\t\t<interface></interface>\n"
            "\t\t</appliance>\n"
            "\t\t<appliance mac=\"default\">\n"
            "\t\t\t<ipv4>192.168.1.1</ipv4>\n"
            "\t\t\t<subnet>255.255.255.0</subnet>\n"
            "\t\t\t<default_gw>192.168.1.254</default_gw>\n"
            "\t\t\t<interface></interface>\n"
            "\t\t</appliance>\n"
            "</config>\n");
}

// Form 2.0 keeps <appliances> even when it is empty. With default options a hotfix list is
// ignored, and with appliances set to false the records are left out but the wrapper still
// appears.
TEST(InitialConfigWriter, AppliancesWrapperStaysWhenEmptyOrNotRequested) {
  const std::string empty = "<config ver=\"2.0\">\n\t<appliances>\n\t</appliances>\n</config>\n";
  EXPECT_EQ(BuildInitialConfig({}, 2, {"/a/hf.tgz"}, {}), empty);  // hotfixes not requested
  InitialConfigWrite noAppliances;
  noAppliances.appliances = false;
  EXPECT_EQ(BuildInitialConfig(noAppliances, 2, {}, {DefaultRecord(2)}), empty);
}

TEST(InitialConfigWriter, AdministratorLinesOnlyAtLevelThree) {
  ApplianceConfig r = Record("0A:0B:0C:0D:0E:0F", DeploymentType::PrimaryMgmt);
  r.adminName = "admin";
  r.hasAdminPassword = true;
  r.adminPassword = "pw";
  // At level 2 the admin lines are omitted, and the element has no children.
  EXPECT_EQ(FormatAppliance(r, InitialConfigForm::V2, 2),
            "\t\t<appliance mac=\"0A:0B:0C:0D:0E:0F\" type=\"primary_mgmt\">\n\t\t</appliance>\n");
  EXPECT_EQ(FormatAppliance(r, InitialConfigForm::V2, 3),
            "\t\t<appliance mac=\"0A:0B:0C:0D:0E:0F\" type=\"primary_mgmt\">\n"
            "\t\t\t<admin_name>admin</admin_name>\n"
            "\t\t\t<admin_pass>pw</admin_pass>\n"
            "\t\t</appliance>\n");
}

// In Form20Golden, the stored hash of "velka" gave change_password true. Here a stored hash of a
// different password gives false, and the hash itself is still written verbatim.
TEST(InitialConfigWriter, StoredHashOfAnotherPasswordDoesNotAskForAChange) {
  ApplianceConfig r = Record("0A:0B:0C:0D:0E:0F", DeploymentType::Manual);
  r.password = Md5CryptHash("Secret1!");
  r.passwordIsHash = true;
  std::string text = FormatAppliance(r, InitialConfigForm::V2, 2);
  EXPECT_NE(text.find("\t\t\t<password>" + r.password + "</password>\n"), std::string::npos);
  EXPECT_NE(text.find("\t\t\t<change_password>false</change_password>\n"), std::string::npos);
}

// Each build draws new salts, so both hash lines differ between the two runs. Every other line,
// including change_password, must be identical.
TEST(InitialConfigWriter, EveryWriteHasFreshHashesAndIsOtherwiseTheSame) {
  ApplianceConfig r = Record("0A:0B:0C:0D:0E:0F", DeploymentType::SingleGw);
  r.password = "Secret1!";
  std::vector<std::string> first = Lines(BuildInitialConfig({}, 2, {}, {r}));
  std::vector<std::string> second = Lines(BuildInitialConfig({}, 2, {}, {r}));
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    bool hashLine =
        first[i].find("<password>") != std::string::npos || first[i].find("<maintenance_hash>") != std::string::npos;
    if (hashLine) {
      EXPECT_NE(first[i], second[i]);
    } else {
      EXPECT_EQ(first[i], second[i]);
    }
  }
}

// Each test gets its own temporary directory, with a HostFileSystem rooted there so relative names
// such as "initial.config" land inside it. SetUp provides an enabled level-2 configuration with
// the default record and one hotfix.
class WriteInitialConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    state.config.enabled = true;
    state.config.level = 2;
    state.config.appliances = {DefaultRecord(2)};
    state.config.hotfixes = {"/x/hf.tgz"};
  }
  test::TempDir dir;
  // Declared after dir so that dir is constructed first and its path is ready for this
  // initializer.
  HostFileSystem fs{dir.path()};
  AppState state;
  RecordingMessages messages;
};

TEST_F(WriteInitialConfigFile, WritesWellFormedXml) {
  ApplianceConfig odd = Record("0A:0B:0C:0D:0E:0F", DeploymentType::SecondaryMgmt);
  odd.hasTak = true;
  // Holds every character that XML must escape, to prove the file still parses.
  odd.tak = "<&>\"'";
  odd.password = "p&ss<word>";
  odd.hasScript = true;
  odd.scriptFile = "/s/a<b>&c.sh";
  state.config.appliances.push_back(odd);
  InitialConfigWrite options;
  options.hotfixes = true;
  options.debug = true;
  ASSERT_TRUE(WriteInitialConfig(messages, fs, "initial.config", state.config, options));
  // A successful write shows no message.
  EXPECT_TRUE(messages.shown.empty());
  std::string written = test::ReadTextFile(dir / "initial.config");
  // 18 is the length of the opening tag <config ver="2.0">.
  EXPECT_EQ(written.substr(0, 18), "<config ver=\"2.0\">");
  // Skips rather than fails when the tool is absent; the checks above have already run.
  if (test::RunCommand("command -v xmllint >/dev/null") != 0) GTEST_SKIP() << "xmllint not installed";
  std::string out;
  // xmllint --noout prints nothing for a well-formed file and exits non-zero otherwise. The path
  // is single-quoted for the shell.
  EXPECT_EQ(test::RunCommand("xmllint --noout '" + (dir / "initial.config") + "'", &out), 0) << out;
}

// initial.config declares no encoding, so the installer reads it as UTF-8: 8-bit
// values are converted and controls that XML cannot carry are dropped.
TEST_F(WriteInitialConfigFile, EightBitValuesAndControlsKeepTheFileWellFormed) {
  // The expectations below are these: a lone 8-bit byte in a value becomes a multi-byte UTF-8
  // sequence; text already in UTF-8 and tabs are kept; other control bytes such as \x01, \x1B, \r
  // and \x7F vanish. The record uses the MAC "default".
  ApplianceConfig odd = Record("default", DeploymentType::CustomFtw);
  odd.hostname = "caf\xE9\x01";
  odd.configFile = "/s/\x80\x1B\rsettings.cfg";
  odd.hasScript = true;
  odd.scriptFile = "/s/jos\xC3\xA9\t.sh";
  state.config.appliances = {odd};
  state.config.hotfixes = {"/x/fix\x7F\xE9.tgz"};
  InitialConfigWrite options;
  options.hotfixes = true;
  ASSERT_TRUE(WriteInitialConfig(messages, fs, "initial.config", state.config, options));
  const std::string written = test::ReadTextFile(dir / "initial.config");
  for (const char* line : {"<hostname>caf\xC3\xA9</hostname>", "<config>\xE2\x82\xACsettings.cfg</config>",
                           "<script>jos\xC3\xA9\t.sh</script>", "<hotfix>fix\xC3\xA9.tgz</hotfix>"}) {
    EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
  }
  std::string out;
  EXPECT_EQ(test::RunCommand("xmllint --noout '" + (dir / "initial.config") + "' 2>&1", &out), 0) << out;
}

TEST_F(WriteInitialConfigFile, NothingHappensWhileAutoConfigurationIsOff) {
  state.config.enabled = false;
  // With enabled false the call returns false, creates no file and shows nothing.
  EXPECT_FALSE(WriteInitialConfig(messages, fs, "initial.config", state.config, {}));
  EXPECT_FALSE(fs.exists("initial.config"));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WriteInitialConfigFile, ReplacesAnExistingFile) {
  // The old file is far longer than the new text, so the ends_with check below fails unless the
  // file is truncated rather than overwritten in place.
  test::WriteTextFile(dir / "initial.config", std::string(10000, 'x'));
  ASSERT_TRUE(WriteInitialConfig(messages, fs, "initial.config", state.config, {}));
  std::string written = test::ReadTextFile(dir / "initial.config");
  EXPECT_TRUE(written.starts_with("<config ver=\"2.0\">\n")) << written;
  EXPECT_TRUE(written.ends_with("</config>\n")) << written;
}

TEST_F(WriteInitialConfigFile, CreateFailureShowsTheBox) {
  // No "missing" directory exists under the temp dir, so creation fails with ENOENT. The box names
  // the path as it was passed in.
  EXPECT_FALSE(WriteInitialConfig(messages, fs, "missing/initial.config", state.config, {}));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0],
            ErrorBox("Fail to create: missing/initial.config file.\n" + SystemErrorText(ENOENT), "", true));
}

// A volume that takes files but fails to store their data, as a full stick does.
class FullVolume final : public FileSystem {
 public:
  // failOn selects the failure: 0 makes every write return ENOSPC, 1 makes close return EIO, and
  // any other value lets both succeed.
  explicit FullVolume(int failOn) : failOn_(failOn) {}
  class File final : public WritableFile {
   public:
    explicit File(int failOn) : failOn_(failOn) {}
    int write(std::span<const std::uint8_t>) override { return failOn_ == 0 ? ENOSPC : 0; }
    int close() override { return failOn_ == 1 ? EIO : 0; }

   private:
    int failOn_;
  };
  // Creation always succeeds, so the failure can only come from write or close. Every other
  // operation returns ENOSYS, and kind reports every path as Missing.
  int createFile(std::string_view, std::unique_ptr<WritableFile>& file) override {
    file = std::make_unique<File>(failOn_);
    return 0;
  }
  int openFile(std::string_view, std::unique_ptr<ReadableFile>&) override { return ENOSYS; }
  FileKind kind(std::string_view, std::uint64_t*) override { return FileKind::Missing; }
  int listDirectory(std::string_view, std::vector<DirectoryEntry>&) override { return ENOSYS; }
  int makeDirectory(std::string_view) override { return ENOSYS; }
  int rename(std::string_view, std::string_view) override { return ENOSYS; }
  int remove(std::string_view) override { return ENOSYS; }
  int setAttributes(std::string_view, const FileAttributes&) override { return ENOSYS; }
  int copyIn(const std::string&, std::string_view, const CopyProgress&, const CopyData& = {}) override {
    return ENOSYS;
  }
  int extents(std::string_view, std::vector<Extent>&) override { return ENOSYS; }

 private:
  int failOn_;
};

// An error from write and one reported only at close must give the same "Fail to write into" box
// carrying that error's text. A fresh volume and recorder per case keep the message counts apart.
TEST_F(WriteInitialConfigFile, WriteFailureShowsTheBoxAlsoWhenItSurfacesOnClose) {
  const struct {
    int failOn;
    int error;
  } cases[] = {{0, ENOSPC}, {1, EIO}};
  for (const auto& c : cases) {
    FullVolume volume(c.failOn);
    RecordingMessages recorded;
    EXPECT_FALSE(WriteInitialConfig(recorded, volume, "cfg/initial.config", state.config, {}));
    ASSERT_EQ(recorded.shown.size(), 1u);
    EXPECT_EQ(recorded.shown[0],
              ErrorBox("Fail to write into: cfg/initial.config file.\n" + SystemErrorText(c.error), "", true));
  }
}

}  // namespace
}  // namespace brevane
