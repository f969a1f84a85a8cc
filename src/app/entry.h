#pragma once

#include <string>
#include <vector>

namespace brevane {

struct AppState;
class FileSystem;
class Messages;

// "--debug" or "-d", compared exactly, anywhere on the command line (the program
// path included).
bool ParseDebugFlag(const std::vector<std::string>& args);

// The outside world the program's entry needs; the GUI's main provides the real one.
class EntryHooks {
 public:
  virtual ~EntryHooks() = default;
  // Becomes the one running instance, waiting up to a second; false when another
  // instance holds it (or the check itself failed).
  virtual bool acquireSingleInstance() = 0;
  virtual void releaseSingleInstance() = 0;
  // Asks the running instance to bring its window to the front.
  virtual void raiseRunningInstance() = 0;
  virtual bool isAdministrator() = 0;
  // Runs the main window until the operator closes it.
  virtual void runMainWindow(AppState& state) = 0;
};

inline constexpr const char* kNotAdministratorText = "You must be an administrator in order to use Brevane.";

// The program's entry: command line, single instance, administrator check, the main
// window, then the scratch folders of the configuration packages are removed.
// Returns the exit code: 0, or 1 without administrator rights.
int RunEntry(const std::vector<std::string>& args, AppState& state, EntryHooks& hooks, Messages& messages,
             FileSystem& scratch);

// Deletes the scratch folders from the program's temporary folder, silently.
void CleanupScratchFolders(FileSystem& scratch);

}  // namespace brevane
