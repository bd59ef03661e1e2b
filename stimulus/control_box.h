#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>

#include "stimulus/control_box_frame.h"

class CIniFile;
class RS232;

// Section "Serial" of config.ini.
struct SerialSettings {
  std::string port = "com1";  // "comN" or a device path
  int baud_rate = 9600;       // bit/s
  int parity = 0;             // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int stop_bits = 1;          // 1 one, 2 one and a half, 3 two
  int byte_size = 8;          // data bits, 5 to 8
};

// Reads "Port", "BaudRate", "Parity", "StopBits" and "ByteSize", each with
// the default above when missing.
SerialSettings ReadSerialSettings(const CIniFile& config);

// The stimulus control box on the serial line. Every operation returns true
// when its frame was written whole.
//
// Parameter values are cached per unit so a repeated value is not sent
// again. The caches start unknown and are forgotten whenever the port is
// (re)opened, so the first value of each setting always goes out, 0
// included. Switch frames are sent every time.
//
// Thread-safe: one lock covers a frame from building to the end of the pause
// after it, and the caches, so frames from the UI thread, the self-test and
// every plan executor never interleave.
class CControlBox {
 public:
  CControlBox(RS232& port, const CIniFile& config);
  CControlBox(const CControlBox&) = delete;
  CControlBox& operator=(const CControlBox&) = delete;

  // Reads the settings from section "Serial".
  void LoadSettings();
  // Reads the settings and opens the port with them; the box is connected
  // when that succeeded. Only a connected box sends anything.
  bool Open();
  bool IsConnected() const;
  std::string GetPortName() const;
  SerialSettings GetSettings() const;

  // Setters, each (channel 0 to 15, value). False without sending when not
  // connected, for a channel outside 0 to 15, or when the unit already has
  // that value; false, keeping the cache, when the write fails.
  bool SetVoiceIntensity(int channel, int value_db);
  bool SetVoiceFrequency(int channel, int value_10hz);
  bool SetVoiceInterval(int channel, int value_50ms);
  bool SetLightIntensity(int channel, int value_level);
  bool SetLightInterval(int channel, int value_50ms);
  bool SetElectricIntensity(int channel, int value_centi_ma);
  bool SetElectricInterval(int channel, int value_50ms);
  bool SetWhiteNoiseIntensity(int channel, int value_level);

  // Switches, each (channel 0 to 15). False without sending when not
  // connected or for a channel outside 0 to 15.
  bool VoiceOn(int channel);
  bool VoiceOff(int channel);
  bool LightOn(int channel);
  bool LightOff(int channel);
  bool ElectricOn(int channel);
  bool ElectricOff(int channel);
  bool WhiteNoiseOn(int channel);
  bool WhiteNoiseOff(int channel);

  // The same by number: `setting` as above, `kind` a StimulusKind.
  bool Set(BoxSetting setting, int channel, int value);
  bool Switch(int kind, int channel, bool on);

 private:
  void ForgetCachesIfReopened();

  mutable std::mutex mutex_;
  RS232& port_;
  const CIniFile& config_;
  SerialSettings settings_;
  bool connected_ = false;
  unsigned cached_open_count_ = 0;
  std::array<std::array<std::optional<int>, kControlBoxUnits>, kBoxSettingCount> cache_{};
};
