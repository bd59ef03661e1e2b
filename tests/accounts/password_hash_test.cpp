/*
 * Fixes what a stored password looks like and which typed passwords it accepts. HashPassword
 * yields marked text that carries its own iteration count and salt, so CheckPassword needs just
 * that text and the typed password. Text that IsHashedPassword recognises must not be compared as
 * plain text, even when it is damaged; unmarked text is an old plain value and is compared
 * directly.
 */
#include "accounts/password_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PasswordHash, WritesTheMarkedFormWithAFreshSaltEachTime) {
  const auto first = HashPassword("geheim", 1000);
  const auto second = HashPassword("geheim", 1000);
  ASSERT_TRUE(first && second);
  // "$pbkdf2-sha256$1000$" + 32 hex digits + "$" + 64 hex digits
  const std::string prefix = "$pbkdf2-sha256$1000$";
  // The prefix has 20 characters, so the whole text has 20 + 32 + 1 + 64 = 117, and the second
  // separator sits at index 52.
  ASSERT_EQ(first->size(), prefix.size() + 32 + 1 + 64) << *first;
  EXPECT_EQ(first->substr(0, prefix.size()), prefix);
  EXPECT_EQ((*first)[prefix.size() + 32], '$');
  for (std::size_t i = prefix.size(); i < first->size(); ++i) {
    if (i == prefix.size() + 32) continue;
    EXPECT_NE(std::string("0123456789abcdef").find((*first)[i]), std::string::npos) << *first;
  }
  // Password and count are equal, so the salt alone must make the two texts differ.
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(IsHashedPassword(*first));
  EXPECT_TRUE(CheckPassword(*first, "geheim"));
  EXPECT_TRUE(CheckPassword(*second, "geheim"));
  EXPECT_FALSE(CheckPassword(*first, "Geheim"));
  EXPECT_FALSE(CheckPassword(*first, ""));
  EXPECT_FALSE(HashPassword("x", 0));
}

TEST(PasswordHash, MatchesThePublishedPbkdf2Sha256Vector) {
  // PBKDF2-HMAC-SHA256, P = "passwordPASSWORDpassword",
  // S = "saltSALTsaltSALTsaltSALTsaltSALTsalt", c = 4096: the first 32 bytes.
  std::string salt_hex;
  for (const unsigned char ch : std::string("saltSALTsaltSALTsaltSALTsaltSALTsalt")) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // High half first: 's' is 0x73 and becomes "73". The 36 salt bytes give 72 digits, so the
    // check has to accept a salt longer than the 32 digits HashPassword writes.
    salt_hex += kDigits[ch >> 4];
    salt_hex += kDigits[ch & 0xF];
  }
  const std::string stored = "$pbkdf2-sha256$4096$" + salt_hex +
                             "$348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1";
  EXPECT_TRUE(CheckPassword(stored, "passwordPASSWORDpassword"));
  EXPECT_FALSE(CheckPassword(stored, "passwordPASSWORDpassworD"));
}

TEST(PasswordHash, APlainLegacyValueMatchesByteForByte) {
  EXPECT_FALSE(IsHashedPassword("abc123"));
  EXPECT_TRUE(CheckPassword("abc123", "abc123"));
  EXPECT_FALSE(CheckPassword("abc123", "ABC123"));
  EXPECT_FALSE(CheckPassword("abc123", "abc1234"));
  EXPECT_FALSE(CheckPassword("abc123", "abc12"));
  EXPECT_TRUE(CheckPassword("密码", "密码"));
}

TEST(PasswordHash, AMalformedMarkedValueNeverMatches) {
  // Both parts are well formed, so a case fails for the one thing its name tells.
  const std::string salt(32, 'a');
  const std::string hash(64, 'b');
  struct Case {
    const char* name;
    std::string stored;
  };
  const Case cases[] = {
      {"no iterations", "$pbkdf2-sha256$$" + salt + "$" + hash},
      {"zero iterations", "$pbkdf2-sha256$0$" + salt + "$" + hash},
      {"text iterations", "$pbkdf2-sha256$many$" + salt + "$" + hash},
      {"absurd iterations", "$pbkdf2-sha256$99999999999$" + salt + "$" + hash},
      {"salt below 16 bytes", "$pbkdf2-sha256$1000$" + std::string(30, 'a') + "$" + hash},
      {"odd hex", "$pbkdf2-sha256$1000$" + salt + "a$" + hash},
      {"not hex", "$pbkdf2-sha256$1000$" + std::string(32, 'z') + "$" + hash},
      {"short hash", "$pbkdf2-sha256$1000$" + salt + "$" + std::string(62, 'b')},
      {"missing hash", "$pbkdf2-sha256$1000$" + salt},
      {"another digest", "$pbkdf2-sha1$1000$" + salt + "$" + hash},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(IsHashedPassword(c.stored));
    EXPECT_FALSE(CheckPassword(c.stored, "x"));
    // Typing the stored text itself would succeed if a damaged value fell back to plain
    // comparison.
    EXPECT_FALSE(CheckPassword(c.stored, c.stored)) << "not taken as a plain value";
  }
}

}  // namespace
