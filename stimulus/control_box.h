#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stimulus/control_box_frame.h"
#include "stimulus/output_state_file.h"
#include "stimulus/plan_clock.h"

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

// What the box may hold on one output.
enum class OutputState {
  kOff,         // an off went out whole, or nothing was switched on
  kOn,          // switched on, or an on frame that failed may have reached the box
  kOffPending,  // may be on, and an off is wanted that has not gone out whole yet
};

// The kinds as the operator's texts name them ("声音刺激", "光刺激", "电刺激",
// "白噪声刺激"), and one output as "通道3的电刺激" (channels counted from 1,
// as the manual test lists them).
const char* StimulusKindName(int kind);
std::string OutputText(BoxOutput output);
// "通道3的电刺激、通道4的声音刺激"
std::string OutputListText(const std::vector<BoxOutput>& outputs);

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
// The box keeps, per channel and kind, whether the output may be on
// (OutputState). An off that has not gone out whole stays wanted and is sent
// again and again, every kOffRetryInterval, until it does: by the plan
// executor that has claimed the channel for its run, otherwise by a worker
// thread of the box itself. This goes on across the end of a run and across
// a reopen of the port; at the program's end WaitForSwitchOffs gives it a
// last limit. With a state file, every output that may be on is also kept
// there, so that the next start can switch it off after a kill or a crash.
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
// fails then, and stays wanted). Other frames wait for their turn without
// limit unless they give one.
class CControlBox {
 public:
  // How long the box waits between two tries of an off that did not go out.
  static constexpr std::chrono::milliseconds kOffRetryInterval{200};

  // Told whenever the line starts or stops failing: a frame that the port
  // could not write, or a switch-off that found no frame leaving the line
  // for one frame timeout, makes a fault; a frame written whole ends it.
  // Called from whichever thread sent the frame.
  using LineFaultCallback = std::function<void(bool fault)>;

  // `clock` times the repeated switch-offs.
  CControlBox(RS232& port, const CIniFile& config, IPlanClock& clock = SteadyPlanClock());
  // Ends the box's worker; the state file keeps what may still be on.
  ~CControlBox();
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
  // Without a limit of the caller's: as Set and Switch.
  BoxFrameResult SendSetting(BoxSetting setting, int channel, int value);
  BoxFrameResult SendSwitch(int kind, int channel, bool on);

  // --- What the box may hold ---
  OutputState GetOutputState(int channel, int kind) const;
  // Outputs whose state is not kOff, in channel and kind order.
  std::vector<BoxOutput> OutputsThatMayBeOn() const;
  // Outputs in kOffPending, in channel and kind order; `channel` picks one.
  std::vector<BoxOutput> PendingOffs(std::optional<int> channel = std::nullopt) const;

  // Keeps the outputs that may be on in the state file at `path` from now
  // on. What the file already listed (left by a run that did not end, or
  // every output when the file is damaged) counts as may be on, with its off
  // pending. Without a file that opens, the box goes on without one.
  COutputStateFile::Opened UseStateFile(const std::filesystem::path& path);
  // What the state file listed when it was taken into use.
  std::vector<BoxOutput> LeftOnByLastRun() const;
  bool StateFileWasDamaged() const;

  // A plan run holds its channel: its own worker then repeats the
  // channel's pending offs, and the box's worker leaves them alone. Counted.
  void ClaimChannel(int channel);
  void ReleaseChannel(int channel);

  // Sends every pending off once, now, on the calling thread (claimed
  // channels excepted).
  void SendPendingOffs();
  // Every output that may be on gets its off, by the box's worker, claims
  // or not: the program is ending.
  void SwitchOffEverything();
  // Waits until no off is pending (on `channel`, or on any), at most
  // `limit` (on the box's clock and on the steady clock alike), or at once
  // while the box is not connected. The outputs still pending.
  std::vector<BoxOutput> WaitForSwitchOffs(std::chrono::milliseconds limit,
                                           std::optional<int> channel = std::nullopt);

  void SetLineFaultCallback(LineFaultCallback callback);
  bool HasLineFault() const;

 private:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;
  BoxFrameResult SendSettingBy(BoxSetting setting, int channel, int value, Deadline deadline);
  // `retry`: a repeated off, sent only while it is still pending and
  // nobody else looks after it.
  BoxFrameResult SendSwitchBy(int kind, int channel, bool on, Deadline deadline,
                              bool retry = false);
  BoxFrameResult Write(const std::vector<std::uint8_t>& frame, Deadline deadline,
                       bool* reached_line = nullptr);
  std::optional<int>& CacheEntry(BoxSetting setting, int channel);
  void ForgetCaches();
  void ForgetCachesIfReopened();
  // Output state, with mutex_ held.
  OutputState& StateOf(BoxOutput output);
  const OutputState& StateOf(BoxOutput output) const;
  void SetStateLocked(BoxOutput output, OutputState state);
  // The outputs `picked`, in channel and kind order.
  std::vector<BoxOutput> OutputsLocked(const std::function<bool(BoxOutput output)>& picked) const;
  std::vector<BoxOutput> MayBeOnLocked() const;
  std::vector<BoxOutput> PendingOffsLocked(std::optional<int> channel) const;
  // An off to repeat by the box itself: pending, and no run holds its
  // channel (or the program is ending).
  bool RetriableLocked(BoxOutput output) const;
  std::vector<BoxOutput> RetriableLocked() const;
  void PokeWorkerLocked();
  void NoteLine(bool fault);
  bool WorkerStopping() const;
  void Worker();

  static constexpr int kOutputs = kControlBoxChannels * 4;

  // Holds the line. Guards the port's use and the writing of the caches.
  CFrameGate gate_;
  // Guards the fields below for a moment at a time, so readers never wait
  // behind a frame.
  mutable std::mutex mutex_;
  RS232& port_;
  const CIniFile& config_;
  IPlanClock& clock_;
  SerialSettings settings_;
  bool connected_ = false;
  unsigned cached_open_count_ = 0;
  std::array<std::array<std::optional<int>, kControlBoxUnits>, kBoxSettingCount> cache_{};

  std::array<OutputState, kOutputs> outputs_{};
  std::array<int, kControlBoxChannels> claims_{};
  COutputStateFile state_file_;
  std::vector<BoxOutput> left_on_;
  bool state_file_damaged_ = false;
  bool ending_ = false;
  LineFaultCallback line_fault_callback_;
  bool line_fault_ = false;

  // The box's worker, which repeats the offs nobody else looks after.
  std::condition_variable worker_wake_;
  // Told after every round of the worker and every change of an output.
  std::condition_variable settled_;
  bool worker_poked_ = false;
  bool worker_stop_ = false;
  std::thread worker_;
};
