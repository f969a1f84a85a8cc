#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/settings.h"

namespace brevane::test {

// Settings held in memory. A value is a list, or a plain string standing for a value
// of another type (the real store may hold one that something else wrote there).
// Setting failWrites makes every write fail and change nothing.
class MemorySettings final : public Settings {
 public:
  using Value = std::variant<std::vector<std::string>, std::string>;

  std::optional<std::vector<std::string>> readList(std::string_view name) const override {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    if (const auto* list = std::get_if<std::vector<std::string>>(&it->second)) return *list;
    return std::nullopt;
  }
  bool writeList(std::string_view name, const std::vector<std::string>& list) override {
    ++writes;
    if (failWrites) return false;
    values.insert_or_assign(std::string(name), list);
    return true;
  }

  std::map<std::string, Value, std::less<>> values;
  bool failWrites = false;
  int writes = 0;
};

}  // namespace brevane::test
