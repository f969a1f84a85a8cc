// Inspects arbitrary bytes as a hotfix package: gzip decompression, the header walk,
// and for a ".tar" wrapper the unpacking into the private folder. Nothing may crash
// or hang, the package's folder must stay as it was, and the private folder must be
// left empty.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "hotfix/hotfix_package.h"
#include "platform/clock.h"
#include "platform/host_file_system.h"
#include "platform/messages.h"
#include "platform/resources.h"
#include "platform/services.h"

namespace {

const std::string& Root() {
  static const brevane::fuzz::RunFolder folder("gzip", {"operator", "private"});
  return folder.path;
}

bool IsEmpty(const std::string& folder) {
  return std::filesystem::is_empty(folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the kind of package the rest is inspected as.
  static const char* const kNames[] = {"pkg.tgz", "pkg.tar", "DeploymentAgent.tgz", "pkg.TAR"};
  const std::string package = Root() + "/operator/" + kNames[data[0] % 4];
  {
    std::ofstream out(package, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  brevane::fuzz::QuietMessages messages;
  brevane::SystemClock clock;
  brevane::EmbeddedResources resources({});
  brevane::HostFileSystem scratch(Root() + "/private");
  brevane::Services services{messages, clock, resources, scratch, Root() + "/private"};
  brevane::InspectHotfixPackage(services, package);

  for (const auto& e : std::filesystem::directory_iterator(Root())) {
    const std::string name = e.path().filename().string();
    if (name != "operator" && name != "private") std::abort();
  }
  if (!IsEmpty(Root() + "/private")) std::abort();
  std::filesystem::remove(package);
  if (!IsEmpty(Root() + "/operator")) std::abort();
  return 0;
}
