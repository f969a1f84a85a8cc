#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brevane {

// One file compiled into the program (see brevane_embed_resources in cmake/).
struct EmbeddedResource {
  int number;
  const char* type;  // "BIN", "TXT", "TEXTFILE", ...
  const char* name;  // the symbolic name, as in the resource symbol table
  const unsigned char* data;
  std::size_t size;
};

using ResourceBytes = std::span<const std::uint8_t>;

class Resources {
 public:
  virtual ~Resources() = default;
  // The bytes of the resource with this number and type, or nothing.
  virtual std::optional<ResourceBytes> find(int number, std::string_view type) const = 0;
};

class EmbeddedResources final : public Resources {
 public:
  explicit EmbeddedResources(std::span<const EmbeddedResource> table) : table_(table) {}
  std::optional<ResourceBytes> find(int number, std::string_view type) const override;
  std::span<const EmbeddedResource> entries() const { return table_; }

 private:
  std::span<const EmbeddedResource> table_;
};

}  // namespace brevane
