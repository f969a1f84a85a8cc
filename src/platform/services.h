#pragma once

#include <string>

#include "platform/seams_fwd.h"

namespace brevane {

// The seams the core reaches the outside world through, bundled so that a program
// or a test builds them once and hands them down by reference.
struct Services {
  Messages& messages;
  const Clock& clock;
  const Resources& resources;
  // The program's private per-user temporary folder, as a volume and as a host path.
  FileSystem& scratch;
  std::string scratchDir;
};

}  // namespace brevane
