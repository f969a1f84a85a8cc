#pragma once

#include <cstdint>
#include <string>

#include "autoconf/appliance_config.h"
#include "autoconf/configuration.h"
#include "autoconf/zip_archive.h"

namespace brevane {

class FileSystem;
class Messages;
struct Services;

// The configuration list's rows, which mirror the appliance list; the list window
// implements it. Operations here take it as an optional pointer.
class ApplianceRows {
 public:
  virtual ~ApplianceRows() = default;
  virtual void clearRows() = 0;
  virtual void addRow(const ApplianceConfig& record) = 0;
};

// Error boxes owned by the window: the message, a line feed and the archive's text
// for its last error while creating (ShowArchiveError) or reading (ShowExtractError).
void ShowArchiveError(Messages& messages, const std::string& message, const ZipWriter& archive);
void ShowExtractError(Messages& messages, const std::string& message, const ZipReader& archive);

// Adds every file below `dir` of `fs` to the archive, depth first and in name order,
// under `prefix` + "/" + its relative path. Stops at the first failure, shown.
bool AddFolderToArchive(Messages& messages, ZipWriter& archive, FileSystem& fs, const std::string& dir,
                        const std::string& prefix, std::int64_t modifiedSeconds);

// Empties the hotfix list and/or the appliance list with its rows.
void ResetConfiguration(Configuration& state, ApplianceRows* rows, bool clearAppliances, bool clearHotfixes);

// Writes the appliances as a package at `archivePath` (a host path, final: the
// caller has added ".zip" and confirmed replacing). The folder is built in the
// scratch folder kExportFolder, removed again whatever the outcome; a failed export
// leaves no archive behind.
bool ExportConfigurationPackage(Services& services, const Configuration& state, const std::string& archivePath);

// Reads the package at `archivePath` into the appliance list (and rows), adding the
// catch-all record when the package has none, and commits the list. Its files stay
// in the scratch folder kImportFolder, which the records refer to. A failed import
// changes nothing: the list, and an earlier import's files, stay as they were.
bool ImportConfigurationPackage(Services& services, Configuration& state, ApplianceRows* rows,
                                const std::string& archivePath, const ZipLimits& limits = {});

}  // namespace brevane
