#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "autoconf/appliance_config.h"

namespace brevane {

class FileSystem;
class Messages;

// Larger files are not configurations; refusing them keeps a stray pick of a huge
// file from being read into memory.
inline constexpr std::size_t kMaxConfigFileBytes = 16u << 20;

struct InitialConfigRead {
  int level = 2;  // the ISO's autoConfigVersion; features above it are refused
  bool appliances = true;
  bool hotfixes = false;
  // The unpacked configuration folder as a host path. Hotfix paths and the
  // appliances' script and first-time files are built below it.
  std::string folder;
};

// Reads form 2.0 of initial.config from its bytes, appending hotfix paths and
// appliance records. On failure it has shown its message (caption "Brevane") and
// emptied the appliance list; hotfix paths already appended stay.
bool ParseInitialConfig(std::string_view bytes, const InitialConfigRead& request, Messages& messages,
                        std::vector<std::string>& hotfixes, std::vector<ApplianceConfig>& appliances);

// The same for the file at configPath on the volume (the folder's initial.config).
bool ReadInitialConfig(Messages& messages, FileSystem& fs, std::string_view configPath,
                       const InitialConfigRead& request, std::vector<std::string>& hotfixes,
                       std::vector<ApplianceConfig>& appliances);

// Reads an XML configuration saved by earlier versions (appliances with MAC and
// network settings straight under config). On success the list is replaced by the
// records read, plus the catch-all record when none of them is one, and the
// password notice is shown. On failure the list is unchanged; the version and
// interface refusals show a message, an unreadable file and a script element do not.
bool ParseLegacyConfig(std::string_view bytes, int level, Messages& messages, std::vector<ApplianceConfig>& appliances);
bool ImportLegacyConfig(Messages& messages, FileSystem& fs, std::string_view path, int level,
                        std::vector<ApplianceConfig>& appliances);

}  // namespace brevane
