#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sha256.h"
#include "platform/target.h"

namespace brevane {

// A file as the job handed it to the volume.
struct WrittenFile {
  std::uint64_t size = 0;
  Sha256Digest digest{};
  friend bool operator==(const WrittenFile&, const WrittenFile&) = default;
};

// Every file a job wrote to the target's volume, by its path there, with the
// SHA-256 of the data on its way to the volume (so a source is read only once).
// A file renamed moves its record; one removed, or left incomplete by a failed
// write, has none. The stages' threads share it.
class WrittenFiles {
 public:
  void record(std::string_view path, const WrittenFile& file);
  void forget(std::string_view path);
  void move(std::string_view from, std::string_view to);
  // In path order.
  std::vector<std::pair<std::string, WrittenFile>> files() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, WrittenFile, std::less<>> files_;
};

// Opens targets through `inner`; their volumes keep account of every file
// written to them in `written`, for the read-back check at the job's end.
class RecordingOpener final : public TargetOpener {
 public:
  RecordingOpener(TargetOpener& inner, WrittenFiles& written) : inner_(inner), written_(written) {}
  int open(const std::string& root, std::unique_ptr<Target>& target, std::string& why) override;

 private:
  TargetOpener& inner_;
  WrittenFiles& written_;
};

}  // namespace brevane
