/*
 * Turns a stimulus plan into time slots and plays them on a worker thread, sending parameter and
 * switch frames to a control box, or only logging when none is set. Start copies slots, offset,
 * channel and box into a Run, so later setter calls do not touch a run in progress. The worker
 * waits for each slot, runs its events, repeats failed switch-offs in between and ends by sending
 * an off for each kind. mutex_ guards the state shared with the worker; the callbacks are static,
 * shared by all executors, and have a mutex of their own.
 */
#include "stimulus/plan_executor.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "base/legacy_text.h"
#include "stimulus/control_box.h"
#include "stimulus/real_time_scheduling.h"
#include "stimulus/rs232.h"
#include "stimulus/stimulus_plan.h"

namespace {

// Guards the hooks below. Callers copy a hook under this lock and call the copy after releasing
// it, so a hook may itself set hooks without a deadlock.
std::mutex g_hooks_mutex;
CPlanExecutor::IconCallback g_icon_callback;
CPlanExecutor::LogCallback g_log_callback;
CPlanExecutor::SchedulingRequest g_scheduling_request;
CPlanExecutor::LogCallback g_scheduling_notice_callback;
// Limits the notice to one for all executors together, until a new request is set.
bool g_scheduling_refusal_noticed = false;

// The rehearsal log's texts, by kind: start, then stop.
constexpr const char* kLogTexts[4][2] = {
    {"秒===>开始声音刺激", "秒===>停止声音刺激"},
    {"秒===>开始光刺激", "秒===>停止光刺激"},
    {"秒===>开始电刺激", "秒===>停止电刺激"},
    {"秒===>开始白噪声刺激", "秒===>停止白噪声刺激"},
};

// A switch-on that leaves this much after its slot's second or later is
// logged as late: the plan counts in seconds.
constexpr auto kLateSwitchOn = std::chrono::seconds(1);

// The parameter frames of a start, in the box's order.
struct ParameterFrame {
  BoxSetting setting;
  const char* name;
  // Names the event field that holds the value; SwitchOn reads it with event.*value.
  int StimulusEvent::*value;
};
const std::vector<ParameterFrame>& ParameterFrames(int kind) {
  static const std::vector<ParameterFrame> kFrames[4] = {
      {{BoxSetting::kVoiceIntensity, "强度", &StimulusEvent::intensity},
       {BoxSetting::kVoiceInterval, "间隔", &StimulusEvent::interval},
       {BoxSetting::kVoiceFrequency, "频率", &StimulusEvent::frequency}},
      {{BoxSetting::kLightIntensity, "强度", &StimulusEvent::intensity},
       {BoxSetting::kLightInterval, "间隔", &StimulusEvent::interval}},
      {{BoxSetting::kElectricIntensity, "强度", &StimulusEvent::intensity},
       {BoxSetting::kElectricInterval, "间隔", &StimulusEvent::interval}},
      {{BoxSetting::kWhiteNoiseIntensity, "强度", &StimulusEvent::intensity}},
  };
  // Indexed without a check, so the kind must be 0 to 3; RunSlot filters out others beforehand.
  return kFrames[kind];
}

std::string SecondText(int second) { return FormatInt(second) + "秒===>"; }

}  // namespace

// Builds one period's slots and repeats them. A signal from 5 to 15 with PeriodTime 60 and
// PeriodCount 2 gives slots at 5, 15, 65 and 75. Null signals and those without a positive
// duration are left out.
std::vector<TimeSlot> BuildTimeSlots(const CStimulusPlan& plan) {
  std::vector<StimulusEvent> events;
  for (const auto& signal : plan.signals) {
    if (!signal || signal->duration <= 0) continue;
    const int kind = signal->GetKind();
    const int frequency = kind == kStimulusVoice ? signal->GetFrequency() : 0;
    events.push_back({signal->start, kind, 0, signal->intensity, signal->interval, frequency,
                      signal->duration});
    events.push_back({static_cast<int>(signal->GetEnd()), kind, 1, signal->intensity,
                      signal->interval, frequency, signal->duration});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const StimulusEvent& a, const StimulusEvent& b) {
                     if (a.time != b.time) return a.time < b.time;
                     // At the same second stops come before starts. When one signal ends at 15 and
                     // another of the same kind begins at 15, the reverse order would switch the
                     // new one off at once. The stable sort keeps remaining ties in the plan's
                     // signal order.
                     return a.stop > b.stop;
                   });
  std::vector<TimeSlot> period;
  for (const StimulusEvent& event : events) {
    if (period.empty() || period.back().time != event.time) period.push_back({event.time, {}});
    period.back().events.push_back(event);
  }
  std::vector<TimeSlot> slots;
  for (int k = 0; k < plan.PeriodCount; ++k) {
    for (const TimeSlot& slot : period) {
      // Slots are not merged across periods: with PeriodTime 60, an end at 60 and a start at 0
      // give two slots at 60, the stop's first.
      slots.push_back({static_cast<int>(slot.time + static_cast<long long>(k) * plan.PeriodTime),
                       slot.events});
    }
  }
  return slots;
}

