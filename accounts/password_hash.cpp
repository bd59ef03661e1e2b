/*
 * Turns a typed password into a text value that carries its own parameters, and checks a typed
 * password against such a value. Hashing and checking both go through Derive, so they run the same
 * PBKDF2 call, while ToHex and FromHex are the two ends of the text form. IsHashedPassword picks
 * the branch in CheckPassword: marked values are parsed field by field and recomputed, unmarked
 * ones are compared as they stand. No state is kept between calls.
 */
#include "accounts/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

namespace {

constexpr std::string_view kMarker = "$pbkdf2-sha256$";
// Also matches other digests: "$pbkdf2-sha512$..." counts as hashed, so CheckPassword refuses it
// instead of comparing it as plain text.
constexpr std::string_view kAnyPbkdf2 = "$pbkdf2-";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Guards against a stored value that would keep the login busy for minutes.
constexpr int kMaxIterations = 10'000'000;

std::string ToHex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High nibble first: 0xA7 gives "a7".
    hex.push_back(kDigits[data[i] >> 4]);
    hex.push_back(kDigits[data[i] & 0xF]);
  }
  return hex;
}

std::optional<std::vector<unsigned char>> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, bytes[i], 16);
    // from_chars stops quietly at the first character that is no hex digit, so "4g" would yield 4;
    // the check of `end` refuses it.
    if (ec != std::errc() || end != hex.data() + 2 * i + 2) return std::nullopt;
  }
  return bytes;
}

bool Derive(std::string_view password, const unsigned char* salt, int salt_size, int iterations,
            unsigned char* out) {
  // OpenSSL writes kHashBytes bytes, so `out` must have that much room.
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, salt_size,
                           iterations, EVP_sha256(), kHashBytes, out) == 1;
}

}  // namespace

std::optional<std::string> HashPassword(std::string_view password, int iterations) {
  if (iterations < 1 || iterations > kMaxIterations) return std::nullopt;
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, kSaltBytes) != 1) return std::nullopt;
  unsigned char hash[kHashBytes];
  if (!Derive(password, salt, kSaltBytes, iterations, hash)) return std::nullopt;
  return std::string(kMarker) + std::to_string(iterations) + "$" + ToHex(salt, kSaltBytes) + "$" +
         ToHex(hash, kHashBytes);
}

bool IsHashedPassword(std::string_view stored) { return stored.starts_with(kAnyPbkdf2); }

bool CheckPassword(std::string_view stored, std::string_view typed) {
  if (!IsHashedPassword(stored)) {
    // A plain legacy value: equal length, then a constant-time compare.
    return stored.size() == typed.size() &&
           CRYPTO_memcmp(stored.data(), typed.data(), stored.size()) == 0;
  }
  if (!stored.starts_with(kMarker)) return false;
  std::string_view rest = stored.substr(kMarker.size());
  const auto first = rest.find('$');
  if (first == std::string_view::npos) return false;
  const std::string_view count_text = rest.substr(0, first);
  rest = rest.substr(first + 1);
  const auto second = rest.find('$');
  if (second == std::string_view::npos) return false;
  const std::string_view salt_text = rest.substr(0, second);
  const std::string_view hash_text = rest.substr(second + 1);

  int iterations = 0;
  const auto [end, ec] =
      std::from_chars(count_text.data(), count_text.data() + count_text.size(), iterations);
  // "600000x" parses as 600000 but leaves `end` at the x; a count too large for int sets `ec`
  // instead.
  if (ec != std::errc() || end != count_text.data() + count_text.size() || iterations < 1 ||
      iterations > kMaxIterations)
    return false;
  const auto salt = FromHex(salt_text);
  const auto hash = FromHex(hash_text);
  // The compare below reads kHashBytes from `hash`, so its size must be exact. A longer salt is
  // accepted, since its real size goes into Derive.
  if (!salt || !hash || salt->size() < kSaltBytes || hash->size() != kHashBytes) return false;

  unsigned char derived[kHashBytes];
  if (!Derive(typed, salt->data(), static_cast<int>(salt->size()), iterations, derived)) return false;
  return CRYPTO_memcmp(derived, hash->data(), kHashBytes) == 0;
}
