/*
 * Tests the reading of the installation configuration. ParseInitialConfig turns document bytes
 * into hotfix paths and appliance records, checking them against the product level and each
 * appliance's deployment type. ReadInitialConfig does the same from a file on a host file system.
 * The writer and the reader are also run back to back, so that records of every type at levels 1
 * to 3 come back as stored, with clear passwords turned into MD5-crypt hashes. The last group
 * covers the older form 1.0 import: it refuses newer files, appends a catch-all record and warns
 * about the default password.
 */
#include "autoconf/initial_config_reader.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "autoconf/initial_config_writer.h"
#include "autoconf/password_hash.h"
#include "platform/host_file_system.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

using test::RecordingMessages;

// Expected message texts are compared verbatim with the shown boxes, so any change in the reader's
// wording must be copied here. This one is shown both for a document that is not well-formed XML
// and for a file that cannot be read.
const char* const kParseFailed = "Fail to parse: \"initial.config\"";
const char* const kFeatures =
    "Fail to parse:\"initial.config\": configuration contain features that are not supported for the current ISO";
const char* const kUnknownType = "Fail to parse: \"initial.config\": unknown configuration type";
const char* const kConfigOnWrongType =
    "Fail to parse \"initial.config\": a appliance with a type that is not custom configuration conatin a config "
    "attribute";
const char* const kTakOnWrongType =
    "Fail to parse \"initial.config\": a appliance with a type that does not use TAK contain TAK";
const char* const kAdminNameOnWrongType =
    "Fail to parse \"initial.config\": a appliance with a type that does not use admin name contain admin name";
const char* const kAdminPassOnWrongType =
    "Fail to parse \"initial.config\": a appliance with a type that does not use admin password contain admin "
    "password";
const char* const kLegacyNotice =
    "The password will be the default value: \"velka\" you must set the password to other value.";

// Wraps appliance elements in the version 2.0 layout, where appliances sit inside an appliances
// element. The form 1.0 layout puts them straight under config, and ParseInitialConfig reads
// nothing from that layout.
std::string Doc(const std::string& appliances) {
  return "<config ver=\"2.0\">\n\t<appliances>\n" + appliances + "\t</appliances>\n</config>\n";
}

// Collects every output of one parse so a case can check them afterwards. The vectors start empty,
// so any record left after a failure shows up.
struct Parsed {
  bool ok = false;
  std::vector<std::string> hotfixes;
  std::vector<ApplianceConfig> appliances;
  RecordingMessages messages;
};

// Every file path in the records (script, config file, hotfixes) is built under the folder given
// here. Hotfixes are off by default, so the hotfixes element is neither read nor checked unless a
// case asks for it.
Parsed Parse(const std::string& bytes, int level, bool hotfixes = false) {
  Parsed p;
  InitialConfigRead request;
  request.level = level;
  request.hotfixes = hotfixes;
  request.folder = "/tmp/import/installation_configuration";
  p.ok = ParseInitialConfig(bytes, request, p.messages, p.hotfixes, p.appliances);
  return p;
}

// A failed parse must leave no records and show exactly one error box. ASSERT_EQ stops the check
// before shown[0] is read when the count is wrong.
void ExpectFailure(const Parsed& p, const std::string& message) {
  EXPECT_FALSE(p.ok);
  EXPECT_TRUE(p.appliances.empty());
  ASSERT_EQ(p.messages.shown.size(), 1u);
  EXPECT_EQ(p.messages.shown[0], ErrorBox(message, "Brevane", true));
}

// Cases with a null message must give one record and no message box. Every other case must fail
// with exactly the listed box.
TEST(ParseInitialConfig, ChecksAgainstTheLevelAndTheType) {
  const struct {
    int level;
    const char* appliance;
    const char* message;  // nullptr: read
  } cases[] = {
      // Level 1 takes manual appliances with MAC and network settings only.
      {1, R"(<appliance mac="m" type="manual"><ipv4>1.1.1.1</ipv4><password>h</password></appliance>)", nullptr},
      {1, R"(<appliance mac="m" type="manual"><hostname>h</hostname></appliance>)", kFeatures},
      {1, R"(<appliance mac="m" type="single_gw"/>)", kFeatures},
      {1, R"(<appliance mac="m" type="manual"><script/></appliance>)", kFeatures},
      {1, R"(<appliance mac="m" type="bogus"><script/></appliance>)", kFeatures},  // script is checked first
      {1, R"(<appliance mac="m" type="manual"><tak>t</tak></appliance>)", kFeatures},
      {1, R"(<appliance mac="m" type="manual"><upload_info>true</upload_info></appliance>)", kFeatures},
      {1, R"(<appliance mac="m" type="manual"><admin_name>a</admin_name></appliance>)", kFeatures},
      {1, R"(<appliance mac="m" type="manual"><admin_pass>a</admin_pass></appliance>)", kFeatures},
      {1, R"(<appliance mac="m" type="manual"><config/></appliance>)", kFeatures},
      // The type keyword must match exactly.
      {2, R"(<appliance mac="m"/>)", kUnknownType},
      {2, R"(<appliance mac="m" type=""/>)", kUnknownType},
      {2, R"(<appliance mac="m" type="Manual"/>)", kUnknownType},
      {2, R"(<appliance mac="m" type="bogus"><script/></appliance>)", kUnknownType},
      // Elements a type does not take.
      {2, R"(<appliance mac="m" type="manual"><config>x</config></appliance>)", kConfigOnWrongType},
      {2, R"(<appliance mac="m" type="custom_ftw"><config>x</config></appliance>)", nullptr},
      {2, R"(<appliance mac="m" type="standalone"><tak>tttt</tak></appliance>)", kTakOnWrongType},
      {2, R"(<appliance mac="m" type="single_gw"><tak>tttt</tak></appliance>)", nullptr},
      {2, R"(<appliance mac="m" type="secondary_mgmt"><tak>tttt</tak></appliance>)", nullptr},
      {2, R"(<appliance mac="m" type="single_gw"><admin_name>a</admin_name></appliance>)", kAdminNameOnWrongType},
      {2, R"(<appliance mac="m" type="primary_mgmt"><admin_name>a</admin_name></appliance>)", nullptr},
      {3, R"(<appliance mac="m" type="cluster_gw"><admin_pass>a</admin_pass></appliance>)", kAdminPassOnWrongType},
      {3, R"(<appliance mac="m" type="standalone"><admin_pass>a</admin_pass></appliance>)", nullptr},
  };
  for (const auto& c : cases) {
    // Prints the appliance text with any failure, so the failing case in the table can be told
    // apart.
    SCOPED_TRACE(c.appliance);
    Parsed p = Parse(Doc(c.appliance), c.level);
    if (c.message) {
      ExpectFailure(p, c.message);
    } else {
      EXPECT_TRUE(p.ok);
      EXPECT_EQ(p.appliances.size(), 1u);
      EXPECT_TRUE(p.messages.shown.empty());
    }
  }
}

