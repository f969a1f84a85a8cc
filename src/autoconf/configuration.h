#pragma once

#include <string>
#include <vector>

#include "autoconf/appliance_config.h"

namespace brevane {

// The auto-configuration the operator prepares for the chosen ISO: the working
// appliance list, its committed copy (restored when the list window is cancelled)
// and the chosen hotfix packages (full paths, in selection order). `level` is the
// ISO's auto-configuration level the lists were made for and `enabled` whether the
// ISO offers automatic configuration at all; the main window keeps both in step
// with its detection, which is the only place that knows them.
struct Configuration {
  int level = 0;
  bool enabled = false;
  std::vector<ApplianceConfig> appliances;
  std::vector<ApplianceConfig> committedAppliances;
  std::vector<std::string> hotfixes;
};

// The scratch folders of configuration packages, below the program's private
// temporary folder; the program's exit removes them.
inline constexpr const char* kExportFolder = "Brevane_export";
inline constexpr const char* kImportFolder = "Brevane_import";
// Where an import unpacks before it replaces the earlier one; left only by a crash.
inline constexpr const char* kImportStagingFolder = "Brevane_import.partial";

}  // namespace brevane
