#pragma once

// For benchmarks: a tracking context over one platform held in memory, whose
// every plan is one sound signal in a period repeated as the benchmark
// chooses. Texts go nowhere: the benchmarks look at results.

#include <memory>
#include <string>
#include <string_view>

#include "base/error_sink.h"
#include "model/platform.h"
#include "stimulus/stimulus_plan.h"
#include "tracking/tracking_context.h"

class CBenchTrackingContext final : public ITrackingContext {
 public:
  CBenchTrackingContext(int period_s, int period_count, int sound_start_s, int sound_s)
      : period_s_(period_s),
        period_count_(period_count),
        sound_start_s_(sound_start_s),
        sound_s_(sound_s) {}

  CPlatform* GetCurrentPlatform() override { return &platform; }
  std::unique_ptr<CStimulusPlan> LoadPlan(std::string_view name) override {
    auto plan = std::make_unique<CStimulusPlan>(std::string(name));
    plan->PeriodTime = period_s_;
    plan->PeriodCount = period_count_;
    plan->AddSignal(
        CCountedPtr<CStimulusSignal>(new CVoiceStimulus(sound_start_s_, sound_s_, 60, 0, 100)));
    return plan;
  }
  IErrorSink& GetErrorSink() override { return sink; }
  std::string FormatLocalNow() override { return "2024-01-01 00:00:00"; }

  CPlatform platform;
  CNullErrorSink sink;

 private:
  int period_s_, period_count_, sound_start_s_, sound_s_;
};
