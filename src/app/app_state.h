#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "autoconf/appliance_config.h"
#include "stats/usage_log.h"
#include "writer/transfer_estimator.h"

namespace brevane {

class IsoBootOptionsProvider;

// One removable target as the drive list shows it.
struct DriveRecord {
  std::string root;   // the device path, or the image file's path
  std::string label;  // volume label of the first partition
  std::uint64_t diskSize = 0;
  std::uint64_t partitionSize = 0;
  std::string vendor;
  std::string product;
  friend bool operator==(const DriveRecord&, const DriveRecord&) = default;
};

inline constexpr std::size_t kMaxDrives = 255;

// A text that one thread replaces and another reads, always as a whole.
class SharedText {
 public:
  void set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  std::string get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// The one record through which the windows, the write job and its workers share the
// operator's choices, the ISO's detected properties and the running job. It is
// created once by the program's entry and passed by reference to whoever needs it.
struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // --- operator's choices and ISO inspection (window thread only) ---
  bool debugMode = false;
  std::string isoPath;
  int isoStatus = 0;
  int isoStatusRow = 0;
  int isoKind = 0;  // 0 none, 1 Strelon, 2 System, 3 Diag
  std::string releaseName;
  bool autoConfigFlag = false;
  int autoConfigVersion = 0;
  bool pciFlag = true;
  bool anaconda2Flag = false;
  bool autoConfigEnabled = false;
  std::vector<DriveRecord> drives;  // at most kMaxDrives
  bool driveChosen = false;
  std::string targetRoot;
  std::uint64_t targetDiskSize = 0;
  std::string volumeLabel;
  std::string isoSizeText;
  std::string driveSizeText;
  std::vector<ApplianceConfig> appliances;
  std::vector<ApplianceConfig> committedAppliances;
  std::vector<std::string> hotfixes;  // full paths, in selection order
  std::vector<std::string> recentIsos;
  int bootOption = 1;  // 1 is the local-disk entry
  std::string bootOptionWarning;
  bool confirmBeforeInstall = true;
  std::shared_ptr<IsoBootOptionsProvider> bootOptionsProvider;
  int writeCount = 1;

  // --- the running write job, shared with its worker thread ---
  // Workers store with release and the tick loads with acquire; a worker's
  // completion sentinel in jobProgress is its last store. Workers go through a
  // JobTicket, which drops the stores of a worker whose job has ended.
  std::atomic<std::int32_t> jobStage{0};
  std::atomic<std::int32_t> jobProgress{0};
  std::atomic<bool> bootableFailed{false};
  SharedText remainingText;  // at most 51 characters are shown
  std::atomic<std::uint32_t> stageStartTick{0};
  std::uint64_t hotfixBytesTotal = 0;
  std::atomic<std::uint64_t> hotfixBytesCopied{0};
  // The copies' remaining-time estimate; it carries over between files and jobs.
  TransferEstimator transferEstimator;
  std::uint16_t isoWeight = 0;
  std::uint16_t hotfixWeight = 0;
  std::uint16_t weightDivisor = 0;
  int stageShare = 0;

  // Number of the current job; raised when a job starts and when it ends, so that a
  // worker of an earlier job can tell it no longer owns the job fields.
  std::atomic<std::uint32_t> jobGeneration{0};
  // Held while a worker checks its generation and stores, and while the window
  // raises the generation, so that no store of a stale worker lands after a raise.
  std::mutex jobStoreMutex;

  // --- usage statistics, for the whole run ---
  UsageLog usage;
};

}  // namespace brevane
