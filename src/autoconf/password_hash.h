#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brevane {

// The OS password never reaches the stick in clear text: the appliance gets an
// MD5-crypt hash for its accounts and a PBKDF2-HMAC-SHA512 hash in the GRUB text
// form for its maintenance mode. Salts come from OpenSSL's generator, so two
// writes in the same second still get different salts.

inline constexpr std::size_t kMd5SaltLength = 8;
inline constexpr std::size_t kPbkdf2SaltBytes = 64;
inline constexpr std::size_t kPbkdf2KeyBytes = 64;
inline constexpr int kPbkdf2Iterations = 10000;

// The salt character for one draw in 0..32767: the draw is divided by 32 until it is
// at most 34, then 0 is "a" and 1..34 run from "B" through "c", with the backslash
// replaced by "A". The salt can thus never hold "$".
char Md5SaltCharacter(unsigned draw);
std::string NewMd5Salt();

// "$1$" + salt + "$" + 22 characters; empty when the library refuses the salt.
std::string Md5CryptHash(std::string_view password, std::string_view salt);
// A fresh hash with a new salt.
std::string Md5CryptHash(std::string_view password);
// True when hashing the candidate with the stored hash's salt gives the stored text
// exactly. The salt follows an optional "$1$" and ends at "$", the end or 8 characters.
bool Md5CryptVerify(std::string_view candidate, std::string_view storedHash);

// "grub.pbkdf2.sha512.10000." + salt + "." + key, both in upper-case hexadecimal.
// A failed derivation leaves the key all zeros and the text is formed all the same.
std::string Pbkdf2Hash(std::string_view password, std::span<const std::uint8_t> salt);
std::string Pbkdf2Hash(std::string_view password);

}  // namespace brevane
