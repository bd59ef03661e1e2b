/*
 * Sends parameter and switch frames to the box, one at a time, from whichever thread calls. The
 * public setters and switches end in SendSettingBy or SendSwitchBy, which build the frame, wait
 * for a turn at the gate, write it and let CGateTurn end the turn. The gate is held for the whole
 * write, while mutex_ is taken only briefly for the settings, the connection flag and the caches.
 * A sender that needs both takes the gate first and mutex_ second, and it releases them in the
 * reverse order.
 */
#include "stimulus/control_box.h"

#include <algorithm>

#include "stimulus/rs232.h"
#include "stimulus/stimulus_plan.h"
#include "storage/ini_file.h"

namespace {
constexpr char kSerialSection[] = "Serial";
}  // namespace

SerialSettings ReadSerialSettings(const CIniFile& config) {
  // A default-constructed object supplies the fallbacks, so they are stated only in the struct.
  const SerialSettings defaults;
  SerialSettings settings;
  settings.port = config.GetString(kSerialSection, "Port", defaults.port);
  settings.baud_rate = config.GetInt(kSerialSection, "BaudRate", defaults.baud_rate);
  settings.parity = config.GetInt(kSerialSection, "Parity", defaults.parity);
  settings.stop_bits = config.GetInt(kSerialSection, "StopBits", defaults.stop_bits);
  settings.byte_size = config.GetInt(kSerialSection, "ByteSize", defaults.byte_size);
  return settings;
}

// The caller queues itself, then sleeps until it is at the front of a free line or its limit
// passes. After true it must call Leave exactly once; after false it must not, because busy_ would
// then be cleared under another holder.
bool CFrameGate::Enter(bool urgent, std::optional<Clock::time_point> deadline,
                       std::optional<Clock::duration> patience) {
  // Taken before the lock, so time spent getting the mutex counts against the patience too.
  const auto called = Clock::now();
  std::unique_lock lock(mutex_);
  auto position = queue_.end();
  if (urgent) {
    // An urgent waiter goes behind the urgent ones already queued: with U1, N1, N2 waiting, U2
    // lands between U1 and N1.
    position = queue_.begin();
    while (position != queue_.end() && position->urgent) ++position;
  }
  // List iterators stay valid while others insert and erase, so this one identifies the caller
  // until it is erased below.
  const auto me = queue_.insert(position, Waiter{urgent});
  const auto my_turn = [&] { return !busy_ && queue_.begin() == me; };
  bool entered = false;
  for (;;) {
    if (my_turn()) {
      entered = true;
      break;
    }
    std::optional<Clock::time_point> give_up = deadline;
    if (patience) {
      // Each frame sent moves this limit: with a patience of 500 ms, a call at 0 ms and a frame
      // sent at 300 ms, the caller gives up at 800 ms. A deadline that comes earlier still wins.
      const auto stalled_at = std::max(called, last_sent_) + *patience;
      give_up = give_up ? std::min(*give_up, stalled_at) : stalled_at;
    }
    if (!give_up) {
      changed_.wait(lock);
    } else if (changed_.wait_until(lock, *give_up) == std::cv_status::timeout) {
      // A frame may have gone out just now and moved the limit.
      if (my_turn()) {
        entered = true;
        break;
      }
      const bool past_deadline = deadline && Clock::now() >= *deadline;
      // Computed afresh, since last_sent_ may have moved during the wait. If neither limit has
      // really passed, the loop goes round with the new one.
      const bool stalled = patience && Clock::now() >= std::max(called, last_sent_) + *patience;
      if (past_deadline || stalled) break;
    }
  }
  // The caller leaves the queue either way; from here on busy_ alone marks the holder, so Waiting
  // does not count it.
  queue_.erase(me);
  if (entered) {
    busy_ = true;
  } else {
    changed_.notify_all();  // the one behind may be first now
  }
  return entered;
}

