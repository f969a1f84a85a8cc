#pragma once

// A real block device for tests that need one: a loop device over an image file.
// Attaching needs root; tests skip without it.
#include <string>

#include "support/temp_dir.h"

namespace brevane::test {

// Attached for the test's lifetime and detached whatever happens.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) {
    std::string out;
    if (test::RunCommand("losetup --find --show '" + image + "'", &out) != 0) return;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    path_ = out;
  }
  ~LoopDevice() {
    if (!path_.empty()) test::RunCommand("losetup -d '" + path_ + "'");
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool attached() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string name() const { return path_.substr(path_.rfind('/') + 1); }

 private:
  std::string path_;
};

inline std::string DevNumber(const std::string& name) {
  std::string text = test::ReadTextFile("/sys/block/" + name + "/dev");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace brevane::test