TEST(ParseInitialConfig, BuildsRecordsLikeTheEditorStoresThem) {
  // The ver attribute, maintenance_hash, change_password, interface and the script element's text
  // all leave no trace in the expected record below.
  Parsed p = Parse(Doc(R"(
    <appliance mac="0A:0B:0C:0D:0E:0F" type="primary_mgmt" ver="ignored">
      <admin_name>root</admin_name><admin_pass>a&amp;b</admin_pass>
      <hostname>mgmt</hostname><ipv4>10.0.0.5</ipv4><subnet>255.0.0.0</subnet><default_gw>10.0.0.1</default_gw>
      <password>$1$abcdefgh$xyz</password><maintenance_hash>ignored</maintenance_hash>
      <change_password>true</change_password><interface>eth9</interface>
      <script>whatever.sh</script><upload_info>false</upload_info>
    </appliance>
    <appliance mac="0A:0B:0C:0D:0E:10" type="custom_ftw"><config>x.cfg</config><upload_info>TRUE</upload_info></appliance>
    <appliance mac="default" type="manual"/>
    <appliance mac="0A:0B:0C:0D:0E:11" type="cluster_gw"><tak><![CDATA[t<k>]]></tak><upload_info>true</upload_info></appliance>
  )"),
                   3);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.appliances.size(), 4u);

  // The expected record starts from the level 3 empty record, so fields the document does not set
  // keep that level's values.
  ApplianceConfig mgmt = EmptyRecord(3);
  mgmt.mac = "0A:0B:0C:0D:0E:0F";
  mgmt.type = DeploymentType::PrimaryMgmt;
  mgmt.adminName = "root";
  mgmt.hasAdminPassword = true;
  // The &amp; entity in admin_pass is decoded, so the stored password is a&b.
  mgmt.adminPassword = "a&b";
  mgmt.hostname = "mgmt";
  mgmt.ipv4 = "10.0.0.5";
  mgmt.subnet = "255.0.0.0";
  mgmt.defaultGw = "10.0.0.1";
  // A password in the $1$ form is kept as given and marked as a hash, not hashed again.
  mgmt.password = "$1$abcdefgh$xyz";
  mgmt.passwordIsHash = true;
  mgmt.hasScript = true;
  // The script path is the MAC with its colons removed, under the import folder, plus a fixed file
  // name. The element's text whatever.sh is not used.
  mgmt.scriptFile = "/tmp/import/installation_configuration/0A0B0C0D0E0F/script";
  mgmt.uploadInfo = UploadInfo::False;
  EXPECT_EQ(p.appliances[0], mgmt);

  // Without a password element: empty for custom_ftw, the default in clear text otherwise.
  EXPECT_EQ(p.appliances[1].configFile, "/tmp/import/installation_configuration/0A0B0C0D0E10/config_system.cfg");
  // The config file name is fixed as config_system.cfg, whatever the element holds (here x.cfg).
  EXPECT_EQ(p.appliances[1].password, "");
  // Only the exact lowercase keywords are recognised, so TRUE leaves the field Unset.
  EXPECT_EQ(p.appliances[1].uploadInfo, UploadInfo::Unset);
  // A manual record without a password element gets the default in clear text.
  EXPECT_EQ(p.appliances[2].password, "velka");
  EXPECT_FALSE(p.appliances[2].passwordIsHash);
  EXPECT_EQ(p.appliances[2].configFile, "");
  // CDATA content is taken literally, so the angle brackets stay in the TAK value.
  EXPECT_EQ(p.appliances[3].tak, "t<k>");
  EXPECT_TRUE(p.appliances[3].hasTak);
  EXPECT_EQ(p.appliances[3].uploadInfo, UploadInfo::True);
}

// At level 2 the admin name and admin password are dropped without an error, even for standalone,
// which takes them at level 3. At level 1 even a hashed password is dropped, and the type stays
// manual.
TEST(ParseInitialConfig, AdministratorIsDroppedAtLevelTwoAndPasswordAtLevelOne) {
  Parsed two = Parse(Doc(R"(<appliance mac="m" type="standalone"><admin_name>a</admin_name>)"
                         R"(<admin_pass>b</admin_pass></appliance>)"),
                     2);
  ASSERT_TRUE(two.ok);
  EXPECT_EQ(two.appliances[0].adminName, "");
  EXPECT_FALSE(two.appliances[0].hasAdminPassword);
  EXPECT_EQ(two.appliances[0].password, "velka");
  Parsed one = Parse(Doc(R"(<appliance mac="m" type="manual"><password>$1$x$y</password></appliance>)"), 1);
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(one.appliances[0].password, "");
  EXPECT_FALSE(one.appliances[0].passwordIsHash);
  EXPECT_EQ(one.appliances[0].type, DeploymentType::Manual);
}

