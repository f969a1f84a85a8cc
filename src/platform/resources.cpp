/*
 * Looks resources up by number and type in the compiled-in table.
 */
#include "platform/resources.h"

namespace brevane {

// Linear search; the first entry matching both number and type wins.
std::optional<ResourceBytes> EmbeddedResources::find(int number, std::string_view type) const {
  for (const EmbeddedResource& r : table_) {
    if (r.number == number && type == r.type) {
      return ResourceBytes(reinterpret_cast<const std::uint8_t*>(r.data), r.size);
    }
  }
  return std::nullopt;
}

}  // namespace brevane
