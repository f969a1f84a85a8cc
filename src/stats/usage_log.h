#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brevane {

struct UsageEvent {
  std::int32_t timestamp = 0;  // seconds since 1970, as recorded
  std::string dialogName;
  std::string item;    // control symbol, or the specific event's name
  std::string detail;  // message type text, or the specific event's data
  friend bool operator==(const UsageEvent&, const UsageEvent&) = default;
};

// The two event streams of a run. Each keeps its first kUsageCap events and drops
// the rest silently; writing them to a stick does not clear them.
class UsageLog {
 public:
  static constexpr std::size_t kUsageCap = 1000;

  void addGeneric(UsageEvent event) { Add(generic_, std::move(event)); }
  void addSpecific(UsageEvent event) { Add(specific_, std::move(event)); }
  const std::vector<UsageEvent>& generic() const { return generic_; }
  const std::vector<UsageEvent>& specific() const { return specific_; }
  bool genericFull() const { return generic_.size() >= kUsageCap; }
  bool specificFull() const { return specific_.size() >= kUsageCap; }

 private:
  static void Add(std::vector<UsageEvent>& list, UsageEvent event) {
    if (list.size() < kUsageCap) list.push_back(std::move(event));
  }
  std::vector<UsageEvent> generic_;
  std::vector<UsageEvent> specific_;
};

}  // namespace brevane
