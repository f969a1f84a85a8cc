/*
 * Checks the tables and helpers behind appliance configuration records: the keyword, labels and
 * flags of each deployment type, and the mapping between editor choices and types. It also covers
 * how a record is cleared or defaulted at each level, the summary and display texts, and cutting
 * text to a field size without splitting a UTF-8 character.
 */
#include "autoconf/appliance_config.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

// The last row casts a value beyond the listed types, which gets an empty keyword, generic labels
// and every flag false.
TEST(DeploymentTypeTables, KeywordsLabelsAndUses) {
  const struct {
    DeploymentType type;
    const char *keyword, *list, *summary;
    bool tak, admin, basic;
  } cases[] = {
      {DeploymentType::SingleGw, "single_gw", "Single gateway", "Single gateway deployment", true, false, true},
      {DeploymentType::ClusterGw, "cluster_gw", "Cluster gateway", "Cluster gateway deployment", true, false, true},
      {DeploymentType::PrimaryMgmt, "primary_mgmt", "Primary management", "Primary management deployment", false, true,
       true},
      {DeploymentType::SecondaryMgmt, "secondary_mgmt", "Secondary management", "Secondary management deployment", true,
       false, true},
      {DeploymentType::Standalone, "standalone", "Standalone", "Standalone deployment", false, true, true},
      {DeploymentType::CustomFtw, "custom_ftw", "Custom first-time", "Custom first-time wizard", false, false, false},
      {DeploymentType::Manual, "manual", "Manual", "Manual configuration", false, false, false},
      {static_cast<DeploymentType>(9), "", "Unknown type", "Single appliance configuration", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_STREQ(typeKeyword(c.type), c.keyword);
    EXPECT_STREQ(typeListLabel(c.type), c.list);
    EXPECT_STREQ(TypeSummaryLabel(c.type), c.summary);
    EXPECT_EQ(TypeUsesTak(c.type), c.tak);
    EXPECT_EQ(TypeUsesAdmin(c.type), c.admin);
    EXPECT_EQ(IsBasicType(c.type), c.basic);
    // The empty keyword of that last row is not looked up, since no type answers to it.
    if (*c.keyword) {
      EXPECT_EQ(typeFromKeyword(c.keyword), c.type);
    }
  }
  // Keyword lookup is exact: a different case, empty text or a trailing space each give no type.
  EXPECT_EQ(typeFromKeyword("Manual"), std::nullopt);
  EXPECT_EQ(typeFromKeyword(""), std::nullopt);
  EXPECT_EQ(typeFromKeyword("manual "), std::nullopt);
}

TEST(EditorChoices, EveryTypeMapsBothWays) {
  for (DeploymentType type : kAllDeploymentTypes) {
    // At level 2 the choices map back to the type they came from; at level 1 any choices give
    // Manual.
    EXPECT_EQ(TypeFromEditorChoices(EditorChoicesForType(type), 2), type) << typeKeyword(type);
    EXPECT_EQ(TypeFromEditorChoices(EditorChoicesForType(type), 1), DeploymentType::Manual);
  }
  EditorChoices cluster = EditorChoicesForType(DeploymentType::ClusterGw);
  EXPECT_EQ(cluster.configuration, ConfigurationChoice::Basic);
  EXPECT_EQ(cluster.product, ProductChoice::SecurityGateway);
  EXPECT_TRUE(cluster.cluster);
  EXPECT_STREQ(ConfigurationChoiceLabel(ConfigurationChoice::Advanced), "Advanced");
  EXPECT_STREQ(ProductChoiceLabel(ProductChoice::Standalone), "Standalone (Security Management and Gateway)");
}

TEST(Records, EmptyAndDefaultDependOnLevel) {
  ApplianceConfig r;
  r.mac = "aa:bb:cc:dd:ee:ff";
  r.hasTak = true;
  r.tak = "tak!";
  r.uploadInfo = UploadInfo::True;
  // At level 1 clearing drops every field, hasTak and tak included, leaving a default record whose
  // type is Manual; at level 2 the cleared type is SingleGw instead.
  clearRecord(r, 1);
  ApplianceConfig expected;
  expected.type = DeploymentType::Manual;
  EXPECT_EQ(r, expected);
  clearRecord(r, 2);
  EXPECT_EQ(r.type, DeploymentType::SingleGw);

  for (int level : {1, 2, 3}) {
    ApplianceConfig d = DefaultRecord(level);
    EXPECT_EQ(d.mac, "default");
    EXPECT_EQ(d.ipv4, "192.168.1.1");
    EXPECT_EQ(d.subnet, "255.255.255.0");
    EXPECT_EQ(d.defaultGw, "192.168.1.254");
    // The default password is set only from level 2 upward.
    EXPECT_EQ(d.password, level >= 2 ? "velka" : "");
    EXPECT_FALSE(d.passwordIsHash);
    EXPECT_EQ(d.type, DeploymentType::Manual);
  }
}

TEST(Records, SummaryScriptColumnAndCatchAllText) {
  // No records give an empty text, one record gives its type's summary label, and two records give
  // the multiple-appliance text whatever their types.
  EXPECT_EQ(configurationSummary({}), "");
  EXPECT_EQ(configurationSummary({DefaultRecord(2)}), "Manual configuration");
  ApplianceConfig gw = EmptyRecord(2);
  EXPECT_EQ(configurationSummary({gw}), "Single gateway deployment");
  EXPECT_EQ(configurationSummary({gw, DefaultRecord(2)}), "Multiple appliance configuration");
  EXPECT_STREQ(ScriptColumnText(true), "Included");
  EXPECT_STREQ(ScriptColumnText(false), "Not included");
  // The MAC "default" shows as "Any" and maps back; any other MAC passes unchanged both ways.
  EXPECT_EQ(MacDisplayText("default"), "Any");
  EXPECT_EQ(MacDisplayText("AA:BB:CC:DD:EE:FF"), "AA:BB:CC:DD:EE:FF");
  EXPECT_EQ(MacFromDisplayText("Any"), "default");
  EXPECT_EQ(MacFromDisplayText("AA:BB:CC:DD:EE:FF"), "AA:BB:CC:DD:EE:FF");
}

TEST(CutToField, KeepsWholeCharacters) {
  // The cut counts bytes, then backs off to the start of a character the cut would split; for
  // example, 3 bytes of "ab" plus a two-byte character keep only "ab".
  EXPECT_EQ(CutToField("abcdef", 4), "abcd");
  EXPECT_EQ(CutToField("abc", 4), "abc");
  EXPECT_EQ(CutToField("ab\xC3\xA9", 3), "ab");         // two-byte character across the cut
  EXPECT_EQ(CutToField("a\xF0\x9F\x98\x80z", 4), "a");  // four-byte character
  // Five bytes hold the four-byte character whole, so it stays.
  EXPECT_EQ(CutToField("a\xF0\x9F\x98\x80z", 5), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(CutToField("\x80\x80\x80\x80\x80\x80", 5), "\x80\x80\x80\x80\x80");  // not UTF-8: plain cut
}

}  // namespace
}  // namespace brevane
