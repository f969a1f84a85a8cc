#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brevane {

class Messages;

bool ListHasDeploymentAgent(const std::vector<std::string>& list);

// One row of the hotfix list: its number from 1, the file name without extension,
// and the folder with its trailing '/'.
struct HotfixRow {
  std::string number;
  std::string baseName;
  std::string directory;
  friend bool operator==(const HotfixRow&, const HotfixRow&) = default;
};

// Checks a package before it is added; shows its own messages when it refuses.
// The program passes InspectHotfixPackage, tests a script.
using HotfixInspector = std::function<bool(const std::string& path)>;

// What the hotfix window edits: a working copy of the chosen hotfixes, in order,
// and an index of their names so that a package of the same name (X.tgz from
// another folder, or X.tar) is not added twice. The chosen hotfixes change only
// when confirm() succeeds; dropping the model is Cancel.
class HotfixSelection {
 public:
  explicit HotfixSelection(const std::vector<std::string>& hotfixes);

  const std::vector<std::string>& workingList() const { return list_; }
  std::vector<HotfixRow> rows() const;

  // Adds the files in the given order, each inspected first. Stops at the first file
  // the inspection refuses, or at a second deployment-agent package (with its
  // message); later files are not looked at. A file whose name is already listed is
  // passed over silently. Returns false when it stopped. Clears the selection.
  bool addFiles(const std::vector<std::string>& paths, const HotfixInspector& inspect, Messages& messages);

  // The list's selection; "Remove..." is enabled exactly while a row is selected.
  void select(std::size_t row);
  void clearSelection() { selected_.reset(); }
  std::optional<std::size_t> selectedRow() const { return selected_; }
  bool removeEnabled() const { return selected_.has_value(); }

  // Removes the selected package (every entry of its path); the rows after it move
  // up one number. Without a selection nothing happens.
  void removeSelected();

  // OK: an empty list, or one that holds the deployment-agent package, becomes the
  // chosen hotfixes (true). Otherwise the operator is told to add that package and
  // nothing changes (false).
  bool confirm(std::vector<std::string>& hotfixes, Messages& messages) const;

 private:
  std::vector<std::string> list_;
  std::map<std::string, std::string> index_;  // name without extension -> full path
  std::optional<std::size_t> selected_;
};

}  // namespace brevane
