#pragma once

#include <map>
#include <string>
#include <string_view>

// Changed parts of the current platform's own settings, kept by the platform
// view and handed to CPlatformManager::SavePlatform.
enum PlatformModifiedBits : int {
  PLATFORM_MOD_VIDEO = 0x2,       // video source group of "PlatformSetting"
  PLATFORM_MOD_DETECTION = 0x8,   // detection group
  PLATFORM_MOD_STATES = 0x10,     // state threshold group
  PLATFORM_MOD_FIELDS = 0x20,     // every "AnimalField" row of the platform
};

// Changed parts of one channel of the current platform.
enum ChannelModifiedBits : int {
  CHANNEL_MOD_RECT = 0x2,           // "Left", "Top", "Right", "Bottom"
  CHANNEL_MOD_RULER = 0x80,         // the channel's "Ruler" row
  CHANNEL_MOD_CALIBRATION = 0x200,  // "CalibrationValue"
  CHANNEL_MOD_THRESHOLDS = 0x400,   // "HighThreshold", "LowThreshold"
  CHANNEL_MOD_BACKGROUND = 0x800,   // "BackGroundPicture"
  CHANNEL_MOD_NEW = 0x2000,         // the whole channel, as a new row
};

// Change bits per channel name of the current platform.
class CPlatformChangeFlags {
 public:
  // ORs the bits into the channel's entry, creating it when missing.
  void AddFlags(std::string_view channel_name, int bits);
  // The channel's bits; 0 when it has no entry.
  int GetFlags(std::string_view channel_name) const;
  bool AnyChanged() const;
  // Some channel's ruler moved or its real length changed: the scale changed.
  bool AnyScaleChanged() const;
  void Clear() { flags_.clear(); }
  // Forgets one channel (a channel removed from the platform).
  void Remove(std::string_view channel_name);

 private:
  std::map<std::string, int, std::less<>> flags_;
};
