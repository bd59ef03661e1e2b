#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/track_point.h"
#include "model/channel.h"
#include "model/platform.h"
#include "stimulus/stimulus_plan.h"
#include "tests/support/recording_error_sink.h"
#include "tracking/tracking_context.h"

// A tracking context over a platform and plans held in memory, with a
// recording sink and a fixed clock.
class CTestTrackingContext final : public ITrackingContext {
 public:
  CPlatform* GetCurrentPlatform() override { return platform; }
  std::unique_ptr<CStimulusPlan> LoadPlan(std::string_view name) override {
    const auto found = plans.find(std::string(name));
    if (found == plans.end()) return nullptr;
    return std::make_unique<CStimulusPlan>(found->first, *found->second);
  }
  IErrorSink& GetErrorSink() override { return sink; }
  std::string FormatLocalNow() override { return "2024-05-06 07:08:09"; }

  // A plan of one sound signal [signal_start, signal_start + duration) in a
  // period of period_s seconds played `count` times.
  void AddPlan(const std::string& name, int period_s, int count, int signal_start_s,
               int signal_duration_s) {
    auto plan = std::make_unique<CStimulusPlan>(name);
    plan->PeriodTime = period_s;
    plan->PeriodCount = count;
    if (signal_duration_s > 0) {
      plan->AddSignal(CCountedPtr<CStimulusSignal>(
          new CVoiceStimulus(signal_start_s, signal_duration_s, 60, 0, 100)));
    }
    plans[name] = std::move(plan);
  }

  CPlatform* platform = nullptr;
  std::map<std::string, std::unique_ptr<CStimulusPlan>> plans;
  CRecordingErrorSink sink;
};

// Points of a synthetic track, one letter per analysis window: 'M' moves
// 13 pixels at every step (back and forth), 'I' stays put with an area
// change of 0.03 per point, 'F' stays put with no area change. Point k
// (from 1) lies at first_time + (k - 1) / fps; window 0 holds points 1 to B,
// window j points jB + 1 to (j + 1)B, with B = fps / 2 (at least 1).
inline std::vector<TrackPoint> MakeWindows(int fps, const std::string& windows, float first_time,
                                           int x0 = 150, int y0 = 150) {
  const int b = std::max(1, fps / 2);
  std::vector<TrackPoint> points;
  int x = x0;
  int direction = 1;
  for (std::size_t j = 0; j < windows.size(); ++j) {
    for (int i = 0; i < b; ++i) {
      const int k = static_cast<int>(j) * b + i + 1;
      const char kind = windows[j];
      if (kind == 'M' && k > 1) {
        x += 13 * direction;
        direction = -direction;
      }
      const float t = first_time + static_cast<float>(k - 1) / static_cast<float>(fps);
      points.push_back(TrackPoint::Make(t, kind == 'I' ? 0.03f : 0.0f, x, y0));
    }
  }
  return points;
}