TEST(ParseInitialConfig, Hotfixes) {
  // Each child of hotfixes gives a path whatever its tag, so other counts as well. The empty
  // hotfix gives the bare hotfixes folder, and the comment node gives nothing.
  const std::string doc =
      "<config ver=\"2.0\"><hotfixes><hotfix>a.tgz</hotfix><other>b.tgz</other><hotfix/><!-- c --></hotfixes>"
      "<appliances/></config>";
  Parsed p = Parse(doc, 2, true);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.hotfixes, (std::vector<std::string>{"/tmp/import/installation_configuration/hotfixes/a.tgz",
                                                  "/tmp/import/installation_configuration/hotfixes/b.tgz",
                                                  "/tmp/import/installation_configuration/hotfixes/"}));
  EXPECT_TRUE(Parse(doc, 1, false).ok);  // not asked for: not looked at
  // Asked for at level 1, hotfixes count as an unsupported feature.
  ExpectFailure(Parse(doc, 1, true), kFeatures);
}

// The second appliance's unknown type fails the whole parse. The list passed in is emptied,
// including the record it held before. Hotfix paths read before the failure stay appended after
// the earlier entry.
TEST(ParseInitialConfig, FailureEmptiesTheListButKeepsHotfixes) {
  std::vector<std::string> hotfixes{"/earlier.tgz"};
  std::vector<ApplianceConfig> appliances{DefaultRecord(2)};
  RecordingMessages messages;
  InitialConfigRead request;
  request.hotfixes = true;
  // With a trailing slash on the folder, no second slash is added: /f/ gives /f/hotfixes/x.tgz.
  request.folder = "/f/";
  std::string doc =
      "<config><hotfixes><h>x.tgz</h></hotfixes><appliances>"
      "<appliance mac=\"a\" type=\"manual\"/><appliance mac=\"b\" type=\"nope\"/></appliances></config>";
  EXPECT_FALSE(ParseInitialConfig(doc, request, messages, hotfixes, appliances));
  EXPECT_TRUE(appliances.empty());
  EXPECT_EQ(hotfixes, (std::vector<std::string>{"/earlier.tgz", "/f/hotfixes/x.tgz"}));
}

// Text that is not well-formed XML fails with the parse error. Well-formed documents with the
// wrong root or the 1.0 layout succeed with no records and no message.
TEST(ParseInitialConfig, DocumentsThatAreNotConfigurations) {
  const struct {
    std::string bytes;
    bool ok;
  } cases[] = {
      {"", false},
      {"<config><appliances>", false},
      {"<config></confg>", false},
      {"not xml at all", false},
      {"<settings><appliances><appliance type=\"bogus\"/></appliances></settings>", true},  // wrong root: empty
      // Form 1.0: appliances straight under config are not read.
      {"<config ver=\"1.0\">\n\t\t<appliance mac=\"default\">\n\t\t\t<interface></interface>\n\t\t</appliance>\n"
       "</config>\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Parsed p = Parse(c.bytes, 2);
    if (c.ok) {
      EXPECT_TRUE(p.ok);
      EXPECT_TRUE(p.appliances.empty());
      EXPECT_TRUE(p.messages.shown.empty());
    } else {
      ExpectFailure(p, kParseFailed);
    }
  }
}

TEST(ParseInitialConfig, HostileInputFailsCleanlyOrIsCut) {
  // Deep nesting.
  std::string deep;
  // 200000 unclosed levels must fail without crashing. Once closed and put inside config, the same
  // depth parses as a config with no appliances.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  EXPECT_FALSE(Parse(deep, 2).ok);
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  EXPECT_TRUE(Parse("<config>" + deep + "</config>", 2).ok);

  // Over-long values are cut to the field, without splitting a character.
  std::string longHost = std::string(254, 'h') + "\xC3\xA9" + "tail";
  Parsed cut = Parse(
      Doc("<appliance mac=\"0A:0B:0C:0D:0E:0F:99:99\" type=\"single_gw\"><hostname>" + longHost + "</hostname><ipv4>" +
          std::string(40, '1') + "</ipv4><tak>" + std::string(300, 't') + "</tak></appliance>"),
      2);
  ASSERT_TRUE(cut.ok);
  // The 23-character MAC is cut to its first 17 characters.
  EXPECT_EQ(cut.appliances[0].mac, "0A:0B:0C:0D:0E:0F");
  // Whole, the e-acute would cross the field's limit, so it is dropped with everything after it
  // instead of being split, leaving the 254 ASCII bytes.
  EXPECT_EQ(cut.appliances[0].hostname, std::string(254, 'h'));
  // Forty digits are cut to 17. The 300-byte TAK below is cut to 255.
  EXPECT_EQ(cut.appliances[0].ipv4, std::string(17, '1'));
  EXPECT_EQ(cut.appliances[0].tak, std::string(255, 't'));

  // Bytes that are not UTF-8 are dropped, as a wide-character parse drops them.
  Parsed bad = Parse(Doc("<appliance mac=\"m\" type=\"manual\"><hostname>a\xFF\xFE"
                         "b\xC3</hostname></appliance>"),
                     2);
  ASSERT_TRUE(bad.ok);
  EXPECT_EQ(bad.appliances[0].hostname, "ab");
}

TEST(ParseInitialConfig, DetectsUtf16) {
  std::string utf8 = Doc("<appliance mac=\"m\" type=\"manual\"><hostname>caf\xC3\xA9</hostname></appliance>");
  // Starts with FF FE, the byte-order mark of little-endian UTF-16.
  std::string utf16 = "\xFF\xFE";
  // Little-endian UTF-16 with a byte-order mark; the e-acute is U+00E9.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // The two UTF-8 bytes C3 A9 become the single code unit E9 00, and the increment skips the A9.
    if (utf8.compare(i, 2, "\xC3\xA9") == 0) {
      utf16 += "\xE9";
      utf16 += '\0';
      ++i;
      continue;
    }
    utf16 += utf8[i];
    utf16 += '\0';
  }
  Parsed p = Parse(utf16, 2);
  ASSERT_TRUE(p.ok);
  // The hostname comes back as UTF-8, as it would from the UTF-8 form of the same document.
  EXPECT_EQ(p.appliances[0].hostname, "caf\xC3\xA9");
}

