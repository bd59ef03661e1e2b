/*
 * Drives the stimulus box over the serial port: it sends setting and switch frames one at a time
 * and repeats switch-offs that failed. Each frame, and Open() as well, first takes a turn at the
 * frame gate. The mutex guards the connection, cache, output states and claims; it is taken after
 * the turn and never held during a write, so other threads can read the state meanwhile. A worker
 * thread sleeps until it is poked, then repeats the pending offs. At the end of a run
 * SwitchOffEverything() comes first, then WaitForSwitchOffs(), then destruction.
 */
#include "stimulus/control_box.h"

#include <algorithm>

#include "base/ini_file.h"
#include "stimulus/rs232.h"
#include "stimulus/stimulus_plan.h"

namespace {
constexpr char kSerialSection[] = "Serial";
constexpr const char* kKindNames[4] = {"声音刺激", "光刺激", "电刺激", "白噪声刺激"};
}  // namespace

// An unknown kind gives an empty text, not null, so the result can be joined to a std::string as
// OutputText() does.
const char* StimulusKindName(int kind) { return kind >= 0 && kind < 4 ? kKindNames[kind] : ""; }

// Channels count from 0 inside and from 1 in texts: channel 0 with kind 1 reads "通道1的光刺激".
std::string OutputText(BoxOutput output) {
  return "通道" + std::to_string(output.channel + 1) + "的" + StimulusKindName(output.kind);
}

std::string OutputListText(const std::vector<BoxOutput>& outputs) {
  std::string text;
  for (const BoxOutput& output : outputs) {
    if (!text.empty()) text += "、";
    text += OutputText(output);
  }
  return text;
}

// Each key is read with the value of a default-constructed SerialSettings as its fallback, so the
// defaults live in that struct alone.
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

// Waits until the gate is free and this caller is first in the queue. It returns false once the
// deadline passes, or once nothing has been sent for the length of the patience; with neither
// given it waits without limit. After true the caller must call Leave(), after false it must not.
bool CFrameGate::Enter(bool urgent, std::optional<Clock::time_point> deadline,
                       std::optional<Clock::duration> patience) {
  const auto called = Clock::now();
  std::unique_lock lock(mutex_);
  auto position = queue_.end();
  if (urgent) {
    // An urgent caller goes behind the urgent ones already waiting and ahead of all others: with
    // U1, N1, N2 queued, a new urgent one becomes second.
    position = queue_.begin();
    while (position != queue_.end() && position->urgent) ++position;
  }
  // This iterator is kept through waits in which other threads insert and erase, so the queue must
  // be a container whose iterators survive that.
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
      // Each frame sent renews the patience. With a patience of 500 ms, a call at 1000 ms and a
      // frame sent at 1200 ms, the caller gives up at 1700 ms, not at 1500 ms.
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
      // The limits are worked out afresh, since last_sent_ may have moved during the wait; if
      // neither has passed, the loop waits again.
      const bool past_deadline = deadline && Clock::now() >= *deadline;
      const bool stalled = patience && Clock::now() >= std::max(called, last_sent_) + *patience;
      if (past_deadline || stalled) break;
    }
  }
  // The entry goes in both cases, so Waiting() counts only those still waiting, not the one that
  // holds the line.
  queue_.erase(me);
  if (entered) {
    busy_ = true;
  } else {
    changed_.notify_all();  // the one behind may be first now
  }
  return entered;
}

// Only a frame that was sent moves last_sent_; a failed one leaves the patience of the waiting
// callers running.
void CFrameGate::Leave(bool sent) {
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
    if (sent) last_sent_ = Clock::now();
  }
  // All are woken because only the first in the queue may enter; a single wake-up could reach
  // another waiter, which would just sleep again.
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
  explicit CGateTurn(CFrameGate& gate) : gate_(gate) {}
  ~CGateTurn() { gate_.Leave(sent_); }
  CGateTurn(const CGateTurn&) = delete;
  CGateTurn& operator=(const CGateTurn&) = delete;
  // Passes the result through and remembers whether the frame was sent, for Leave() in the
  // destructor. A turn without a Note() counts as nothing sent.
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

