// Generated videos of one animal that walks, grooms in place and freezes,
// played through the program's own per-frame path: the acquisition loop
// with the video-file reader (frame k at k / the file's exact rate), the
// detector, the channel test map and the analyser's live step, at the
// platform's default state thresholds. The states the analyser gives are
// compared with the truth the generator knows for every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <ostream>
#include <tuple>
#include <vector>

#include "external/sightrel.h"
#include "storage/track_record.h"
#include "tests/support/animal_video.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/tracking/acquisition_fixture.h"
#include "tests/tracking/episode_checks.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/acquisition_loop.h"
#include "tracking/acquisition_sources.h"
#include "tracking/channel_test_map.h"
#include "tracking/track_analyzer.h"

namespace {

struct SCondition {
  const char* id;
  const char* name;
  bool light_animal;
  bool grid_floor;
  double noise_sigma;
  int seed;
};

void PrintTo(const SCondition& c, std::ostream* out) { *out << c.name; }

const SCondition kConditions[] = {
    {"LightPlainNoise2", "light, plain floor, noise 2", true, false, 2, 1},
    {"LightPlainNoise4", "light, plain floor, noise 4", true, false, 4, 2},
    {"LightGridNoise2", "light, grid floor, noise 2", true, true, 2, 3},
    {"LightGridNoise4", "light, grid floor, noise 4", true, true, 4, 4},
    {"DarkPlainNoise2", "dark, plain floor, noise 2", false, false, 2, 5},
    {"DarkPlainNoise4", "dark, plain floor, noise 4", false, false, 4, 6},
    {"DarkGridNoise2", "dark, grid floor, noise 2", false, true, 2, 7},
    {"DarkGridNoise4", "dark, grid floor, noise 4", false, true, 4, 8},
};

// Every change between the three behaviours, in bouts of 3.8 to 7.3 s as
// an animal in a conditioning chamber shows them.
std::vector<SBout> Script() {
  using enum EBehaviour;
  return {{kWalk, 4.3},  {kFreeze, 6.2}, {kGroom, 4.7}, {kFreeze, 5.1},
          {kWalk, 3.8},  {kGroom, 5.6},  {kWalk, 4.4},  {kFreeze, 7.3},
          {kGroom, 4.1}, {kFreeze, 4.6}, {kWalk, 4.9}};
}

// What one video gave through the program's path.
struct SRun {
  int frames = 0;
  int frames_with_target = 0;
  int window_points = 0;
  std::vector<TrackPoint> points;
  std::vector<MouseStateRecord> episodes;
};

// Counts the frames and the targets on their way from the video reader to
// the channel test map.
class CCountingDetector final : public IFrameDetector {
 public:
  explicit CCountingDetector(CSightrel& detector) : real_([&detector] { return &detector; }) {}
  bool IsReady() const override { return real_.IsReady(); }
  int Detect(const unsigned char* frame, int width, int height, SR_MouseTarget* targets,
             int capacity) override {
    const int n = real_.Detect(frame, width, height, targets, capacity);
    ++frames;
    if (n >= 1) ++frames_with_target;
    return n;
  }
  void ResampleBackground(const std::string& name, const unsigned char* frame,
                          std::size_t bytes) override {
    real_.ResampleBackground(name, frame, bytes);
  }
  void StartOver(int width, int height) override { real_.StartOver(width, height); }
  int frames = 0;
  int frames_with_target = 0;

