#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "base/counted_ptr.h"
#include "stimulus/segment_stats.h"

// Stimulus kinds number signals, executor events, control-box commands, the
// stimulus flags of a segment and the status-bar icons alike.
enum StimulusKind : int {
  kStimulusVoice = 0,  // sound
  kStimulusLight = 1,
  kStimulusElectric = 2,
  kStimulusWhiteNoise = 3,
};
inline constexpr int kStimulusKindCount = 4;

// The longest test a plan may make, adaptation included: 24 hours. The
// analysis segments and the executor's slots grow with the period count, so
// a plan beyond this (typed or read from the database) is refused instead of
// being built.
constexpr long long kMaxPlanSeconds = 24LL * 3600;

// One timed signal inside a plan's period. Times are whole seconds from the
// beginning of the period; intensity and interval are the raw values sent to
// the control box. ID is the signal's row in the table of its kind, -1 until
// stored.
class CStimulusSignal {
 public:
  CStimulusSignal(const CStimulusSignal&) = delete;
  CStimulusSignal& operator=(const CStimulusSignal&) = delete;
  virtual ~CStimulusSignal() = 0;

  // The tooltip text of the signal.
  virtual std::string Describe() const;
  // The frequency of a sound signal; the other kinds have none and throw
  // std::logic_error (callers ask only signals of kind 0).
  virtual int GetFrequency() const;

  int GetKind() const { return kind_; }
  long long GetEnd() const { return static_cast<long long>(start) + duration; }

  // True when start < t < start + duration (both ends excluded).
  bool Contains(int t) const { return start < t && t < GetEnd(); }

  int start;      // seconds from the beginning of the period
  int duration;   // seconds
  int intensity;  // unit per kind: dB, level or 0.01 mA
  int interval;   // pulse interval value for the control box
  int ID = -1;

 protected:
  CStimulusSignal(int kind, int start_s, int duration_s, int intensity_value, int interval_value)
      : start(start_s),
        duration(duration_s),
        intensity(intensity_value),
        interval(interval_value),
        kind_(kind) {}

  // "开始时间: %dS 持续时间: %dS"
  std::string DescribeTimes() const;

 private:
  const int kind_;
};

class CVoiceStimulus final : public CStimulusSignal {
 public:
  CVoiceStimulus(int start_s, int duration_s, int intensity_db, int interval_value,
                 int frequency_value)
      : CStimulusSignal(kStimulusVoice, start_s, duration_s, intensity_db, interval_value),
        frequency(frequency_value) {}
  std::string Describe() const override;
  int GetFrequency() const override { return frequency; }

  int frequency;  // in the control box's unit (10 Hz steps)
};

class CLightStimulus final : public CStimulusSignal {
 public:
  CLightStimulus(int start_s, int duration_s, int intensity_level, int interval_value)
      : CStimulusSignal(kStimulusLight, start_s, duration_s, intensity_level, interval_value) {}
  std::string Describe() const override;
};

class CElectricStimulus final : public CStimulusSignal {
 public:
  CElectricStimulus(int start_s, int duration_s, int intensity_centi_ma, int interval_value)
      : CStimulusSignal(kStimulusElectric, start_s, duration_s, intensity_centi_ma,
                        interval_value) {}
  std::string Describe() const override;
};

class CWhiteNoiseStimulus final : public CStimulusSignal {
 public:
  CWhiteNoiseStimulus(int start_s, int duration_s, int intensity_level, int interval_value)
      : CStimulusSignal(kStimulusWhiteNoise, start_s, duration_s, intensity_level,
                        interval_value) {}
  std::string Describe() const override;
};

// A new signal of `kind` (a StimulusKind; any other value gives white
// noise) with ID -1; `frequency_value` is kept by sound signals only.
CCountedPtr<CStimulusSignal> NewStimulusSignal(int kind, int start_s, int duration_s,
                                               int intensity_value, int interval_value,
                                               int frequency_value);

// The distinct whole seconds at which a period is cut into analysis
// segments: 0, the period and every signal start and end. There is no limit
// on how many points a plan gives.
class CTimePointSet {
 public:
  explicit CTimePointSet(int period_s);

