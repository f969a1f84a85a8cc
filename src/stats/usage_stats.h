#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "autoconf/appliance_config.h"
#include "stats/usage_log.h"

namespace brevane {

class Clock;
class FileSystem;

// What a window passes to the usage hook: the platform-neutral shape of a window
// message. Notification codes keep the values the event table is written in.
enum class WindowMessage { InitDialog, Close, Command, Notify, Other };

namespace notify {
inline constexpr int kButtonClicked = 0;
inline constexpr int kComboSelectionChanged = 1;
inline constexpr int kComboSetFocus = 3;
inline constexpr int kComboKillFocus = 4;
inline constexpr int kEditSetFocus = 0x100;
inline constexpr int kEditKillFocus = 0x200;
inline constexpr int kListItemChanging = -100;
inline constexpr int kListItemChanged = -101;
inline constexpr int kClick = -2;
inline constexpr int kDoubleClick = -3;
}  // namespace notify

struct WindowEvent {
  std::string dialogTitle;  // the receiving window's title, empty when it has none
  WindowMessage message = WindowMessage::Other;
  int controlId = 0;  // the control concerned (commands and notifications)
  int code = 0;       // the command's or notification's code
};

// The generic hook every window calls first for each of its messages.
void RecordWindowEvent(UsageLog& log, const Clock& clock, const WindowEvent& event);

// Appends a specific event: the dialog name is the producing window's title.
void RecordUsageEvent(UsageLog& log, const Clock& clock, std::string_view dialogTitle, std::string_view name,
                      std::string_view data);

// The counters of the appliance list: how many, how many with a script, per type.
void RecordConfigurationCounters(UsageLog& log, const Clock& clock, std::string_view dialogTitle,
                                 const std::vector<ApplianceConfig>& appliances);

// One "use hotfix" event per chosen hotfix, with its file name.
void RecordHotfixUsage(UsageLog& log, const Clock& clock, std::string_view dialogTitle,
                       const std::vector<std::string>& hotfixes);

// What a confirmed write records about itself.
struct ConfirmedWrite {
  bool diagnostics = false;  // the diagnostics image records nothing
  std::string_view releaseName;
  int autoConfigVersion = 0;
  const std::vector<ApplianceConfig>& appliances;
  const std::vector<std::string>& hotfixes;
  bool confirmBeforeInstall = true;
  std::string_view installationType;  // the chosen boot option's label
};

// The events of a confirmed write, in their fixed order, then writeCount (the
// ordinal of the next write of this run) raised. A diagnostics image records none
// of them but still counts the write.
void RecordWriteConfirmation(UsageLog& log, const Clock& clock, std::string_view dialogTitle,
                             const ConfirmedWrite& write, int& writeCount);

// The two statistics files. Values are made UTF-8, stripped of the controls XML
// cannot carry and escaped (XmlText), so that any recorded text keeps the file
// well-formed.
std::string GenericEventFileText(const UsageLog& log);
std::string UsagePatternFileText(const UsageLog& log);

// Write the files in one write each. Failures are silent, like every statistics
// failure: the write job goes on without them.
void WriteGenericEventFile(FileSystem& fs, std::string_view path, const UsageLog& log);
void WriteUsagePatternFile(FileSystem& fs, std::string_view path, const UsageLog& log);

}  // namespace brevane
