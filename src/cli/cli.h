#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace brevane {

struct AppState;
struct Caller;
struct Services;
class Settings;

// What every command gets: its streams, the seams, the state and the settings.
struct CliContext {
  std::istream& in;  // the typed confirmation
  std::ostream& out;
  std::ostream& err;
  Services& services;
  AppState& state;
  Settings& settings;  // the recent-file lists
  // The user root works for when started through pkexec; null otherwise.
  const Caller* caller = nullptr;
};

// Runs brevane-cli with these arguments (without the program name) and returns its
// exit code: 0 success, 1 failure, 2 bad usage or unusable input.
int RunCli(const std::vector<std::string>& args, CliContext& context);

}  // namespace brevane