void CPlanExecutor::SetStimulusIconCallback(IconCallback callback) {
  std::lock_guard lock(g_hooks_mutex);
  g_icon_callback = std::move(callback);
}

void CPlanExecutor::SetPreviewLogCallback(LogCallback callback) {
  std::lock_guard lock(g_hooks_mutex);
  g_log_callback = std::move(callback);
}

void CPlanExecutor::SetSchedulingRequest(SchedulingRequest request) {
  std::lock_guard lock(g_hooks_mutex);
  g_scheduling_request = std::move(request);
  g_scheduling_refusal_noticed = false;
}

void CPlanExecutor::SetSchedulingNoticeCallback(LogCallback callback) {
  std::lock_guard lock(g_hooks_mutex);
  g_scheduling_notice_callback = std::move(callback);
}

// Called at the start of each run. Zero from the request means granted; any other value is taken
// as an error number for the notice text.
void CPlanExecutor::UseRealTimeScheduling() {
  SchedulingRequest request;
  {
    std::lock_guard lock(g_hooks_mutex);
    request = g_scheduling_request;
  }
  const int error = request ? request() : RequestRealTimeScheduling();
  if (error == 0) return;
  LogCallback notice;
  {
    std::lock_guard lock(g_hooks_mutex);
    if (g_scheduling_refusal_noticed) return;
    g_scheduling_refusal_noticed = true;
    notice = g_scheduling_notice_callback;
  }
  // Not an error: the plan runs all the same, only its switches may be a
  // few milliseconds later on a loaded machine.
  const std::string text = "plan executor: real-time scheduling not available (" +
                           std::generic_category().message(error) +
                           "), the stimuli are timed at normal priority";
  if (notice) {
    notice(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

void CPlanExecutor::ToggleIcon(int channel, int kind) {
  if (channel != 0) return;  // the status bar shows the first channel only
  IconCallback callback;
  {
    std::lock_guard lock(g_hooks_mutex);
    callback = g_icon_callback;
  }
  // A kind of 0 to 3 flips that icon; callers pass -1 to clear the icons.
  if (callback) callback(kind);
}

void CPlanExecutor::Incident(const std::string& line) {
  // Done before mutex_ is taken, so the log callback runs without it and may call GetIncidents.
  AppendPreviewLog(line);
  std::lock_guard lock(mutex_);
  incidents_.push_back(line);
}

std::vector<std::string> CPlanExecutor::GetIncidents() const {
  std::lock_guard lock(mutex_);
  return incidents_;
}

int CPlanExecutor::SecondOfRun() {
  TimePoint start;
  {
    std::lock_guard lock(mutex_);
    start = run_start_;
  }
  // Rounds down, so 12.9 s into the run is second 12. Slot times with the offset added count from
  // the same start, so both kinds of log line share one scale.
  return static_cast<int>(std::chrono::floor<std::chrono::seconds>(clock_.Now() - start).count());
}

void CPlanExecutor::AppendPreviewLog(const std::string& line) {
  LogCallback callback;
  {
    std::lock_guard lock(g_hooks_mutex);
    callback = g_log_callback;
  }
  if (callback) callback(line);
}

CPlanExecutor::CPlanExecutor(IPlanClock& clock) : clock_(clock) {}

// The worker uses this object's members until it ends, so it must be joined before they are
// destroyed.
CPlanExecutor::~CPlanExecutor() {
  Stop();
  Join();
}

void CPlanExecutor::SetControlBox(CControlBox* box) {
  std::lock_guard lock(mutex_);
  // A run in progress keeps the pointer it was started with, so the old box must outlive that run.
  box_ = box;
}

CControlBox* CPlanExecutor::GetControlBox() const {
  std::lock_guard lock(mutex_);
  return box_;
}

void CPlanExecutor::SetChannel(int channel) {
  std::lock_guard lock(mutex_);
  channel_ = channel;
}

int CPlanExecutor::GetChannel() const {
  std::lock_guard lock(mutex_);
  return channel_;
}

// Takes no lock: Load and Start must not run at the same time. A run in progress has its own copy
// of the slots and is not affected.
void CPlanExecutor::Load(int offset_s, const CStimulusPlan& plan) {
  slots_ = BuildTimeSlots(plan);
  offset_s_ = offset_s;
}

// Replaces a run in progress: that one is stopped and joined, its final switch-offs included,
// before the new one begins. An empty plan returns false before anything is stopped.
bool CPlanExecutor::Start() {
  if (slots_.empty()) return false;
  ToggleIcon(GetChannel(), -1);
  RequestStop();
  Join();

  Run run;
  {
    std::lock_guard lock(mutex_);
    // Cleared only after the join; earlier, the old worker could miss its stop request and play
    // on.
    stop_requested_ = false;
    incidents_.clear();
    run = Run{slots_, offset_s_, channel_, box_, clock_.Now()};
    run_start_ = run.start;
  }
  // Set before the thread exists, so that a very short run's own reset to false is not
  // overwritten.
  running_ = true;
  try {
    worker_ = std::thread(&CPlanExecutor::Worker, this, std::move(run));
  } catch (const std::system_error&) {
    running_ = false;
    return false;
  }
  return true;
}

// Returns without waiting: the worker sends the switch-offs on its own thread after this call.
bool CPlanExecutor::Stop() {
  ToggleIcon(GetChannel(), -1);
  RequestStop();
  return true;
}

void CPlanExecutor::RequestStop() {
  {
    // Changing the flag under the mutex keeps the worker from missing the notify between testing
    // the flag and going to sleep.
    std::lock_guard lock(mutex_);
    stop_requested_ = true;
  }
  // Goes false at the request, so the worker may still be sending its last frames while this reads
  // false.
  running_ = false;
  wake_.notify_all();
}

void CPlanExecutor::Join() {
  // A thread cannot join itself, so a call made from a callback on the worker returns at once.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

bool CPlanExecutor::StopRequested() {
  std::lock_guard lock(mutex_);
  return stop_requested_;
}

void CPlanExecutor::Worker(Run run) {
  UseRealTimeScheduling();
  // While the run lasts, the channel's offs that did not go out are this
  // worker's to repeat.
  if (run.box != nullptr) run.box->ClaimChannel(run.channel);
  Outputs outputs;
  for (const TimeSlot& slot : run.slots) {
    // Reckoned from the run's start, not from the previous slot, so delays do not add up. Offset
    // 10 and slot time 5 fall due 15 s after the start.
    const auto due = run.start + std::chrono::seconds(static_cast<long long>(run.offset_s) +
                                                      slot.time);
    if (!WaitForSlot(run, due, outputs)) break;
    RunSlot(run, slot, due, outputs);
  }
  // Comes before the release, so that offs which still fail pass to the box's own worker only once
  // this run is done with the channel.
  SwitchAllOffAtEnd(run, outputs);
  if (run.box != nullptr) run.box->ReleaseChannel(run.channel);
  // A flip made while Stop cleared the icons would otherwise stay shown.
  ToggleIcon(run.channel, -1);
  running_ = false;
}

// Returns true once the slot is due and false only on a stop, which wins even when the slot is
// already due. A slot whose time has passed is not skipped: it returns true at once.
bool CPlanExecutor::WaitForSlot(const Run& run, TimePoint due, Outputs& outputs) {
  for (;;) {
    // An off that did not go out is tried again every little while, not
    // only at the next slot, which may be a period away.
    const bool retrying = run.box != nullptr && run.box->IsConnected() &&
                          !run.box->PendingOffs(run.channel).empty();
    // With a slot 30 s away and a retry in 200 ms, the wait ends after 200 ms, the offs are
    // repeated and the loop waits again.
    const TimePoint wake = retrying ? std::min(due, outputs.next_retry) : due;
    {
      std::unique_lock lock(mutex_);
      clock_.WaitUntil(lock, wake_, wake, [this] { return stop_requested_; });
      if (stop_requested_) return false;
    }
    if (clock_.Now() >= due) return true;
    RepeatFailedOffs(run, std::nullopt, outputs);
  }
}

void CPlanExecutor::RunSlot(const Run& run, const TimeSlot& slot, TimePoint due,
                            Outputs& outputs) {
  const int test_second = run.offset_s + slot.time;
  // Older offs are tried before this slot's events, ahead of any start of the same kind.
  RepeatFailedOffs(run, test_second, outputs);
  for (const StimulusEvent& event : slot.events) {
    if (StopRequested()) return;  // the outputs go off right away
    // Other kinds would index past the four-entry tables used below.
    if (event.kind < 0 || event.kind > 3) continue;
    if (event.stop == 0) {
      SwitchOn(run, test_second, event, due, outputs);
    } else {
      SwitchOff(run, test_second, event.kind, outputs);
    }
  }
}

// Sends the parameters first and the switch last, so the output does not start on settings that
// failed. Only kFailed abandons the start: kUnchanged and kNotSent go on, so with an unconnected
// box the plan is still logged and shown.
void CPlanExecutor::SwitchOn(const Run& run, int second, const StimulusEvent& event,
                             TimePoint due, Outputs& outputs) {
  const std::string kind_name = StimulusKindName(event.kind);
  // A signal due at 30 with a duration of 5 may be started until 35. If the line is held up until
  // 36, the time left is negative and nothing more is sent for it.
  const TimePoint window_end = due + std::chrono::seconds(event.duration);
  // Whatever cannot leave before the signal's end must not leave at all.
  const auto time_left = [&] {
    // Rounding down turns a remainder below one millisecond into 0, which counts as too late;
    // rounding up could let a frame leave after the end.
    return std::chrono::floor<std::chrono::milliseconds>(window_end - clock_.Now());
  };
  const auto too_late = [&] {
    Incident(SecondText(second) + "已过" + kind_name + "结束时间, 未开始" + kind_name);
  };
  if (run.box != nullptr) {
    for (const ParameterFrame& parameter : ParameterFrames(event.kind)) {
      // A stop may come while the frames before it went out: the run is
      // over, so nothing of this start follows.
      if (StopRequested()) return;
      if (time_left().count() <= 0) return too_late();
      const BoxFrameResult result =
          run.box->SendSetting(parameter.setting, run.channel, event.*parameter.value, time_left());
      if (result == BoxFrameResult::kFailed) {
        Incident(SecondText(second) + kind_name + parameter.name + "设置失败, 未开始" + kind_name);
        return;
      }
    }
    if (StopRequested()) return;
    if (time_left().count() <= 0) return too_late();
    if (run.box->SendSwitch(event.kind, run.channel, true, time_left()) ==
        BoxFrameResult::kFailed) {
      Incident(SecondText(second) + "开始" + kind_name + "失败");
      return;
    }
  } else if (time_left().count() <= 0) {
    // Without a box the same window holds, so a rehearsal also reports a start that comes after
    // its end.
    return too_late();
  }
  outputs.off_failed[event.kind] = false;  // its own stop follows
  // The frame left one pause before now.
  const auto late = clock_.Now() - (run.box != nullptr ? TimePoint::duration(RS232::kFramePause) : TimePoint::duration{}) - due;
  // Due at 30 and sent at 31.2 is logged as 1.2 s late and kept as an incident; at 30.4 it gets
  // the plain log line.
  if (late >= kLateSwitchOn) {
    Incident(FormatInt(second) + kLogTexts[event.kind][0] + ", 晚了" +
             FormatFixed(std::chrono::duration<double>(late).count(), 1) + "秒");
  } else {
    AppendPreviewLog(FormatInt(second) + kLogTexts[event.kind][0]);
  }
  ShowOutput(run, event.kind, true, outputs);
}

void CPlanExecutor::SwitchOff(const Run& run, int second, int kind, Outputs& outputs) {
  // On failure the icon stays on, since ShowOutput is not reached; RepeatFailedOffs flips it once
  // the off goes out.
  if (!SendOff(run, kind)) {
    outputs.off_failed[kind] = true;
    outputs.next_retry = clock_.Now() + CControlBox::kOffRetryInterval;
    Incident(SecondText(second) + "停止" + StimulusKindName(kind) + "失败, 稍后重试");
    return;
  }
  outputs.off_failed[kind] = false;
  AppendPreviewLog(FormatInt(second) + kLogTexts[kind][1]);
  ShowOutput(run, kind, false, outputs);
}

// Works from the box's list of pending offs, not from off_failed, so offs that were pending before
// this run are repeated too. Without a second, as between slots, the log line takes the current
// second of the run.
void CPlanExecutor::RepeatFailedOffs(const Run& run, std::optional<int> second,
                                     Outputs& outputs) {
  if (run.box == nullptr) return;
  for (const BoxOutput& pending : run.box->PendingOffs(run.channel)) {
    const int kind = pending.kind;
    if (StopRequested()) return;  // the end sends every off anyway
    // Tried again quietly until it goes out: the first failure is logged.
    if (run.box->SendSwitch(kind, run.channel, false) != BoxFrameResult::kSent) continue;
    outputs.off_failed[kind] = false;
    Incident(SecondText(second ? *second : SecondOfRun()) + "重试停止" + StimulusKindName(kind));
    ShowOutput(run, kind, false, outputs);
  }
  // Set even when nothing was pending or sent, so the next try is a full interval away.
  outputs.next_retry = clock_.Now() + CControlBox::kOffRetryInterval;
}

// Sends an off for each of the four kinds, whether or not this run switched it on. Success is
// logged only where an earlier off had failed. Icons are left alone, as Worker clears them right
// afterwards.
void CPlanExecutor::SwitchAllOffAtEnd(const Run& run, Outputs& outputs) {
  if (run.box == nullptr) return;
  const int second = SecondOfRun();
  for (int kind = 0; kind < 4; ++kind) {
    const bool sent = SendOff(run, kind);
    if (!sent) {
      // The box goes on sending it once the run has let the channel go; an
      // output known to be off needs no word.
      if (run.box->GetOutputState(run.channel, kind) != OutputState::kOff) {
        Incident(SecondText(second) + "停止" + StimulusKindName(kind) + "失败, 稍后重试");
      }
    } else if (outputs.off_failed[kind]) {
      Incident(SecondText(second) + "重试停止" + StimulusKindName(kind));
    }
  }
}

bool CPlanExecutor::SendOff(const Run& run, int kind) {
  if (run.box == nullptr) return true;
  // No limit of our own: a switch-off waits its turn while the line works,
  // and gives up once it has got nothing out for one frame timeout.
  return run.box->SendSwitch(kind, run.channel, false) != BoxFrameResult::kFailed;
}

void CPlanExecutor::ShowOutput(const Run& run, int kind, bool on, Outputs& outputs) {
  // The icon callback flips rather than sets, so reporting an unchanged state would leave the icon
  // showing the opposite.
  if (outputs.on[kind] == on) return;
  outputs.on[kind] = on;
  ToggleIcon(run.channel, kind);
}

// Uses the same order as ParameterFrames but ignores the results, since a setter also returns
// false when the unit already holds the value. Frequency matters only for sound, and white noise
// takes no interval.
void CPlanExecutor::SendParameters(CControlBox& box, int channel, int kind, int intensity,
                                   int interval, int frequency) {
  switch (kind) {
    case kStimulusVoice:
      box.SetVoiceIntensity(channel, intensity);
      box.SetVoiceInterval(channel, interval);
      box.SetVoiceFrequency(channel, frequency);
      break;
    case kStimulusLight:
      box.SetLightIntensity(channel, intensity);
      box.SetLightInterval(channel, interval);
      break;
    case kStimulusElectric:
      box.SetElectricIntensity(channel, intensity);
      box.SetElectricInterval(channel, interval);
      break;
    case kStimulusWhiteNoise:
      box.SetWhiteNoiseIntensity(channel, intensity);
      break;
    default:
      break;
  }
}

// Each off is sent whatever became of the one before, so one failure does not leave the other
// kinds untried.
void CPlanExecutor::SendAllOff(CControlBox& box, int channel) {
  box.VoiceOff(channel);
  box.LightOff(channel);
  box.ElectricOff(channel);
  box.WhiteNoiseOff(channel);
}

// Needs no run and uses the box and channel set at this moment, which may differ from those of a
// run in progress.
void CPlanExecutor::SetParameters(int kind, int intensity, int interval, int frequency) {
  CControlBox* box = GetControlBox();
  if (box != nullptr) SendParameters(*box, GetChannel(), kind, intensity, interval, frequency);
}

// The result is true even without a box or when frames fail, so it does not tell whether the
// outputs went off.
bool CPlanExecutor::AllOff() {
  CControlBox* box = GetControlBox();
  if (box != nullptr) SendAllOff(*box, GetChannel());
  return true;
}