void CFrameGate::Leave(bool sent) {
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
    // Only a frame that went out extends the patience of the others; failed ones leave the stall
    // clock running.
    if (sent) last_sent_ = Clock::now();
  }
  // Every waiter has to wake and check its own place: waking just one could pick a waiter that is
  // not at the front, and the line would stay idle.
  changed_.notify_all();
}

int CFrameGate::Waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(queue_.size());
}

namespace {

// One turn on the line, ended when it goes out of scope.
class CGateTurn {
 public:
  // Does not take the turn itself, so it is built only after Enter has returned true.
  explicit CGateTurn(CFrameGate& gate) : gate_(gate) {}
  ~CGateTurn() { gate_.Leave(sent_); }
  CGateTurn(const CGateTurn&) = delete;
  CGateTurn& operator=(const CGateTurn&) = delete;
  // Records the outcome for the destructor and passes it through. A turn that ends without this
  // call counts as not sent.
  BoxFrameResult Note(BoxFrameResult result) {
    sent_ = result == BoxFrameResult::kSent;
    return result;
  }

 private:
  CFrameGate& gate_;
  bool sent_ = false;
};

using Clock = std::chrono::steady_clock;

}  // namespace

CControlBox::CControlBox(RS232& port, const CIniFile& config) : port_(port), config_(config) {}

