#include "platform/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevane {
namespace {

TEST(Diagnostics, LinesReachTheSinkOfTheMomentOnly) {
  Diagnose("dropped: nobody listens");
  std::vector<std::string> outer, inner;
  {
    ScopedDiagnosticsSink first([&](std::string_view line) { outer.emplace_back(line); });
    Diagnose("one");
    {
      ScopedDiagnosticsSink second([&](std::string_view line) { inner.emplace_back(line); });
      DiagnosticsStream stream;
      stream << "Could not open drive: " << 5 << "\nsecond line\npartial";
    }  // the stream passes its unfinished line on as it goes
    Diagnose("two");
  }
  Diagnose("dropped again");
  EXPECT_EQ(outer, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(inner, (std::vector<std::string>{"Could not open drive: 5", "second line", "partial"}));
}

}  // namespace
}  // namespace brevane
