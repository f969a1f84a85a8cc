/*
 * Tests the field validators behind the appliance editor, and ValidateApplianceForStore, which
 * combines them into a list of FieldError in the editor's field order. The single-field checks
 * return a verdict, a bool or an optional message, with message texts from validation_text. The
 * store rules depend on an EditorContext: the existing records for MAC uniqueness, the level,
 * whether the record is new and its original MAC, and flags that skip the password checks. Files
 * named by a record are looked up on the real file system, so the fixture creates one in a
 * temporary directory.
 */
#include "autoconf/validation.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace brevane {
namespace {

namespace text = validation_text;

TEST(ValidateHostname, VerdictsAndMessages) {
  const struct {
    std::string name;
    HostnameVerdict verdict;
    const char* message;
  } cases[] = {
      {"", HostnameVerdict::Valid, ""},
      {"gw-01", HostnameVerdict::Valid, ""},
      {"a_b", HostnameVerdict::Valid, ""},
      {"_a", HostnameVerdict::Valid, ""},
      {"a.b-c", HostnameVerdict::Valid, ""},
      {"010.1.1.1", HostnameVerdict::Valid, ""},
      {"1.2.3", HostnameVerdict::Valid, ""},
      {std::string(255, 'a'), HostnameVerdict::Valid, ""},
      {std::string(256, 'a'), HostnameVerdict::Invalid, text::kHostnameTooLong},
      {"a ", HostnameVerdict::Invalid, text::kHostnameLastCharacter},
      {"a\t", HostnameVerdict::Invalid, text::kHostnameLastCharacter},
      {"a\n", HostnameVerdict::Invalid, text::kHostnameLastCharacter},
      {"10.1.1.1", HostnameVerdict::Address, text::kHostnameIsAddress},
      {"-a", HostnameVerdict::Invalid, text::kHostnamePartStart},
      {".a", HostnameVerdict::Invalid, text::kHostnamePartStart},
      {"a..b", HostnameVerdict::Invalid, text::kHostnamePartStart},
      {"a.-b", HostnameVerdict::Invalid, text::kHostnamePartStart},
      {"a b", HostnameVerdict::Invalid, text::kHostnameOddCharacters},
      {"caf\xC3\xA9", HostnameVerdict::Invalid, text::kHostnameOddCharacters},
      {"a-", HostnameVerdict::Invalid, text::kHostnameEnd},
      {"a.", HostnameVerdict::Invalid, text::kHostnameEnd},
      {"a-b-", HostnameVerdict::Invalid, text::kHostnameEnd},
  };
  for (const auto& c : cases) {
    HostnameCheck check = validateHostname(c.name);
    EXPECT_EQ(check.verdict, c.verdict) << c.name;
    EXPECT_EQ(check.message, c.message) << c.name;
  }
}

// The text must hold exactly four decimal octets of 0 to 255, with no leading zero ("01" and "04"
// fail), no empty octet and no surrounding whitespace. A long run of leading zeros is refused as
// well.
TEST(IsDottedQuad, StrictFourOctets) {
  const struct {
    const char* text;
    bool quad;
  } cases[] = {
      {"1.2.3.4", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"100.20.3.0", true},
      {"", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"256.1.1.1", false},
      {"01.2.3.4", false},
      {"1.2.3.04", false},
      {"1.2.3.004", false},
      {"1.2.3.010", false},
      {"1..3.4", false},
      {"1.2.3.", false},
      {" 1.2.3.4", false},
      {"1.2.3.4 ", false},
      {"1.2.3.4\n", false},
      {"1.2.3.a", false},
      {"0000000000001.2.3.4", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isDottedQuad(c.text), c.quad) << c.text;
}

// Six two-digit hex groups joined by colons, in any case. The all-zero text and the upper-case
// all-F text are refused, while the lower-case and mixed-case all-F forms pass.
TEST(ValidateMacSyntax, SixHexPairsWithColons) {
  const struct {
    const char* mac;
    bool valid;
  } cases[] = {
      {"0a:1B:2c:3D:4e:5F", true},
      {"ff:ff:ff:ff:ff:ff", true},
      {"00:00:00:00:00:01", true},
      {"FF:FF:FF:FF:FF:Ff", true},
      {"00:00:00:00:00:00", false},
      {"FF:FF:FF:FF:FF:FF", false},
      {"ABC:D:EF:01:23:45", false},
      {"0a-1b-2c-3d-4e-5f", false},
      {"0a:1b:2c:3d:4e:5f:", false},
      {"0a:1b:2c:3d:4e:5g", false},
      {"0a:1b:2c:3d:4e", false},
      {"", false},
      {"Any", false},
      {"0a:1b:2c:3d:4e:5f ", false},
      {"0a:1b:2c:3d:4e::5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validateMacSyntax(c.mac), c.valid) << c.mac;
}

// Plain string equality: a difference in case makes a different MAC, and "default" is matched like
// any other text.
TEST(MacInUse, ExactCaseSensitiveComparison) {
  std::vector<ApplianceConfig> list(2);
  list[0].mac = "aa:bb:cc:dd:ee:ff";
  list[1].mac = "default";
  EXPECT_TRUE(macInUse(list, "aa:bb:cc:dd:ee:ff"));
  EXPECT_FALSE(macInUse(list, "AA:BB:CC:DD:EE:FF"));
  EXPECT_TRUE(macInUse(list, "default"));
  EXPECT_FALSE(macInUse({}, "aa:bb:cc:dd:ee:ff"));
}

TEST(ValidateAddress, HostAddressesOnly) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"10.0.0.1", true},  {"192.168.1.254", true}, {"0.0.0.1", true},          {"255.255.255.254", true},
      {"10.0.0.0", false}, {"0.0.0.0", false},      {"255.255.255.255", false}, {"", false},
      {"10.0.0", false},   {"10.0.0.256", false},   {"10.0.0.1 ", false},       {"a.b.c.d", false},
      {"-1.0.0.1", false}, {"10.0.0.1.", false},    {"1234.0.0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validateAddress(c.text), c.valid) << c.text;
}

// Ones must be followed by zeros. All ones passes and all zeros does not, and any trailing text
// after the last octet fails.
TEST(ValidateSubnetMask, OnesThenZeros) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"255.255.255.255", true}, {"255.255.255.0", true},   {"128.0.0.0", true},
      {"255.255.255.252", true}, {"0.0.0.0", false},        {"255.255.0.255", false},
      {"255.0.255.0", false},    {"0.255.255.255", false},  {"", false},
      {"255.255.255", false},    {"255.255.255.0x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validateSubnetMask(c.text), c.valid) << c.text;
}

TEST(ValidateGateway, OrderOfChecks) {
  const struct {
    const char *gateway, *address, *mask;
    std::optional<std::string> message;
  } cases[] = {
      {"", "192.168.1.1", "255.255.255.0", std::nullopt},
      {"", "", "", std::nullopt},
      {"10.0.0.0", "", "", text::kAddress},
      {"10.0.0.1", "", "255.255.255.0", std::nullopt},
      {"192.168.1.1", "192.168.1.1", "255.255.255.0", text::kGatewayEqualsAddress},
      {"10.0.0.1", "192.168.1.1", "255.255.255.0", text::kGatewaySubnet},
      {"10.0.0.1", "192.168.1.1", "", std::nullopt},
      {"192.168.1.254", "192.168.1.1", "255.255.255.0", std::nullopt},
      {"192.168.2.254", "192.168.1.1", "255.255.0.0", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validateGateway(c.gateway, c.address, c.mask), c.message) << c.gateway << " " << c.address;
  }
}

// Length is checked first: under six characters is short, even for the palindrome "Ab1bA". Six or
// more characters of one class is too simple, and a second class is enough to pass. The palindrome
// test is case-sensitive. 127 is the longest accepted length, since 3 + 124 characters passes and
// 3 + 125 fails.
TEST(ValidatePassword, LengthPalindromeAndComplexity) {
  const struct {
    std::string password;
    std::optional<std::string> message;
  } cases[] = {
      {"abc", text::kPasswordShort},
      {"abcd1", text::kPasswordShort},
      {"", text::kPasswordShort},
      {"abcdef", text::kPasswordSimple},
      {"ABCDEF", text::kPasswordSimple},
      {"!@#$%^", text::kPasswordSimple},
      {"abcde1", std::nullopt},
      {"abcdeF", std::nullopt},
      {"abc1cba", text::kPasswordPalindrome},
      {"Ab1bA", text::kPasswordShort},
      {"Ab1c1Ba", std::nullopt},  // case-sensitive: not a palindrome
      {"ab1" + std::string(124, 'x'), std::nullopt},
      {"ab1" + std::string(125, 'x'), text::kPasswordLong},
  };
  for (const auto& c : cases) EXPECT_EQ(validatePassword(c.password), c.message) << c.password;
}

TEST(ValidateTak, FourTo255Characters) {
  EXPECT_FALSE(validateTak("abc"));
  EXPECT_TRUE(validateTak("abcd"));
  EXPECT_TRUE(validateTak(std::string(255, 't')));
  EXPECT_FALSE(validateTak(std::string(256, 't')));
}

TEST(IsAsciiText, RefusesBytesFrom128) {
  // 0x7F still counts as ASCII; any byte of 128 or above makes the text fail.
  EXPECT_TRUE(IsAsciiText("plain ~text\x7f"));
  EXPECT_FALSE(IsAsciiText("caf\xC3\xA9"));
}

// --- the editor's store rules -------------------------------------------------

class StoreRules : public ::testing::Test {
 protected:
  // The file gets content so that the script and config-file checks find a real file. The list
  // holds one taken MAC plus "default", and context.list points into the fixture, which outlives
  // every call.
  void SetUp() override {
    file = dir / "config_system.cfg";
    test::WriteTextFile(file, "x");
    list.resize(2);
    list[0].mac = "00:11:22:33:44:55";
    list[1].mac = "default";
    context.list = &list;
  }

  // A gateway record at level 2 that passes every rule.
  ApplianceDraft Valid() {
    ApplianceDraft d;
    d.record.mac = "0A:0B:0C:0D:0E:0F";
    d.record.type = DeploymentType::SingleGw;
    d.record.ipv4 = "192.168.1.1";
    d.record.subnet = "255.255.255.0";
    d.record.defaultGw = "192.168.1.254";
    d.record.password = "Secret1";
    d.passwordConfirm = "Secret1";
    return d;
  }

  // Keeps only the fields that failed, for tests that do not compare messages.
  std::vector<EditorField> Fields(const ApplianceDraft& d) {
    std::vector<EditorField> fields;
    for (const FieldError& e : ValidateApplianceForStore(d, context)) fields.push_back(e.field);
    return fields;
  }

  test::TempDir dir;
  std::string file;
  std::vector<ApplianceConfig> list;
  EditorContext context;
};

TEST_F(StoreRules, ValidRecordPasses) {
  EXPECT_TRUE(ValidateApplianceForStore(Valid(), context).empty());
}

TEST_F(StoreRules, EveryFailureInTheEditorsOrder) {
  ApplianceDraft d;
  d.record.mac = "00:11:22:33:44:55";  // already in the list
  d.record.type = DeploymentType::PrimaryMgmt;
  d.record.hasAdminPassword = true;
  d.adminPasswordConfirm = "x";
  d.record.hostname = "-gw";
  d.record.ipv4 = "10.0.0.0";
  d.record.subnet = "255.0.255.0";
  d.record.defaultGw = "10.0.0.0";
  d.record.password = "abc";
  d.passwordConfirm = "abd";
  d.record.hasScript = true;
  d.record.scriptFile = dir / "missing";
  context.level = 3;
  std::vector<FieldError> expected = {
      {EditorField::Mac, text::kMacInUse},
      {EditorField::AdminName, text::kAdminName},
      {EditorField::AdminPassword, text::kAdminPassword},
      {EditorField::AdminPasswordConfirm, text::kAdminPasswordConfirm},
      {EditorField::Hostname, text::kHostnamePartStart},
      {EditorField::Address, text::kAddress},
      {EditorField::SubnetMask, text::kSubnetMask},
      {EditorField::Gateway, text::kAddress},
      {EditorField::Password, text::kPasswordShort},
      {EditorField::PasswordConfirm, text::kPasswordConfirm},
      {EditorField::ScriptFile, text::kFileNotFound},
  };
  EXPECT_EQ(ValidateApplianceForStore(d, context), expected);
}

TEST_F(StoreRules, MacSyntaxUniquenessAndTheCatchAll) {
  ApplianceDraft d = Valid();
  d.record.mac = "0a-0b-0c-0d-0e-0f";
  // A malformed MAC gives only the syntax message.
  EXPECT_EQ(ValidateApplianceForStore(d, context), (std::vector<FieldError>{{EditorField::Mac, text::kMacSyntax}}));
  d.record.mac = "Any";
  // "Any" passes even though it is not six hex groups.
  EXPECT_TRUE(Fields(d).empty());
  // An existing record keeps its own MAC; changing it to another record's is refused.
  context.isNew = false;
  context.originalMac = "00:11:22:33:44:55";
  d.record.mac = "00:11:22:33:44:55";
  EXPECT_TRUE(Fields(d).empty());
  // The original MAC now differs, so keeping 00:11:22:33:44:55 collides with list[0].
  context.originalMac = "0A:0B:0C:0D:0E:0F";
  EXPECT_EQ(Fields(d), std::vector<EditorField>{EditorField::Mac});
}

// TAK errors appear only for a type that uses a TAK. Standalone ignores a bad TAK, while
// SecondaryMgmt checks it and passes once both texts have four characters and are equal.
TEST_F(StoreRules, TakOnlyWhenOwnTakAndTypeUsesIt) {
  ApplianceDraft d = Valid();
  d.record.hasTak = true;
  d.record.tak = "abc";
  d.takConfirm = "abcd";
  EXPECT_EQ(Fields(d), (std::vector<EditorField>{EditorField::Tak, EditorField::TakConfirm}));
  d.record.type = DeploymentType::Standalone;
  EXPECT_TRUE(Fields(d).empty());
  d.record.type = DeploymentType::SecondaryMgmt;
  d.record.tak = "abcd";
  EXPECT_TRUE(Fields(d).empty());
}

// At level 3, Standalone needs an administrator name and SecondaryMgmt does not. The administrator
// password only needs a matching confirmation.
TEST_F(StoreRules, AdministratorOnlyAtLevelThreeForManagementTypes) {
  ApplianceDraft d = Valid();
  d.record.type = DeploymentType::Standalone;
  EXPECT_TRUE(Fields(d).empty());  // level 2
  context.level = 3;
  EXPECT_EQ(Fields(d), std::vector<EditorField>{EditorField::AdminName});
  d.record.adminName = "admin";
  EXPECT_TRUE(Fields(d).empty());  // no own password: nothing to check
  d.record.hasAdminPassword = true;
  d.record.adminPassword = "x";
  d.adminPasswordConfirm = "x";
  EXPECT_TRUE(Fields(d).empty());  // the administrator password has no other rule
  d.record.type = DeploymentType::SecondaryMgmt;
  d.record.adminName.clear();
  EXPECT_TRUE(Fields(d).empty());
}

// For CustomFtw the config file must name an existing regular file. Network and password may stay
// blank, but one network value or a typed confirmation brings back the full rules for that group.
// The gateway passes here because no address is given, so only Address and SubnetMask fail.
TEST_F(StoreRules, CustomFirstTimeNeedsTheFileAndMayLeaveNetworkAndPasswordBlank) {
  ApplianceDraft d;
  d.record.mac = "0A:0B:0C:0D:0E:0F";
  d.record.type = DeploymentType::CustomFtw;
  d.record.configFile = dir / "missing.cfg";
  EXPECT_EQ(Fields(d), std::vector<EditorField>{EditorField::ConfigFile});
  d.record.configFile = dir.path();  // a directory is not a file
  EXPECT_EQ(Fields(d), std::vector<EditorField>{EditorField::ConfigFile});
  d.record.configFile = file;
  EXPECT_TRUE(Fields(d).empty());
  // One network field given: the address and mask rules apply again.
  d.record.defaultGw = "10.0.0.1";
  EXPECT_EQ(Fields(d), (std::vector<EditorField>{EditorField::Address, EditorField::SubnetMask}));
  d.record.defaultGw.clear();
  // Only the confirmation typed: the password rules apply.
  d.passwordConfirm = "x";
  EXPECT_EQ(Fields(d), (std::vector<EditorField>{EditorField::Password, EditorField::PasswordConfirm}));
}

// "velka" fails as too short. The password checks are then skipped when the default is shown, when
// a stored hash is kept (even with a mismatched confirmation), and for a Manual record at level 1.
TEST_F(StoreRules, PasswordSkippedForStoredHashDefaultShownAndLevelOne) {
  ApplianceDraft d = Valid();
  d.record.password = "velka";
  d.passwordConfirm = "velka";
  EXPECT_EQ(Fields(d), std::vector<EditorField>{EditorField::Password});
  context.defaultShown = true;
  EXPECT_TRUE(Fields(d).empty());
  context.defaultShown = false;
  context.storedHash = true;
  d.record.password = "$1$abcdefgh$0123456789012345678901";
  d.passwordConfirm = "??????";
  EXPECT_TRUE(Fields(d).empty());
  context.storedHash = false;
  context.level = 1;
  d.record.type = DeploymentType::Manual;
  EXPECT_TRUE(Fields(d).empty());
}

TEST_F(StoreRules, ScriptMustExistWhenAttached) {
  ApplianceDraft d = Valid();
  d.record.hasScript = true;
  d.record.scriptFile = "";
  // An attached script with an empty path counts as not found.
  EXPECT_EQ(Fields(d), std::vector<EditorField>{EditorField::ScriptFile});
  d.record.scriptFile = file;
  EXPECT_TRUE(Fields(d).empty());
}

TEST_F(StoreRules, HostnameThatIsAnAddressAndGatewayOutsideTheSubnet) {
  ApplianceDraft d = Valid();
  d.record.hostname = "10.1.1.1";
  d.record.defaultGw = "10.0.0.1";
  // Both messages come back: an address-like hostname does not stop the gateway's subnet check.
  EXPECT_EQ(ValidateApplianceForStore(d, context),
            (std::vector<FieldError>{{EditorField::Hostname, text::kHostnameIsAddress},
                                     {EditorField::Gateway, text::kGatewaySubnet}}));
}

}  // namespace
}  // namespace brevane