TEST(ReadInitialConfig, FromTheVolume) {
  test::TempDir dir;
  HostFileSystem fs(dir.path());
  RecordingMessages messages;
  std::vector<std::string> hotfixes;
  std::vector<ApplianceConfig> appliances{DefaultRecord(2)};
  InitialConfigRead request;
  // A missing file gives the same parse error box as bad content, and the list passed in is
  // emptied.
  EXPECT_FALSE(ReadInitialConfig(messages, fs, "initial.config", request, hotfixes, appliances));
  EXPECT_TRUE(appliances.empty());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], ErrorBox(kParseFailed, "Brevane", true));

  // Far larger than any configuration: refused before it is read into memory.
  std::string big = Doc("") + std::string(kMaxConfigFileBytes, ' ');
  test::WriteTextFile(dir / "initial.config", big);
  EXPECT_FALSE(ReadInitialConfig(messages, fs, "initial.config", request, hotfixes, appliances));
  EXPECT_EQ(messages.shown.size(), 2u);

  test::WriteTextFile(dir / "initial.config", Doc("<appliance mac=\"m\" type=\"manual\"/>"));
  // With a default request, a small valid file is read into one record.
  EXPECT_TRUE(ReadInitialConfig(messages, fs, "initial.config", request, hotfixes, appliances));
  EXPECT_EQ(appliances.size(), 1u);
}

// --- writer and reader together -------------------------------------------------

