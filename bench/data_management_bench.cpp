// The data management page's work on a large experiment: the refresh of
// 1000 stored tracks of 10 minutes each (load the points, analyse them
// again, store the state and speed sets and the indexes, one transaction per
// track; the page's waits go to a sleeper that does nothing here), the
// rebuild of the grid, and the export of the 1000-track grid to a workbook.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_database.h"
#include "model/animal_group_set.h"
#include "model/platform.h"
#include "model/platform_change_flags.h"
#include "model/region_shape.h"
#include "model/ruler_element.h"
#include "model/track_record.h"
#include "stimulus/stimulus_plan.h"
#include "storage/ado_connection.h"
#include "storage/database_schema.h"
#include "storage/platform_manager.h"
#include "tracking/data_management_presenter.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"

namespace {

constexpr int kGroups = 10;
constexpr int kAnimalsPerGroup = 100;  // 1000 tracks, one per animal
constexpr int kChannels = 4;
constexpr int kFps = 15;
// At 15 frames per second this gives 9000 points per track, 9 million in all. The sum 60 + 9 × 60
// has to agree with AdaptTime and with the plan's PeriodTime and PeriodCount below.
constexpr int kSeconds = 600;  // 60 s adaptation and nine periods of 60 s

// Knows one plan and hands out a fresh copy of it, so callers own what they get and cannot alter
// the original. The plan must be set before the first LoadPlan, which reads its name unchecked;
// the platform is only borrowed.
class CBenchContext final : public ITrackingContext {
 public:
  CPlatform* GetCurrentPlatform() override { return platform; }
  std::unique_ptr<CStimulusPlan> LoadPlan(std::string_view name) override {
    if (name != plan->name) return nullptr;
    return std::make_unique<CStimulusPlan>(plan->name, *plan);
  }
  IErrorSink& GetErrorSink() override { return sink; }
  std::string FormatLocalNow() override { return "2026-12-26 20:00:00"; }

  CPlatform* platform = nullptr;
  std::unique_ptr<CStimulusPlan> plan;
  CNullErrorSink sink;
};

// Keeps the latest message, which is how the refresh benchmark learns of a failure: an empty text
// means that nothing was reported.
class CSilentPrompt final : public IPromptService {
 public:
  void ShowMessage(const std::string&, const std::string& text, PromptIcon) override { last = text; }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  std::optional<std::filesystem::path> AskOpenFile(const FileDialogRequest&) override { return {}; }
  std::optional<std::filesystem::path> AskSaveFile(const FileDialogRequest&) override { return {}; }
  std::string last;
};

class CNullView final : public IDataManagementView {
 public:
  void GridRebuilt() override {}
  void GridTextsChanged() override {}
  void SetProgress(int) override {}
  std::optional<std::vector<std::string>> RunListOptions() override { return std::nullopt; }
};

// The user's database with the platform, the plan and 1000 tested tracks.
class CBenchExperiment : public IDataPageContext {
 public:
  // The order matters: the platform is saved and the context filled before the track manager and
  // the tracks that refer to them are made. Any failure throws, so no benchmark runs on a
  // half-filled database.
  CBenchExperiment() {
    platforms_ = std::make_unique<CPlatformManager>(db_.Connection());

    platform_.SetName("平台");
    platform_.AddAnimalField("体重", 0, "g", "");
    for (int c = 0; c < kChannels; ++c) {
      auto channel = CCountedPtr<CChannel>(new CChannel("通道" + std::to_string(c + 1)));
      // Lays the channels out two by two, each 320 × 240: channel index 3 starts at (320, 240).
      const int x = (c % 2) * 320, y = (c / 2) * 240;
      channel->SetShape(CCountedPtr<CRegionShape>(new CRectRegionShape(x, y, x + 320, y + 240)));
      channel->SetRuler(CCountedPtr<CRulerElement>(new CRulerElement("Ruler", x + 10, x + 110, y + 5)));
      channel->CalibrationValue = 200;
      platform_.AddPlatformChannel(channel);
    }
    if (!platforms_->SaveNewPlatform(platform_)) throw std::runtime_error("platform");
    context_.platform = &platform_;
    context_.plan = std::make_unique<CStimulusPlan>("方案");
    context_.plan->PeriodTime = 60;
    context_.plan->PeriodCount = 9;
    context_.plan->AddSignal(CCountedPtr<CStimulusSignal>(new CVoiceStimulus(20, 20, 60, 0, 100)));
    // The sound lasts from 20 to 40 s of each period and the shock from 38 to 40 s, so both end
    // together.
    context_.plan->AddSignal(CCountedPtr<CStimulusSignal>(new CElectricStimulus(38, 2, 50, 0)));

    tracks_ = std::make_unique<CTrackManager>(db_.Connection(), context_);
    for (int g = 0; g < kGroups; ++g) {
      const std::string group = "组" + std::to_string(g + 1);
      groups_.SetGroup(g, group, kAnimalsPerGroup, {"25"});
      for (int n = 1; n <= kAnimalsPerGroup; ++n) AddTestedTrack(group, n);
    }
  }
  // Both managers work on the connection inside db_, so they go first; db_, the first member
  // declared, is destroyed last.
  ~CBenchExperiment() override {
    tracks_.reset();
    platforms_.reset();
  }

