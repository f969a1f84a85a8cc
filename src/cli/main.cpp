#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "brevane_resources.h"
#include "cli/cli.h"
#include "cli/terminal_messages.h"
#include "platform/clock.h"
#include "platform/host_file_system.h"
#include "platform/linux/file_settings.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "platform/system_error.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool assumeYes = std::find(args.begin(), args.end(), "--yes") != args.end();

  int error = 0;
  std::string scratchDir = brevane::PrivateTempDir(error);
  if (scratchDir.empty()) {
    std::cerr << "brevane-cli: no private temporary folder: " << brevane::SystemErrorText(error) << '\n';
    return 1;
  }
  brevane::TerminalMessages messages(std::cerr, assumeYes);
  brevane::SystemClock clock;
  brevane::EmbeddedResources resources(brevane::embedded::brevane_resources());
  brevane::HostFileSystem scratch(scratchDir);
  brevane::Services services{messages, clock, resources, scratch, scratchDir};
  brevane::AppState state;
  brevane::FileSettings settings(brevane::UserSettingsPath());
  brevane::CliContext context{std::cin, std::cout, std::cerr, services, state, settings};
  return brevane::RunCli(args, context);
}
