/*
 * Keeps the hotfix window's working list and a name index in step. The constructor indexes the
 * given list, and addFiles inspects each new path and appends only names not yet indexed.
 * removeSelected erases a path and points its name at any remaining entry of that name. confirm
 * copies the list out only when it is empty or holds a deployment-agent package. Adding files and
 * removing the selected one both clear the selection.
 */
#include "hotfix/hotfix_selection.h"

#include <algorithm>

#include "hotfix/hotfix_package.h"
#include "platform/messages.h"

namespace brevane {

bool ListHasDeploymentAgent(const std::vector<std::string>& list) {
  return std::any_of(list.begin(), list.end(), [](const std::string& path) { return IsDeploymentAgentPath(path); });
}

HotfixSelection::HotfixSelection(const std::vector<std::string>& hotfixes) : list_(hotfixes) {
  // When two listed paths share a name, the later one overwrites the earlier in the index, while
  // the list keeps both.
  for (const std::string& path : list_) index_[PackageName(path)] = path;
}

std::vector<HotfixRow> HotfixSelection::rows() const {
  std::vector<HotfixRow> rows;
  rows.reserve(list_.size());
  for (std::size_t i = 0; i < list_.size(); ++i) {
    // Numbers come from list position, so removing row 2 of three leaves rows numbered 1 and 2.
    rows.push_back({std::to_string(i + 1), PackageName(list_[i]), PackageDirectory(list_[i])});
  }
  return rows;
}

bool HotfixSelection::addFiles(const std::vector<std::string>& paths, const HotfixInspector& inspect,
                               Messages& messages) {
  bool complete = true;
  for (const std::string& path : paths) {
    if (!inspect(path)) {
      complete = false;
      break;
    }
    // A newer deployment agent does not replace the listed one by itself: the
    // operator removes the old one first.
    if (IsDeploymentAgentPath(path) && ListHasDeploymentAgent(list_)) {
      ShowProgramWarning(
          messages,
          "There is another DeploymentAgent package in the list. If you want to replace, please remove it "
          "manually.");
      complete = false;
      break;
    }
    const std::string name = PackageName(path);
    // A repeated name is skipped, not refused: complete stays true, so adding X.tar while X.tgz is
    // listed returns true and leaves the list unchanged.
    if (index_.count(name) != 0) continue;
    list_.push_back(path);
    index_[name] = path;
  }
  selected_.reset();
  return complete;
}

void HotfixSelection::select(std::size_t row) {
  if (row < list_.size()) selected_ = row;
}

void HotfixSelection::removeSelected() {
  if (!selected_ || *selected_ >= list_.size()) return;
  const std::string path = list_[*selected_];
  list_.erase(std::remove(list_.begin(), list_.end(), path), list_.end());
  // Another listed package of the same name (possible only in a list that came from
  // elsewhere) keeps its name taken.
  const std::string name = PackageName(path);
  index_.erase(name);
  for (const std::string& other : list_) {
    if (PackageName(other) == name) index_[name] = other;
  }
  selected_.reset();
}

bool HotfixSelection::confirm(std::vector<std::string>& hotfixes, Messages& messages) const {
  if (list_.empty() || ListHasDeploymentAgent(list_)) {
    hotfixes = list_;
    return true;
  }
  ShowProgramWarning(
      messages,
      "Please include updated DeploymentAgent package to install hotfixes you selected.\nYou can refer to kb10403 to "
      "obtain this package.");
  return false;
}

}  // namespace brevane
