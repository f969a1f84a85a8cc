/*
 * Exercises ConfigListModel, the window listing the appliance records of a Configuration, with its
 * import, export and editor paths. Rows are shown sorted by MAC, with the catch-all record last as
 * "Any", while config.appliances keeps its stored order. Add and Edit call an injected editor
 * callback. Remove and Import ask through the message service, and Import and Export get paths
 * from a scripted file chooser. Edits change config.appliances directly, and
 * CommitOrRevertAppliances later keeps them or restores committedAppliances, by the window's
 * result.
 */
#include "app/config_list_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include "app/appliance_editor_model.h"
#include "platform/host_file_system.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "scripted_file_chooser.h"
#include "stats/usage_log.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

namespace text = config_list_text;
using C = ConfigListControl;
using Macs = std::vector<std::string>;

// Starts from the blank level-2 record, so every field not set here matches EmptyRecord(2). A
// record with a script also gets a script path built from its MAC.
ApplianceConfig Appliance(const std::string& mac, DeploymentType type = DeploymentType::SingleGw,
                          bool hasScript = false) {
  ApplianceConfig r = EmptyRecord(2);
  r.mac = mac;
  r.type = type;
  r.hasScript = hasScript;
  if (hasScript) r.scriptFile = "/srv/" + mac;
  return r;
}

// An editor that only changes the MAC and confirms.
std::function<bool(ApplianceConfig&)> SetMac(std::string mac) {
  // Returning true tells the model the editor was confirmed.
  return [mac](ApplianceConfig& r) {
    r.mac = mac;
    return true;
  };
}

// The Yes/No question the model asks before Remove and Import, with No as the default answer.
Message Question(std::string text) {
  return {std::move(text), "Brevane", MessageIcon::Information, MessageButtons::YesNo, MessageAnswer::No, true};
}

// Its MAC is "default"; the rows show it as "Any".
const ApplianceConfig kDefault2 = DefaultRecord(2);
const char* const kA = "0A:00:00:00:00:01";
const char* const kB = "0B:00:00:00:00:01";
const char* const kC = "0C:00:00:00:00:01";

class ConfigListModelTest : public ::testing::Test {
 protected:
  // The scratch folder must exist before the services use it; the test fails at once if it can't
  // be made.
  ConfigListModelTest() {
    EXPECT_EQ(mkdir(scratchDir.c_str(), 0700), 0);
    config.enabled = true;
  }

  // The window opens on these records, committed as they are.
  void Open(int level, std::vector<ApplianceConfig> list) {
    // Copying the list into committedAppliances makes Cancel revert to exactly these records.
    config.level = level;
    config.appliances = std::move(list);
    config.committedAppliances = config.appliances;
    model.open();
  }
  // Rows come in display order. ListMacs below gives the stored order, and comparing the two shows
  // that the rows never reorder the list.
  Macs RowMacs() const {
    Macs macs;
    for (const ConfigListRow& row : model.rows()) macs.push_back(row.mac);
    return macs;
  }
  Macs ListMacs() const {
    Macs macs;
    for (const ApplianceConfig& r : config.appliances) macs.push_back(r.mac);
    return macs;
  }
  // The specific events recorded, by name.
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    for (const UsageEvent& e : usage.specific()) {
      // Every event must come from this window and carry no detail, so only the item names are
      // returned.
      EXPECT_EQ(e.dialogName, "Configuration");
      EXPECT_EQ(e.detail, "");
      events.push_back(e.item);
    }
    return events;
  }

  // The record is pushed before the edit runs, so it holds what the editor was handed, not the
  // result.
  struct EditorCall {
    int level;
    ApplianceConfig record;  // as the editor got it
    bool isNew;
  };
  std::vector<EditorCall> editorCalls;
  // What each editor opening does in turn; without one the operator cancels.
  std::deque<std::function<bool(ApplianceConfig&)>> edits;

  test::TempDir dir;
  // Members are built in declaration order: scratchDir needs dir, scratch and services need
  // scratchDir, and model needs every object it refers to, so this order must stay.
  std::string scratchDir = dir / "scratch";
  HostFileSystem scratch{scratchDir};
  test::RecordingMessages messages;
  test::FakeClock clock;
  EmbeddedResources resources{{}};
  Services services{messages, clock, resources, scratch, scratchDir};
  Configuration config;
  test::ScriptedFileChooser files;
  UsageLog usage;
  ConfigListModel model{config, services, files,
                        [this](int level, ApplianceConfig& record, bool isNew) {
                          editorCalls.push_back({level, record, isNew});
                          if (edits.empty()) return false;
                          auto edit = edits.front();
                          edits.pop_front();
                          return edit(record);
                        },
                        usage};
};

// Widths add up to the 400 passed in: 120 + 280 at levels 0 and 1, and 120 + 130 + 150 at levels 2
// and 3. Levels 0 and 4 get editor resource 0.
TEST_F(ConfigListModelTest, ColumnsAndEditorByLevel) {
  const std::vector<ListColumn> two = {{"MAC Address", 120}, {"Configuration Type", 280}};
  const std::vector<ListColumn> three = {
      {"MAC Address", 120}, {"Configuration Type", 130}, {"Additional Configuration", 150}};
  struct Case {
    int level;
    std::vector<ListColumn> columns;
    int editor;
  };
  for (const Case& c :
       {Case{0, two, 0}, Case{1, two, 142}, Case{2, three, 146}, Case{3, three, 146}, Case{4, three, 0}}) {
    Open(c.level, {DefaultRecord(c.level), Appliance(kA)});
    EXPECT_EQ(model.columns(400), c.columns) << c.level;
    EXPECT_EQ(model.editorResource(), c.editor) << c.level;

    // Without a template neither Add nor Edit opens anything.
    editorCalls.clear();
    edits = {SetMac(kB), SetMac(kB)};
    model.pressAdd();
    model.selectRows({0});
    model.EditSelectedAppliance();
    EXPECT_EQ(editorCalls.size(), c.editor ? 2u : 0u) << c.level;
    if (!c.editor) {
      EXPECT_EQ(ListMacs(), (Macs{"default", kA})) << c.level;
      EXPECT_EQ(model.focus(), C::List);
    }
    edits.clear();
  }
}

TEST_F(ConfigListModelTest, RowsAreInByteOrderWithAnyLast) {
  ApplianceConfig odd = Appliance("0D:00:00:00:00:01");
  // A type outside the enum is shown as "Unknown type", not refused.
  odd.type = static_cast<DeploymentType>(9);
  Open(2, {kDefault2, Appliance(kC, DeploymentType::Manual), Appliance(kA),
           Appliance("0b:00:00:00:00:01", DeploymentType::PrimaryMgmt), Appliance(kB, DeploymentType::CustomFtw, true),
           odd});
  // Sorting compares bytes, so uppercase 'D' (0x44) comes before lowercase 'b' (0x62), and the two
  // spellings of 0B are separate rows. A record with a script shows "Included".
  EXPECT_EQ(model.rows(), (std::vector<ConfigListRow>{
                              {kA, "Single gateway", "Not included"},
                              {kB, "Custom first-time", "Included"},
                              {kC, "Manual", "Not included"},
                              {"0D:00:00:00:00:01", "Unknown type", "Not included"},
                              {"0b:00:00:00:00:01", "Primary management", "Not included"},  // byte order: b after D
                              {"Any", "Manual", "Not included"},
                          }));
  EXPECT_TRUE(model.selection().empty());
  EXPECT_FALSE(model.editEnabled());
  EXPECT_FALSE(model.removeEnabled());
  // Opening leaves nothing selected, with focus on Add.
  EXPECT_EQ(model.focus(), C::Add);
  EXPECT_EQ(ListMacs().front(), "default") << "the rows do not reorder the list";

  // The catch-all record need not come first in the list (an import appends it
  // after the others): the rows keep their order all the same.
  Open(2, {Appliance(kB), Appliance(kA), Appliance(kC), kDefault2});
  EXPECT_EQ(RowMacs(), (Macs{kA, kB, kC, "Any"}));
}

