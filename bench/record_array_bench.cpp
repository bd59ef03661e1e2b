#include "base/record_array.h"

#include <benchmark/benchmark.h>

// One test at 15 frames per second for an hour: 54000 points, past the
// point set's first capacity. The first pass doubles the buffer; later passes
// reuse it, as later tests on the same channel do.
static void BM_PointSetAppendOneHour(benchmark::State& state) {
  CTrackPointArray points(CTrackPointArray::kPointSetCapacity);
  for (auto _ : state) {
    points.Clear();
    for (int i = 0; i < 54000; ++i) {
      points.PushBack(TrackPoint::Make(static_cast<float>(i) / 15.0f, 0.1f, i % 640, i % 480));
    }
    benchmark::DoNotOptimize(points.GetData());
  }
  state.SetItemsProcessed(state.iterations() * 54000);
}
BENCHMARK(BM_PointSetAppendOneHour);

static void BM_SpeedSetOneHour(benchmark::State& state) {
  CTrackArray speeds;
  for (auto _ : state) {
    speeds.Clear();
    for (int second = 0; second < 3600; ++second) speeds.SetAt(second, 1.5f);
    benchmark::DoNotOptimize(speeds.GetData());
  }
  state.SetItemsProcessed(state.iterations() * 3600);
}
BENCHMARK(BM_SpeedSetOneHour);
