#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/formatter.h"
#include "platform/linux/image_file.h"
#include "platform/linux/linux_targets.h"
#include "platform/linux/ntfs_formatter.h"
#include "support/temp_dir.h"

namespace brevane::test {

// Every report of a format, as text: "progress 15", "output ...", "finished ok".
struct FormatLog {
  std::vector<std::string> lines;
  std::vector<std::uint32_t> percents;
  FormatCallbackFn callback() {
    return [this](FormatCommand command, std::uint32_t, const FormatReport& r) {
      switch (command) {
        case FormatCommand::Progress:
          percents.push_back(r.percent);
          lines.push_back("progress " + std::to_string(r.percent));
          break;
        case FormatCommand::StructureWritten: lines.push_back("structure written"); break;
        case FormatCommand::InsufficientRights: lines.push_back("insufficient rights"); break;
        case FormatCommand::Finished: lines.push_back(r.success ? "finished ok" : "finished failed"); break;
        case FormatCommand::Output: lines.push_back("output " + std::string(r.text)); break;
      }
      return true;
    };
  }
  std::string last() const { return lines.empty() ? "" : lines.back(); }
};

inline constexpr std::uint64_t kMiB = 1u << 20;

// A sparse image file of `size` bytes.
inline void MakeImage(const std::string& path, std::uint64_t size) {
  std::unique_ptr<ImageFile> image;
  ASSERT_EQ(ImageFile::Create(path, size, image), 0) << path;
}

// Formats an image file (made when missing) and expects success.
inline FormatLog FormatImage(const TempDir& dir, const std::string& path, std::uint64_t size, const std::string& label,
                             bool full = false) {
  MakeImage(path, size);
  LinuxTargetOpener opener;
  LinuxFormatter formatter(opener, {dir.path(), full, ""});
  FormatLog log;
  formatter.format(path, label, log.callback());
  EXPECT_EQ(log.last(), "finished ok") << ::testing::PrintToString(log.lines);
  return log;
}

// The partition of an image as a file of its own, for the ntfs-3g tools.
inline std::string ExtractPartition(const std::string& image, const std::string& out) {
  EXPECT_EQ(RunCommand("dd if='" + image + "' of='" + out + "' bs=1M skip=1 conv=sparse status=none"), 0);
  return out;
}

}  // namespace brevane::test
