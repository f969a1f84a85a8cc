/*
 * The configuration list window's model: rows_ holds one display row per record of
 * config_.appliances, and selection_ holds indices into rows_ that every insert and delete shifts
 * to keep them pointing at the same rows. Add and Edit run the appliance editor through the
 * launcher, then insert or move the row. Remove asks first, then erases both the record and its
 * row. Import replaces the list from a zip package or a legacy file, and Export writes a zip
 * package. Every action does nothing until open() has run, and OK or Cancel closes the window with
 * result 1 or 0.
 */
#include "app/config_list_model.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "app/appliance_editor_model.h"
#include "app/file_chooser.h"
#include "app/support_links.h"
#include "autoconf/initial_config_reader.h"
#include "platform/host_file_system.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "stats/resource_ids.h"
#include "stats/usage_stats.h"

namespace brevane {

namespace text = config_list_text;
using C = ConfigListControl;

namespace {

// The list control hands a row's text back through a buffer of this size: a MAC
// text of 17 characters and its terminator.
constexpr std::size_t kRowTextBuffer = 18;
// Matched case by case, so "a.ZIP" counts as a legacy file on import and gets ".zip" appended on
// export.
constexpr const char* kZipSuffix = ".zip";

// No is the default answer, so a stray Enter never confirms a removal, import or overwrite.
Message Question(std::string text) {
  Message m = InfoBox(std::move(text), kProgramCaption, /*owned=*/true);
  m.buttons = MessageButtons::YesNo;
  m.defaultAnswer = MessageAnswer::No;
  return m;
}

// Only Yes confirms; No or any other answer counts as a refusal.
bool Confirmed(Messages& messages, std::string text) {
  return messages.ask(Question(std::move(text))) == MessageAnswer::Yes;
}

// Longer than 3 characters and ending in ".zip", in exactly these letters.
bool HasZipSuffix(const std::string& path) {
  return path.size() > 3 && path.ends_with(kZipSuffix);
}

// Whether saving to the path would replace something: anything that can be looked
// at, and anything that cannot be looked at for another reason than its absence.
bool MayExist(const std::string& path) {
  // A path that stat cannot read for a reason other than ENOENT, such as a refused permission,
  // still counts as existing, so the overwrite question is asked whenever there is doubt.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Only the first "%s" is replaced: "Replace %s?" with "/tmp/a.zip" gives "Replace /tmp/a.zip?". A
// format without "%s" comes back unchanged.
std::string Filled(std::string_view format, const std::string& value) {
  const std::size_t at = format.find("%s");
  if (at == std::string_view::npos) return std::string(format);
  std::string out(format.substr(0, at));
  out += value;
  out += format.substr(at + 2);
  return out;
}

}  // namespace

int ConfigListControlId(ConfigListControl control) {
  switch (control) {
    case C::KbLink: return res::IDC_CONFIG_KB_LINK;
    case C::Add: return res::IDB_CONF_ADD;
    case C::Edit: return res::IDB_CONF_EDIT;
    case C::Remove: return res::IDB_CONF_REMOVE;
    case C::Import: return res::IDB_CONF_ADD_LOAD;
    case C::Export: return res::IDB_CONF_ADD_SAVE;
    case C::List: return res::IDC_LIST_CONFIG;
    case C::Ok: return res::IDOK;
    case C::Cancel: return res::IDCANCEL;
  }
  // Reached only by a value outside the enum.
  return 0;
}

// Any result of 1 or more (OK) makes the working list the committed one. Any other result, 0 for
// Cancel or -1 while still open, throws away the working edits by restoring the committed list.
void CommitOrRevertAppliances(Configuration& config, int dialogResult) {
  if (dialogResult >= 1) {
    config.committedAppliances = config.appliances;
  } else {
    config.appliances = config.committedAppliances;
  }
}

// The sink handed to the package import: it empties the rows and the selection through the owning
// model.
void ConfigListModel::Rows::clearRows() {
  model_.rows_.clear();
  model_.selection_.clear();
}

ConfigListModel::ConfigListModel(Configuration& config, Services& services, FileChooser& files,
                                 ApplianceEditorLauncher editor, UsageLog& usage)
    : config_(config), services_(services), files_(files), editor_(std::move(editor)), usage_(usage) {}

int ConfigListModel::editorResource() const {
  return ApplianceEditorModel::DialogResource(config_.level);
}

// The result stays -1 while open. The rows are rebuilt from the working list, which also clears
// the selection.
void ConfigListModel::open() {
  open_ = true;
  result_ = -1;
  rebuildRows();
  focus_ = C::Add;
}

// With a clientWidth of 500 at level 2 or above, the columns get 120, 130 and 250 pixels. Below
// level 2 there is no script column, and the type column takes the remaining 380.
std::vector<ListColumn> ConfigListModel::columns(int clientWidth) const {
  if (config_.level < 2) {
    return {{text::kMacHeader, 120}, {text::kTypeHeader, clientWidth - 120}};
  }
  return {{text::kMacHeader, 120}, {text::kTypeHeader, 130}, {text::kScriptHeader, clientWidth - 250}};
}

bool ConfigListModel::editEnabled() const {
  return !selection_.empty();
}

bool ConfigListModel::removeEnabled() const {
  // The catch-all row can be edited but never removed.
  return !selection_.empty() && rowText(selection_.front()) != kCatchAllLabel;
}

std::string ConfigListModel::rowText(std::size_t row) const {
  // Cut to 17 characters, the same length the list control hands back through its buffer.
  return rows_[row].mac.substr(0, kRowTextBuffer - 1);
}

// The row text is turned back into a MAC and matched exactly. The result is null when nothing
// matches.
ApplianceConfig* ConfigListModel::SelectedAppliance() {
  if (selection_.empty()) return nullptr;
  const std::string mac = MacFromDisplayText(rowText(selection_.front()));
  auto it = std::find_if(config_.appliances.begin(), config_.appliances.end(),
                         [&](const ApplianceConfig& r) { return r.mac == mac; });
  return it == config_.appliances.end() ? nullptr : &*it;
}

// Rows stay in byte order of their MAC text with the catch-all row last. A new row
// is placed among the other rows only, so the order holds even while the catch-all
// row is not there yet, as during an import that lists it after the others.
std::size_t ConfigListModel::AddApplianceRow(const ApplianceConfig& record) {
  ConfigListRow row{MacDisplayText(record.mac), typeListLabel(record.type), ScriptColumnText(record.hasScript)};
  // Example: with rows "00:01", "00:05" and the catch-all, a new "00:03" stops at 1. Selected
  // indices at or after 1 then move up by one.
  std::size_t at = rows_.size();
  if (record.mac != kCatchAllMac) {
    at = 0;
    while (at < rows_.size() && rows_[at].mac != kCatchAllLabel && rows_[at].mac <= row.mac) ++at;
  }
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
  for (std::size_t& selected : selection_) {
    if (selected >= at) ++selected;
  }
  return at;
}

std::size_t ConfigListModel::AddAppliance(const ApplianceConfig& record) {
  config_.appliances.push_back(record);
  return AddApplianceRow(record);
}

void ConfigListModel::deleteRow(std::size_t row) {
  // A deleted row leaves the selection, and the indices above it move down by one.
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  std::erase(selection_, row);
  for (std::size_t& selected : selection_) {
    if (selected > row) --selected;
  }
}

void ConfigListModel::selectOnly(std::size_t row) {
  selection_ = {row};
}

void ConfigListModel::rebuildRows() {
  rows_.clear();
  selection_.clear();
  for (const ApplianceConfig& record : config_.appliances) AddApplianceRow(record);
}

void ConfigListModel::selectRows(std::vector<std::size_t> rows) {
  // Out-of-range rows are dropped, and the rest are sorted without duplicates, so front() is
  // always the lowest selected row.
  std::erase_if(rows, [&](std::size_t row) { return row >= rows_.size(); });
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  selection_ = std::move(rows);
}

std::string ConfigListModel::clickKbLink() {
  record(text::kKbEvent);
  return SupportArticleUrl("kb10402");
}

void ConfigListModel::pressAdd() {
  if (!open_) return;
  ApplianceConfig record = EmptyRecord(config_.level);
  // Only a record the editor accepted is added. A level without an editor template adds nothing,
  // but focus still moves to the list.
  if (editorResource() != 0 && editor_(config_.level, record, /*isNew=*/true)) {
    selectOnly(AddAppliance(record));
  }
  focus_ = C::List;
}

void ConfigListModel::EditSelectedAppliance() {
  if (!open_ || selection_.empty()) return;
  const std::size_t row = selection_.front();
  ApplianceConfig* record = SelectedAppliance();
  if (!record) return;
  // The editor works on the record inside config_.appliances in place. An accepted edit deletes
  // the row and inserts it again, since a changed MAC moves it.
  if (editorResource() != 0 && editor_(config_.level, *record, /*isNew=*/false)) {
    // The MAC may have changed: the row moves to its place.
    deleteRow(row);
    selectOnly(AddApplianceRow(*record));
  } else {
    selectOnly(row);
  }
  focus_ = C::List;
}

void ConfigListModel::pressRemove() {
  if (!open_ || !removeEnabled()) return;
  // Removal always needs a Yes first. RemoveSelectedAppliance itself asks nothing.
  if (!Confirmed(services_.messages, text::kRemoveQuestion)) return;
  RemoveSelectedAppliance();
}

void ConfigListModel::RemoveSelectedAppliance() {
  if (selection_.empty()) return;
  // Erases the first record whose MAC equals the row's text, then the row itself.
  const std::size_t row = selection_.front();
  const std::string mac = rowText(row);
  auto it = std::find_if(config_.appliances.begin(), config_.appliances.end(),
                         [&](const ApplianceConfig& r) { return r.mac == mac; });
  if (it != config_.appliances.end()) config_.appliances.erase(it);
  deleteRow(row);
}

bool ConfigListModel::pressImport() {
  if (!open_) return false;
  // The question appears only when a working or committed list exists that the import would
  // replace. A No or a cancelled file dialog returns false and changes nothing.
  if ((!config_.appliances.empty() || !config_.committedAppliances.empty()) &&
      !Confirmed(services_.messages, text::kImportQuestion)) {
    return false;
  }
  FileRequest request;
  request.filters = {{"zip", "*.zip"}, {"All", "*.*"}};
  request.fileMustExist = true;
  request.pathMustExist = true;
  const std::optional<std::string> path = files_.open(request);
  if (!path) return false;
  return HasZipSuffix(*path) ? importPackage(*path) : importLegacy(*path);
}

bool ConfigListModel::importPackage(const std::string& path) {
  // The package import refills the rows itself through rowsSink_.
  const bool ok = ImportConfigurationPackage(services_, config_, &rowsSink_, path);
  record(ok ? text::kImportSucceeded : text::kImportFailed);
  return ok;
}

bool ConfigListModel::importLegacy(const std::string& path) {
  // "/x.cfg" gives folder "/" and name "x.cfg". "x.cfg" gives folder ".". The rows are rebuilt
  // only when the import succeeded.
  const std::size_t slash = path.rfind('/');
  HostFileSystem folder(slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash)));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const bool ok = ImportLegacyConfig(services_.messages, folder, name, config_.level, config_.appliances);
  if (ok) rebuildRows();
  record(ok ? text::kLegacyImportSucceeded : text::kLegacyImportFailed);
  return ok;
}

void ConfigListModel::pressExport() {
  if (!open_) return;
  FileRequest request;
  request.filters = {{"zip", "*.zip"}};
  request.pathMustExist = true;
  std::optional<std::string> chosen = files_.save(request);
  if (!chosen) return;
  std::string path = std::move(*chosen);
  // The whole suffix always goes on: a cut one would name another file.
  if (path.size() > 3 && !path.ends_with(kZipSuffix)) path += kZipSuffix;
  // A No abandons the export without writing anything or recording an event.
  if (MayExist(path) && !Confirmed(services_.messages, Filled(text::kOverwriteQuestion, path))) return;
  const bool ok = ExportConfigurationPackage(services_, config_, path);
  record(ok ? text::kExportSucceeded : text::kExportFailed);
}

void ConfigListModel::pressOk() {
  close(1);
}

void ConfigListModel::pressCancel() {
  close(0);
}

void ConfigListModel::record(const char* event) {
  RecordUsageEvent(usage_, services_.clock, text::kTitle, event, "");
}

void ConfigListModel::close(int result) {
  // A second close is ignored, so the first result stands.
  if (!open_) return;
  open_ = false;
  result_ = result;
}

}  // namespace brevane
