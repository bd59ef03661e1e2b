// The live step of the track analyser, per point: a 15 frames-per-second
// track over a plan of 21 segments, the animal alternating between moving,
// shifting in place and freezing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>

#include "bench/bench_tracking_context.h"
#include "model/channel.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "stimulus/stimulus_plan.h"
#include "tracking/track_analyzer.h"
#include "tracking/tracking_context.h"

namespace {

void BM_AnalyseSample(benchmark::State& state) {
  CBenchTrackingContext context(60, 10, 20, 10);
  CCountedPtr<CChannel> channel(new CChannel("通道1"));
  context.platform.AddPlatformChannel(channel);
  CTrackRecord track("A-动物 1");
  track.SetTrackName("A-动物 1-1");
  track.SetIOPlanName("Bench");
  track.FrameRate = 15;
  track.SetTrackChannel("通道1", &context.platform);
  CTrackAnalyzer analyser(context);

  const int kPoints = 15 * 630;  // the whole test: 30 s adaptation, 10 x 60 s
  long long fed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    analyser.StartLiveAnalysis(track, 0);
    state.ResumeTiming();
    int x = 150;
    for (int k = 0; k < kPoints; ++k) {
      const int phase = (k / 45) % 3;
      if (phase == 0) x += (k % 2 == 0) ? 4 : -4;
      const float area = phase == 1 ? 0.02f : 0.0f;
      track.AddTrackPoint(static_cast<float>(k) / 15.0f, area, x, 150);
      benchmark::DoNotOptimize(analyser.AnalyseSample(track));
    }
    fed += kPoints;
  }
  state.SetItemsProcessed(fed);
}
BENCHMARK(BM_AnalyseSample)->Unit(benchmark::kMillisecond);

}  // namespace