  CTrackManager* Tracks() override { return tracks_.get(); }
  CPlatformManager* Platforms() override { return platforms_.get(); }
  CPlatformChangeFlags* ChangeFlags() override { return &changes_; }
  CPlatform* CurrentPlatform() override { return &platform_; }
  CAnimalGroupSet* AnimalGroups() override { return &groups_; }
  std::string ExperimentName() override { return "大实验"; }
  std::filesystem::path UserFolder() override { return db_.Folder(); }
  const std::filesystem::path& Folder() const { return db_.Folder(); }

 private:
  // 10 minutes at 15 frames per second: 3 s of walking, 2 s of twitching,
  // 4 s of freezing, over and over.
  void AddTestedTrack(const std::string& group, int n) {
    const std::string animal = CAnimalGroupSet::AnimalName(group, n);
    auto track = std::make_unique<CTrackRecord>(animal);
    track->SetTrackName(animal + "-1");
    track->SetIOPlanName("方案");
    track->SetTrackDate("2026-12-26 20:00:00");
    track->FrameRate = kFps;
    track->AdaptTime = 60;
    // Animals take the channels in turn: 1 to 4 get indexes 0 to 3 and 5 gets 0 again, which makes
    // 25 animals per channel in a group.
    const int c = (n - 1) % kChannels;
    track->SetTrackChannel("通道" + std::to_string(c + 1), &platform_);
    if (!tracks_->AddTrack(std::move(track), &groups_)) throw std::runtime_error("add");
    // The local pointer is empty after the move, so the track is fetched again by its name from
    // the manager that now owns it.
    CTrackRecord* added = tracks_->FindTrack(animal + "-1");
    added->ClearTrackSet();
    const int x0 = (c % 2) * 320 + 100, y0 = (c / 2) * 240 + 100;
    // Declared outside the loop so that the last walked position holds while the animal twitches
    // or freezes.
    int x = x0;
    for (int k = 0; k < kSeconds * kFps; ++k) {
      // One round is 9 s or 135 frames: frames 0 to 44 walk, 45 to 74 twitch through the area
      // alone, 75 to 134 have neither movement nor area. Walking adds 4 pixels a frame and jumps
      // back every 30 frames, so x stays within x0 + 116, inside the channel.
      const int phase = (k / kFps) % 9;
      if (phase < 3) x = x0 + (k % 30) * 4;
      const float area = phase >= 3 && phase < 5 ? 0.03f : 0.0f;
      added->AddTrackPoint(static_cast<float>(k) / kFps, area, x, y0);
    }
    added->HasData = true;
    // The track is saved only once its analysis has succeeded.
    if (!tracks_->FindAnalyzer(added->GetTrackName())->ReanalyseTrack(*added) ||
        !tracks_->SaveTrack(*added)) {
      throw std::runtime_error("store " + added->GetTrackName());
    }
  }

  CBenchUserDatabase db_;
  std::unique_ptr<CPlatformManager> platforms_;
  CPlatform platform_;
  CBenchContext context_;
  CAnimalGroupSet groups_;
  CPlatformChangeFlags changes_;
  std::unique_ptr<CTrackManager> tracks_;
};

// Built on the first call and kept until the program ends, so the costly set-up is paid once
// although the library may call a benchmark function several times.
CBenchExperiment& Experiment() {
  static CBenchExperiment experiment;
  return experiment;
}

struct CBenchPage {
  CBenchPage() { presenter.OnGridPlaced(600); }
  int platform_bits = 0;
  bool acquiring = false;
  CSilentPrompt prompt;
  CNullView view;
  // Must stay the last member: it is given the prompt, the view and the two flags above, which
  // have to exist before it and outlive it.
  CDataManagementPresenter presenter{Experiment(), prompt, view, {platform_bits, acquiring},
                                     [](std::chrono::milliseconds) {}};
};

void BM_RefreshThousandTracks(benchmark::State& state) {
  CBenchPage page;
  for (auto _ : state) {
    page.presenter.OnRefreshResults();
    if (!page.prompt.last.empty()) state.SkipWithError(page.prompt.last.c_str());
  }
  state.counters["tracks"] = Experiment().Tracks()->GetTrackCount();
}
// The fixed count spares the trial runs with which the library would otherwise look for an
// iteration count.
BENCHMARK(BM_RefreshThousandTracks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RebuildThousandTrackGrid(benchmark::State& state) {
  CBenchPage page;
  for (auto _ : state) page.presenter.OnResultsChanged();
}
BENCHMARK(BM_RebuildThousandTrackGrid)->Unit(benchmark::kMillisecond);

void BM_ExportThousandTrackGrid(benchmark::State& state) {
  CBenchPage page;
  // Fills the grid outside the timed loop, so that only the export is measured.
  page.presenter.OnResultsChanged();
  const auto path = Experiment().Folder() / "结果.xls";
  for (auto _ : state) {
    if (!page.presenter.ExportGridToXls(path)) state.SkipWithError("export failed");
  }
  state.counters["rows"] = page.presenter.Grid().ExportRowCount();
}
BENCHMARK(BM_ExportThousandTrackGrid)->Unit(benchmark::kMillisecond);

}  // namespace
