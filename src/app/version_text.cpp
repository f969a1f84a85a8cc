/*
 * Builds the --version line from the version compiled in as BREVANE_VERSION, which must be
 * defined, and an optional build.
 */
#include "app/version_text.h"

#ifndef BREVANE_VERSION
#error "BREVANE_VERSION is defined by src/app/CMakeLists.txt"
#endif

namespace brevane {

std::string_view ProjectVersion() {
  return BREVANE_VERSION;
}

std::string VersionText(std::string_view program, const std::optional<std::string>& build) {
  std::string text(program);
  text += ' ';
  text += ProjectVersion();
  // An empty build string counts as no build.
  if (build && !build->empty()) {
    text += " (build " + *build + ")";
  } else {
    text += " (unknown build)";
  }
  return text;
}

}  // namespace brevane