 private:
  CSightrelDetector real_;
};

SRun PlayThroughProgram(const std::string& path, const CAnimalVideo& video) {
  SRun run;
  const int width = video.Spec().width;
  const int height = video.Spec().height;
  const auto [lower, upper] = video.GreyBand();

  // A platform with the defaults and one channel over the whole frame.
  CPlatform platform;
  platform.VideoWidth = width;
  platform.VideoHeight = height;
  platform.VideoSourceType = 1;
  platform.VideoFilePath = path;
  if (video.Spec().grid_floor) platform.ElecBandWidthThresh = video.Spec().rod_px + 1;
  CCountedPtr<CChannel> channel = AddRectChannel(platform, "通道1", 0, 0, width - 1, height - 1);
  channel->LowThreshold = lower;
  channel->HighThreshold = upper;

  // The second detector as the platform view configures it.
  CSightrel sightrel;
  sightrel.SetVideoSize(platform.VideoWidth, platform.VideoHeight);
  sightrel.SetMouseColorType(platform.Arithmetic);
  sightrel.SetElectricBandWidth(platform.ElecBandWidthThresh);
  sightrel.SetMouseSize(platform.MouseWidthMin, platform.MouseWidthMax, platform.MouseHeightMin,
                        platform.MouseHeightMax);
  sightrel.AddChannel(channel->GetName());
  sightrel.SetContour(channel->GetName(), 0, 0, width - 1, height - 1);
  sightrel.SetBinaryMaxThresh(channel->GetName(), channel->HighThreshold);
  sightrel.SetBinaryMinThresh(channel->GetName(), channel->LowThreshold);

  CTestTrackingContext context;
  context.platform = &platform;
  context.AddPlan("P", 60, 1, 10, 10);  // ends at 90 s, after every video
  CChannelTestMap map(context);
  CFakeRecorder recorder;
  CCountingDetector detector(sightrel);
  CFakeTrackPage page;
  CScriptedPrompt prompt;
  CAcquisitionLoop loop(context, map, recorder, detector, page, prompt);

  loop.Play();
  if (!loop.IsPlaying()) {
    ADD_FAILURE() << "the video does not play";
    return run;
  }
  CTrackRecord track("A-动物 1");
  track.SetTrackName("A-动物 1-1");
  track.SetIOPlanName("P");
  track.FrameRate = loop.GetFrameRate();
  CTrackAnalyzer analyser(context);
  if (!map.Insert(0, &track, &analyser, loop.GetCurrentTime())) {
    ADD_FAILURE() << "the test does not start";
    return run;
  }
  run.window_points = analyser.GetWindowPoints();
  // Until the file ends; the loop then closes the playback.
  while (loop.IsPlaying()) loop.Tick();
  EXPECT_TRUE(prompt.log.empty());
  run.frames = detector.frames;
  run.frames_with_target = detector.frames_with_target;

  const CTrackPointArray& points = *channel->PointSet;
  run.points.assign(points.GetData(), points.GetData() + points.GetCount());
  CTrackRecord* removed_track = nullptr;
  CTrackAnalyzer* removed_analyser = nullptr;
  EXPECT_TRUE(map.Remove(0, removed_track, removed_analyser));
  const CMouseStateArray& states = *channel->StateSet;
  ExpectContiguousEpisodes(states);
  run.episodes.assign(states.GetData(), states.GetData() + states.GetCount());
  return run;
}

// The episode state at time t, -1 when no episode covers it.
int EpisodeStateAt(const std::vector<MouseStateRecord>& episodes, float t) {
  for (const MouseStateRecord& e : episodes) {
    if (t >= e.start && t <= e.end) return e.state;
  }
  return -1;
}

struct SScore {
  int windows = 0;
  int correct = 0;
  int freeze_bouts = 0;
  int freeze_bouts_found = 0;
  // Word 0 summed over a window in which the animal did nothing but
  // freeze, and nothing but groom.
  double max_still_sum = 0;
  double min_groom_sum = 1e9;
  std::string wrong;  // the windows given a wrong state, for the failure message
  double accuracy() const { return windows > 0 ? static_cast<double>(correct) / windows : 0; }
};

SScore Score(const SRun& run, const CAnimalVideo& video) {
  SScore score;
  const double fps = video.Spec().fps;
  const int w = run.window_points;
  const auto& p = run.points;
  for (std::size_t first = 0; w > 0 && first + static_cast<std::size_t>(w) <= p.size();
       first += static_cast<std::size_t>(w)) {
    const std::size_t last = first + static_cast<std::size_t>(w) - 1;
    std::array<int, 3> votes{};
    double sum = 0;
    bool only_still = true;
    bool only_grooming = true;
    for (std::size_t i = first; i <= last; ++i) {
      const int k = static_cast<int>(std::lround(p[i].time * fps));
      ++votes[static_cast<std::size_t>(video.TruthOfFrame(k))];
      sum += p[i].value;
      only_still = only_still && video.IntervalIsOnly(k, EBehaviour::kFreeze);
      only_grooming = only_grooming && video.IntervalIsOnly(k, EBehaviour::kGroom);
    }
    const int most = *std::max_element(votes.begin(), votes.end());
    // The window's own time: from the end of the one before it.
    const float start = first == 0 ? p[0].time : p[first - 1].time;
    const int given = EpisodeStateAt(run.episodes, (start + p[last].time) / 2);
    ++score.windows;
    if (given >= 0 && votes[static_cast<std::size_t>(given)] == most) {
      ++score.correct;
    } else {
      char line[160];
      std::snprintf(line, sizeof line,
                    "\n  %.3f-%.3f s: frames walk %d, groom %d, freeze %d; given %d, word 0 %.4f",
                    start, p[last].time, votes[0], votes[1], votes[2], given, sum);
      score.wrong += line;
    }
    if (only_still) score.max_still_sum = std::max(score.max_still_sum, sum);
    if (only_grooming) score.min_groom_sum = std::min(score.min_groom_sum, sum);
  }
  // A bout is found when Freezing episodes cover all of it but at most half
  // a second at either end.
  for (const auto& [start, end] : video.BoutsOf(EBehaviour::kFreeze)) {
    if (end - start <= 2.0) continue;
    ++score.freeze_bouts;
    double covered = 0;
    for (const MouseStateRecord& e : run.episodes) {
      if (e.state != 2) continue;
      covered += std::max(0.0, std::min<double>(end, e.end) - std::max<double>(start, e.start));
    }
    if (covered >= end - start - 1.0) ++score.freeze_bouts_found;
  }
  return score;
}

class BehaviourVideo : public testing::TestWithParam<std::tuple<int, SCondition>> {};

TEST_P(BehaviourVideo, StatesMatchTheTruthAtTheDefaultThresholds) {
  const auto& [fps, c] = GetParam();
  SAnimalVideoSpec spec;
  spec.fps = fps;
  spec.light_animal = c.light_animal;
  spec.grid_floor = c.grid_floor;
  spec.noise_sigma = c.noise_sigma;
  spec.seed = static_cast<unsigned>(fps * 100 + c.seed);
  spec.script = Script();
  const CAnimalVideo video(spec);
  CTempDir dir;
  const std::string path = (dir / "behaviour.avi").string();
  ASSERT_TRUE(video.WriteMjpg(path));

  const SRun run = PlayThroughProgram(path, video);
  ASSERT_EQ(run.frames, video.FrameCount());
  EXPECT_EQ(run.frames_with_target, run.frames);
  const SScore score = Score(run, video);
  std::printf("| %2d fps | %-27s | %3d | %3d | %6.2f %% | %d/%d | %.4f | %.4f |\n", fps, c.name,
              score.windows, score.correct, 100 * score.accuracy(), score.freeze_bouts_found,
              score.freeze_bouts, score.max_still_sum, score.min_groom_sum);
  EXPECT_GE(score.accuracy(), 0.97) << "windows given a wrong state:" << score.wrong;
  EXPECT_GT(score.freeze_bouts, 0);
  EXPECT_EQ(score.freeze_bouts_found, score.freeze_bouts);
  EXPECT_LT(score.max_still_sum, 0.05);
  EXPECT_GT(score.min_groom_sum, 0.05);
  EXPECT_LT(score.min_groom_sum, 1e9) << "no window of grooming alone";
}

INSTANTIATE_TEST_SUITE_P(Videos, BehaviourVideo,
                         testing::Combine(testing::Values(11, 15, 25, 30, 60),
                                          testing::ValuesIn(kConditions)),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "fps_" +
                                  std::get<1>(info.param).id;
                         });