TEST_F(ConfigListModelTest, AddPlacesTheNewRowAndSelectsIt) {
  struct Case {
    const char* mac;
    std::size_t row;
  };
  // Each MAC lands at its sorted place around 10:… and 20:…: 05 gives row 0, 15 row 1 and 30 row
  // 2, always ahead of "Any". The new row replaces the earlier selection of row 2.
  for (const Case& c : {Case{"05:00:00:00:00:00", 0}, Case{"15:00:00:00:00:00", 1}, Case{"30:00:00:00:00:00", 2}}) {
    Open(2, {kDefault2, Appliance("10:00:00:00:00:00"), Appliance("20:00:00:00:00:00")});
    model.selectRows({2});
    editorCalls.clear();
    edits = {SetMac(c.mac)};
    model.pressAdd();
    ASSERT_EQ(editorCalls.size(), 1u);
    EXPECT_EQ(editorCalls[0].level, 2);
    // A new record starts blank, as EmptyRecord gives it, and the editor is told it is new.
    EXPECT_EQ(editorCalls[0].record, EmptyRecord(2));
    EXPECT_TRUE(editorCalls[0].isNew);
    EXPECT_EQ(model.rows()[c.row].mac, c.mac);
    EXPECT_EQ(model.rows().back().mac, "Any");
    EXPECT_EQ(model.selection(), std::vector<std::size_t>{c.row}) << c.mac;
    EXPECT_EQ(ListMacs().back(), c.mac) << "the record is appended to the list";
    EXPECT_EQ(model.focus(), C::List);
  }

  // A level-1 appliance starts as a manual one; a cancelled editor adds nothing.
  Open(1, {DefaultRecord(1)});
  model.selectRows({0});
  editorCalls.clear();
  model.pressAdd();
  ASSERT_EQ(editorCalls.size(), 1u);
  EXPECT_EQ(editorCalls[0].record.type, DeploymentType::Manual);
  EXPECT_EQ(RowMacs(), (Macs{"Any"}));
  EXPECT_EQ(config.appliances.size(), 1u);
  EXPECT_EQ(model.selection(), std::vector<std::size_t>{0});
  EXPECT_EQ(model.focus(), C::List);
}

