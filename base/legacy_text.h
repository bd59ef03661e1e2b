#pragma once

#include <string>
#include <string_view>

// Length limits of stored names were given in bytes of the old double-byte
// encoding: one byte for an ASCII character, two for any other character.
// Text here is UTF-8; these helpers count and cut by that old measure and
// never split a character.

// The length of UTF-8 text in old-encoding bytes. Malformed bytes count as
// one character each.
int LegacyByteLength(std::string_view utf8);

// The longest prefix of `utf8` whose old-encoding length is at most
// `max_bytes`, cut at a character boundary.
std::string TruncateToLegacyBytes(std::string_view utf8, int max_bytes);

// Number formatting and parsing that never depend on the process locale:
// "%.2f" always writes a point.
std::string FormatFixed(double value, int decimals);
std::string FormatInt(long long value);
