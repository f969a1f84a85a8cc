#pragma once

#include <cstdint>
#include <string>

namespace brevane {

// "hh:mm:ss"; the hours grow past two digits rather than wrap.
std::string FormatElapsedTime(std::uint32_t seconds);

}  // namespace brevane