// A record of each type as the editor stores it at a level.
std::vector<ApplianceConfig> EveryType(int level) {
  // Records follow the order of kAllDeploymentTypes. Only the manual type exists at level 1, and
  // the catch-all default record comes last.
  std::vector<ApplianceConfig> records;
  int n = 0;
  for (DeploymentType type : kAllDeploymentTypes) {
    if (level < 2 && type != DeploymentType::Manual) continue;
    ApplianceConfig r = EmptyRecord(level);
    r.type = type;
    r.mac = "0A:0B:0C:0D:0E:1" + std::to_string(n++);
    r.ipv4 = "10.1.0." + std::to_string(n);
    r.subnet = "255.255.0.0";
    r.defaultGw = "10.1.255.254";
    if (level >= 2) {
      r.hostname = "host-" + std::to_string(n);
      // Passwords, TAK, admin name and admin password carry XML-special characters, so the
      // writer's escaping and the reader's decoding are both exercised. custom_ftw records have no
      // password.
      r.password = type == DeploymentType::CustomFtw ? "" : "Pass<&>" + std::to_string(n);
      if (TypeUsesTak(type)) {
        r.hasTak = true;
        r.tak = "tak&<" + std::to_string(n);
      }
      // Admin fields exist only at level 3 and only for types that use them, matching what the
      // reader drops at lower levels.
      if (level >= 3 && TypeUsesAdmin(type)) {
        r.adminName = "admin\"" + std::to_string(n);
        r.hasAdminPassword = true;
        r.adminPassword = "adm'" + std::to_string(n);
      }
      if (type == DeploymentType::CustomFtw) r.configFile = "/cfg/ftw.cfg";
      // upload_info alternates between True and False for basic types. A script is set on even n,
      // so both states of each appear.
      if (IsBasicType(type)) r.uploadInfo = n % 2 ? UploadInfo::True : UploadInfo::False;
      r.hasScript = n % 2 == 0;
      if (r.hasScript) r.scriptFile = "/s/post&.sh";
    }
    records.push_back(r);
  }
  records.push_back(DefaultRecord(level));
  return records;
}

TEST(RoundTrip, EveryTypeAtEveryLevel) {
  for (int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    std::vector<ApplianceConfig> original = EveryType(level);
    // Written in the default form at the record's level, with no hotfixes, then read back at the
    // same level.
    std::string text = BuildInitialConfig({}, level, {}, original);
    Parsed p = Parse(text, level);
    ASSERT_TRUE(p.ok) << text;
    ASSERT_EQ(p.appliances.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
      ApplianceConfig want = original[i];
      const ApplianceConfig& got = p.appliances[i];
      // The reader rebuilds file paths under the import folder named by the MAC without colons, so
      // the expected paths are made the same way.
      std::string folder = "/tmp/import/installation_configuration/" + want.mac;
      std::erase(folder, ':');
      if (want.type == DeploymentType::CustomFtw) want.configFile = folder + "/config_system.cfg";
      if (want.hasScript) want.scriptFile = folder + "/script";
      // A clear password comes back as a hash. It is checked with Md5CryptVerify and then copied
      // into the expected record, so the remaining fields compare equal.
      if (!want.password.empty()) {
        EXPECT_TRUE(Md5CryptVerify(want.password, got.password)) << got.password;
        want.password = got.password;
        want.passwordIsHash = true;
      }
      EXPECT_EQ(got, want) << typeKeyword(want.type);
    }
    // Written back, a stored hash stays as it is, and reads the same again.
    Parsed again = Parse(BuildInitialConfig({}, level, {}, p.appliances), level);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.appliances, p.appliances);
  }
}

// --- legacy import ------------------------------------------------------------

struct Imported {
  bool ok = false;
  std::vector<ApplianceConfig> appliances{EmptyRecord(2)};  // the list before
  RecordingMessages messages;
};

// The record held before the import is marked, so a refusal can be seen to leave the list
// untouched. A successful import replaces it.
Imported Import(const std::string& bytes, int level) {
  Imported i;
  i.appliances[0].mac = "before";
  i.ok = ParseLegacyConfig(bytes, level, i.messages, i.appliances);
  return i;
}

