#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <optional>

#include "app/about_model.h"
#include "app/entry.h"
#include "app/version_text.h"
#include "cli/commands.h"
#include "platform/diagnostics.h"
#include "platform/services.h"

namespace brevane {

int RunCli(const std::vector<std::string>& args, CliContext& context) {
  CLI::App app{"Brevane: writes bootable installation media for appliance ISO images", "brevane-cli"};
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", VersionText("brevane-cli", ConfiguredProductVersion()));
  // An option a command does not know is tried here, so --debug may follow the
  // command as well as precede it.
  app.fallthrough();
  bool debug = false;
  app.add_flag("--debug", debug, "show diagnostics (such as a library's warnings about a damaged image) on stderr");

  // Diagnostics go to stderr only when asked for: standard output is the result.
  // `write --debug` (a flag of its own) asks for them too.
  std::optional<ScopedDiagnosticsSink> diagnostics;
  app.parse_complete_callback([&] {
    bool wanted = debug;
    for (const CLI::App* command : app.get_subcommands()) {
      const CLI::Option* own = command->get_option_no_throw("--debug");
      wanted = wanted || (own && own->count() > 0);
    }
    if (wanted) diagnostics.emplace([&context](std::string_view line) { context.err << line << '\n'; });
  });

  int exitCode = 0;
  // Register the commands (see commands.h).
  AddConfigCommand(app, context, exitCode);
  AddDrivesCommand(app, context, exitCode);
  AddInspectCommand(app, context, exitCode);
  AddWriteCommand(app, context, exitCode);
  AddHotfixCommand(app, context, exitCode);

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
    // A bare program name shows the usage; --version and --help end the parse above.
    if (app.get_subcommands().empty()) context.out << app.help();
  } catch (const CLI::ParseError& e) {
    exitCode = app.exit(e, context.out, context.err) == 0 ? 0 : 2;
  }
  // An imported package's files (password hashes among them) do not outlive the
  // command, however it ended.
  CleanupScratchFolders(context.services.scratch);
  return exitCode;
}

}  // namespace brevane