TEST_F(ConfigListModelTest, TheFirstSelectedRowDecides) {
  const std::string mac17 = "FF:00:00:00:00:0A";
  Open(2, {kDefault2, Appliance(kA), Appliance(mac17)});
  struct Case {
    std::vector<std::size_t> rows;
    bool edit, remove;
    std::optional<std::string> record;  // SelectedAppliance's MAC
  };
  // Rows are kA, the FF record and "Any". The first selected row in display order decides, so {2,
  // 1} picks row 1. Index 7 lies past the rows and selects nothing.
  const Case cases[] = {
      {{}, false, false, std::nullopt},
      {{2}, true, false, "default"},  // "Any": editable, never removable
      {{0}, true, true, kA},
      {{2, 1}, true, true, mac17},  // the first in the list's order
      {{7}, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    model.selectRows(c.rows);
    EXPECT_EQ(model.editEnabled(), c.edit) << c.rows.size();
    EXPECT_EQ(model.removeEnabled(), c.remove) << c.rows.size();
    ApplianceConfig* selected = model.SelectedAppliance();
    EXPECT_EQ(selected ? std::optional<std::string>(selected->mac) : std::nullopt, c.record);
  }

  // Nothing selected, or only "Any": Edit and Remove do nothing and ask nothing.
  model.selectRows({});
  model.EditSelectedAppliance();
  model.pressRemove();
  model.selectRows({2});
  model.pressRemove();
  EXPECT_TRUE(editorCalls.empty());
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(config.appliances.size(), 3u);
}

TEST_F(ConfigListModelTest, EditWorksOnTheRecordInTheListAndMovesItsRow) {
  Open(2, {kDefault2, Appliance(kA), Appliance(kB), Appliance(kC)});

  // A new MAC moves the row to its place; the list keeps its order.
  model.selectRows({0});
  edits = {SetMac("0F:00:00:00:00:01")};
  model.EditSelectedAppliance();
  ASSERT_EQ(editorCalls.size(), 1u);
  EXPECT_EQ(editorCalls[0].record, Appliance(kA));
  EXPECT_FALSE(editorCalls[0].isNew);
  EXPECT_EQ(RowMacs(), (Macs{kB, kC, "0F:00:00:00:00:01", "Any"}));
  EXPECT_EQ(model.selection(), std::vector<std::size_t>{2});
  EXPECT_EQ(ListMacs(), (Macs{"default", "0F:00:00:00:00:01", kB, kC}));
  EXPECT_EQ(model.focus(), C::List);

  // Cancelled: nothing changes and the row stays selected.
  model.selectRows({1, 0});
  model.EditSelectedAppliance();
  EXPECT_EQ(editorCalls.back().record.mac, kB);
  EXPECT_EQ(RowMacs(), (Macs{kB, kC, "0F:00:00:00:00:01", "Any"}));
  EXPECT_EQ(model.selection(), std::vector<std::size_t>{0});

  // The catch-all record is edited as it is, and its row stays last.
  model.selectRows({3});
  edits = {[](ApplianceConfig& r) {
    r.hostname = "fallback";
    return true;
  }};
  model.EditSelectedAppliance();
  EXPECT_EQ(editorCalls.back().record, kDefault2);
  // The default record is first in the list, so the change shows at index 0.
  EXPECT_EQ(config.appliances[0].hostname, "fallback");
  EXPECT_EQ(RowMacs().back(), "Any");
  EXPECT_EQ(model.selection(), std::vector<std::size_t>{3});
}

TEST_F(ConfigListModelTest, RemoveAsksAndTakesTheFirstSelectedRecord) {
  Open(2, {kDefault2, Appliance(kA), Appliance(kB), Appliance(kC)});
  // Row 1 is kB, since the rows sort as kA, kB, kC, Any.
  model.selectRows({1});
  messages.answers = {MessageAnswer::No};
  model.pressRemove();
  EXPECT_EQ(messages.shown, std::vector<Message>{Question(text::kRemoveQuestion)});
  EXPECT_EQ(config.appliances.size(), 4u);

  // No answer is scripted, so the question gets its default No.
  model.pressRemove();  // the default answer is No
  EXPECT_EQ(config.appliances.size(), 4u);

  messages.answers = {MessageAnswer::Yes};
  model.pressRemove();
  EXPECT_EQ(ListMacs(), (Macs{"default", kA, kC}));
  EXPECT_EQ(RowMacs(), (Macs{kA, kC, "Any"}));
  // After a removal nothing stays selected, so Edit and Remove are off.
  EXPECT_TRUE(model.selection().empty());
  EXPECT_FALSE(model.editEnabled());
  EXPECT_FALSE(model.removeEnabled());

  // Of two selected rows only the first goes; the other stays selected.
  model.selectRows({0, 1});
  messages.answers = {MessageAnswer::Yes};
  model.pressRemove();
  EXPECT_EQ(ListMacs(), (Macs{"default", kC}));
  EXPECT_EQ(model.selection(), std::vector<std::size_t>{0});
  EXPECT_EQ(model.SelectedAppliance()->mac, kC);
}

TEST_F(ConfigListModelTest, HelpLinkRecordsItsEvent) {
  Open(2, {kDefault2});
  // The model returns the help link and records one event for the click.
  EXPECT_EQ(model.clickKbLink(), "https://support.halvern.com/solutions?id=kb10402");
  EXPECT_EQ(Events(), std::vector<std::string>{"user click on kb"});
}

TEST_F(ConfigListModelTest, PackageImportReplacesTheListAndCommitsIt) {
  // A package as the program exports it, without a catch-all record.
  test::WriteTextFile(dir / "ftw.cfg", "first-time settings\n");
  Configuration source;
  source.level = 2;
  source.enabled = true;
  ApplianceConfig gw = Appliance(kC);
  gw.hostname = "gw-c";
  ApplianceConfig ftw = Appliance(kA, DeploymentType::CustomFtw);
  ftw.configFile = dir / "ftw.cfg";
  source.appliances = {gw, ftw};
  const std::string package = dir / "conf.zip";
  ASSERT_TRUE(ExportConfigurationPackage(services, source, package));

  Open(2, {kDefault2});
  // Added after Open, so this record is only in the working list, which makes the question appear.
  // The import then replaces it too.
  config.appliances.push_back(Appliance(kB));  // edited, not yet committed
  model.open();
  model.selectRows({0});
  messages.answers = {MessageAnswer::Yes};
  files.answers = {package};
  model.pressImport();

  EXPECT_EQ(messages.shown, std::vector<Message>{Question(text::kImportQuestion)});
  ASSERT_EQ(files.asked.size(), 1u);
  EXPECT_EQ(files.asked[0].kind, "open");
  FileRequest request;
  // Import asks for an existing file, offering zip packages and all files.
  request.filters = {{"zip", "*.zip"}, {"All", "*.*"}};
  request.fileMustExist = true;
  request.pathMustExist = true;
  EXPECT_EQ(files.asked[0].request, request);

  // The package's records come first in their exported order, and a record with MAC "default" ends
  // the list, since the package carried none.
  EXPECT_EQ(ListMacs(), (Macs{kC, kA, "default"}));
  EXPECT_EQ(config.appliances[0].hostname, "gw-c");
  EXPECT_EQ(test::ReadTextFile(config.appliances[1].configFile), "first-time settings\n");
  EXPECT_EQ(model.rows(), (std::vector<ConfigListRow>{{kA, "Custom first-time", "Not included"},
                                                      {kC, "Single gateway", "Not included"},
                                                      {"Any", "Manual", "Not included"}}));
  // The import clears the selection and copies the list into committedAppliances.
  EXPECT_TRUE(model.selection().empty());
  EXPECT_EQ(config.committedAppliances, config.appliances);
  EXPECT_EQ(Events(), std::vector<std::string>{"import successfully"});

  // The import was committed at once: cancelling keeps it.
  model.pressCancel();
  EXPECT_EQ(model.result(), 0);
  CommitOrRevertAppliances(config, model.result());
  EXPECT_EQ(ListMacs(), (Macs{kC, kA, "default"}));
}

TEST_F(ConfigListModelTest, ImportGoesByTheNameAndRecordsTheOutcome) {
  const std::string legacy =
      "<config ver=\"1.0\"><appliance mac=\"0E:00:00:00:00:01\"><ipv4>10.0.0.5</ipv4>"
      "<subnet>255.0.0.0</subnet><default_gw>10.0.0.1</default_gw><interface/></appliance></config>";
  Configuration source;
  source.level = 2;
  source.enabled = true;
  source.appliances = {Appliance(kC)};
  ASSERT_TRUE(ExportConfigurationPackage(services, source, dir / "real.ZIP"));
  test::WriteTextFile(dir / "old.xml", legacy);
  test::WriteTextFile(dir / "legacy.zip.xml", legacy);
  test::WriteTextFile(dir / "broken.zip", "not a zip");
  const std::string kNotice =
      "The password will be the default value: \"velka\" you must set the password to other value.";

  struct Case {
    std::string file;
    std::string event;
    Macs list;                       // afterwards
    std::vector<std::string> boxes;  // after the question
  };
  // A legacy import puts the imported record ahead of "default" and shows a password notice after
  // the question. A failed import keeps the list. Only the package reader reports its failure in a
  // box.
  const Case cases[] = {
      {"old.xml", "legacy import successfully", {"0E:00:00:00:00:01", "default"}, {kNotice}},
      {"legacy.zip.xml", "legacy import successfully", {"0E:00:00:00:00:01", "default"}, {kNotice}},
      // Only ".zip" in these letters is a package: a real one named ".ZIP" is read as XML.
      {"real.ZIP", "legacy import failed", {"default", kA}, {}},
      {"broken.zip",
       "import failed",
       {"default", kA},
       {"Fail to open: " + dir / "broken.zip" + "\nZipfile is corrupt or not a zipfile"}},
  };
  for (const Case& c : cases) {
    Open(2, {kDefault2, Appliance(kA)});
    messages.shown.clear();
    messages.answers = {MessageAnswer::Yes};
    files.answers = {dir / c.file};
    // A fresh log for each case, so Events returns just this import's outcome.
    usage = UsageLog();
    model.pressImport();
    EXPECT_EQ(Events(), std::vector<std::string>{c.event}) << c.file;
    EXPECT_EQ(ListMacs(), c.list) << c.file;
    std::vector<std::string> boxes;
    // Index 0 is the import question, so boxes holds only what came after it.
    for (std::size_t i = 1; i < messages.shown.size(); ++i) boxes.push_back(messages.shown[i].text);
    EXPECT_EQ(boxes, c.boxes) << c.file;
    Macs rows = c.list;
    std::sort(rows.begin(), rows.end());
    rows.back() = "Any";  // "default" sorts last of these
    EXPECT_EQ(RowMacs(), rows) << c.file;
  }

  // The older XML import does not commit: Cancel takes it back.
  Open(2, {kDefault2, Appliance(kA)});
  messages.answers = {MessageAnswer::Yes};
  files.answers = {dir / "old.xml"};
  model.pressImport();
  EXPECT_EQ(config.appliances.size(), 2u);
  // The imported record, first in the list, gets the fixed default password that the notice
  // announces.
  EXPECT_EQ(config.appliances[0].password, "velka");
  model.pressCancel();
  CommitOrRevertAppliances(config, model.result());
  // Nothing was committed, so Cancel restores the two records that Open committed.
  EXPECT_EQ(ListMacs(), (Macs{"default", kA}));
}

TEST_F(ConfigListModelTest, ImportAsksOnlyWhenThereIsSomethingToLose) {
  // Empty lists: straight to the file dialog, which is cancelled.
  Open(2, {});
  model.pressImport();
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(files.asked.size(), 1u);

  // Only the committed copy holds records: asked, and No ends it.
  config.committedAppliances = {kDefault2};
  messages.answers = {MessageAnswer::No};
  model.pressImport();
  EXPECT_EQ(messages.shown, std::vector<Message>{Question(text::kImportQuestion)});
  EXPECT_EQ(files.asked.size(), 1u);
  // No ends it before the file dialog and before any event.
  EXPECT_TRUE(usage.specific().empty());
}

TEST_F(ConfigListModelTest, ExportAddsTheSuffixAndAsksBeforeReplacing) {
  test::WriteTextFile(dir / "taken.zip", "older");
  test::WriteTextFile(dir / "file.txt", "a file, not a folder");
  const std::string overwrite = "The file \"%s\" already exists.\n Do you want to override?";
  struct Case {
    std::string typed;
    std::string written;  // the path exported to, empty for none
    std::optional<MessageAnswer> answer;
    std::string event;
  };
  // The ".zip" ending is matched by case, so "conf.ZIP" gets a second suffix. An existing target
  // is asked about before it is replaced. A missing folder is not asked about and records "export
  // failed".
  const Case cases[] = {
      {"conf", "conf.zip", std::nullopt, "export successfully"},
      {"conf.ZIP", "conf.ZIP.zip", std::nullopt, "export successfully"},
      {"new.zip", "new.zip", std::nullopt, "export successfully"},
      {"taken.zip", "", MessageAnswer::No, ""},
      {"taken", "taken.zip", MessageAnswer::Yes, "export successfully"},
      // Not found for another reason than a missing name: asked all the same.
      {"file.txt/conf", "", MessageAnswer::No, ""},
      {"missing/conf", "", std::nullopt, "export failed"},
  };
  for (const Case& c : cases) {
    Open(2, {kDefault2, Appliance(kA)});
    messages.shown.clear();
    files.asked.clear();
    usage = UsageLog();
    files.answers = {dir / c.typed};
    if (c.answer) messages.answers = {*c.answer};
    model.pressExport();

    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_EQ(files.asked[0].kind, "save");
    FileRequest request;
    request.filters = {{"zip", "*.zip"}};
    request.pathMustExist = true;
    EXPECT_EQ(files.asked[0].request, request);
    // This is the path the overwrite question names: ".zip" is added unless the typed name already
    // ends in it in lowercase.
    const std::string path = dir / c.typed + (c.typed.ends_with(".zip") ? "" : ".zip");
    if (c.answer) {
      ASSERT_FALSE(messages.shown.empty()) << c.typed;
      std::string question = overwrite;
      // The model fills the %s in its question with that full path.
      question.replace(question.find("%s"), 2, path);
      EXPECT_EQ(messages.shown[0], Question(question)) << c.typed;
    } else if (!c.written.empty()) {
      EXPECT_TRUE(messages.shown.empty()) << c.typed;
    }
    EXPECT_EQ(Events(), c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event}) << c.typed;
    if (!c.written.empty()) {
      std::string listing;
      // unzip -Z1 lists only entry names, one per line; each package holds a single configuration
      // entry.
      EXPECT_EQ(test::RunCommand("unzip -Z1 '" + dir / c.written + "'", &listing), 0) << c.typed;
      EXPECT_EQ(listing, "installation_configuration/initial.config\n") << c.typed;
    }
  }
  // Zip files begin with the bytes "PK", so this shows taken.zip was rewritten as a package.
  EXPECT_EQ(test::ReadTextFile(dir / "taken.zip").substr(0, 2), "PK") << "replaced after Yes";

  // No replaces nothing.
  test::WriteTextFile(dir / "keep.zip", "older");
  // No answer is scripted, so the overwrite question gets its default No.
  files.answers = {dir / "keep.zip"};
  model.pressExport();
  EXPECT_EQ(test::ReadTextFile(dir / "keep.zip"), "older");

  // A cancelled dialog ends it quietly.
  messages.shown.clear();
  usage = UsageLog();
  // With no scripted file name the save dialog is cancelled, so export shows nothing and records
  // nothing.
  model.pressExport();
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(usage.specific().empty());
}

