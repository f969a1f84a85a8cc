#pragma once

#include <CLI/CLI.hpp>

namespace brevane {

struct CliContext;

// Each command lives in a file of its own and registers its subcommand here; its
// callback runs the command and stores the exit code in exitCode.
// Add one declaration per command and call it from RunCli.

void AddConfigCommand(CLI::App& app, CliContext& context, int& exitCode);
// brevane-cli drives [--json] [--allow-fixed-usb]
void AddDrivesCommand(CLI::App& app, CliContext& context, int& exitCode);
void AddInspectCommand(CLI::App& app, CliContext& context, int& exitCode);
// hotfix check FILE...: inspects hotfix packages as the hotfix window adds them.
void AddHotfixCommand(CLI::App& app, CliContext& context, int& exitCode);

// brevane-cli write --iso ISO (--device DEV | --image FILE [--image-size SIZE]) ...
void AddWriteCommand(CLI::App& app, CliContext& context, int& exitCode);

}  // namespace brevane
