#include "support/cli_run.h"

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

CliOutcome RunCliInProcess(const std::vector<std::string>& args, const std::string& scratchDir,
                           const std::string& input) {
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
  const int code = RunCli(args, context);
  return {code, out.str(), err.str(), messages.shown};
}

}  // namespace brevane::test
