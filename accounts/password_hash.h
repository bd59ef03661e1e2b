#pragma once

#include <optional>
#include <string>
#include <string_view>

// Stored password values of table "UserInfo".
//
// A hashed value reads "$pbkdf2-sha256$ITERATIONS$SALT$HASH": PBKDF2 with
// HMAC-SHA256, a fresh random salt of 16 bytes per value, a 32-byte hash,
// salt and hash in lower-case hex. Any value without the "$pbkdf2-" marker
// is a plain legacy password, as older databases hold them; it matches a
// typed password equal to it byte for byte, and the caller then stores the
// hashed form in its place.

// The iterations of a new value. Tests pass fewer to stay fast; every value
// carries its own count, so CheckPassword needs none.
constexpr int kDefaultPasswordIterations = 600000;

// A new stored value for `password`; nullopt when no random salt could be
// had (nothing is stored then).
std::optional<std::string> HashPassword(std::string_view password,
                                        int iterations = kDefaultPasswordIterations);

// Whether `typed` matches the stored value, hashed or plain. The comparison
// takes the same time wherever the bytes differ. A value that carries the
// marker but is malformed (or asks for an absurd iteration count) never
// matches.
bool CheckPassword(std::string_view stored, std::string_view typed);

// True for a value in the hashed form (marker present), well formed or not.
bool IsHashedPassword(std::string_view stored);
