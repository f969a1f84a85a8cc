/*
 * Tests the usage statistics: the table of control-id symbols, how window messages and named
 * events become records in a UsageLog, and the counters logged for configurations and confirmed
 * writes. It also tests the two XML files built from the log. Window events go to the generic
 * stream and named events to the specific one. The FileText functions render a stream, and the
 * Write functions store that text through a HostFileSystem. A FakeClock supplies every timestamp.
 */
#include "stats/usage_stats.h"

#include <gtest/gtest.h>

#include "platform/host_file_system.h"
#include "stats/resource_symbols.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

using test::FakeClock;

TEST(ResourceSymbols, TableIsCompleteSortedAndFallsBackToDecimal) {
  auto table = ResourceSymbolTable();
  EXPECT_EQ(table.size(), 153u);
  // Strictly rising ids, which also rules out duplicates.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].id, table[i].id);
  EXPECT_EQ(ResourceSymbolName(2), "IDOK2");
  EXPECT_EQ(ResourceSymbolName(115), "ld_linux_sys");
  EXPECT_EQ(ResourceSymbolName(1004), "ID_GO");
  EXPECT_EQ(ResourceSymbolName(1129), "IDC_KEEL_1_WARNING");
  EXPECT_EQ(ResourceSymbolName(1130), "IDC_VERIFY");
  // Ids missing from the table, such as 1001 and 0, come back as decimal text.
  EXPECT_EQ(ResourceSymbolName(1001), "1001");
  EXPECT_EQ(ResourceSymbolName(0), "0");
}

