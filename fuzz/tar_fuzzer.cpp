// Feeds arbitrary bytes to the tar reader: the header walk, then extraction into a
// folder of its own. Nothing may crash or hang, and nothing may be written outside
// the extraction folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "hotfix/tar_reader.h"
#include "platform/host_file_system.h"

namespace {

const std::string& Root() {
  static const brevane::fuzz::RunFolder folder("tar", {"volume"});
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brevane::MemoryTarSource source(std::span(data, size));
  brevane::TarReader reader(source);
  std::optional<brevane::TarHeader> entry;
  for (int error = reader.first(entry); error == 0 && entry; error = reader.next(entry)) {
  }

  brevane::HostFileSystem volume(Root() + "/volume");
  int error = 0;
  reader.extractAll(volume, "out", error);

  // Only the volume below the root, and only "out" inside the volume.
  for (const auto& e : std::filesystem::directory_iterator(Root())) {
    if (e.path().filename() != "volume") std::abort();
  }
  for (const auto& e : std::filesystem::directory_iterator(Root() + "/volume")) {
    if (e.path().filename() != "out") std::abort();
  }
  if (volume.removeTree("out") != 0) std::abort();
  return 0;
}
