/*
 * Tests the password hashing helpers: the salt-character rule, the MD5-crypt text form and its
 * verification, and PBKDF2-SHA512 in GRUB's text form. Where openssl is installed, the hashes are
 * recomputed with its passwd and kdf commands and must agree exactly; without it, those parts
 * skip.
 */
#include "autoconf/password_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <regex>
#include <set>

#include "support/temp_dir.h"

namespace brevane {
namespace {

// Asks the shell's command -v whether the tool is on PATH; exit status 0 means it was found.
bool HaveTool(const std::string& name) {
  return test::RunCommand("command -v " + name + " >/dev/null") == 0;
}

// The table shows the rule. A draw above 34 is divided by 32 until it is at most 34, so 35 becomes
// 1, and 1120 becomes 35 and then 1. The result then picks a character, with 27 giving 'A' in
// place of a backslash.
TEST(Md5Salt, CharacterRule) {
  const struct {
    unsigned draw;
    char c;
  } cases[] = {
      {0, 'a'},
      {1, 'B'},
      {25, 'Z'},
      {26, '['},
      {27, 'A'} /* not a backslash */,
      {28, ']'},
      {29, '^'},
      {30, '_'},
      {31, '`'},
      {32, 'a'},
      {33, 'b'},
      {34, 'c'},
      {35, 'B'} /* 35 / 32 */,
      {1120, 'B'} /* 1120 / 32 / 32 */,
      {32767, '`'} /* 32767 / 32 / 32 = 31 */,
  };
  for (const auto& c : cases) EXPECT_EQ(Md5SaltCharacter(c.draw), c.c) << c.draw;
  // Every draw lands in the alphabet, and "$" never appears.
  const std::string alphabet = "abcABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`";
  std::set<char> seen;
  // Covers every draw from 0 to 32767.
  for (unsigned draw = 0; draw <= 32767; ++draw) seen.insert(Md5SaltCharacter(draw));
  for (char c : seen) EXPECT_NE(alphabet.find(c), std::string::npos) << c;
  EXPECT_EQ(seen.count('\\'), 0u);
}

TEST(Md5Crypt, FormatAndFreshSalts) {
  const std::regex form(R"(\$1\$[a-cA-Z\[\]^_`]{8}\$[./0-9A-Za-z]{22})");
  std::set<std::string> salts;
  for (int i = 0; i < 20; ++i) {
    std::string hash = Md5CryptHash("velka");
    // 34 characters: "$1$", eight salt characters, "$" and 22 hash characters.
    ASSERT_EQ(hash.size(), 34u) << hash;
    EXPECT_TRUE(std::regex_match(hash, form)) << hash;
    // Characters 3 to 10 are the salt.
    salts.insert(hash.substr(3, 8));
  }
  // Salts from a cryptographic generator do not repeat within a second.
  EXPECT_GT(salts.size(), 15u);
}

TEST(Md5Crypt, MatchesTheStandardTool) {
  if (!HaveTool("openssl")) GTEST_SKIP() << "openssl not installed";
  const char* passwords[] = {"velka", "Secret1!", "with space", "x"};
  for (const char* password : passwords) {
    std::string hash = Md5CryptHash(password);
    // The tool gets the same salt, so equal output means the same algorithm. It prints the hash
    // followed by a newline.
    std::string salt = hash.substr(3, 8);
    std::string out;
    // Single quotes keep the salt's grave accents and brackets away from the shell.
    ASSERT_EQ(test::RunCommand("openssl passwd -1 -salt '" + salt + "' '" + password + "'", &out), 0) << out;
    EXPECT_EQ(out, hash + "\n") << password;
  }
}

TEST(Md5Crypt, VerifyAcceptsOnlyTheSamePassword) {
  std::string velka = Md5CryptHash("velka");
  std::string other = Md5CryptHash("Velka1");
  EXPECT_TRUE(Md5CryptVerify("velka", velka));
  EXPECT_FALSE(Md5CryptVerify("velka", other));
  EXPECT_FALSE(Md5CryptVerify("Velka", velka));
  EXPECT_TRUE(Md5CryptVerify("Velka1", other));
  // The salt ends at "$", at the end, or after eight characters; anything that is not
  // a complete MD5-crypt text never verifies.
  EXPECT_EQ(Md5CryptHash("velka", "abcdefghijk"), Md5CryptHash("velka", "abcdefgh"));
  EXPECT_FALSE(Md5CryptVerify("velka", ""));
  EXPECT_FALSE(Md5CryptVerify("velka", "$1$abc"));
  EXPECT_FALSE(Md5CryptVerify("velka", velka.substr(0, 33)));
  EXPECT_FALSE(Md5CryptVerify("velka", "$6$abcdefgh$zzzz"));
  EXPECT_FALSE(Md5CryptVerify("velka", "$1$a:b$zzzz"));
  // A stored hash without the leading magic is compared with the magic added, so fails.
  EXPECT_FALSE(Md5CryptVerify("velka", velka.substr(3)));
}

TEST(Pbkdf2, KnownAnswer) {
  std::array<std::uint8_t, 64> salt{};
  // Salt bytes 0 to 63, which is why the first hex field reads 000102 up to 3F.
  std::iota(salt.begin(), salt.end(), std::uint8_t{0});
  std::string hash = Pbkdf2Hash("velka", salt);
  // Key computed independently with Python's hashlib.pbkdf2_hmac('sha512', b'velka', bytes(range(64)), 10000).
  EXPECT_EQ(hash,
            "grub.pbkdf2.sha512.10000."
            "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
            "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F."
            "775A24389C468710C8C733E1777E818D3E2380422687131751D562AF33F963ED"
            "36CD63935D552958C4333D96EF6C86B862FC04BE23C600108D59F894223D5362");
}

TEST(Pbkdf2, FormatFreshSaltsAndTheStandardTool) {
  const std::regex form(R"(grub\.pbkdf2\.sha512\.10000\.([0-9A-F]{128})\.([0-9A-F]{128}))");
  std::string first = Pbkdf2Hash("Secret1!");
  std::string second = Pbkdf2Hash("Secret1!");
  // 282 is the 25-character prefix, 128 hex digits, a dot and 128 more.
  ASSERT_EQ(first.size(), 282u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(first, m, form)) << first;
  EXPECT_NE(first, second);
  if (!HaveTool("openssl")) GTEST_SKIP() << "openssl not installed";
  std::string out;
  // m[1] is the salt in hex and m[2] the derived key, so the tool is asked for a 64-byte key from
  // the same salt and password.
  ASSERT_EQ(test::RunCommand("openssl kdf -keylen 64 -kdfopt digest:SHA512 -kdfopt pass:'Secret1!' -kdfopt hexsalt:" +
                                 m[1].str() + " -kdfopt iter:10000 PBKDF2",
                             &out),
            0)
      << out;
  std::string key;
  // Keeps only hex digits, upper-cased, so separators and the newline in the tool's output drop
  // out before the comparison.
  for (char c : out) {
    if (std::isxdigit(static_cast<unsigned char>(c))) key += static_cast<char>(std::toupper(c));
  }
  EXPECT_EQ(key, m[2].str());
}

}  // namespace
}  // namespace brevane
