#pragma once

#include <string>

#include "platform/formatter.h"
#include "platform/target.h"

namespace brevane {

struct FormatterOptions {
  // Where the scratch image is built; it is sparse, so it needs little space.
  std::string scratchDir;
  // Zero every sector of the partition first.
  bool fullFormat = false;
  // The mkntfs to run; empty looks in /sbin and /usr/sbin.
  std::string tool;
};

// Formats a target as one MBR partition of type 0x07 from 1 MiB to the end,
// holding an NTFS volume built by mkntfs:
//   1. mkntfs builds the volume in a sparse scratch file of the partition's size,
//      so nothing on the target is touched until the volume exists;
//   2. the target's recorded identity is checked again (the first write follows);
//   3. a full format zero-fills the partition;
//   4. every old signature is wiped, the gap before the partition is zeroed, the
//      MBR is written and the partition's range is wiped as well;
//   5. only the scratch file's data extents are copied to the partition, so a
//      quick format writes tens of megabytes whatever the stick's size.
// mkntfs's own output reaches the operator only when it fails.
class LinuxFormatter final : public Formatter {
 public:
  LinuxFormatter(TargetOpener& opener, FormatterOptions options) : opener_(opener), options_(std::move(options)) {}

  std::string toolName() const override { return "mkntfs"; }
  Availability load() override;
  void format(const std::string& root, const std::string& label, const FormatCallbackFn& callback) override;

 private:
  TargetOpener& opener_;
  FormatterOptions options_;
  std::string tool_;
};

// Runs mkntfs on an image file with the geometry of the target partition; returns
// its exit status (-1 when it could not run) and its output.
int RunMkntfs(const std::string& tool, const std::string& image, const std::string& label, std::string& output);

}  // namespace brevane
