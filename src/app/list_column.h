#pragma once

#include <string>

namespace brevane {

// One column of a report-style list: its header, its width in pixels for the
// list's current client width, and its alignment. A column that fills takes
// whatever width the others leave.
struct ListColumn {
  std::string header;
  int width = 0;
  bool rightAligned = false;
  bool fills = false;
  friend bool operator==(const ListColumn&, const ListColumn&) = default;
};

}  // namespace brevane
