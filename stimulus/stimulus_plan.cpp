#include "stimulus/stimulus_plan.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <utility>

// The destructor is pure virtual to keep the class abstract, but it still needs a body because the
// destructors of the derived classes call it.
CStimulusSignal::~CStimulusSignal() = default;

std::string CStimulusSignal::DescribeTimes() const {
  return "开始时间: " + std::to_string(start) + "S 持续时间: " + std::to_string(duration) + "S";
}

std::string CStimulusSignal::Describe() const { return DescribeTimes(); }

int CStimulusSignal::GetFrequency() const {
  throw std::logic_error("only a sound signal has a frequency");
}

std::string CVoiceStimulus::Describe() const {
  return "声音刺激\n" + DescribeTimes() + " 刺激强度: " + std::to_string(intensity) +
         "dB  音频频率: " + std::to_string(frequency) + "Hz";
}

std::string CLightStimulus::Describe() const {
  return "光刺激\n" + DescribeTimes() + " 刺激强度: " + std::to_string(intensity) + "dB";
}

std::string CElectricStimulus::Describe() const {
  return "电刺激\n" + DescribeTimes() + " 刺激强度: " + std::to_string(intensity) + "dB";
}

std::string CWhiteNoiseStimulus::Describe() const {
  return "白噪声刺激\n" + DescribeTimes() + " 刺激强度: " + std::to_string(intensity) + "dB";
}

CCountedPtr<CStimulusSignal> NewStimulusSignal(int kind, int start_s, int duration_s,
                                               int intensity_value, int interval_value,
                                               int frequency_value) {
  switch (kind) {
    case kStimulusVoice:
      return CCountedPtr<CStimulusSignal>(new CVoiceStimulus(
          start_s, duration_s, intensity_value, interval_value, frequency_value));
    case kStimulusLight:
      return CCountedPtr<CStimulusSignal>(
          new CLightStimulus(start_s, duration_s, intensity_value, interval_value));
    case kStimulusElectric:
      return CCountedPtr<CStimulusSignal>(
          new CElectricStimulus(start_s, duration_s, intensity_value, interval_value));
    default:
      return CCountedPtr<CStimulusSignal>(
          new CWhiteNoiseStimulus(start_s, duration_s, intensity_value, interval_value));
  }
}

// A set keeps one copy of equal points, so a period of 0 leaves a single point and no intervals.
CTimePointSet::CTimePointSet(int period_s) : period_s_(period_s), points_{0, period_s} {}

void CTimePointSet::AddSpan(int start_s, int duration_s) {
  const long long end = static_cast<long long>(start_s) + duration_s;
  points_.insert(start_s);
  // The points are ints, so an end beyond the range is held at its limit: start 2147483647 with
  // duration 10 is stored as 2147483647.
  points_.insert(static_cast<int>(std::clamp<long long>(end, INT_MIN, INT_MAX)));
}

int CTimePointSet::GetIntervals(std::vector<int>& starts, std::vector<int>& ends) const {
  starts.clear();
  ends.clear();
  const std::vector<int> points(points_.begin(), points_.end());
  // Writing i + 1 < size avoids size - 1, which would wrap around for an empty list. Points 0, 10,
  // 30, 90 give 0-10, 10-30 and 30-90, and the result is 3.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    starts.push_back(points[i]);
    ends.push_back(points[i + 1]);
  }
  return static_cast<int>(starts.size());
}

CStimulusPlan::CStimulusPlan(std::string plan_name) : name(std::move(plan_name)) {}

CStimulusPlan::CStimulusPlan(std::string plan_name, const CStimulusPlan& source)
    : name(std::move(plan_name)),
      PeriodTime(source.PeriodTime),
      PeriodCount(source.PeriodCount),
      signals(source.signals) {}

void CStimulusPlan::AddSignal(const CCountedPtr<CStimulusSignal>& signal) {
  signals.push_back(signal);
}

bool CStimulusPlan::GetSignal(int index, CCountedPtr<CStimulusSignal>& signal) const {
  if (index < 0 || index >= GetSignalCount()) return false;
  signal = signals[static_cast<std::size_t>(index)];
  return true;
}

void CStimulusPlan::RemoveSignal(int kind, int start_s, int duration_s) {
  const auto it = std::find_if(signals.begin(), signals.end(), [&](const auto& s) {
    return s->GetKind() == kind && s->start == start_s && s->duration == duration_s;
  });
  if (it != signals.end()) signals.erase(it);
}

