// Feeds arbitrary bytes to the import of older XML configurations.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "autoconf/initial_config_reader.h"
#include "autoconf/validation.h"
#include "platform/messages.h"

namespace {

class SilentMessages final : public brevane::Messages {
 public:
  brevane::MessageAnswer ask(const brevane::Message& message) override { return message.defaultAnswer; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int level : {1, 2}) {
    SilentMessages messages;
    std::vector<brevane::ApplianceConfig> appliances(1);
    appliances[0].mac = "unchanged";
    bool ok = brevane::ParseLegacyConfig(bytes, level, messages, appliances);
    // A failure leaves the list as it was; a success always holds a catch-all record.
    if (!ok && (appliances.size() != 1 || appliances[0].mac != "unchanged")) std::abort();
    if (ok && !brevane::macInUse(appliances, brevane::kCatchAllMac)) std::abort();
  }
  return 0;
}
