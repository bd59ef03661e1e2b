// The store of the running tests that the track events page makes every
// four seconds: 16 channels at 30 frames per second, each test holding 1
// minute, 1 hour or 24 hours of points already stored, and four more
// seconds gathered since the last store. Each store commits (with the
// database's syncs) as the program's does. The goal: the same cost at every
// length, within one frame of 30 fps (33 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_database.h"
#include "bench/bench_tracking_context.h"
#include "model/animal_group_set.h"
#include "model/channel.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "stimulus/stimulus_plan.h"
#include "storage/sql_statement.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"

namespace {

constexpr int kChannels = 16;
constexpr int kFps = 30;
constexpr int kStoreSeconds = 4;

// Sixteen running tests on a fresh user database, each with `history_s`
// seconds of points gathered and stored.
class CRunningTests {
 public:
  explicit CRunningTests(int history_s) : tracks_(db_.Connection(), context_) {
    groups_.SetGroup(0, "A", kChannels, {});
    for (int c = 0; c < kChannels; ++c) {
      const std::string channel = "C" + std::to_string(c);
      context_.platform.AddPlatformChannel(MakeCounted<CChannel>(channel));
      auto track = std::make_unique<CTrackRecord>(CAnimalGroupSet::AnimalName("A", c + 1));
      const std::string name = track->GetMouseName() + "-1";
      track->SetTrackName(name);
      track->SetIOPlanName("P");
      track->AdaptTime = 0;
      track->FrameRate = kFps;
      track->SetTrackChannel(channel, &context_.platform);
      tracks_.AddTrack(std::move(track), &groups_);
      CTrackRecord* added = tracks_.FindTrack(name);
      CTrackAnalyzer* analyzer = tracks_.FindAnalyzer(name);
      analyzer->StartLiveAnalysis(*added, 0.0f);
      running_.push_back({added, analyzer, ""});
      analyzers_.push_back(analyzer);
    }
    // The history, stored as the program stores it, in one transaction so
    // that building it takes no syncs.
    CSqlTransaction transaction(db_.Connection());
    for (int s = 0; s < history_s; s += kStoreSeconds) {
      Gather(kStoreSeconds);
      if (!Store()) throw std::runtime_error("history");
    }
    if (!transaction.Commit()) throw std::runtime_error("commit");
  }

  // Four more seconds of walking and freezing in turns on every channel.
  void Gather(int seconds) {
    for (int f = 0; f < seconds * kFps; ++f, ++frame_) {
      const float t = static_cast<float>(frame_) / kFps;
      const bool walking = (frame_ / (kFps * 7)) % 2 == 0;
      const int x = walking ? 100 + static_cast<int>(frame_ % 60) * 3 : 100;
      for (std::size_t c = 0; c < running_.size(); ++c) {
        running_[c].track->AddTrackPoint(t, walking ? 0.05f : 0.0f, x, 120);
        analyzers_[c]->AnalyseSample(*running_[c].track);
      }
    }
  }

  bool Store() {
    return tracks_.StoreRunningTests(running_, [](const std::vector<int>&) { return true; });
  }

  int Points() const { return running_.front().track->GetPointSet()->GetCount(); }

 private:
  CBenchUserDatabase db_;
  // 25 hours: an hour-long period with a minute of sound, 25 times.
  CBenchTrackingContext context_{3600, 25, 600, 60};
  CAnimalGroupSet groups_;
  CTrackManager tracks_;
  std::vector<CTrackManager::SRunningTest> running_;
  std::vector<CTrackAnalyzer*> analyzers_;
  long long frame_ = 0;
};

void BM_RunningStore(benchmark::State& state) {
  CRunningTests tests(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    tests.Gather(kStoreSeconds);
    state.ResumeTiming();
    if (!tests.Store()) state.SkipWithError("store failed");
  }
  state.counters["points_per_channel"] = tests.Points();
}

BENCHMARK(BM_RunningStore)
    ->ArgName("stored_s")
    ->Arg(60)
    ->Arg(3600)
    ->Arg(86400)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
