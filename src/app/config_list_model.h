#pragma once

// The configuration list ("Configuration"), without its widgets.
//
// - The rows mirror the working appliance list; a row is tied to its record only by
//   its MAC text ("Any" for the catch-all record), read back as the list control
//   would through its 18-character buffer.
// - Add and Edit open the appliance editor through the launcher the window gives
//   (the real ApplianceEditorModel dialog; tests script it); at a level without an
//   editor template nothing opens.
// - Import and Export choose their files through the FileChooser and run the
//   package or the older XML import, or the package export, recording the outcome.
// - The dialog works on the configuration directly; the main window commits or
//   reverts when it ends (CommitOrRevertAppliances with result()).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/list_column.h"
#include "app/list_window_model.h"
#include "app/window_texts.h"
#include "autoconf/appliance_config.h"
#include "autoconf/config_package.h"
#include "autoconf/configuration.h"
#include "stats/resource_ids.h"

namespace brevane {

class FileChooser;
class UsageLog;
struct Services;

// The dialog's controls, with their resource identifiers (the usage hook records
// their symbols).
enum class ConfigListControl { KbLink, Add, Edit, Remove, Import, Export, List, Ok, Cancel };
int ConfigListControlId(ConfigListControl control);

// One row: the MAC text ("Any" for the catch-all record), the type's list label and
// the script column (shown from level 2 on).
struct ConfigListRow {
  std::string mac;
  std::string type;
  std::string script;
  friend bool operator==(const ConfigListRow&, const ConfigListRow&) = default;
};

// Opens the appliance editor modally on `record` (a new one when isNew) at the
// given level; true when the operator confirmed, and then the record holds the
// edited values. The window shows ApplianceEditorModel's dialog; tests script it.
using ApplianceEditorLauncher = std::function<bool(int level, ApplianceConfig& record, bool isNew)>;

// After the dialog ends: OK (a result of 1 or more) makes the working list the
// committed one; anything else restores the working list from the committed copy.
void CommitOrRevertAppliances(Configuration& config, int dialogResult);

class ConfigListModel final : public ListWindowModel {
 public:
  // The model edits config.appliances at config.level; a package import also
  // commits (config.committedAppliances). services gives the message boxes, the
  // clock and the scratch folder of the packages.
  ConfigListModel(Configuration& config, Services& services, FileChooser& files, ApplianceEditorLauncher editor,
                  UsageLog& usage);
  ConfigListModel(const ConfigListModel&) = delete;
  ConfigListModel& operator=(const ConfigListModel&) = delete;

  static constexpr int DialogResource() { return res::IDD_ADD_CONFIG; }
  // The editor's template at this level (ApplianceEditorModel::dialogResource); 0
  // when the level has none and Add and Edit open nothing.
  int editorResource() const;

  // The window opens: one row for every appliance, selection empty, focus on "Add...".
  void open();
  bool isOpen() const override { return open_; }
  int result() const override { return result_; }

  // Two columns below level 2, three from level 2 on.
  std::vector<ListColumn> columns(int clientWidth) const;
  const std::vector<ConfigListRow>& rows() const { return rows_; }
  // Several rows may be selected; every action uses the first selected row.
  static constexpr bool MultipleSelection() { return true; }
  const std::vector<std::size_t>& selection() const { return selection_; }
  bool editEnabled() const;
  // The catch-all record can be edited but never removed.
  bool removeEnabled() const;
  ConfigListControl focus() const { return focus_; }

  // The record of the first selected row, in the working list; null without a
  // selection (or, were the rows ever out of step, without a matching record).
  ApplianceConfig* SelectedAppliance();

  // The operator's actions. Actions on disabled buttons do nothing.
  //
  // The rows now selected, in any order (indices past the last row are dropped).
  void selectRows(std::vector<std::size_t> rows);
  // The help link: records its event and gives the article's address to open.
  std::string clickKbLink();
  void pressAdd();
  // "Edit..." and a double click in the list.
  void EditSelectedAppliance();
  void pressRemove();
  // True when a file was chosen and imported.
  bool pressImport();
  void pressExport();
  void pressOk() override;
  // Cancel or the close box.
  void pressCancel() override;

 private:
  // Import and export hand the rows to autoconf through this.
  class Rows final : public ApplianceRows {
   public:
    explicit Rows(ConfigListModel& model) : model_(model) {}
    void clearRows() override;
    void addRow(const ApplianceConfig& record) override { model_.AddApplianceRow(record); }

   private:
    ConfigListModel& model_;
  };

  std::size_t AddApplianceRow(const ApplianceConfig& record);
  std::size_t AddAppliance(const ApplianceConfig& record);
  void RemoveSelectedAppliance();
  std::string rowText(std::size_t row) const;
  void deleteRow(std::size_t row);
  void selectOnly(std::size_t row);
  void rebuildRows();
  bool importPackage(const std::string& path);
  bool importLegacy(const std::string& path);
  void record(const char* event);
  void close(int result);

  Configuration& config_;
  Services& services_;
  FileChooser& files_;
  ApplianceEditorLauncher editor_;
  UsageLog& usage_;
  Rows rowsSink_{*this};

  bool open_ = false;
  int result_ = -1;
  std::vector<ConfigListRow> rows_;
  std::vector<std::size_t> selection_;  // ascending
  ConfigListControl focus_ = ConfigListControl::Add;
};

}  // namespace brevane
