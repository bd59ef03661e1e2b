#include "stimulus/control_box.h"

#include "stimulus/rs232.h"
#include "stimulus/stimulus_plan.h"
#include "storage/ini_file.h"

namespace {
constexpr char kSerialSection[] = "Serial";
}  // namespace

SerialSettings ReadSerialSettings(const CIniFile& config) {
  const SerialSettings defaults;
  SerialSettings settings;
  settings.port = config.GetString(kSerialSection, "Port", defaults.port);
  settings.baud_rate = config.GetInt(kSerialSection, "BaudRate", defaults.baud_rate);
  settings.parity = config.GetInt(kSerialSection, "Parity", defaults.parity);
  settings.stop_bits = config.GetInt(kSerialSection, "StopBits", defaults.stop_bits);
  settings.byte_size = config.GetInt(kSerialSection, "ByteSize", defaults.byte_size);
  return settings;
}

CControlBox::CControlBox(RS232& port, const CIniFile& config) : port_(port), config_(config) {}

void CControlBox::LoadSettings() {
  SerialSettings settings = ReadSerialSettings(config_);
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

bool CControlBox::Open() {
  SerialSettings settings = ReadSerialSettings(config_);
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
  connected_ = port_.open(settings_.port, settings_.baud_rate, settings_.parity,
                          settings_.stop_bits, settings_.byte_size);
  for (auto& unit_values : cache_) unit_values.fill(std::nullopt);
  cached_open_count_ = port_.open_count();
  return connected_;
}

bool CControlBox::IsConnected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

std::string CControlBox::GetPortName() const {
  std::lock_guard lock(mutex_);
  return settings_.port;
}

SerialSettings CControlBox::GetSettings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void CControlBox::ForgetCachesIfReopened() {
  // The settings dialog may reopen the port, perhaps on another box.
  const unsigned open_count = port_.open_count();
  if (open_count == cached_open_count_) return;
  for (auto& unit_values : cache_) unit_values.fill(std::nullopt);
  cached_open_count_ = open_count;
}

bool CControlBox::Set(BoxSetting setting, int channel, int value) {
  std::lock_guard lock(mutex_);
  if (!connected_) return false;
  const auto frame = BuildSettingFrame(setting, channel, value);
  if (!frame) return false;
  ForgetCachesIfReopened();
  std::optional<int>& cached = cache_[static_cast<int>(setting)][channel / 2];
  if (cached == value) return false;
  const int size = static_cast<int>(frame->size());
  if (port_.output(frame->data(), size) != size) return false;
  cached = value;
  return true;
}

bool CControlBox::Switch(int kind, int channel, bool on) {
  std::lock_guard lock(mutex_);
  if (!connected_) return false;
  const auto frame = BuildSwitchFrame(kind, channel, on);
  if (!frame) return false;
  const int size = static_cast<int>(frame->size());
  return port_.output(frame->data(), size) == size;
}

bool CControlBox::SetVoiceIntensity(int channel, int value_db) {
  return Set(BoxSetting::kVoiceIntensity, channel, value_db);
}
bool CControlBox::SetVoiceFrequency(int channel, int value_10hz) {
  return Set(BoxSetting::kVoiceFrequency, channel, value_10hz);
}
bool CControlBox::SetVoiceInterval(int channel, int value_50ms) {
  return Set(BoxSetting::kVoiceInterval, channel, value_50ms);
}
bool CControlBox::SetLightIntensity(int channel, int value_level) {
  return Set(BoxSetting::kLightIntensity, channel, value_level);
}
bool CControlBox::SetLightInterval(int channel, int value_50ms) {
  return Set(BoxSetting::kLightInterval, channel, value_50ms);
}
bool CControlBox::SetElectricIntensity(int channel, int value_centi_ma) {
  return Set(BoxSetting::kElectricIntensity, channel, value_centi_ma);
}
bool CControlBox::SetElectricInterval(int channel, int value_50ms) {
  return Set(BoxSetting::kElectricInterval, channel, value_50ms);
}
bool CControlBox::SetWhiteNoiseIntensity(int channel, int value_level) {
  return Set(BoxSetting::kWhiteNoiseIntensity, channel, value_level);
}

bool CControlBox::VoiceOn(int channel) { return Switch(kStimulusVoice, channel, true); }
bool CControlBox::VoiceOff(int channel) { return Switch(kStimulusVoice, channel, false); }
bool CControlBox::LightOn(int channel) { return Switch(kStimulusLight, channel, true); }
bool CControlBox::LightOff(int channel) { return Switch(kStimulusLight, channel, false); }
bool CControlBox::ElectricOn(int channel) { return Switch(kStimulusElectric, channel, true); }
bool CControlBox::ElectricOff(int channel) { return Switch(kStimulusElectric, channel, false); }
bool CControlBox::WhiteNoiseOn(int channel) { return Switch(kStimulusWhiteNoise, channel, true); }
bool CControlBox::WhiteNoiseOff(int channel) { return Switch(kStimulusWhiteNoise, channel, false); }
