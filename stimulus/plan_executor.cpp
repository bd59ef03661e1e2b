#include "stimulus/plan_executor.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "stimulus/control_box.h"
#include "stimulus/stimulus_plan.h"
#include "storage/legacy_text.h"

namespace {

class CSteadyPlanClock final : public IPlanClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 TimePoint deadline, const std::function<bool()>& stop_requested) override {
    wake.wait_until(lock, deadline, stop_requested);
  }
};

std::mutex g_hooks_mutex;
CPlanExecutor::IconCallback g_icon_callback;
CPlanExecutor::LogCallback g_log_callback;

// The rehearsal log's texts, by kind: start, then stop.
constexpr const char* kLogTexts[4][2] = {
    {"秒===>开始声音刺激", "秒===>停止声音刺激"},
    {"秒===>开始光刺激", "秒===>停止光刺激"},
    {"秒===>开始电刺激", "秒===>停止电刺激"},
    {"秒===>开始白噪声刺激", "秒===>停止白噪声刺激"},
};

}  // namespace

IPlanClock& SteadyPlanClock() {
  static CSteadyPlanClock clock;
  return clock;
}

std::vector<TimeSlot> BuildTimeSlots(const CStimulusPlan& plan) {
  std::vector<StimulusEvent> events;
  for (const auto& signal : plan.signals) {
    if (!signal || signal->duration <= 0) continue;
    const int kind = signal->GetKind();
    const int frequency = kind == kStimulusVoice ? signal->GetFrequency() : 0;
    events.push_back({signal->start, kind, 0, signal->intensity, signal->interval, frequency});
    events.push_back({static_cast<int>(signal->GetEnd()), kind, 1, signal->intensity,
                      signal->interval, frequency});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const StimulusEvent& a, const StimulusEvent& b) {
                     if (a.time != b.time) return a.time < b.time;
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

void CPlanExecutor::ToggleIcon(int channel, int kind) {
  if (channel != 0) return;  // the status bar shows the first channel only
  IconCallback callback;
  {
    std::lock_guard lock(g_hooks_mutex);
    callback = g_icon_callback;
  }
  if (callback) callback(kind);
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

CPlanExecutor::~CPlanExecutor() {
  Stop();
  Join();
}

void CPlanExecutor::SetControlBox(CControlBox* box) {
  std::lock_guard lock(mutex_);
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

void CPlanExecutor::Load(int offset_s, const CStimulusPlan& plan) {
  slots_ = BuildTimeSlots(plan);
  offset_s_ = offset_s;
}

bool CPlanExecutor::Start() {
  if (slots_.empty()) return false;
  ToggleIcon(GetChannel(), -1);
  RequestStop();
  Join();

  Run run;
  {
    std::lock_guard lock(mutex_);
    stop_requested_ = false;
    run = Run{slots_, offset_s_, channel_, box_, clock_.Now()};
  }
  running_ = true;
  try {
    worker_ = std::thread(&CPlanExecutor::Worker, this, std::move(run));
  } catch (const std::system_error&) {
    running_ = false;
    return false;
  }
  return true;
}

bool CPlanExecutor::Stop() {
  ToggleIcon(GetChannel(), -1);
  RequestStop();
  return true;
}

void CPlanExecutor::RequestStop() {
  {
    std::lock_guard lock(mutex_);
    stop_requested_ = true;
  }
  running_ = false;
  wake_.notify_all();
}

void CPlanExecutor::Join() {
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

bool CPlanExecutor::StopRequested() {
  std::lock_guard lock(mutex_);
  return stop_requested_;
}

void CPlanExecutor::Worker(Run run) {
  for (const TimeSlot& slot : run.slots) {
    const auto due = run.start + std::chrono::seconds(static_cast<long long>(run.offset_s) +
                                                      slot.time);
    {
      std::unique_lock lock(mutex_);
      clock_.WaitUntil(lock, wake_, due, [this] { return stop_requested_; });
      if (stop_requested_) break;
    }
    RunSlot(run, slot);
  }
  if (run.box != nullptr) SendAllOff(*run.box, run.channel);
  // A flip made while Stop cleared the icons would otherwise stay shown.
  ToggleIcon(run.channel, -1);
  running_ = false;
}

void CPlanExecutor::RunSlot(const Run& run, const TimeSlot& slot) {
  const int test_second = run.offset_s + slot.time;
  for (const StimulusEvent& event : slot.events) {
    if (StopRequested()) return;  // the outputs go off right away
    if (event.kind < 0 || event.kind > 3) continue;
    if (run.box != nullptr) {
      if (event.stop == 0) {
        SendParameters(*run.box, run.channel, event.kind, event.intensity, event.interval,
                       event.frequency);
      }
      run.box->Switch(event.kind, run.channel, event.stop == 0);
    }
    AppendPreviewLog(FormatInt(test_second) + kLogTexts[event.kind][event.stop == 0 ? 0 : 1]);
    ToggleIcon(run.channel, event.kind);
  }
}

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

void CPlanExecutor::SendAllOff(CControlBox& box, int channel) {
  box.VoiceOff(channel);
  box.LightOff(channel);
  box.ElectricOff(channel);
  box.WhiteNoiseOff(channel);
}

void CPlanExecutor::SetParameters(int kind, int intensity, int interval, int frequency) {
  CControlBox* box = GetControlBox();
  if (box != nullptr) SendParameters(*box, GetChannel(), kind, intensity, interval, frequency);
}

bool CPlanExecutor::AllOff() {
  CControlBox* box = GetControlBox();
  if (box != nullptr) SendAllOff(*box, GetChannel());
  return true;
}
