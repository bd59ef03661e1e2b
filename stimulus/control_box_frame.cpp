/*
 * Turns settings and switch commands into the byte frames of the control box, without touching the
 * port. BuildSettingFrame looks up command, code and value layout in a table, while
 * BuildSwitchFrame computes its output code. Both get the unit byte from ControlBoxUnit, refuse
 * what it refuses, and leave the framing and the check byte to BuildFrame.
 */
#include "stimulus/control_box_frame.h"

namespace {

// Command bytes.
constexpr std::uint8_t kIntensity = 0xAC;
constexpr std::uint8_t kFrequency = 0xAE;
constexpr std::uint8_t kInterval = 0xBE;
constexpr std::uint8_t kSwitch = 0xAB;

// Kind codes of the parameter commands.
constexpr std::uint8_t kElectricCode = 0x01;
constexpr std::uint8_t kVoiceCode = 0x03;
constexpr std::uint8_t kLightCode = 0x05;
constexpr std::uint8_t kWhiteNoiseCode = 0x06;

// How a setting's int is laid out in the value bytes.
enum class ValueBytes { kLowByte, kHighThenLow, kByteTwice };

struct SettingFormat {
  std::uint8_t command;
  std::uint8_t code;
  ValueBytes bytes;
};

// Indexed by BoxSetting.
constexpr SettingFormat kSettingFormats[kBoxSettingCount] = {
    {kIntensity, kVoiceCode, ValueBytes::kLowByte},
    {kFrequency, kVoiceCode, ValueBytes::kHighThenLow},
    {kIntensity, kLightCode, ValueBytes::kLowByte},
    {kIntensity, kElectricCode, ValueBytes::kHighThenLow},
    {kIntensity, kWhiteNoiseCode, ValueBytes::kLowByte},
    {kInterval, kVoiceCode, ValueBytes::kByteTwice},
    {kInterval, kLightCode, ValueBytes::kByteTwice},
    {kInterval, kElectricCode, ValueBytes::kByteTwice},
};

}  // namespace

std::optional<std::uint8_t> ControlBoxUnit(int channel) {
  if (channel < 0 || channel >= kControlBoxChannels) return std::nullopt;
  // Channel 5 gives 0x61 + 2 = 0x63, the same unit as channel 4.
  return static_cast<std::uint8_t>(0x61 + channel / 2);
}

std::uint8_t FrameCheck(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t check = 0;
  for (std::size_t i = 0; i < count; ++i) check ^= bytes[i];
  return check;
}

std::vector<std::uint8_t> BuildFrame(std::uint8_t command, std::uint8_t unit, std::uint8_t code,
                                     const std::vector<std::uint8_t>& value) {
  std::vector<std::uint8_t> frame;
  // Six bytes surround the value: start, command, unit, code, check and end.
  frame.reserve(value.size() + 6);
  frame.push_back(kFrameStart);
  frame.push_back(command);
  frame.push_back(unit);
  frame.push_back(code);
  for (const std::uint8_t byte : value) frame.push_back(byte);
  // Skips the start byte and must run before the end byte is added. Voice intensity 60 on channel
  // 2 has 0xAC, 0x62, 0x03, 0x3C, which give the check 0xF1.
  frame.push_back(FrameCheck(frame.data() + 1, frame.size() - 1));
  frame.push_back(kFrameEnd);
  return frame;
}

std::optional<std::vector<std::uint8_t>> BuildSettingFrame(BoxSetting setting, int channel,
                                                           int value) {
  const auto unit = ControlBoxUnit(channel);
  const int index = static_cast<int>(setting);
  if (!unit || index < 0 || index >= kBoxSettingCount) return std::nullopt;
  const SettingFormat& format = kSettingFormats[index];
  // Keeps the value modulo 256, so 300 would go out as 44.
  const auto low = static_cast<std::uint8_t>(value);
  std::vector<std::uint8_t> bytes;
  switch (format.bytes) {
    case ValueBytes::kLowByte:
      bytes = {low};
      break;
    case ValueBytes::kHighThenLow:
      // 1000 becomes 0x03, 0xE8.
      bytes = {static_cast<std::uint8_t>(value / 256), static_cast<std::uint8_t>(value % 256)};
      break;
    case ValueBytes::kByteTwice:
      bytes = {low, low};
      break;
  }
  return BuildFrame(format.command, *unit, format.code, bytes);
}

std::optional<std::vector<std::uint8_t>> BuildSwitchFrame(int kind, int channel, bool on) {
  const auto unit = ControlBoxUnit(channel);
  // The upper bound also protects kOutputBase, which has entries for kinds 0 to 2 only; kind 3 is
  // computed without it.
  if (!unit || kind < 0 || kind > 3) return std::nullopt;
  const int sub = channel % 2;
  // Output codes: electric 0x00 + s, sound 0x02 + s, light 0x04 + s; white
  // noise runs the other way, 0x07 for the even channel and 0x06 for the odd.
  static constexpr int kOutputBase[] = {0x02, 0x04, 0x00};
  // For channel 5, light gives 0x04 + 1 = 0x05 and white noise 0x07 - 1 = 0x06.
  const int code = kind == 3 ? 0x07 - sub : kOutputBase[kind] + sub;
  return BuildFrame(kSwitch, *unit, static_cast<std::uint8_t>(code),
                    {static_cast<std::uint8_t>(on ? 0x01 : 0x00)});
}
