// Imports arbitrary bytes as a configuration package: the zip reader, the entry
// names, the unpacking caps and the initial.config inside. Nothing may crash or
// hang, nothing may be written outside the private folder, and a failed import must
// leave the appliance list as it was.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_state.h"
#include "autoconf/appliance_config.h"
#include "autoconf/config_package.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/host_file_system.h"
#include "platform/messages.h"
#include "platform/resources.h"
#include "platform/services.h"

namespace {

const std::string& Root() {
  static const brevane::fuzz::RunFolder folder("zip", {"operator", "private"});
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string package = Root() + "/operator/package.zip";
  {
    std::ofstream out(package, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  brevane::fuzz::QuietMessages messages;
  brevane::SystemClock clock;
  brevane::EmbeddedResources resources({});
  brevane::HostFileSystem scratch(Root() + "/private");
  brevane::Services services{messages, clock, resources, scratch, Root() + "/private"};
  brevane::AppState state;
  state.config.level = 3;
  state.config.enabled = true;
  brevane::ApplianceConfig before = brevane::EmptyRecord(3);
  before.mac = "unchanged";
  state.config.appliances = {before};
  state.config.committedAppliances = state.config.appliances;
  // Small caps, so that a bomb is caught within the fuzzer's own limits.
  brevane::ZipLimits limits;
  limits.maxTotalBytes = 4u << 20;
  limits.maxEntries = 256;
  const bool ok = brevane::ImportConfigurationPackage(services, state.config, nullptr, package, limits);
  if (!ok && (state.config.appliances.size() != 1 || state.config.appliances[0].mac != "unchanged")) std::abort();

  for (const auto& e : std::filesystem::directory_iterator(Root())) {
    const std::string name = e.path().filename().string();
    if (name != "operator" && name != "private") std::abort();
  }
  std::filesystem::remove(package);
  if (!std::filesystem::is_empty(Root() + "/operator")) std::abort();
  std::filesystem::remove_all(Root() + "/private");
  std::filesystem::create_directories(Root() + "/private");
  return 0;
}