// Changes what GetSettings and GetPortName tell, but leaves the port and the connection as they
// are.
void CControlBox::LoadSettings() {
  SerialSettings settings = ReadSerialSettings(config_);
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

bool CControlBox::Open() {
  SerialSettings settings = ReadSerialSettings(config_);
  // With neither deadline nor patience Enter returns only once the turn is won, so there is no
  // result to test.
  gate_.Enter(false, std::nullopt);
  CGateTurn turn(gate_);
  const bool opened = port_.open(settings.port, settings.baud_rate, settings.parity,
                                 settings.stop_bits, settings.byte_size);
  // Taken after the port call, so readers do not wait while the port opens. Being declared after
  // the turn, it is also released before the line is passed on.
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
  connected_ = opened;
  ForgetCaches();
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

// The caller holds mutex_.
void CControlBox::ForgetCaches() {
  for (auto& unit_values : cache_) unit_values.fill(std::nullopt);
}

// The caller holds mutex_, which also guards cached_open_count_.
void CControlBox::ForgetCachesIfReopened() {
  // The settings dialog may reopen the port, perhaps on another box.
  const unsigned open_count = port_.open_count();
  if (open_count == cached_open_count_) return;
  ForgetCaches();
  cached_open_count_ = open_count;
}

// Channels 6 and 7 both give entry 3, as they share a unit. The channel is not checked here, so it
// must already have passed BuildSettingFrame; the reference is for use under mutex_.
std::optional<int>& CControlBox::CacheEntry(BoxSetting setting, int channel) {
  return cache_[static_cast<int>(setting)][channel / 2];
}

// The caller holds the turn. The write gets the frame timeout or the time left to the deadline,
// whichever is shorter.
BoxFrameResult CControlBox::Write(const std::vector<std::uint8_t>& frame, Deadline deadline) {
  auto timeout = RS232::kFrameTimeout;
  if (deadline) {
    // Rounding down keeps the write inside the deadline: 0.6 ms left becomes 0, and the frame
    // fails without touching the port.
    timeout = std::min(timeout,
                       std::chrono::floor<std::chrono::milliseconds>(*deadline - Clock::now()));
    if (timeout.count() <= 0) return BoxFrameResult::kFailed;
  }
  const int size = static_cast<int>(frame.size());
  return port_.output(frame.data(), size, timeout) == size ? BoxFrameResult::kSent
                                                           : BoxFrameResult::kFailed;
}

BoxFrameResult CControlBox::SendSettingBy(BoxSetting setting, int channel, int value,
                                          Deadline deadline) {
  const auto frame = BuildSettingFrame(setting, channel, value);
  // This comes before any use of the cache, so a channel outside the range never reaches
  // CacheEntry as an index.
  if (!frame) return BoxFrameResult::kNotSent;
  // Why no frame is needed, if none is.
  const auto no_frame = [&]() -> std::optional<BoxFrameResult> {
    std::lock_guard lock(mutex_);
    if (!connected_) return BoxFrameResult::kNotSent;
    ForgetCachesIfReopened();
    // An empty entry equals no int, not even 0, so an unknown value is always sent.
    if (CacheEntry(setting, channel) == value) return BoxFrameResult::kUnchanged;
    return std::nullopt;
  };
  // A value the unit holds needs no turn on the line.
  if (const auto result = no_frame()) return *result;
  if (!gate_.Enter(false, deadline)) return BoxFrameResult::kFailed;
  CGateTurn turn(gate_);
  // Asked again because, during the wait, another thread may have sent this very value or Open may
  // have failed. Returning here still ends the turn.
  if (const auto result = no_frame()) return *result;
  // The settings dialog reopens the port without a turn on the line. A
  // reopen during this frame leaves it unknown which box got the value, so
  // it is then not taken as held.
  const unsigned open_count = port_.open_count();
  const BoxFrameResult result = turn.Note(Write(*frame, deadline));
  std::lock_guard lock(mutex_);
  // Must come before the store below: a reopen just before open_count was read is noticed only
  // here, and clearing afterwards would wipe the new value.
  ForgetCachesIfReopened();
  if (result == BoxFrameResult::kSent && port_.open_count() == open_count) {
    CacheEntry(setting, channel) = value;
  } else {
    // A failed frame may still have reached the box (its bytes can leave
    // before the drain fails): the unit's value is no longer known, so the
    // next value goes out whatever it is.
    CacheEntry(setting, channel).reset();
  }
  return result;
}

// No cache is consulted, so repeating a switch sends it again.
BoxFrameResult CControlBox::SendSwitchBy(int kind, int channel, bool on, Deadline deadline) {
  if (!IsConnected()) return BoxFrameResult::kNotSent;
  const auto frame = BuildSwitchFrame(kind, channel, on);
  if (!frame) return BoxFrameResult::kNotSent;
  // A switch-off goes first, and never waits behind a stalled line for
  // longer than one frame may take.
  std::optional<Clock::duration> patience;
  if (!on) patience = RS232::kFrameTimeout;
  if (!gate_.Enter(!on, deadline, patience)) return BoxFrameResult::kFailed;
  CGateTurn turn(gate_);
  // Open also takes turns on the line, so the connection may have been lost while this call
  // waited.
  if (!IsConnected()) return BoxFrameResult::kNotSent;
  return turn.Note(Write(*frame, deadline));
}

BoxFrameResult CControlBox::SendSetting(BoxSetting setting, int channel, int value,
                                        std::chrono::milliseconds limit) {
  // The limit becomes one fixed point in time that waiting and writing share: of 200 ms, 150 ms in
  // the queue leave at most 50 ms for the write.
  return SendSettingBy(setting, channel, value, Clock::now() + limit);
}

BoxFrameResult CControlBox::SendSwitch(int kind, int channel, bool on,
                                       std::chrono::milliseconds limit) {
  return SendSwitchBy(kind, channel, on, Clock::now() + limit);
}

BoxFrameResult CControlBox::SendSwitch(int kind, int channel, bool on) {
  return SendSwitchBy(kind, channel, on, std::nullopt);
}

bool CControlBox::Set(BoxSetting setting, int channel, int value) {
  // An unchanged value gives false as well; callers that must tell it from a failure use
  // SendSetting.
  return SendSettingBy(setting, channel, value, std::nullopt) == BoxFrameResult::kSent;
}

bool CControlBox::Switch(int kind, int channel, bool on) {
  return SendSwitchBy(kind, channel, on, std::nullopt) == BoxFrameResult::kSent;
}

bool CControlBox::SetVoiceIntensity(int channel, int value_db) {
  return Set(BoxSetting::kVoiceIntensity, channel, value_db);
}
// The value counts steps, so 1000 Hz is passed as 100.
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