CControlBox::CControlBox(RS232& port, const CIniFile& config, IPlanClock& clock)
    : port_(port), config_(config), clock_(clock) {
  // A reopened line (the serial settings) may take the offs that failed.
  port_.SetOpenListener(this, [this] {
    std::lock_guard lock(mutex_);
    PokeWorkerLocked();
  });
  // Started last, when everything the worker uses is set up. A poke that comes earlier is not
  // lost, since it leaves worker_poked_ set.
  worker_ = std::thread(&CControlBox::Worker, this);
}

// Sends no switch-offs of its own; it only lets the worker finish the frame it may be sending. The
// stop flag is set under the mutex so that the worker cannot miss it between its check and its
// wait.
CControlBox::~CControlBox() {
  {
    std::lock_guard lock(mutex_);
    worker_stop_ = true;
  }
  worker_wake_.notify_all();
  worker_.join();
  port_.ClearOpenListener(this);
  std::lock_guard lock(mutex_);
  state_file_.Close();
}

void CControlBox::LoadSettings() {
  SerialSettings settings = ReadSerialSettings(config_);
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

bool CControlBox::Open() {
  SerialSettings settings = ReadSerialSettings(config_);
  // With no deadline and no patience this returns only once the turn is taken, so the result needs
  // no check.
  gate_.Enter(false, std::nullopt);
  CGateTurn turn(gate_);
  const bool opened = port_.open(settings.port, settings.baud_rate, settings.parity,
                                 settings.stop_bits, settings.byte_size);
  // Locked only after the port is opened, because the open listener set in the constructor locks
  // the same mutex.
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
  connected_ = opened;
  ForgetCaches();
  // Noted here so that ForgetCachesIfReopened() does not take this opening for a later one and
  // drop values cached since.
  cached_open_count_ = port_.open_count();
  PokeWorkerLocked();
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

void CControlBox::ForgetCaches() {
  for (auto& unit_values : cache_) unit_values.fill(std::nullopt);
}

void CControlBox::ForgetCachesIfReopened() {
  // The settings dialog may reopen the port, perhaps on another box.
  const unsigned open_count = port_.open_count();
  if (open_count == cached_open_count_) return;
  ForgetCaches();
  cached_open_count_ = open_count;
}

std::optional<int>& CControlBox::CacheEntry(BoxSetting setting, int channel) {
  // Two neighbouring channels share one unit and so one cached value: channels 0 and 1 use entry
  // 0, channels 2 and 3 entry 1. A value sent for one therefore counts as held for the other.
  return cache_[static_cast<int>(setting)][channel / 2];
}

// The caller must hold a turn at the gate and must not hold the mutex, which NoteLine() locks.
// Anything short of the whole frame counts as a failure.
BoxFrameResult CControlBox::Write(const std::vector<std::uint8_t>& frame, Deadline deadline,
                                  bool* reached_line) {
  if (reached_line != nullptr) *reached_line = false;
  auto timeout = RS232::kFrameTimeout;
  if (deadline) {
    // The frame gets the shorter of the usual timeout and the time left. Rounding down makes 0.9
    // ms left count as none, so the frame never outlasts the deadline.
    timeout = std::min(timeout,
                       std::chrono::floor<std::chrono::milliseconds>(*deadline - Clock::now()));
    // The caller's time is up; nothing is known of the line.
    if (timeout.count() <= 0) return BoxFrameResult::kFailed;
  }
  const int size = static_cast<int>(frame.size());
  const bool sent = port_.output(frame.data(), size, timeout, reached_line) == size;
  NoteLine(!sent);
  return sent ? BoxFrameResult::kSent : BoxFrameResult::kFailed;
}

void CControlBox::NoteLine(bool fault) {
  LineFaultCallback callback;
  {
    std::lock_guard lock(mutex_);
    // Only a change is reported: ten failed frames in a row make one call, and the next good frame
    // makes another.
    if (line_fault_ == fault) return;
    line_fault_ = fault;
    callback = line_fault_callback_;
  }
  // Called without the mutex, so the callback may ask the box for its state without a deadlock.
  if (callback) callback(fault);
}

void CControlBox::SetLineFaultCallback(LineFaultCallback callback) {
  std::lock_guard lock(mutex_);
  line_fault_callback_ = std::move(callback);
}

bool CControlBox::HasLineFault() const {
  std::lock_guard lock(mutex_);
  return line_fault_;
}

// Sends a setting unless the unit already holds the value. Gives kNotSent when no frame can be
// built or the port is not connected, kUnchanged when the cache has the value, and kFailed when
// the turn or the write fails.
BoxFrameResult CControlBox::SendSettingBy(BoxSetting setting, int channel, int value,
                                          Deadline deadline) {
  const auto frame = BuildSettingFrame(setting, channel, value);
  if (!frame) return BoxFrameResult::kNotSent;
  // Why no frame is needed, if none is.
  const auto no_frame = [&]() -> std::optional<BoxFrameResult> {
    std::lock_guard lock(mutex_);
    if (!connected_) return BoxFrameResult::kNotSent;
    ForgetCachesIfReopened();
    if (CacheEntry(setting, channel) == value) return BoxFrameResult::kUnchanged;
    return std::nullopt;
  };
  // A value the unit holds needs no turn on the line.
  if (const auto result = no_frame()) return *result;
  if (!gate_.Enter(false, deadline)) return BoxFrameResult::kFailed;
  CGateTurn turn(gate_);
  // Asked again, because another thread may have sent the same value, or the connection may have
  // changed, during the wait for the turn.
  if (const auto result = no_frame()) return *result;
  // The settings dialog reopens the port without a turn on the line. A
  // reopen during this frame leaves it unknown which box got the value, so
  // it is then not taken as held.
  const unsigned open_count = port_.open_count();
  const BoxFrameResult result = turn.Note(Write(*frame, deadline));
  std::lock_guard lock(mutex_);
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

// Sends one switch frame and keeps the output's state in step with it. An off that fails on an
// output that may be on becomes kOffPending, which hands it to the worker. With retry set, the
// frame goes out only if the off is still due.
BoxFrameResult CControlBox::SendSwitchBy(int kind, int channel, bool on, Deadline deadline,
                                         bool retry) {
  if (!IsConnected()) return BoxFrameResult::kNotSent;
  const auto frame = BuildSwitchFrame(kind, channel, on);
  if (!frame) return BoxFrameResult::kNotSent;
  const BoxOutput output{channel, kind};
  // A switch-off goes first, and never waits behind a stalled line for
  // longer than one frame may take.
  std::optional<Clock::duration> patience;
  if (!on) patience = RS232::kFrameTimeout;
  const auto waited_from = Clock::now();
  if (!gate_.Enter(!on, deadline, patience)) {
    // Without a deadline of the caller's, only a line on which nothing got
    // out makes an off give up.
    if (!on && (!deadline || Clock::now() < *deadline) &&
        Clock::now() - waited_from >= RS232::kFrameTimeout) {
      NoteLine(true);
    }
    if (!on) {
      std::lock_guard lock(mutex_);
      // The off never got its turn, yet the output must not stay on, so the worker takes it over.
      if (StateOf(output) == OutputState::kOn) SetStateLocked(output, OutputState::kOffPending);
    }
    return BoxFrameResult::kFailed;
  }
  CGateTurn turn(gate_);
  OutputState before;
  {
    std::lock_guard lock(mutex_);
    if (!connected_) return BoxFrameResult::kNotSent;
    // During the wait the channel may have been claimed, or the output switched on again; a late
    // repeat would then cut off a new stimulus.
    if (retry && !RetriableLocked(output)) return BoxFrameResult::kUnchanged;
    before = StateOf(output);
    // Marked before a byte leaves: a process killed during the frame still
    // leaves the output in the state file.
    if (on) SetStateLocked(output, OutputState::kOn);
  }
  bool reached_line = false;
  const BoxFrameResult result = turn.Note(Write(*frame, deadline, &reached_line));
  std::lock_guard lock(mutex_);
  if (result == BoxFrameResult::kSent) {
    SetStateLocked(output, on ? OutputState::kOn : OutputState::kOff);
  } else if (on) {
    // Nothing of the frame left: the output is as it was. A cut frame may
    // have switched it on.
    if (!reached_line) SetStateLocked(output, before);
  } else if (before != OutputState::kOff) {
    SetStateLocked(output, OutputState::kOffPending);
  }
  return result;
}

OutputState& CControlBox::StateOf(BoxOutput output) {
  // Four kinds per channel in one flat array: channel 2 with kind 1 is entry 9. OutputsLocked()
  // turns the index back with 9 / 4 = 2 and 9 % 4 = 1. The output must be in range; nothing is
  // checked here.
  return outputs_[static_cast<std::size_t>(output.channel * 4 + output.kind)];
}

const OutputState& CControlBox::StateOf(BoxOutput output) const {
  return outputs_[static_cast<std::size_t>(output.channel * 4 + output.kind)];
}

// The one place where an output's state changes, so that the state file, the worker and
// WaitForSwitchOffs() all learn of it. The file marks both kOn and kOffPending, since either may
// mean a live output. The caller holds the mutex.
void CControlBox::SetStateLocked(BoxOutput output, OutputState state) {
  OutputState& current = StateOf(output);
  if (current == state) return;
  const OutputState old = current;
  current = state;
  state_file_.Mark(output, state != OutputState::kOff);
  if (state == OutputState::kOffPending && old != OutputState::kOffPending) PokeWorkerLocked();
  settled_.notify_all();
}

void CControlBox::PokeWorkerLocked() {
  // The flag keeps a poke that arrives while the worker is sending and not waiting; the
  // notification alone would be lost.
  worker_poked_ = true;
  worker_wake_.notify_all();
}

OutputState CControlBox::GetOutputState(int channel, int kind) const {
  // An output the box does not have reads as off; the check also keeps the array index in range.
  if (!ControlBoxUnit(channel) || kind < 0 || kind > 3) return OutputState::kOff;
  std::lock_guard lock(mutex_);
  return StateOf({channel, kind});
}

std::vector<BoxOutput> CControlBox::OutputsLocked(
    const std::function<bool(BoxOutput output)>& picked) const {
  std::vector<BoxOutput> outputs;
  for (int i = 0; i < kOutputs; ++i) {
    const BoxOutput output{i / 4, i % 4};
    if (picked(output)) outputs.push_back(output);
  }
  return outputs;
}

std::vector<BoxOutput> CControlBox::MayBeOnLocked() const {
  return OutputsLocked([this](BoxOutput output) { return StateOf(output) != OutputState::kOff; });
}

std::vector<BoxOutput> CControlBox::OutputsThatMayBeOn() const {
  std::lock_guard lock(mutex_);
  return MayBeOnLocked();
}

std::vector<BoxOutput> CControlBox::PendingOffsLocked(std::optional<int> channel) const {
  return OutputsLocked([this, channel](BoxOutput output) {
    return StateOf(output) == OutputState::kOffPending && (!channel || *channel == output.channel);
  });
}

std::vector<BoxOutput> CControlBox::PendingOffs(std::optional<int> channel) const {
  std::lock_guard lock(mutex_);
  return PendingOffsLocked(channel);
}

// An off is repeated only on a connected port and while nobody claims the channel. Once the
// program is ending, claims no longer hold it back.
bool CControlBox::RetriableLocked(BoxOutput output) const {
  return connected_ && StateOf(output) == OutputState::kOffPending &&
         (claims_[static_cast<std::size_t>(output.channel)] == 0 || ending_);
}

std::vector<BoxOutput> CControlBox::RetriableLocked() const {
  return OutputsLocked([this](BoxOutput output) { return RetriableLocked(output); });
}

COutputStateFile::Opened CControlBox::UseStateFile(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  COutputStateFile::Opened opened = state_file_.Open(path);
  if (!opened.ok) return opened;
  left_on_ = opened.left_on;
  state_file_damaged_ = opened.damaged;
  for (const BoxOutput& output : opened.left_on) {
    // Outputs the last run left on become pending offs, which the worker sends as soon as the port
    // is connected. One that this run has switched on itself keeps its state.
    if (StateOf(output) == OutputState::kOff) SetStateLocked(output, OutputState::kOffPending);
  }
  // What this run has switched already goes into the file too.
  for (const BoxOutput& output : MayBeOnLocked()) state_file_.Mark(output, true);
  return opened;
}

std::vector<BoxOutput> CControlBox::LeftOnByLastRun() const {
  std::lock_guard lock(mutex_);
  return left_on_;
}

bool CControlBox::StateFileWasDamaged() const {
  std::lock_guard lock(mutex_);
  return state_file_damaged_;
}

// Claims are counted, so two users of a channel must both release it before the worker repeats its
// offs there.
void CControlBox::ClaimChannel(int channel) {
  if (!ControlBoxUnit(channel)) return;
  std::lock_guard lock(mutex_);
  ++claims_[static_cast<std::size_t>(channel)];
}

void CControlBox::ReleaseChannel(int channel) {
  if (!ControlBoxUnit(channel)) return;
  std::lock_guard lock(mutex_);
  int& claims = claims_[static_cast<std::size_t>(channel)];
  // Only the last release wakes the worker: going from 2 claims to 1 changes nothing, from 1 to 0
  // the pending offs are due. A release without a claim is ignored.
  if (claims > 0 && --claims == 0) PokeWorkerLocked();
}

void CControlBox::SendPendingOffs() {
  std::vector<BoxOutput> due;
  {
    std::lock_guard lock(mutex_);
    // The list is copied under the mutex and sent without it, because SendSwitchBy() locks the
    // mutex itself. It also checks each off again, so an outdated entry does no harm.
    due = RetriableLocked();
  }
  for (const BoxOutput& output : due) {
    SendSwitchBy(output.kind, output.channel, false, std::nullopt, /*retry=*/true);
  }
}

// Sends nothing itself: it turns each output that is on into a pending off and leaves the frames
// to the worker.
void CControlBox::SwitchOffEverything() {
  std::lock_guard lock(mutex_);
  ending_ = true;
  const auto on = [this](BoxOutput output) { return StateOf(output) == OutputState::kOn; };
  for (const BoxOutput& output : OutputsLocked(on)) {
    SetStateLocked(output, OutputState::kOffPending);
  }
  // Needed even if no output was on: ending_ has just made the pending offs of claimed channels
  // due.
  PokeWorkerLocked();
}

// Returns the offs still pending, so an empty list means success. It gives up early without a
// connection, as nothing could be sent. Outputs that are merely on are not waited for.
std::vector<BoxOutput> CControlBox::WaitForSwitchOffs(std::chrono::milliseconds limit,
                                                      std::optional<int> channel) {
  const auto deadline = clock_.Now() + limit;
  // The limit runs on both clocks and the first to reach it ends the wait, so a plan clock that
  // stands still cannot block the caller for ever.
  const auto steady_deadline = Clock::now() + limit;
  std::unique_lock lock(mutex_);
  for (;;) {
    std::vector<BoxOutput> pending = PendingOffsLocked(channel);
    if (pending.empty() || !connected_ || Clock::now() >= steady_deadline ||
        clock_.Now() >= deadline) {
      return pending;
    }
    // The short wait is there because settled_ does not tell when the plan clock moves or the
    // connection changes.
    settled_.wait_for(lock, std::chrono::milliseconds(10));
  }
}

bool CControlBox::WorkerStopping() const {
  std::lock_guard lock(mutex_);
  return worker_stop_;
}

void CControlBox::Worker() {
  std::unique_lock lock(mutex_);
  while (!worker_stop_) {
    std::vector<BoxOutput> due = RetriableLocked();
    // Cleared under the same lock that read the list: a later poke sets it again and ends the next
    // wait at once.
    worker_poked_ = false;
    if (due.empty()) {
      worker_wake_.wait(lock, [this] { return worker_stop_ || worker_poked_; });
      continue;
    }
    // Sending takes the gate and the mutex, so the lock must be given up first.
    lock.unlock();
    for (const BoxOutput& output : due) {
      // Frames that wait for the line go first: the repeats, urgent as they
      // are, must not keep every other frame off a line that stalls.
      while (gate_.Waiting() > 0 && !WorkerStopping()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (WorkerStopping()) break;
      SendSwitchBy(output.kind, output.channel, false, std::nullopt, /*retry=*/true);
    }
    lock.lock();
    settled_.notify_all();
    if (worker_stop_ || RetriableLocked().empty()) continue;
    // Some offs failed again, so there is a pause before the next round; a poke or the stop ends
    // it early.
    clock_.WaitUntil(lock, worker_wake_, clock_.Now() + kOffRetryInterval,
                     [this] { return worker_stop_ || worker_poked_; });
  }
}

BoxFrameResult CControlBox::SendSetting(BoxSetting setting, int channel, int value,
                                        std::chrono::milliseconds limit) {
  // The limit covers the wait for the turn and the frame together: of 200 ms, 150 ms spent waiting
  // leave the frame at most 50 ms.
  return SendSettingBy(setting, channel, value, Clock::now() + limit);
}

BoxFrameResult CControlBox::SendSwitch(int kind, int channel, bool on,
                                       std::chrono::milliseconds limit) {
  return SendSwitchBy(kind, channel, on, Clock::now() + limit);
}

BoxFrameResult CControlBox::SendSetting(BoxSetting setting, int channel, int value) {
  return SendSettingBy(setting, channel, value, std::nullopt);
}

BoxFrameResult CControlBox::SendSwitch(int kind, int channel, bool on) {
  return SendSwitchBy(kind, channel, on, std::nullopt);
}

bool CControlBox::Set(BoxSetting setting, int channel, int value) {
  // True only if a frame went out; a value the unit already holds gives kUnchanged and so false.
  // SendSetting() tells the cases apart.
  return SendSettingBy(setting, channel, value, std::nullopt) == BoxFrameResult::kSent;
}

bool CControlBox::Switch(int kind, int channel, bool on) {
  return SendSwitchBy(kind, channel, on, std::nullopt) == BoxFrameResult::kSent;
}

// This and the setters below pass the value on as given; the caller supplies it in the unit the
// parameter names.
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

// These switches have no deadline: an on waits for its turn as long as it takes, while an off
// gives up after one frame timeout without a sent frame and is then left to the worker.
bool CControlBox::VoiceOn(int channel) { return Switch(kStimulusVoice, channel, true); }
bool CControlBox::VoiceOff(int channel) { return Switch(kStimulusVoice, channel, false); }
bool CControlBox::LightOn(int channel) { return Switch(kStimulusLight, channel, true); }
bool CControlBox::LightOff(int channel) { return Switch(kStimulusLight, channel, false); }
bool CControlBox::ElectricOn(int channel) { return Switch(kStimulusElectric, channel, true); }
bool CControlBox::ElectricOff(int channel) { return Switch(kStimulusElectric, channel, false); }
bool CControlBox::WhiteNoiseOn(int channel) { return Switch(kStimulusWhiteNoise, channel, true); }
bool CControlBox::WhiteNoiseOff(int channel) { return Switch(kStimulusWhiteNoise, channel, false); }
