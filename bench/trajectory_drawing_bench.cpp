// The track picture of a 15-minute test at 15 frames per second (13,500
// points of an animal wandering over a 640 x 480 frame), as the track events
// view draws it when a track is selected.
#include <benchmark/benchmark.h>

#include <cmath>

#include <opencv2/core.hpp>

#include "tracking/trajectory_drawing.h"

namespace {

void FillWander(CTrackPointArray& set, int points) {
  for (int i = 0; i < points; ++i) {
    const double t = i / 15.0;
    const int x = 320 + static_cast<int>(250 * std::sin(t * 0.05) + 20 * std::sin(t * 1.3));
    const int y = 240 + static_cast<int>(180 * std::cos(t * 0.037) + 15 * std::cos(t * 1.7));
    set.PushBack(TrackPoint::Make(static_cast<float>(t), 0.0f, x, y));
  }
}

void BM_DrawTrack15Minutes(benchmark::State& state) {
  CTrackPointArray set(CTrackPointArray::kPointSetCapacity);
  FillWander(set, 15 * 60 * 15);
  cv::Mat image(480, 640, CV_8UC3);
  const auto outside = [](int x, int y) { return x < 20 || x > 620 || y < 20 || y > 460; };
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrawTrack(image, &set, outside));
  }
  state.counters["polyline points"] = static_cast<double>(BuildTrackPolyline(&set).size());
}
BENCHMARK(BM_DrawTrack15Minutes)->Unit(benchmark::kMillisecond);

}  // namespace
