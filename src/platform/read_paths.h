#pragma once

#include <map>
#include <string>

namespace brevane {

// Where a job reads each file the operator chose (the ISO, hotfixes, a configuration
// package). A writer that serves another user opens that user's files with the
// user's identity before it looks at anything else and reads them only through
// those descriptors, by the descriptor's /proc/self/fd/N name; everything a person
// sees (names on the stick, messages) keeps the chosen path. Without entries every
// file is read where it was chosen; once `onlyThese` is set, a path that was not
// opened beforehand has no read path at all, so a file slipped in later cannot be
// read with the writer's own rights.
class ReadPaths {
 public:
  void add(const std::string& chosen, std::string readPath) { paths_[chosen] = std::move(readPath); }
  void onlyThese() { only_ = true; }
  bool restricted() const { return only_; }

  // The path to open for `chosen`; empty (which no open accepts) for a file that
  // was not opened beforehand when only those may be read.
  std::string of(const std::string& chosen) const {
    const auto it = paths_.find(chosen);
    if (it != paths_.end()) return it->second;
    return only_ ? std::string() : chosen;
  }

  friend bool operator==(const ReadPaths&, const ReadPaths&) = default;

 private:
  std::map<std::string, std::string> paths_;
  bool only_ = false;
};

}  // namespace brevane
