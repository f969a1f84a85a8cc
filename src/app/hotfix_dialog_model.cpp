/*
 * Models the hotfix window without its widgets. open() takes a fresh HotfixSelection built from
 * the chosen packages, and the operator's actions edit only that copy. An OK that the selection
 * confirms writes the copy back to hotfixes_ and closes with 1. Imports inspect each file through
 * InspectHotfixPackage between setBusy(true) and setBusy(false), so the window can switch its
 * cursor. close() acts once per opening, so a press after closing does not change the result.
 */
#include "app/hotfix_dialog_model.h"

#include "app/file_chooser.h"
#include "app/support_links.h"
#include "hotfix/hotfix_package.h"
#include "platform/services.h"
#include "stats/resource_ids.h"
#include "stats/usage_stats.h"

namespace brevane {

namespace text = hotfix_dialog_text;
using C = HotfixDialogControl;

int HotfixDialogControlId(HotfixDialogControl control) {
  switch (control) {
    case C::HotfixKbLink: return res::IDC_HOTFIX_KB_LINK;
    case C::AgentKbLink: return res::IDC_DA_KB_LINK;
    case C::Import: return res::IDB_HOTFIX_NAME_ADD;
    case C::Remove: return res::IDB_HOTFIX_NAME_REMOVE;
    case C::List: return res::IDC_HOTFIX_NAMES_LIST;
    case C::Ok: return res::IDOK;
    case C::Cancel: return res::IDCANCEL;
  }
  // A value outside the enumerators maps to 0.
  return 0;
}

HotfixDialogModel::HotfixDialogModel(std::vector<std::string>& hotfixes, Services& services, FileChooser& files,
                                     UsageLog& usage)
    : hotfixes_(hotfixes), services_(services), files_(files), usage_(usage) {}

void HotfixDialogModel::open() {
  open_ = true;
  result_ = -1;
  selection_ = HotfixSelection(hotfixes_);
  focus_ = C::Import;
}

std::vector<ListColumn> HotfixDialogModel::Columns(int clientWidth) {
  // Example: a 451-pixel client gives Number 50, Base Name (451 - 50) / 2 = 200, and Path 451 - 50
  // - 200 = 201. Path takes the odd pixel through the subtraction.
  const int number = 50;
  const int baseName = (clientWidth - number) / 2;
  return {{text::kNumberHeader, number, /*rightAligned=*/true},
          {text::kBaseNameHeader, baseName},
          {text::kPathHeader, clientWidth - number - baseName, false, /*fills=*/true}};
}

void HotfixDialogModel::selectRow(std::optional<std::size_t> row) {
  if (row) {
    selection_.select(*row);
  } else {
    selection_.clearSelection();
  }
}

std::string HotfixDialogModel::clickLink(HotfixDialogControl link) {
  const char* event = nullptr;
  const char* article = nullptr;
  switch (link) {
    case C::HotfixKbLink:
      event = text::kKbEvent;
      article = "kb10402";
      break;
    case C::AgentKbLink:
      event = text::kAgentKbEvent;
      article = "kb10403";
      break;
    // Any other control is not a link, so nothing is recorded and the address is empty.
    default: return {};
  }
  RecordUsageEvent(usage_, services_.clock, text::kTitle, event, "");
  return SupportArticleUrl(article);
}

bool HotfixDialogModel::pressImport() {
  if (!open_) return false;
  FileRequest request;
  request.filters = {{"tgz,gz,tar", "*.tgz;*.gz;*.tar"}};
  request.fileMustExist = true;
  request.pathMustExist = true;
  const std::vector<std::string> paths = files_.openMany(request);
  // A cancelled or failed dialog still leaves nothing selected, as a finished import does.
  if (paths.empty()) {
    selection_.clearSelection();
    return false;
  }
  // busy() goes true before the first inspection and false after the last. The listener therefore
  // sees both changes around the blocking work.
  setBusy(true);
  const bool complete = selection_.addFiles(
      paths, [this](const std::string& path) { return InspectHotfixPackage(services_, path); }, services_.messages);
  setBusy(false);
  return complete;
}

void HotfixDialogModel::pressRemove() {
  if (!open_) return;
  selection_.removeSelected();
}

void HotfixDialogModel::pressOk() {
  if (!open_) return;
  // When confirm refuses, the window stays open and result() stays -1 until another OK or Cancel.
  if (selection_.confirm(hotfixes_, services_.messages)) close(1);
}

void HotfixDialogModel::pressCancel() {
  // There is no open_ check here because close() ignores a window that is already closed.
  close(0);
}

void HotfixDialogModel::setBusy(bool busy) {
  busy_ = busy;
  if (busyListener_) busyListener_(busy);
}

void HotfixDialogModel::close(int result) {
  if (!open_) return;
  open_ = false;
  result_ = result;
}

}  // namespace brevane
