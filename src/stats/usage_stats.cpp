/*
 * Turns window messages and confirmed writes into usage events in a UsageLog, and renders each of
 * the log's two lists as an XML statistics file. RecordWindowEvent keeps only the messages
 * MessageTypeText knows and names the control by its resource symbol; the write helpers append
 * specific events through RecordUsageEvent, each stamped by the clock at the moment it is added.
 * EventFileText gives both files one shape, differing only in the root name, event key, the two
 * field names and their order. WriteWhole hands the whole text to the file system in one write and
 * gives up without a report if the file cannot be created.
 */
#include "stats/usage_stats.h"

#include <map>

#include "autoconf/appliance_config.h"
#include "base/xml_escape.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "stats/resource_symbols.h"

namespace brevane {

namespace {

// Narrowed to the 32-bit seconds UsageEvent stores.
std::int32_t Now(const Clock& clock) {
  return static_cast<std::int32_t>(clock.nowSeconds());
}

// The message type text and whether the event names a control, or nullptr when the
// message is not one the statistics record.
const char* MessageTypeText(const WindowEvent& e, bool& hasControl) {
  // Starts true so that only the init-dialog and close cases must clear it; every command and
  // notify text names a control.
  hasControl = true;
  switch (e.message) {
    case WindowMessage::InitDialog: hasControl = false; return "init dialog";
    case WindowMessage::Close: hasControl = false; return "close windows by pressing x";
    case WindowMessage::Command:
      switch (e.code) {
        case notify::kButtonClicked: return "button pressed";
        case notify::kComboSelectionChanged: return "combobox selection changed";
        case notify::kComboSetFocus: return "combobox get focus";
        case notify::kComboKillFocus: return "combobox lost focus";
        case notify::kEditSetFocus: return "editbox get focus";
        case notify::kEditKillFocus: return "editbox lost focus";
        default: return nullptr;
      }
    case WindowMessage::Notify:
      switch (e.code) {
        // The changing and the changed notification of a list item record the same text and cannot
        // be told apart in the file.
        case notify::kListItemChanging:
        case notify::kListItemChanged: return "notify item change";
        case notify::kClick: return "notify click";
        case notify::kDoubleClick: return "notify double click";
        default: return nullptr;
      }
    case WindowMessage::Other: return nullptr;
  }
  // Reached only for a value outside the five listed messages.
  return nullptr;
}

// Only the value is escaped through XmlText; the key goes in as it stands, so callers pass literal
// names without quotes or markup.
void AppendStat(std::string& out, std::string_view key, std::string_view value) {
  out += "\t\t<HVDiagEventStat keyname=\"";
  out += key;
  out += "\">";
  out += XmlText(value);
  out += "</HVDiagEventStat>\n";
}

// The two fields after timestamp and dialog_name: detailFirst writes detailKey then itemKey. An
// empty list still yields the declaration and an empty root element.
std::string EventFileText(const std::vector<UsageEvent>& events, std::string_view root, std::string_view eventKey,
                          std::string_view itemKey, std::string_view detailKey, bool detailFirst) {
  std::string out = "<?xml version=\"1.0\"?>\n<";
  out += root;
  out += ">\n";
  for (const UsageEvent& e : events) {
    out += "\t<HVDiagEvent keyname=\"";
    out += eventKey;
    out += "\">\n";
    AppendStat(out, "timestamp", std::to_string(e.timestamp));
    AppendStat(out, "dialog_name", e.dialogName);
    if (detailFirst) {
      AppendStat(out, detailKey, e.detail);
      AppendStat(out, itemKey, e.item);
    } else {
      AppendStat(out, itemKey, e.item);
      AppendStat(out, detailKey, e.detail);
    }
    out += "\t</HVDiagEvent>\n";
  }
  out += "</";
  out += root;
  out += ">\n";
  return out;
}

void WriteWhole(FileSystem& fs, std::string_view path, const std::string& text) {
  std::unique_ptr<WritableFile> file;
  // Any nonzero result from createFile abandons the write with nothing reported.
  if (fs.createFile(path, file) != 0) return;
  file->write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  file->close();
}

}  // namespace

void RecordWindowEvent(UsageLog& log, const Clock& clock, const WindowEvent& event) {
  // Checked before any formatting, so a full log costs no symbol lookup.
  if (log.genericFull()) return;
  bool hasControl = false;
  const char* type = MessageTypeText(event, hasControl);
  if (!type) return;
  // Only the low 16 bits of the id are looked up, so 0x10001 names the same symbol as 1; an id
  // without a symbol gets its decimal text.
  std::string item = hasControl ? ResourceSymbolName(event.controlId & 0xFFFF) : std::string();
  // The dialog name keeps at most the title's first 255 bytes.
  log.addGeneric({Now(clock), event.dialogTitle.substr(0, 255), std::move(item), type});
}

void RecordUsageEvent(UsageLog& log, const Clock& clock, std::string_view dialogTitle, std::string_view name,
                      std::string_view data) {
  // A full log drops the event; each event of a write checks this on its own, so a write that
  // fills the log loses only its later events.
  if (log.specificFull()) return;
  log.addSpecific({Now(clock), std::string(dialogTitle), std::string(name), std::string(data)});
}

void RecordConfigurationCounters(UsageLog& log, const Clock& clock, std::string_view dialogTitle,
                                 const std::vector<ApplianceConfig>& list) {
  // The count is recorded even for an empty list; everything after it needs at least one
  // configuration.
  RecordUsageEvent(log, clock, dialogTitle, "number of configurations", std::to_string(list.size()));
  if (list.empty()) return;
  // Keyed by type value, so the per-type events come out in ascending type order, one per distinct
  // type: types 2, 0, 2 give 0 with 1, then 2 with 2.
  std::map<std::int32_t, int> perType;
  int withScript = 0;
  for (const ApplianceConfig& a : list) {
    ++perType[static_cast<std::int32_t>(a.type)];
    if (a.hasScript) ++withScript;
  }
  // The script count is left out when no configuration has one.
  if (withScript > 0) {
    RecordUsageEvent(log, clock, dialogTitle, "number of additional script", std::to_string(withScript));
  }
  for (const auto& [type, count] : perType) {
    RecordUsageEvent(
        log, clock, dialogTitle,
        std::string("number of configuration with the type: ") + typeListLabel(static_cast<DeploymentType>(type)),
        std::to_string(count));
  }
}

void RecordHotfixUsage(UsageLog& log, const Clock& clock, std::string_view dialogTitle,
                       const std::vector<std::string>& hotfixes) {
  // One event per entry in list order, duplicates included, carrying only the file name.
  for (const std::string& path : hotfixes) {
    RecordUsageEvent(log, clock, dialogTitle, "use hotfix", BaseName(path));
  }
}

void RecordWriteConfirmation(UsageLog& log, const Clock& clock, std::string_view dialogTitle,
                             const ConfirmedWrite& write, int& writeCount) {
  // The fixed order: release, configuration version, burn count, configuration counters, hotfixes,
  // installation type.
  if (!write.diagnostics) {
    RecordUsageEvent(log, clock, dialogTitle, "ISO version", write.releaseName);
    RecordUsageEvent(log, clock, dialogTitle, "auto configuration version", std::to_string(write.autoConfigVersion));
    // The count before this write raises it.
    RecordUsageEvent(log, clock, dialogTitle, "number of burns", std::to_string(writeCount));
    RecordConfigurationCounters(log, clock, dialogTitle, write.appliances);
    RecordHotfixUsage(log, clock, dialogTitle, write.hotfixes);
    // With confirmBeforeInstall set, the label local boot replaces the chosen installation type.
    RecordUsageEvent(log, clock, dialogTitle, "installation type",
                     write.confirmBeforeInstall ? std::string_view("local boot") : write.installationType);
  }
  // Raised for a diagnostics image too, so later writes keep their ordinal.
  ++writeCount;
}

std::string GenericEventFileText(const UsageLog& log) {
  return EventFileText(log.generic(), "Brevane_generic_usage", "brevane_raw_usage", "dialog_item", "msg_type", true);
}

std::string UsagePatternFileText(const UsageLog& log) {
  return EventFileText(log.specific(), "Brevane_usage_pattern", "brevane_specific_usage", "event_name", "event_data",
                       false);
}

void WriteGenericEventFile(FileSystem& fs, std::string_view path, const UsageLog& log) {
  WriteWhole(fs, path, GenericEventFileText(log));
}

void WriteUsagePatternFile(FileSystem& fs, std::string_view path, const UsageLog& log) {
  WriteWhole(fs, path, UsagePatternFileText(log));
}

}  // namespace brevane
