#pragma once

#include <string>
#include <vector>

#include "platform/messages.h"

namespace brevane::test {

struct CliOutcome {
  int code = 0;
  std::string out, err;
  // What reached the process's standard output itself while the command ran, past
  // `out` (a library printing on its own). The real program's standard output is
  // this and `out` together, so it must stay empty.
  std::string stray;
  std::vector<Message> messages;  // the boxes the command showed, in order
};

// Runs brevane-cli in-process with recording messages, a fake clock, no embedded
// resources, a fresh application state, settings in memory, `input` as what the
// operator types, and a scratch folder (a new one unless given).
CliOutcome RunCliInProcess(const std::vector<std::string>& args, const std::string& scratchDir = {},
                           const std::string& input = {});

}  // namespace brevane::test