bool CStimulusPlan::FitsInPeriod(int start_s, int duration_s) const {
  // With a period of 90, start 80 and duration 10 fit, while duration 11 does not. The wide sum
  // keeps a huge duration from wrapping to a small end.
  return start_s >= 0 && duration_s >= 1 &&
         static_cast<long long>(start_s) + duration_s <= PeriodTime;
}

int CStimulusPlan::GetLatestEnd() const {
  // Starting at 0 means that signals ending before the period begins cannot make the result
  // negative.
  long long latest = 0;
  for (const auto& s : signals) latest = std::max(latest, s->GetEnd());
  return static_cast<int>(std::min<long long>(latest, INT_MAX));
}

bool CStimulusPlan::AcceptsPeriodTime(int period_s) const {
  // The first test matters for a plan without signals, where the latest end is 0 and would accept
  // a period of 0.
  return period_s >= 1 && period_s >= GetLatestEnd();
}

bool CStimulusPlan::Overlaps(int kind, int start_s, int duration_s, bool skip_old,
                             int old_start_s, int old_duration_s) const {
  const long long end = static_cast<long long>(start_s) + duration_s;
  for (const auto& s : signals) {
    if (s->GetKind() != kind) continue;
    // This leaves out each signal with the old kind, start and duration, so an exact duplicate of
    // the modified signal is not compared either.
    if (skip_old && s->start == old_start_s && s->duration == old_duration_s) continue;
    // The shared time is the earlier end minus the later start. Spans 10-20 and 15-30 share 5
    // seconds; 10-20 and 20-30 give 0 and may stand side by side.
    const long long overlap = std::min(end, s->GetEnd()) - std::max(start_s, s->start);
    if (overlap > 0) return true;
  }
  return false;
}

bool CStimulusPlan::OverlapsSameKind(int kind, int start_s, int duration_s) const {
  return Overlaps(kind, start_s, duration_s, false, 0, 0);
}

bool CStimulusPlan::OverlapsSameKindExcept(int kind, int start_s, int duration_s,
                                           int old_start_s, int old_duration_s) const {
  return Overlaps(kind, start_s, duration_s, true, old_start_s, old_duration_s);
}

std::array<int, kStimulusKindCount> CStimulusPlan::GetActiveKinds(float t) const {
  std::array<int, kStimulusKindCount> flags{};
  for (const auto& s : signals) {
    const int kind = s->GetKind();
    // The kind is used as an array index below, so a value outside the array is skipped.
    if (kind < 0 || kind >= kStimulusKindCount) continue;
    if (static_cast<float>(s->start) < t && t < static_cast<float>(s->GetEnd())) flags[kind] = 1;
  }
  return flags;
}

std::vector<CSegmentStats> CStimulusPlan::BuildSegments(int adaptation_s) const {
  // A plan without signals (a context test: the animal back in the chamber,
  // no tone, no shock) still has its adaptation segment and one segment per
  // period, so that its tests are analysed like any other.
  std::vector<CSegmentStats> segments;
  segments.emplace_back(0, adaptation_s, 0, 0, 0, 0);

  CTimePointSet points(PeriodTime);
  for (const auto& s : signals) points.AddSpan(s->start, s->duration);
  std::vector<int> starts;
  std::vector<int> ends;
  const int n = points.GetIntervals(starts, ends);

  // The midpoint of an interval between neighbouring time points lies inside
  // every signal that covers the interval, so its flags hold for all of it.
  struct CycleSegment {
    int start_s;
    int end_s;
    std::array<int, kStimulusKindCount> flags;
  };
  std::vector<CycleSegment> cycle;
  cycle.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float middle = static_cast<float>(static_cast<long long>(starts[i]) + ends[i]) * 0.5f;
    cycle.push_back({starts[i], ends[i], GetActiveKinds(middle)});
  }

  // A period and a count typed by the operator or read from the plan table
  // can be any int, so every bound is computed in 64 bits. A segment whose
  // bounds leave the int range of the stored seconds cannot be part of a test
  // that runs; building stops there.
  const long long cycles = std::max(PeriodCount, 1);
  for (long long k = 0; k < cycles; ++k) {
    const long long shift = adaptation_s + k * PeriodTime;
    for (const CycleSegment& c : cycle) {
      const long long start = shift + c.start_s;
      const long long end = shift + c.end_s;
      if (start < INT_MIN || start > INT_MAX || end < INT_MIN || end > INT_MAX) return segments;
      segments.emplace_back(static_cast<int>(start), static_cast<int>(end), c.flags[0],
                            c.flags[1], c.flags[2], c.flags[3]);
    }
  }
  return segments;
}
