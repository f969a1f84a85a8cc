/*
 * Makes the salts and password hashes written to the stick: MD5-crypt through libcrypt's crypt_r,
 * and PBKDF2-HMAC-SHA512 through OpenSSL in GRUB's text form. Both salts come from RandomBytes.
 * The MD5 salt is turned into characters by Md5SaltCharacter, while the PBKDF2 salt is used as raw
 * bytes and printed in hex. Md5CryptVerify re-hashes a candidate with the salt cut from a stored
 * hash.
 */
#include "autoconf/password_hash.h"

#include <crypt.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>

namespace brevane {

namespace {

// Cryptographic random bytes. OpenSSL's generator is seeded by the system; should it
// ever fail, the system's entropy source behind random_device serves instead.
void RandomBytes(std::span<std::uint8_t> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) == 1) return;
  // Each draw's low 8 bits make one byte.
  std::random_device device;
  for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(device());
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High nibble first: 0x3C gives "3C".
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

}  // namespace

char Md5SaltCharacter(unsigned draw) {
  // Example: draw 35 divides once to 1, giving 'B'; draw 1000 gives 31, then 'A'+31; draw 34 gives
  // 'c'.
  unsigned r = draw;
  while (r > 34) r /= 32;
  if (r == 0) return 'a';
  char c = static_cast<char>('A' + r);
  return c == '\\' ? 'A' : c;
}

std::string NewMd5Salt() {
  std::array<std::uint8_t, kMd5SaltLength * 2> bytes{};
  RandomBytes(bytes);
  std::string salt;
  for (std::size_t i = 0; i < kMd5SaltLength; ++i) {
    // Two random bytes per character, masked to 15 bits, give a draw in 0..32767.
    unsigned draw = ((unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1]) & 0x7FFFu;
    salt += Md5SaltCharacter(draw);
  }
  return salt;
}

std::string Md5CryptHash(std::string_view password, std::string_view salt) {
  std::string setting = "$1$";
  setting.append(salt);
  std::string key(password);
  // crypt_data is large (tens of kilobytes) and must start zeroed.
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  // The result points into data's buffer; it is copied into the returned string before the buffer
  // is freed on return.
  const char* result = crypt_r(key.c_str(), setting.c_str(), data.get());
  // libcrypt signals a refused setting with a text starting with "*".
  if (!result || result[0] == '*') return {};
  return result;
}

std::string Md5CryptHash(std::string_view password) {
  return Md5CryptHash(password, NewMd5Salt());
}

bool Md5CryptVerify(std::string_view candidate, std::string_view storedHash) {
  std::string_view salt = storedHash;
  // "$1$abcdefgh$xyz" gives the salt "abcdefgh". A text without "$" after the prefix uses its
  // first 8 characters.
  if (salt.starts_with("$1$")) salt.remove_prefix(3);
  std::size_t end = salt.find('$');
  if (end == std::string_view::npos) end = salt.size();
  salt = salt.substr(0, std::min(end, kMd5SaltLength));
  std::string hash = Md5CryptHash(candidate, salt);
  // An empty hash means crypt_r refused the salt, so it never matches, even a stored empty text.
  return !hash.empty() && hash == storedHash;
}

std::string Pbkdf2Hash(std::string_view password, std::span<const std::uint8_t> salt) {
  std::array<std::uint8_t, kPbkdf2KeyBytes> key{};
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        kPbkdf2Iterations, EVP_sha512(), static_cast<int>(key.size()), key.data()) != 1) {
    key.fill(0);
  }
  return "grub.pbkdf2.sha512." + std::to_string(kPbkdf2Iterations) + "." + Hex(salt) + "." + Hex(key);
}

std::string Pbkdf2Hash(std::string_view password) {
  std::array<std::uint8_t, kPbkdf2SaltBytes> salt{};
  RandomBytes(salt);
  return Pbkdf2Hash(password, salt);
}

}  // namespace brevane
