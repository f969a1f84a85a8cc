#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brevane {

struct ProcessOptions {
  // Look the program up in PATH (otherwise argv[0] is a path).
  bool searchPath = false;
  // Environment changes: variables starting with one of these prefixes are dropped,
  // then these "NAME=value" entries are added.
  std::vector<std::string> dropPrefixes;
  std::vector<std::string> addEnvironment;
  // The program's standard error goes into `out` with its output, in order.
  bool mergeErrors = false;
  // Output beyond this many bytes per stream is read and dropped.
  std::size_t outputLimit = 1u << 20;
};

// How a program run ended. Exactly one of: it could not start (`error`, an errno
// value), it was killed (`signal`), or it exited with `status`.
struct ProcessResult {
  int error = 0;
  int signal = 0;
  int status = -1;
  std::string out;
  std::string err;
  bool exitedWith(int code) const { return error == 0 && signal == 0 && status == code; }
};

// Runs a program with arguments (no shell), standard input from /dev/null so that
// a tool that wants to ask never waits, and collects what it prints.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace brevane
