#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

// The per-user settings store: named values, each either a list of strings (the
// multi-string type) or a value of some other type the program does not write but
// may find there. Nothing here reports to the operator; callers treat a failed read
// as an empty list and ignore a failed write.
class Settings {
 public:
  virtual ~Settings() = default;
  // The list stored under name. Nothing when the store cannot be read, the value is
  // missing, or it is not a list of strings.
  virtual std::optional<std::vector<std::string>> readList(std::string_view name) const = 0;
  // Stores list under name, replacing any value of any type, and creates the store
  // when it does not exist yet. False when it could not be written.
  virtual bool writeList(std::string_view name, const std::vector<std::string>& list) = 0;
};

}  // namespace brevane
