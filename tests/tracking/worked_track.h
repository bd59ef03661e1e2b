#pragma once

#include <string>
#include <vector>

#include "model/channel.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "stimulus/stimulus_plan.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/track_analyzer.h"

// A track tested from start to end on a plan of two overlapping stimuli:
// 30 s adaptation, then two 90 s periods with sound from 10 to 30 s and a
// shock from 20 to 40 s. Its segments are [0, 30] (adaptation), [30, 40]
// (none), [40, 50] (sound), [50, 60] (sound and shock), [60, 70] (shock),
// [70, 120] (none), and the same again from 120 to 210: 11 segments.
//
// The animal (4 frames per second) moves for 3 s, lies still but twitching
// for 2 s and freezes for 4 s, over and over.
class CWorkedTrack {
 public:
  static constexpr const char* kPlanName = "声电方案";
  static constexpr int kFps = 4;

  CWorkedTrack() : analyser(context), track("A-动物 1") {
    channel = CCountedPtr<CChannel>(new CChannel("通道1"));
    platform.AddPlatformChannel(channel);
    context.platform = &platform;
    auto plan = std::make_unique<CStimulusPlan>(kPlanName);
    plan->PeriodTime = 90;
    plan->PeriodCount = 2;
    plan->AddSignal(CCountedPtr<CStimulusSignal>(new CVoiceStimulus(10, 20, 60, 0, 100)));
    plan->AddSignal(CCountedPtr<CStimulusSignal>(new CElectricStimulus(20, 20, 50, 0)));
    context.plans[kPlanName] = std::move(plan);
    context.AddPlan("无刺激", 60, 1, 0, 0);

    track.SetTrackName("A-动物 1-1");
    track.SetIOPlanName(kPlanName);
    track.SetTrackChannel("通道1", &platform);
    track.FrameRate = kFps;
    track.AdaptTime = 30;
  }

  // Runs the live test over `seconds` of the walk; true when it ran whole.
  bool Test(float seconds = 209.0f) {
    std::string windows;
    const std::string cycle = "MMMMMMIIIIFFFFFFFF";  // 9 s of half-second windows
    while (windows.size() < static_cast<std::size_t>(seconds * 2)) windows += cycle;
    windows.resize(static_cast<std::size_t>(seconds * 2));
    if (!analyser.StartLiveAnalysis(track, 0.0f)) return false;
    for (const TrackPoint& p : MakeWindows(kFps, windows, 0.25f)) {
      track.AddTrackPoint(p.time, p.value, p.x, p.y);
      if (analyser.AnalyseSample(track) != 0) return false;
    }
    track.HasData = true;
    analyser.FinishAnalysis(track);
    return true;
  }

  CTestTrackingContext context;
  CPlatform platform;
  CCountedPtr<CChannel> channel;
  CTrackAnalyzer analyser;
  CTrackRecord track;
};