  // Adds start and start + duration; a point already present is kept once.
  void AddSpan(int start_s, int duration_s);

  // With the points ascending p0 < p1 < ... < pn, fills starts[i] = pi and
  // ends[i] = pi+1 and returns n, the number of intervals.
  int GetIntervals(std::vector<int>& starts, std::vector<int>& ends) const;

  int GetPeriod() const { return period_s_; }

 private:
  int period_s_;
  std::set<int> points_;
};

// A stimulus plan: signals inside one period of PeriodTime seconds, played
// PeriodCount times after the adaptation time chosen when a test starts.
// The plan shares its signals with copies of itself and with the plan view.
class CStimulusPlan {
 public:
  static constexpr int kNewPeriodTime = 90;
  static constexpr int kNewPeriodCount = 2;

  explicit CStimulusPlan(std::string plan_name);
  // A plan under a new name sharing the source's signal objects (their IDs
  // stay).
  CStimulusPlan(std::string plan_name, const CStimulusPlan& source);

  void AddSignal(const CCountedPtr<CStimulusSignal>& signal);
  // False, and `signal` untouched, when index is outside the signals.
  bool GetSignal(int index, CCountedPtr<CStimulusSignal>& signal) const;
  int GetSignalCount() const { return static_cast<int>(signals.size()); }
  // Removes the first signal of that kind, start and duration, if any.
  void RemoveSignal(int kind, int start_s, int duration_s);

  // The bounds check of a signal: it starts at 0 or later, lasts at least one
  // second and ends by the end of the period (it may end exactly there). A
  // negative duration would leave an output switched on to the end of the
  // test, so it is refused here.
  bool FitsInPeriod(int start_s, int duration_s) const;
  // The largest start + duration over the signals; 0 without signals.
  int GetLatestEnd() const;
  // A period shorter than the latest signal end is refused, and so is a
  // period below one second.
  bool AcceptsPeriodTime(int period_s) const;

  // True when a signal of that kind shares more than zero seconds with the
  // span; a signal may start at the second another of its kind ends.
  bool OverlapsSameKind(int kind, int start_s, int duration_s) const;
  // The same, skipping the signals of that kind with the old start and
  // duration (the signal being modified).
  bool OverlapsSameKindExcept(int kind, int start_s, int duration_s, int old_start_s,
                              int old_duration_s) const;

  // The stimulus flags (indexed by kind) of every signal with
  // start < t < start + duration.
  std::array<int, kStimulusKindCount> GetActiveKinds(float t) const;

  // The analysis segments of a test with an adaptation time of
  // adaptation_s: the adaptation segment [0, A], then the period cut at its
  // time points (each segment flagged with the kinds that are on during all
  // of it), shifted by A, then that cycle repeated for each further period.
  // A plan without signals gives the adaptation segment and one unflagged
  // segment per period.
  std::vector<CSegmentStats> BuildSegments(int adaptation_s) const;

  // The length of a test that runs the plan: adaptation_s + PeriodCount x
  // PeriodTime seconds, in 64 bits (no int values overflow it). Without an
  // adaptation time, the plan's own length.
  long long TotalSeconds(int adaptation_s = 0) const {
    return adaptation_s + static_cast<long long>(PeriodTime) * PeriodCount;
  }
  // True when TotalSeconds(adaptation_s) is at most kMaxPlanSeconds and so is
  // the period count: periods of zero seconds still give one cycle of
  // segments and slots each, so the count is bounded on its own too.
  bool IsWithinMaxLength(int adaptation_s = 0) const {
    return TotalSeconds(adaptation_s) <= kMaxPlanSeconds && PeriodCount <= kMaxPlanSeconds;
  }
  // The duration of a test that runs the plan.
  long long GetTestDuration(int adaptation_s) const { return TotalSeconds(adaptation_s); }

  std::string name;
  int PeriodTime = kNewPeriodTime;    // seconds
  int PeriodCount = kNewPeriodCount;  // periods played
  std::vector<CCountedPtr<CStimulusSignal>> signals;

 private:
  bool Overlaps(int kind, int start_s, int duration_s, bool skip_old, int old_start_s,
                int old_duration_s) const;
};