// A version of 2.0, or one with a leading space, gets the version message. A non-empty interface
// gets the interface message. A config-level script, an unclosed document and empty input are
// refused with no box.
TEST(LegacyImport, VersionScriptAndInterfaceRefusals) {
  const struct {
    std::string bytes;
    const char* message;  // "" when refused silently
  } cases[] = {
      {"<config ver=\"2.0\"/>",
       "You can only open xml files created by older version of Brevane, for newer "
       "version open zip file."},
      {"<config ver=\" 1.01\"/>",
       "You can only open xml files created by older version of Brevane, for newer "
       "version open zip file."},
      {"<config><appliance mac=\"a\"><interface>eth1</interface></appliance></config>",
       "We no longer support selecting managment interface."},
      {"<config><script/></config>", ""},
      {"<config>", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Imported i = Import(c.bytes, 2);
    EXPECT_FALSE(i.ok);
    // On each refusal the earlier list stays as it was.
    ASSERT_EQ(i.appliances.size(), 1u);
    EXPECT_EQ(i.appliances[0].mac, "before");
    if (*c.message) {
      ASSERT_EQ(i.messages.shown.size(), 1u);
      EXPECT_EQ(i.messages.shown[0], ErrorBox(c.message, "Brevane", true));
    } else {
      EXPECT_TRUE(i.messages.shown.empty());
    }
  }
}

// Each appliance read becomes single_gw at level 2 and manual at level 1. A default catch-all
// record is appended only when the file has none, and an unreadable version or a wrong root still
// succeeds. Every record gets the default password in clear text at level 2 and above, and an
// empty one at level 1. One warning box is always shown.
TEST(LegacyImport, ReadsOlderFilesAndAddsTheCatchAll) {
  using Row = std::pair<std::string, DeploymentType>;  // mac and type
  const DeploymentType gw = DeploymentType::SingleGw, manual = DeploymentType::Manual;
  const struct {
    std::string bytes;
    int level;
    std::vector<Row> rows;
  } cases[] = {
      {"<config ver=\"1.0\"><appliance mac=\"0A:0B:0C:0D:0E:0F\"><ipv4>10.0.0.2</ipv4><interface/></appliance>"
       "</config>",
       2,
       {{"0A:0B:0C:0D:0E:0F", gw}, {"default", manual}}},
      // A catch-all in the file is kept as read, and no second one is added.
      {"<config><appliance mac=\"default\"/><appliance mac=\"x\"/></config>", 2, {{"default", gw}, {"x", gw}}},
      {"<config><appliance mac=\"x\"><interface> </interface></appliance></config>",
       1,
       {{"x", manual}, {"default", manual}}},
      {"<config ver=\"abc\"/>", 1, {{"default", manual}}},
      {"<settings><appliance mac=\"x\"/></settings>", 3, {{"default", manual}}},  // wrong root
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Imported i = Import(c.bytes, c.level);
    ASSERT_TRUE(i.ok);
    std::vector<Row> rows;
    for (const ApplianceConfig& r : i.appliances) {
      rows.emplace_back(r.mac, r.type);
      EXPECT_EQ(r.password, c.level >= 2 ? "velka" : "");
      EXPECT_FALSE(r.passwordIsHash);
    }
    EXPECT_EQ(rows, c.rows);
    ASSERT_EQ(i.messages.shown.size(), 1u);
    EXPECT_EQ(i.messages.shown[0], WarningBox(kLegacyNotice, "Brevane", true));
  }
}

TEST(LegacyImport, TakesWhatTheWriterWritesInForm10) {
  // Level 1 records written in form 1.0 must come back from the legacy import exactly equal,
  // catch-all included.
  std::vector<ApplianceConfig> records = EveryType(1);
  InitialConfigWrite options;
  options.form = InitialConfigForm::V1;
  Imported i = Import(BuildInitialConfig(options, 1, {}, records), 1);
  ASSERT_TRUE(i.ok);
  EXPECT_EQ(i.appliances, records);
}

TEST(LegacyImport, FromTheVolume) {
  test::TempDir dir;
  HostFileSystem fs(dir.path());
  RecordingMessages messages;
  std::vector<ApplianceConfig> appliances;
  // Unlike ReadInitialConfig, a missing file fails here with no message box.
  EXPECT_FALSE(ImportLegacyConfig(messages, fs, "old.xml", 2, appliances));
  EXPECT_TRUE(messages.shown.empty());
  test::WriteTextFile(dir / "old.xml", "<config><appliance mac=\"x\"/></config>");
  EXPECT_TRUE(ImportLegacyConfig(messages, fs, "old.xml", 2, appliances));
  // The one appliance in the file plus the appended catch-all.
  EXPECT_EQ(appliances.size(), 2u);
}

}  // namespace
}  // namespace brevane
