#include <unistd.h>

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
#include "platform/linux/caller.h"
#include "platform/linux/file_settings.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "platform/system_error.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Root working for another user (pkexec lets anyone start this program with any
  // arguments) does the window's write and nothing else. Decided before anything
  // is read or made: no folder, no settings.
  brevane::Caller caller;
  const brevane::CallerKind kind = brevane::CallerOfThisProcess(caller);
  if (kind == brevane::CallerKind::Invalid) {
    std::cerr << "brevane-cli: PKEXEC_UID does not name a user; nothing was done\n";
    return 2;
  }
  if (kind == brevane::CallerKind::Caller && args != std::vector<std::string>{"write", "--protocol"}) {
    std::cerr << "brevane-cli: started through pkexec for " << caller.name
              << ", it runs only as the window's writer ('write --protocol'); nothing was done\n";
    return 2;
  }
  const bool assumeYes = std::find(args.begin(), args.end(), "--yes") != args.end();

  // A folder of this process's own, removed at its end: two commands at once never
  // share an imported configuration or a scratch image.
  brevane::ScratchFolder folder;
  if (int error = brevane::ScratchFolder::Fresh(folder, !brevane::IsAdministrator())) {
    std::cerr << "brevane-cli: no private temporary folder: " << brevane::SystemErrorText(error) << '\n';
    return 1;
  }
  std::string settingsPath, noSettings;
  if (kind == brevane::CallerKind::Caller) {
    noSettings = "the writer keeps no settings of the user it works for";
  } else {
    settingsPath = brevane::UserSettingsPath();
    if (brevane::IsAdministrator()) noSettings = brevane::RootSettingsRefusal(settingsPath);
  }
  brevane::TerminalMessages messages(std::cerr, assumeYes);
  brevane::SystemClock clock;
  brevane::EmbeddedResources resources(brevane::embedded::brevane_resources());
  brevane::HostFileSystem scratch(folder.path());
  brevane::Services services{messages, clock, resources, scratch, folder.path()};
  brevane::AppState state;
  brevane::FileSettings settings(settingsPath, noSettings);
  brevane::CliContext context{std::cin, std::cout, std::cerr, services, state, settings};
  context.caller = kind == brevane::CallerKind::Caller ? &caller : nullptr;
  return brevane::RunCli(args, context);
}