TEST_F(ConfigListModelTest, OkCommitsAndCancelReverts) {
  Open(2, {kDefault2, Appliance(kA)});
  model.selectRows({0});
  messages.answers = {MessageAnswer::Yes};
  // Row 0 is kA. After it is removed and kB is added, the working list is default, kB.
  model.pressRemove();
  edits = {SetMac(kB)};
  model.pressAdd();
  // -1 marks a window that is still open and has no result.
  EXPECT_EQ(model.result(), -1);
  model.pressCancel();
  EXPECT_FALSE(model.isOpen());
  EXPECT_EQ(model.result(), 0);
  // Result 0 restores committedAppliances, undoing both the removal and the add.
  CommitOrRevertAppliances(config, model.result());
  EXPECT_EQ(ListMacs(), (Macs{"default", kA}));

  // A closed window takes no more actions.
  edits = {SetMac(kC)};
  model.pressAdd();
  EXPECT_EQ(config.appliances.size(), 2u);

  model.open();
  edits = {SetMac(kB)};
  model.pressAdd();
  // Ok gives result 1, and committing copies the working list (default, kA, kB) into
  // committedAppliances.
  model.pressOk();
  EXPECT_EQ(model.result(), 1);
  CommitOrRevertAppliances(config, model.result());
  EXPECT_EQ(config.committedAppliances, config.appliances);
  EXPECT_EQ(ListMacs(), (Macs{"default", kA, kB}));
}

