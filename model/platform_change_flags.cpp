/*
 * Gathers change bits per channel name, so repeated edits of one channel add up until Remove or
 * Clear drops them.
 */
#include "model/platform_change_flags.h"

void CPlatformChangeFlags::AddFlags(std::string_view channel_name, int bits) {
  auto it = flags_.find(channel_name);
  if (it == flags_.end()) {
    flags_.emplace(std::string(channel_name), bits);
  } else {
    // Earlier bits stay: 0x80 followed by 0x200 gives 0x280.
    it->second |= bits;
  }
}

int CPlatformChangeFlags::GetFlags(std::string_view channel_name) const {
  auto it = flags_.find(channel_name);
  return it == flags_.end() ? 0 : it->second;
}

bool CPlatformChangeFlags::AnyChanged() const {
  for (const auto& [name, bits] : flags_) {
    // AddFlags can create an entry with 0 bits, so a non-empty map alone proves no change.
    if (bits != 0) return true;
  }
  return false;
}

bool CPlatformChangeFlags::AnyScaleChanged() const {
  for (const auto& [name, bits] : flags_) {
    if ((bits & (CHANNEL_MOD_RULER | CHANNEL_MOD_CALIBRATION)) != 0) return true;
  }
  return false;
}

void CPlatformChangeFlags::Remove(std::string_view channel_name) {
  auto it = flags_.find(channel_name);
  if (it != flags_.end()) flags_.erase(it);
}
