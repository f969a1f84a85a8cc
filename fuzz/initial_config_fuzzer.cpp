// Feeds arbitrary bytes to the initial.config reader at every level, asking for
// appliances and hotfixes, and checks the promises it makes on failure.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "autoconf/initial_config_reader.h"
#include "platform/messages.h"

namespace {

class SilentMessages final : public brevane::Messages {
 public:
  brevane::MessageAnswer ask(const brevane::Message& message) override {
    ++shown;
    return message.defaultAnswer;
  }
  int shown = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int level : {1, 2, 3}) {
    SilentMessages messages;
    std::vector<std::string> hotfixes;
    std::vector<brevane::ApplianceConfig> appliances;
    brevane::InitialConfigRead request;
    request.level = level;
    request.hotfixes = true;
    request.folder = "/import/installation_configuration/";
    bool ok = brevane::ParseInitialConfig(bytes, request, messages, hotfixes, appliances);
    // A failure shows exactly one message and leaves no appliance behind; a success
    // shows none.
    if (ok ? messages.shown != 0 : (messages.shown != 1 || !appliances.empty())) std::abort();
    for (const brevane::ApplianceConfig& r : appliances) {
      if (r.mac.size() > brevane::field_limit::kMac || r.hostname.size() > brevane::field_limit::kHostname ||
          r.tak.size() > brevane::field_limit::kTak || r.password.size() > brevane::field_limit::kPassword) {
        std::abort();
      }
      if (r.hasTak && !brevane::TypeUsesTak(r.type)) std::abort();
      if ((r.hasAdminPassword || !r.adminName.empty()) && (level < 3 || !brevane::TypeUsesAdmin(r.type))) std::abort();
    }
  }
  return 0;
}
