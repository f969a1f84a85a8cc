#pragma once

#include <cstdint>
#include <string>

namespace brevane {

// A size in powers of 1000: "999 bytes", "1 KB", "1.50 MB" ... "18.44 EB".
std::string FormatSize(std::uint64_t bytes);

}  // namespace brevane
