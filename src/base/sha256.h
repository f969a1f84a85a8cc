#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace brevane {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of data given in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::span<const std::uint8_t> data);
  // The digest of everything given so far; the object starts over afterwards.
  Sha256Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace brevane
