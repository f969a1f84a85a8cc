#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "autoconf/configuration.h"
#include "iso/release_detection.h"
#include "platform/drive_list.h"
#include "platform/read_paths.h"
#include "stats/usage_log.h"
#include "writer/job_state.h"

namespace brevane {

class IsoBootOptionsProvider;

// The operator's choices for one run of the program, the ISO's detected properties
// and the running job. It is created once by the program's entry and passed by
// reference to the models; the modules below the application never see it, each
// gets the small value it needs (the configuration, the job's fields, the log).
struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // --- operator's choices and ISO inspection (window thread only) ---
  bool debugMode = false;
  IsoInspection iso;                // the last detection
  ReadPaths readPaths;              // where the chosen files are read (see ReadPaths)
  std::vector<DriveRecord> drives;  // at most kMaxDrives
  bool driveChosen = false;
  std::string targetRoot;
  std::uint64_t targetDiskSize = 0;
  std::string volumeLabel;
  std::string driveSizeText;
  // The appliances and hotfixes, with the level and availability the main window
  // keeps in step with the ISO.
  Configuration config;
  int bootOption = 1;  // 1 is the local-disk entry
  std::string bootOptionWarning;
  bool confirmBeforeInstall = true;
  bool verify = true;  // read everything back from the stick after the copy
  std::shared_ptr<IsoBootOptionsProvider> bootOptionsProvider;
  int writeCount = 1;

  // --- the running write job, shared with its worker thread ---
  JobState job;

  // --- usage statistics, for the whole run ---
  UsageLog usage;
};

}  // namespace brevane
