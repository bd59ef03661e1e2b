#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <list>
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

// What became of one frame.
enum class BoxFrameResult {
  kSent,       // written whole
  kUnchanged,  // the unit already holds the value: nothing to send
  kNotSent,    // the box is not connected or the channel is outside 0 to 15
  kFailed,     // the line or the frames of others took longer than allowed, or the write failed
};

// Turns on the line, one frame at a time: first come, first served, but
// urgent frames (switch-offs) go before every other frame that waits.
class CFrameGate {
 public:
  using Clock = std::chrono::steady_clock;

  // Waits for the turn. False when `deadline` comes first (nullopt: no
  // limit), or when `patience` is given and no frame has gone out for that
  // long since the call: a stalled line then holds the caller no longer
  // than that, while a busy but working line keeps it waiting its turn.
  bool Enter(bool urgent, std::optional<Clock::time_point> deadline,
             std::optional<Clock::duration> patience = std::nullopt);
  // Ends the turn; `sent` tells whether its frame went out.
  void Leave(bool sent);
  // How many wait for a turn.
  int Waiting() const;

 private:
  struct Waiter {
    bool urgent;
  };
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  std::list<Waiter> queue_;  // urgent waiters first
  Clock::time_point last_sent_{};
};

// The stimulus control box on the serial line. Every operation returns true
// when its frame was written whole.
//
// Parameter values are cached per unit so a repeated value is not sent
// again. The caches start unknown and are forgotten whenever the port is
// (re)opened, so the first value of each setting always goes out, 0
// included. Switch frames are sent every time.
//
// Thread-safe: one frame at a time holds the line, from building to the end
// of the pause after it, so frames from the UI thread, the self-test and
// every plan executor never interleave. Switch-offs go first; while no frame
// gets out, a switch-off waits at most one frame timeout for its turn (it
// fails then, and the caller may send it again). Other frames wait for
// their turn without limit unless they give one.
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
  // that value; false when the write fails, after which the unit's value
  // counts as unknown (the frame may have reached the box all the same).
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

  // The same, telling why nothing was sent, with a time limit: the frame
  // leaves within `limit` of the call (waiting for other frames and the
  // line included) or not at all. A limit that is not positive fails
  // unless the unit already holds the value.
  BoxFrameResult SendSetting(BoxSetting setting, int channel, int value,
                             std::chrono::milliseconds limit);
  BoxFrameResult SendSwitch(int kind, int channel, bool on, std::chrono::milliseconds limit);
  // Without a limit of the caller's: as Switch.
  BoxFrameResult SendSwitch(int kind, int channel, bool on);

 private:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;
  BoxFrameResult SendSettingBy(BoxSetting setting, int channel, int value, Deadline deadline);
  BoxFrameResult SendSwitchBy(int kind, int channel, bool on, Deadline deadline);
  BoxFrameResult Write(const std::vector<std::uint8_t>& frame, Deadline deadline);
  std::optional<int>& CacheEntry(BoxSetting setting, int channel);
  void ForgetCaches();
  void ForgetCachesIfReopened();

  // Holds the line. Guards the port's use and the writing of the caches.
  CFrameGate gate_;
  // Guards the fields below for a moment at a time, so readers never wait
  // behind a frame.
  mutable std::mutex mutex_;
  RS232& port_;
  const CIniFile& config_;
  SerialSettings settings_;
  bool connected_ = false;
  unsigned cached_open_count_ = 0;
  std::array<std::array<std::optional<int>, kControlBoxUnits>, kBoxSettingCount> cache_{};
};
