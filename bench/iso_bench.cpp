// Release detection on a 1 GiB image: it reads a few blocks, whatever the image's
// size. BREVANE_BENCH_ISO names an image to use; otherwise one is made in a
// temporary folder on first use and removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_state.h"
#include "iso/release_detection.h"
#include "platform/host_file_system.h"

namespace brevane {
namespace {

class BenchImage {
 public:
  BenchImage() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brevane-iso-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/scratch");
    if (const char* given = std::getenv("BREVANE_BENCH_ISO"); given && *given) {
      iso_ = given;
      return;
    }
    const std::string tree = dir_ + "/tree";
    std::filesystem::create_directories(tree + "/system/base");
    std::ofstream(tree + "/system/base/VERSION") << "Halvern System R81.20\n";
    std::ofstream(tree + "/system/base/SETUP") << "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\nPCI_FLAG=no\n";
    // The payload sits in the image like an installer's packages; its content does
    // not matter, only where the small files are.
    std::filesystem::create_directories(tree + "/packages");
    std::ofstream(tree + "/packages/payload.bin").close();
    std::filesystem::resize_file(tree + "/packages/payload.bin", std::uintmax_t{1} << 30);
    const std::string command =
        "xorriso -outdev '" + dir_ + "/bench.iso' -map '" + tree + "' / -commit >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) iso_ = dir_ + "/bench.iso";
    std::filesystem::remove_all(tree);
  }
  ~BenchImage() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::string& iso() const { return iso_; }
  std::string scratch() const { return dir_ + "/scratch"; }

 private:
  std::string dir_, iso_;
};

void BM_DetectRelease1GiB(benchmark::State& st) {
  static BenchImage image;
  if (image.iso().empty()) {
    st.SkipWithError("no benchmark image (xorriso failed)");
    return;
  }
  HostFileSystem scratch(image.scratch());
  for (auto _ : st) {
    if (DetectRelease(scratch, image.iso()).status != IsoStatus::Detected) {
      st.SkipWithError("release not detected");
      return;
    }
  }
}
BENCHMARK(BM_DetectRelease1GiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane
