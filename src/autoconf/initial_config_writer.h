#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "autoconf/appliance_config.h"

namespace brevane {

class FileSystem;
class Messages;
struct Configuration;

// Form 2.0 goes into the configuration folder (typed appliances, hostnames, password
// hashes, hotfixes); form 1.0 into the stick's root for level-1 ISOs (network
// settings only, each appliance marked with an empty interface element).
enum class InitialConfigForm { V2, V1 };

struct InitialConfigWrite {
  InitialConfigForm form = InitialConfigForm::V2;
  bool hotfixes = false;
  bool appliances = true;
  bool debug = false;
};

// One appliance element, line by line. Fresh hashes on every call.
std::string FormatAppliance(const ApplianceConfig& record, InitialConfigForm form, int level);

// The whole file. Hotfixes are host paths; only their base names are written.
std::string BuildInitialConfig(const InitialConfigWrite& options, int level, const std::vector<std::string>& hotfixes,
                               const std::vector<ApplianceConfig>& appliances);

// Writes initial.config at path on the volume from the state's level, hotfixes and
// appliances, in one write. Returns false at once, creating nothing, while
// auto-configuration is off; shows an error box when the file cannot be created
// or written, naming the path after `shownRoot` (the target, or the folder the
// volume stands for, with its trailing '/').
bool WriteInitialConfig(Messages& messages, FileSystem& fs, std::string_view path, const Configuration& state,
                        const InitialConfigWrite& options, std::string_view shownRoot = {});

}  // namespace brevane
