#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevane {

// The project's version as configured (CMake's PROJECT_VERSION), e.g. "0.1.0".
std::string_view ProjectVersion();

// What `--version` prints for both programs: "brevane-cli 0.1.0 (build 000000201)",
// the build as configured (BREVANE_BUILD_NUMBER, leading zeros kept, so that it can
// be matched against the build records), or "brevane-cli 0.1.0 (unknown build)"
// for a build configured without one.
std::string VersionText(std::string_view program, const std::optional<std::string>& build);

}  // namespace brevane
