#include "base/legacy_text.h"

#include <charconv>
#include <cmath>

namespace {

// Length in bytes of the UTF-8 sequence that starts at utf8[pos], or 1 for a
// byte that does not start a well-formed sequence.
size_t SequenceLength(std::string_view utf8, size_t pos) {
  const auto lead = static_cast<unsigned char>(utf8[pos]);
  size_t len = 1;
  if (lead >= 0xF0 && lead <= 0xF4) len = 4;
  else if (lead >= 0xE0) len = 3;
  else if (lead >= 0xC2 && lead <= 0xDF) len = 2;
  if (len == 1 || pos + len > utf8.size()) return 1;
  for (size_t i = 1; i < len; ++i) {
    if ((static_cast<unsigned char>(utf8[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

}  // namespace

int LegacyByteLength(std::string_view utf8) {
  int total = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t len = SequenceLength(utf8, pos);
    total += static_cast<unsigned char>(utf8[pos]) < 0x80 ? 1 : 2;
    pos += len;
  }
  return total;
}

std::string TruncateToLegacyBytes(std::string_view utf8, int max_bytes) {
  int total = 0;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t len = SequenceLength(utf8, pos);
    const int cost = static_cast<unsigned char>(utf8[pos]) < 0x80 ? 1 : 2;
    if (total + cost > max_bytes) break;
    total += cost;
    pos += len;
  }
  return std::string(utf8.substr(0, pos));
}

std::string FormatFixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

std::string FormatInt(long long value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}
