#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace brevane {

struct AppState;
struct Services;

// What every command gets: its output streams, the seams and the state.
struct CliContext {
  std::ostream& out;
  std::ostream& err;
  Services& services;
  AppState& state;
};

// Runs brevane-cli with these arguments (without the program name) and returns its
// exit code: 0 success, 1 failure, 2 bad usage or unusable input.
int RunCli(const std::vector<std::string>& args, CliContext& context);

}  // namespace brevane
