#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/target.h"

namespace brevane {

void PrintTo(const IdentityDifference& d, std::ostream* out) {
  *out << d.what << " \"" << d.chosen << "\" -> \"" << d.now << "\"";
}

namespace {

// One rule decides whether a device is still the one chosen, for the window's
// choice and for the target held across a job alike.
TEST(DeviceIdentity, OnlyWhatTheChosenDeviceKnewAndDiffersCounts) {
  const DeviceIdentity chosen{"/dev/sdb", 16'000'000'000, "Generic", "Flash Disk", "SER1"};
  struct Case {
    const char* name;
    DeviceIdentity chosen;
    DeviceIdentity now;
    std::vector<IdentityDifference> differences;
  };
  const std::vector<Case> cases = {
      {"the blanks sysfs pads texts with",
       chosen,
       {"/dev/sdb", 16'000'000'000, "Generic ", "Flash Disk      ", "SER1\t"},
       {}},
      {"a text the window did not know",
       {"/dev/sdb", 16'000'000'000, "", "Flash Disk", ""},
       {"/dev/sdb", 16'000'000'000, "Generic", "Flash Disk", "SER1"},
       {}},
      {"another name for the same device", chosen, {"/dev/sdc", 16'000'000'000, "Generic", "Flash Disk", "SER1"}, {}},
      {"a different serial number",
       chosen,
       {"/dev/sdb", 16'000'000'000, "Generic", "Flash Disk", "SER2 "},
       {{"serial number", "SER1", "SER2 "}}},
      {"a different size, and a model once known now blank",
       chosen,
       {"/dev/sdb", 8'000'000'000, "Generic", "", "SER1"},
       {{"size", "16000000000", "8000000000"}, {"model", "Flash Disk", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IdentityDifferences(c.chosen, c.now), c.differences);
    EXPECT_EQ(SameDevice(c.chosen, c.now), c.differences.empty());
  }
}

}  // namespace
}  // namespace brevane
