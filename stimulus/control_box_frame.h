#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Frames of the stimulus control box. A frame is
//   0xAA, command, unit, code, value byte(s), check, 0xFD
// where the check is the XOR of every byte from the command up to the last
// value byte. Channel c (0 to 15) is unit 0x61 + c / 2 ('a' to 'h') and
// sub-channel c % 2: parameters are set per unit (both channels of a unit
// share them), outputs are switched per sub-channel.

inline constexpr std::uint8_t kFrameStart = 0xAA;
inline constexpr std::uint8_t kFrameEnd = 0xFD;
inline constexpr int kControlBoxChannels = 16;
inline constexpr int kControlBoxUnits = kControlBoxChannels / 2;

// The cached parameters of a unit, in the order of the box's caches.
enum class BoxSetting : int {
  kVoiceIntensity = 0,  // dB, one byte
  kVoiceFrequency,      // 10 Hz steps, two bytes high first
  kLightIntensity,      // level, one byte
  kElectricIntensity,   // 0.01 mA, two bytes high first
  kWhiteNoiseIntensity, // level, one byte
  kVoiceInterval,       // 50 ms steps, the byte twice
  kLightInterval,
  kElectricInterval,
};
inline constexpr int kBoxSettingCount = 8;

// The unit byte of a channel; nullopt outside 0 to 15.
std::optional<std::uint8_t> ControlBoxUnit(int channel);

// XOR of `bytes`.
std::uint8_t FrameCheck(const std::uint8_t* bytes, std::size_t count);

// A complete frame from its command, unit, code and value bytes.
std::vector<std::uint8_t> BuildFrame(std::uint8_t command, std::uint8_t unit, std::uint8_t code,
                                     const std::vector<std::uint8_t>& value);

// The frame that sets `setting` of the channel's unit to `value` (one-byte
// values keep their low 8 bits); nullopt for a channel outside 0 to 15.
std::optional<std::vector<std::uint8_t>> BuildSettingFrame(BoxSetting setting, int channel,
                                                           int value);

// The frame that switches output `kind` (StimulusKind: 0 sound, 1 light,
// 2 electric, 3 white noise) of the channel on or off; nullopt for a channel
// outside 0 to 15 or an unknown kind.
std::optional<std::vector<std::uint8_t>> BuildSwitchFrame(int kind, int channel, bool on);
