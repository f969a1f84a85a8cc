/*
 * Runs the program from start to end in order: it reads the debug flag, claims the single instance
 * and checks for administrator rights. It then runs the main window, removes the package scratch
 * folders and releases the instance.
 */
#include "app/entry.h"

#include "app/app_state.h"
#include "platform/file_system.h"
#include "platform/messages.h"

namespace brevane {

bool ParseDebugFlag(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--debug" || arg == "-d") return true;
  }
  return false;
}

void CleanupScratchFolders(FileSystem& scratch) {
  scratch.removeTree(kExportFolder);
  scratch.removeTree(kImportFolder);
  scratch.removeTree(kImportStagingFolder);
}

int RunEntry(const std::vector<std::string>& args, AppState& state, EntryHooks& hooks, Messages& messages,
             FileSystem& scratch) {
  if (ParseDebugFlag(args)) state.debugMode = true;
  // A second start only brings the running instance forward and exits with 0. It releases nothing,
  // since it acquired nothing.
  if (!hooks.acquireSingleInstance()) {
    hooks.raiseRunningInstance();
    return 0;
  }
  if (!hooks.isAdministrator()) {
    messages.show(WarningBox(kNotAdministratorText, kProgramCaption));
    hooks.releaseSingleInstance();
    return 1;
  }
  hooks.runMainWindow(state);
  // Only a run that reached the main window cleans the scratch folders; the administrator refusal
  // returns before this.
  CleanupScratchFolders(scratch);
  hooks.releaseSingleInstance();
  return 0;
}

}  // namespace brevane