// The window hands Add and Edit to the real editor; here it is driven as an
// operator would.
TEST_F(ConfigListModelTest, WorksWithTheApplianceEditor) {
  std::vector<std::string> recentConfigs, recentScripts;
  std::function<void(ApplianceEditorModel&)> operate;
  // The callback builds a real ApplianceEditorModel on the record and runs whatever the test put
  // in operate. operate is captured by reference, so it can be set just before each press.
  ConfigListModel withEditor(
      config, services, files,
      [&](int level, ApplianceConfig& record, bool isNew) {
        ApplianceEditorModel editor(level, record, isNew, config.appliances, recentConfigs, recentScripts, messages,
                                    usage, clock);
        if (!editor.open()) return false;
        operate(editor);
        // The editor's result decides whether the window keeps the change.
        return editor.result();
      },
      usage);
  Open(1, {DefaultRecord(1), Appliance(kB, DeploymentType::Manual)});
  withEditor.open();

  operate = [](ApplianceEditorModel& editor) {
    editor.setText(EditorControl::AppEditMac, "0a:00:00:00:00:09");
    editor.setText(EditorControl::AppIpaddress, "10.0.0.5");
    editor.setText(EditorControl::AppSubnetMask, "255.0.0.0");
    editor.pressOk();
  };
  withEditor.pressAdd();
  // The editor stores the MAC in uppercase, and 0A sorts ahead of kB, so the new record takes row
  // 0 and is selected.
  EXPECT_EQ(withEditor.rows()[0].mac, "0A:00:00:00:00:09");
  EXPECT_EQ(withEditor.selection(), std::vector<std::size_t>{0});

  // The editor refuses a MAC that another row has; Cancel then leaves all as it was.
  withEditor.selectRows({1});
  operate = [](ApplianceEditorModel& editor) {
    editor.setText(EditorControl::AppEditMac, "0a:00:00:00:00:09");
    EXPECT_FALSE(editor.pressOk());
    EXPECT_EQ(editor.control(EditorControl::AppCfgErr).tooltip, "The MAC address already defined");
    editor.pressCancel();
  };
  withEditor.EditSelectedAppliance();
  EXPECT_EQ(ListMacs(), (Macs{"default", kB, "0A:00:00:00:00:09"}));
  EXPECT_EQ(withEditor.selection(), std::vector<std::size_t>{1});
}

}  // namespace
}  // namespace brevane
