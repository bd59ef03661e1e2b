#pragma once

// Both BIFF8 records and the compound file store their integers least
// significant byte first, whatever the byte order of the machine.

#include <cstdint>

namespace xls_bytes {

inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace xls_bytes
