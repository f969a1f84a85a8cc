/*
 * Runs the command-line entry point inside the test process with test doubles for every service,
 * and collects its exit code, its two streams, any text written straight to the process's standard
 * output, and the boxes it showed. RunCliInProcess builds the services first and then the context
 * that binds streams, services, state and settings. It starts capturing descriptor 1 only after
 * that, so the capture covers just the RunCli call. StdoutCapture flushes both the C and the C++
 * buffers before each descriptor swap, so text buffered on one side of a swap does not end up on
 * the other.
 */
#include "support/cli_run.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/app_state.h"
#include "cli/cli.h"
#include "platform/host_file_system.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/fake_clock.h"
#include "support/memory_settings.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane::test {

namespace {

// Sends the process's standard output (descriptor 1) into a temporary file while it
// lives, so that what a library prints by itself is seen.
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    std::cout.flush();
    file_ = std::tmpfile();
    saved_ = ::dup(STDOUT_FILENO);
    // If tmpfile or dup failed, descriptor 1 is left as it was and finish returns an empty string.
    if (file_ && saved_ >= 0) ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~StdoutCapture() { finish(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  std::string finish() {
    std::string captured;
    // saved_ at -1 marks a capture that is already finished or never started, so the destructor
    // does nothing after an explicit finish.
    if (saved_ < 0) return captured;
    std::fflush(stdout);
    std::cout.flush();
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
    if (!file_) return captured;
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) captured.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return captured;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace

CliOutcome RunCliInProcess(const std::vector<std::string>& args, const std::string& scratchDir,
                           const std::string& input) {
  // Holds a new folder only when the caller gave none; the folder is removed when the function
  // returns, after the outcome has been built.
  std::unique_ptr<TempDir> fresh;
  std::string folder = scratchDir;
  if (folder.empty()) {
    fresh = std::make_unique<TempDir>();
    folder = fresh->path();
  }
  RecordingMessages messages;
  FakeClock clock;
  EmbeddedResources resources({});
  HostFileSystem scratch(folder);
  Services services{messages, clock, resources, scratch, folder};
  AppState state;
  MemorySettings settings;
  std::istringstream in(input);
  std::ostringstream out, err;
  CliContext context{in, out, err, services, state, settings};
  // Begins after the context exists, so anything printed while the doubles are set up is not
  // counted as stray.
  StdoutCapture capture;
  const int code = RunCli(args, context);
  std::string stray = capture.finish();
  return {code, out.str(), err.str(), std::move(stray), messages.shown};
}

}  // namespace brevane::test
