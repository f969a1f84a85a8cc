#pragma once

#include <string>

namespace brevane {

// The system's text for an errno value, as shown after a failure ("%s\n%s"). Cut to
// 511 bytes, the size of the shared buffer the operator's messages were built for.
std::string SystemErrorText(int error);

}  // namespace brevane
