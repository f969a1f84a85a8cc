#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/list_column.h"
#include "app/list_window_model.h"
#include "app/window_texts.h"
#include "hotfix/hotfix_selection.h"
#include "stats/resource_ids.h"

namespace brevane {

class FileChooser;
class UsageLog;
struct Services;

// The dialog's controls, with their resource identifiers (the usage hook records
// their symbols).
enum class HotfixDialogControl { HotfixKbLink, AgentKbLink, Import, Remove, List, Ok, Cancel };
int HotfixDialogControlId(HotfixDialogControl control);

// The hotfix selection window ("Hotfixes"), without its widgets: a working copy of
// the chosen hotfix packages that OK writes back when the deployment-agent rule
// holds and Cancel drops. Every added file is inspected first (InspectHotfixPackage).
class HotfixDialogModel final : public ListWindowModel {
 public:
  // hotfixes: the chosen packages (full paths, in order), written only by OK.
  HotfixDialogModel(std::vector<std::string>& hotfixes, Services& services, FileChooser& files, UsageLog& usage);
  HotfixDialogModel(const HotfixDialogModel&) = delete;
  HotfixDialogModel& operator=(const HotfixDialogModel&) = delete;

  static constexpr int DialogResource() { return res::IDD_HOTFIX; }

  // The window opens: the working list is a fresh copy of the chosen hotfixes,
  // nothing is selected, focus on "Import...".
  void open();
  bool isOpen() const override { return open_; }
  int result() const override { return result_; }

  // "Number" (right-aligned), "Base Name" and "Path", which fills the rest.
  static std::vector<ListColumn> Columns(int clientWidth);
  // Numbered from 1 in list order: the file name without extension and the folder.
  std::vector<HotfixRow> rows() const { return selection_.rows(); }
  const std::vector<std::string>& workingList() const { return selection_.workingList(); }
  static constexpr bool MultipleSelection() { return false; }
  std::optional<std::size_t> selectedRow() const { return selection_.selectedRow(); }
  bool removeEnabled() const { return selection_.removeEnabled(); }
  HotfixDialogControl focus() const { return focus_; }
  // True while packages are being inspected; the window shows the wait cursor.
  bool busy() const { return busy_; }
  // Told of every change of busy(), so that the window can change its cursor
  // before an inspection blocks it.
  void onBusyChanged(std::function<void(bool)> listener) { busyListener_ = std::move(listener); }

  // The operator's actions.
  //
  // A row selected, or none.
  void selectRow(std::optional<std::size_t> row);
  // A help link: records its event and gives the article's address to open.
  std::string clickLink(HotfixDialogControl link);
  // "Import...": one or more files chosen at once, each inspected and added in the
  // order given; the first refused one ends the addition. Leaves nothing selected.
  // True when every chosen file joined the list.
  bool pressImport();
  // "Remove...": the selected package goes; the rows after it move up one number.
  void pressRemove();
  // OK: closes with 1 and sets the chosen hotfixes when the list is empty or holds
  // the deployment-agent package; otherwise tells the operator and stays open.
  void pressOk() override;
  // Cancel or the close box: the chosen hotfixes stay as they were.
  void pressCancel() override;

 private:
  void setBusy(bool busy);
  void close(int result);

  std::vector<std::string>& hotfixes_;
  Services& services_;
  FileChooser& files_;
  UsageLog& usage_;
  std::function<void(bool)> busyListener_;

  bool open_ = false;
  int result_ = -1;
  HotfixSelection selection_{{}};
  HotfixDialogControl focus_ = HotfixDialogControl::Import;
  bool busy_ = false;
};

}  // namespace brevane
