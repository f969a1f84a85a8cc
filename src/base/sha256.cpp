/*
 * Computes SHA-256 with OpenSSL's EVP interface: the constructor allocates and initializes a
 * context, update feeds it pieces, and finish reads the 32-byte digest and re-initializes the same
 * context for the next run.
 */
#include "base/sha256.h"

#include <openssl/evp.h>

#include <new>

namespace brevane {

struct Sha256::Context {
  struct Free {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> md{EVP_MD_CTX_new()};
};

namespace {
// Only allocation can fail for a built-in digest; nothing else can go on then.
void Require(int ok) {
  if (ok != 1) throw std::bad_alloc();
}
}  // namespace

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // EVP_MD_CTX_new gives null when allocation fails, so this check must come before the init call.
  if (!context_->md) throw std::bad_alloc();
  Require(EVP_DigestInit_ex(context_->md.get(), EVP_sha256(), nullptr));
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> data) {
  if (!data.empty()) Require(EVP_DigestUpdate(context_->md.get(), data.data(), data.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  Require(EVP_DigestFinal_ex(context_->md.get(), digest.data(), &length));
  // Re-initializing here is what lets an update after finish start a new digest.
  Require(EVP_DigestInit_ex(context_->md.get(), EVP_sha256(), nullptr));
  return digest;
}

}  // namespace brevane