// Brief interruptions, each soon followed by a change of behaviour, as a
// real session shows them: a walk of 0.5 to 0.7 s breaks a freeze that
// then goes on for less than a second before the animal grooms or walks.
std::vector<SBout> BriefInterruptionScript() {
  using enum EBehaviour;
  return {{kWalk, 4.0},  {kFreeze, 5.0}, {kWalk, 0.6},  {kFreeze, 0.7}, {kGroom, 4.0},
          {kFreeze, 4.0}, {kGroom, 0.5}, {kFreeze, 0.8}, {kWalk, 4.0},  {kFreeze, 6.0},
          {kWalk, 0.5},  {kFreeze, 0.6}, {kGroom, 5.0}, {kFreeze, 5.0}, {kWalk, 0.7},
          {kFreeze, 0.5}, {kWalk, 4.5}};
}

class BriefInterruptions : public testing::TestWithParam<int> {};

// The interruptions are merged into the freezes around them, and the
// episodes follow one another without a gap (checked on the run's state
// set), so every window's time is in exactly one of them.
TEST_P(BriefInterruptions, AreMergedAndLeaveNoGapBetweenEpisodes) {
  SAnimalVideoSpec spec;
  spec.fps = GetParam();
  spec.seed = static_cast<unsigned>(GetParam() * 100 + 9);
  spec.script = BriefInterruptionScript();
  const CAnimalVideo video(spec);
  CTempDir dir;
  const std::string path = (dir / "brief.avi").string();
  ASSERT_TRUE(video.WriteMjpg(path));

  const SRun run = PlayThroughProgram(path, video);
  ASSERT_EQ(run.frames, video.FrameCount());
  std::vector<int> states;
  for (const MouseStateRecord& e : run.episodes) states.push_back(e.state);
  EXPECT_EQ(states, (std::vector<int>{0, 2, 1, 2, 0, 2, 1, 2, 0}));
  ASSERT_FALSE(run.points.empty());
  EXPECT_EQ(run.episodes.front().start, run.points.front().time);
}

INSTANTIATE_TEST_SUITE_P(Videos, BriefInterruptions, testing::Values(11, 15, 30),
                         [](const auto& info) { return std::to_string(info.param) + "fps"; });

}  // namespace
