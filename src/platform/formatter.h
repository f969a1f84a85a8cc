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