TEST(RecordWindowEvent, RecordsOnlyTheOperatorsActions) {
  // Init dialog and close are recorded whatever the control. A command or notify is recorded only
  // for the listed codes; the others give nothing. A command uses only the control's low word, so
  // 0x10000 + 1004 still names ID_GO.
  const struct {
    WindowMessage message;
    int control, code;
    const char* type;  // nullptr: nothing recorded
    const char* item;
  } cases[] = {
      {WindowMessage::InitDialog, 0, 0, "init dialog", ""},
      {WindowMessage::Close, 1004, 0, "close windows by pressing x", ""},
      {WindowMessage::Command, 1004, notify::kButtonClicked, "button pressed", "ID_GO"},
      {WindowMessage::Command, 1009, notify::kComboSelectionChanged, "combobox selection changed", "IDC_DESTINATION"},
      {WindowMessage::Command, 1009, notify::kComboSetFocus, "combobox get focus", "IDC_DESTINATION"},
      {WindowMessage::Command, 1009, notify::kComboKillFocus, "combobox lost focus", "IDC_DESTINATION"},
      {WindowMessage::Command, 1046, notify::kEditSetFocus, "editbox get focus", "IDC_APP_HOSTNAME"},
      {WindowMessage::Command, 1046, notify::kEditKillFocus, "editbox lost focus", "IDC_APP_HOSTNAME"},
      {WindowMessage::Command, 1001, notify::kButtonClicked, "button pressed", "1001"},
      {WindowMessage::Command, 0x10000 + 1004, notify::kButtonClicked, "button pressed", "ID_GO"},  // low word
      {WindowMessage::Command, 1004, 2, nullptr, nullptr},
      {WindowMessage::Command, 1004, 5, nullptr, nullptr},
      {WindowMessage::Command, 1004, 0x300, nullptr, nullptr},
      {WindowMessage::Notify, 1042, notify::kListItemChanging, "notify item change", "IDC_LIST_CONFIG"},
      {WindowMessage::Notify, 1042, notify::kListItemChanged, "notify item change", "IDC_LIST_CONFIG"},
      {WindowMessage::Notify, 1042, notify::kClick, "notify click", "IDC_LIST_CONFIG"},
      {WindowMessage::Notify, 1042, notify::kDoubleClick, "notify double click", "IDC_LIST_CONFIG"},
      {WindowMessage::Notify, 1042, -12, nullptr, nullptr},
      {WindowMessage::Other, 1004, 0, nullptr, nullptr},
  };
  FakeClock clock;
  for (const auto& c : cases) {
    UsageLog log;
    RecordWindowEvent(log, clock, {"Halvern Brevane", c.message, c.control, c.code});
    if (!c.type) {
      EXPECT_TRUE(log.generic().empty()) << c.control << "/" << c.code;
      continue;
    }
    ASSERT_EQ(log.generic().size(), 1u) << c.type;
    // The stamp is the fake clock's reading, which this test never changes.
    EXPECT_EQ(log.generic()[0], (UsageEvent{1'700'000'000, "Halvern Brevane", c.item, c.type}));
  }
}

TEST(UsageLog, EachStreamKeepsItsOwnFirstThousand) {
  FakeClock clock;
  UsageLog log;
  // 1001 events: the first 1000 are kept and the last dropped, so the newest kept stamp is 999.
  for (int i = 0; i < 1001; ++i) {
    clock.seconds = i;
    RecordWindowEvent(log, clock, {"w", WindowMessage::InitDialog, 0, 0});
  }
  EXPECT_EQ(log.generic().size(), 1000u);
  EXPECT_EQ(log.generic().back().timestamp, 999);
  EXPECT_TRUE(log.specific().empty());
  for (int i = 0; i < 1000; ++i) RecordUsageEvent(log, clock, "w", "e", std::to_string(i));
  // The specific stream has its own 1000 cap, so "dropped" is never kept.
  RecordUsageEvent(log, clock, "w", "e", "dropped");
  EXPECT_EQ(log.specific().size(), 1000u);
  EXPECT_EQ(log.specific().back().detail, "999");
}

ApplianceConfig Appliance(DeploymentType type, bool script = false) {
  ApplianceConfig a;
  a.type = type;
  a.hasScript = script;
  return a;
}

// Flattens the specific stream to item=detail strings so whole sequences compare at once.
std::vector<std::string> Names(const UsageLog& log) {
  std::vector<std::string> names;
  for (const auto& e : log.specific()) names.push_back(e.item + "=" + e.detail);
  return names;
}

TEST(RecordConfigurationCounters, CountsPerTypeInTypeOrder) {
  FakeClock clock;
  UsageLog empty;
  // For an empty list only the total, 0, is recorded; no script or type counts appear.
  RecordConfigurationCounters(empty, clock, "w", {});
  EXPECT_EQ(Names(empty), std::vector<std::string>{"number of configurations=0"});

  UsageLog mixed;
  // Type counts come in a fixed order, not input order, and the out-of-range value 9 counts as
  // Unknown type. Two of the five have scripts.
  RecordConfigurationCounters(mixed, clock, "w",
                              {Appliance(DeploymentType::Manual), Appliance(DeploymentType::ClusterGw, true),
                               Appliance(static_cast<DeploymentType>(9)), Appliance(DeploymentType::Manual, true),
                               Appliance(DeploymentType::SingleGw)});
  EXPECT_EQ(Names(mixed), (std::vector<std::string>{
                              "number of configurations=5",
                              "number of additional script=2",
                              "number of configuration with the type: Single gateway=1",
                              "number of configuration with the type: Cluster gateway=1",
                              "number of configuration with the type: Manual=2",
                              "number of configuration with the type: Unknown type=1",
                          }));
}

TEST(RecordWriteConfirmation, RecordsInOrderAndCountsEveryWrite) {
  FakeClock clock;
  UsageLog log;
  int writeCount = 1;
  const std::vector<ApplianceConfig> appliances = {Appliance(DeploymentType::Manual)};
  const std::vector<std::string> hotfixes = {"/srv/hotfixes/first hotfix.tgz", "/srv/hotfixes/da.tar"};
  ConfirmedWrite write{false, "R81.20", 3, appliances, hotfixes, false, "Install with the default settings"};
  RecordWriteConfirmation(log, clock, "Warning", write, writeCount);
  // The burn count is writeCount's value, and each hotfix is recorded by its file name after the
  // last slash.
  EXPECT_EQ(Names(log), (std::vector<std::string>{
                            "ISO version=R81.20",
                            "auto configuration version=3",
                            "number of burns=1",
                            "number of configurations=1",
                            "number of configuration with the type: Manual=1",
                            "use hotfix=first hotfix.tgz",
                            "use hotfix=da.tar",
                            "installation type=Install with the default settings",
                        }));
  EXPECT_EQ(writeCount, 2);

  write.confirmBeforeInstall = true;
  write.installationType = "ignored";
  RecordWriteConfirmation(log, clock, "Warning", write, writeCount);
  // The first write left eight records, so index 10 is the second write's burn count, now 2.
  EXPECT_EQ(Names(log)[10], "number of burns=2");
  // With confirmBeforeInstall set, local boot replaces the given installation type.
  EXPECT_EQ(Names(log).back(), "installation type=local boot");

  UsageLog diag;
  int diagCount = 1;
  const ConfirmedWrite diagnostics{true, "", 0, appliances, hotfixes, true, "x"};
  // A write with its first flag set records nothing, yet writeCount still goes up.
  RecordWriteConfirmation(diag, clock, "Warning", diagnostics, diagCount);
  EXPECT_TRUE(diag.specific().empty());
  EXPECT_EQ(diagCount, 2);
}

TEST(StatisticsFiles, GoldenBytes) {
  FakeClock clock;
  UsageLog log;
  clock.seconds = 1700000001;
  RecordWindowEvent(log, clock, {"Halvern Brevane", WindowMessage::Command, 1004, notify::kButtonClicked});
  clock.seconds = -5;  // a clock before 1970 still prints as a signed number
  RecordWindowEvent(log, clock, {"", WindowMessage::InitDialog, 0, 0});
  clock.seconds = 1700000002;
  RecordUsageEvent(log, clock, "Warning", "ISO version", "R81.20");
  RecordUsageEvent(log, clock, "Config", "use hotfix", "fix<1>&'2\".tgz");

  EXPECT_EQ(GenericEventFileText(log),
            "<?xml version=\"1.0\"?>\n<Brevane_generic_usage>\n"
            "\t<HVDiagEvent keyname=\"brevane_raw_usage\">\n"
            "\t\t<HVDiagEventStat keyname=\"timestamp\">1700000001</HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"dialog_name\">Halvern Brevane</HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"msg_type\">button pressed</HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"dialog_item\">ID_GO</HVDiagEventStat>\n"
            "\t</HVDiagEvent>\n"
            "\t<HVDiagEvent keyname=\"brevane_raw_usage\">\n"
            "\t\t<HVDiagEventStat keyname=\"timestamp\">-5</HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"dialog_name\"></HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"msg_type\">init dialog</HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"dialog_item\"></HVDiagEventStat>\n"
            "\t</HVDiagEvent>\n"
            "</Brevane_generic_usage>\n");
  // The detail's <, >, &, ' and " come out as XML entities.
  EXPECT_EQ(UsagePatternFileText(log),
            "<?xml version=\"1.0\"?>\n<Brevane_usage_pattern>\n"
            "\t<HVDiagEvent keyname=\"brevane_specific_usage\">\n"
            "\t\t<HVDiagEventStat keyname=\"timestamp\">1700000002</HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"dialog_name\">Warning</HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"event_name\">ISO version</HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"event_data\">R81.20</HVDiagEventStat>\n"
            "\t</HVDiagEvent>\n"
            "\t<HVDiagEvent keyname=\"brevane_specific_usage\">\n"
            "\t\t<HVDiagEventStat keyname=\"timestamp\">1700000002</HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"dialog_name\">Config</HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"event_name\">use hotfix</HVDiagEventStat>\n"
            "\t\t<HVDiagEventStat keyname=\"event_data\">fix&lt;1&gt;&amp;&apos;2&quot;.tgz</HVDiagEventStat>\n"
            "\t</HVDiagEvent>\n"
            "</Brevane_usage_pattern>\n");
}

// The files declare no encoding, so they are read as UTF-8: an 8-bit release name
// or a control character in a recorded text would make them unreadable.
TEST(StatisticsFiles, EightBitTextsAndControlsKeepTheFilesWellFormed) {
  test::TempDir dir;
  HostFileSystem fs(dir.path());
  FakeClock clock;
  UsageLog log;
  RecordUsageEvent(log, clock, "Warning", "ISO version", "Caf\xE9 Q70 \x80");
  RecordUsageEvent(log, clock, "Config", "use hotfix",
                   "a\x01\x1B\rb\tc\n\x7F\x81"
                   "d");
  RecordWindowEvent(log, clock, {"Caf\xE9\x02", WindowMessage::InitDialog, 0, 0});
  const std::string text = UsagePatternFileText(log);
  // Bytes at 0x80 and above are re-encoded as UTF-8. The control bytes are dropped, except tab and
  // newline, along with \x81.
  EXPECT_NE(text.find(">Caf\xC3\xA9 Q70 \xE2\x82\xAC</"), std::string::npos) << text;
  EXPECT_NE(text.find(">ab\tc\nd</"), std::string::npos) << text;
  EXPECT_NE(GenericEventFileText(log).find(">Caf\xC3\xA9</"), std::string::npos);

  WriteUsagePatternFile(fs, "usage_pattern_stat.xml", log);
  WriteGenericEventFile(fs, "generic_event_stat.xml", log);
  std::string out;
  // xmllint must accept both files as written to disk.
  EXPECT_EQ(test::RunCommand("xmllint --noout '" + dir / "usage_pattern_stat.xml" + "' '" +
                                 dir / "generic_event_stat.xml" + "' 2>&1",
                             &out),
            0)
      << out;
}

TEST(StatisticsFiles, WrittenWholeAndSilentWhenTheyCannotBe) {
  test::TempDir dir;
  HostFileSystem fs(dir.path());
  FakeClock clock;
  UsageLog log;
  RecordUsageEvent(log, clock, "w", "first stick", "");
  ASSERT_EQ(fs.makeDirectory("installation_configuration"), 0);
  WriteUsagePatternFile(fs, "installation_configuration/usage_pattern_stat.xml", log);
  WriteGenericEventFile(fs, "installation_configuration/generic_event_stat.xml", log);
  // A second stick gets the first stick's events too.
  RecordUsageEvent(log, clock, "w", "second stick", "");
  // Rewriting stores the whole log, the first stick's event included. The generic file holds only
  // its empty root.
  WriteUsagePatternFile(fs, "installation_configuration/usage_pattern_stat.xml", log);
  EXPECT_EQ(test::ReadTextFile(dir / "installation_configuration/usage_pattern_stat.xml"), UsagePatternFileText(log));
  EXPECT_EQ(test::ReadTextFile(dir / "installation_configuration/generic_event_stat.xml"),
            "<?xml version=\"1.0\"?>\n<Brevane_generic_usage>\n</Brevane_generic_usage>\n");
  EXPECT_EQ(log.specific().size(), 2u);

  // Writing into a missing folder fails silently and does not create the folder.
  WriteUsagePatternFile(fs, "missing_folder/usage_pattern_stat.xml", log);  // no crash, no file
  EXPECT_FALSE(fs.exists("missing_folder"));
}

}  // namespace
}  // namespace brevane
