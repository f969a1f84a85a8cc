#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brevane {

// The commands a formatter reports through the formatting callback. The numbers
// are those of the formatting service the write job was built around.
enum class FormatCommand : std::uint32_t {
  Progress = 0,            // percent in `percent`
  StructureWritten = 1,    // the file system's structures are on the disk
  InsufficientRights = 6,  // the target could not be opened for lack of rights
  Finished = 11,           // the last report; `success` tells the outcome
  Output = 14,             // a text for the operator in `text`
};

struct FormatReport {
  std::uint32_t percent = 0;
  bool success = false;
  std::string_view text;
};

// Answers true to let the formatter go on.
using FormatCallbackFn =
    std::function<bool(FormatCommand command, std::uint32_t subAction, const FormatReport& report)>;

// What the formatted NTFS volume of a partition of `partitionSize` bytes keeps for
// itself, so that the rest is what files can fill. The formatter lays the volume
// out with 4 KiB clusters: a log file of 256 KiB below 2 MiB, 512 KiB below 4 MB,
// 2 MiB up to 200 MiB and a two-hundredth of the volume above (64 MiB at most), a
// cluster bitmap of one bit per cluster, and about 450 KiB of other metadata (the
// file table and its mirror, the upcase table, the boot sectors, the root folder).
// Checked against the real formatter at sizes from 8 MiB to 64 GiB.
std::uint64_t FormatOverheadBytes(std::uint64_t partitionSize);
inline constexpr std::uint64_t kVolumeClusterSize = 4096;

// Formats a target with one NTFS partition labelled `label` and reports through
// the callback, on the caller's thread. Every call ends with either Finished or
// InsufficientRights.
class Formatter {
 public:
  enum class Availability { Ready, Missing, Unusable };

  virtual ~Formatter() = default;
  // The name of the tool that builds the file system, for the operator's messages.
  virtual std::string toolName() const = 0;
  // Finds the tool; the format stage refuses to start without it.
  virtual Availability load() = 0;
  virtual void format(const std::string& root, const std::string& label, const FormatCallbackFn& callback) = 0;
};

}  // namespace brevane
