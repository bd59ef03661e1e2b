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
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "external/sightrel.h"
#include "model/track_record.h"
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

// One kind of picture and animal: the camera and floor, and how sharp,
// contrasted, breathing and grooming the animal is.
struct SVariant {
  const char* family;
  bool light_animal;
  bool grid_floor;
  double noise_sigma;
  double blur_sigma_px;
  int contrast_grey;
  double breathing_px;  // change of the body's half-length either way
  double breathing_hz;
  double groom_amplitude_px;
  int seed;
};

std::string NameOf(const SVariant& v) {
  char name[160];
  std::snprintf(
      name, sizeof name, "%s%s_noise%.0f_blur%.1f_contrast%d_breath%.2fat%.0fHz_groom%.1f",
      v.light_animal ? "light" : "dark", v.grid_floor ? "Grid" : "Plain", v.noise_sigma,
      v.blur_sigma_px, v.contrast_grey, v.breathing_px, v.breathing_hz, v.groom_amplitude_px);
  return name;
}

// A test name: letters, digits and underscores only.
std::string IdOf(const SVariant& v) {
  std::string id = NameOf(v);
  std::replace(id.begin(), id.end(), '.', 'p');
  return id;
}

void PrintTo(const SVariant& v, std::ostream* out) { *out << NameOf(v); }

constexpr const char* kFirstSet = "first set";
constexpr const char* kOutlineSet = "outline set";

// The first set: light and dark animals, plain and grid floors, noise 2 and
// 4, all with a slightly blurred outline of contrast 145, faint breathing
// and small head loops.
// Columns: set, light animal, grid floor, noise, blur px, contrast, breathing
// px and Hz, head sweep px, seed.
constexpr SVariant kFirstVariants[] = {
    {kFirstSet, true, false, 2, 0.8, 145, 0.08, 2.5, 1.6, 1},
    {kFirstSet, true, false, 4, 0.8, 145, 0.08, 2.5, 1.6, 2},
    {kFirstSet, true, true, 2, 0.8, 145, 0.08, 2.5, 1.6, 3},
    {kFirstSet, true, true, 4, 0.8, 145, 0.08, 2.5, 1.6, 4},
    {kFirstSet, false, false, 2, 0.8, 145, 0.08, 2.5, 1.6, 5},
    {kFirstSet, false, false, 4, 0.8, 145, 0.08, 2.5, 1.6, 6},
    {kFirstSet, false, true, 2, 0.8, 145, 0.08, 2.5, 1.6, 7},
    {kFirstSet, false, true, 4, 0.8, 145, 0.08, 2.5, 1.6, 8},
};

// The outline set spans the outlines a camera gives and the animals it
// sees: sharpness from an anti-aliased edge only to 2 px of blur, contrast
// from 40 to 200 grey levels, breathing of 0.2 to 0.6 px at 2 to 4 Hz and
// head sweeps of 3 and 4 px, on both polarities and floors and at both
// noise levels. Its first ten rows hold every pair of levels of any two of
// these eight axes (the test below checks that); the last two add the
// hardest corners: a sharp black animal on a white floor breathing fast
// and deep, and a blurred faint animal that grooms least.
// Columns as above.
constexpr SVariant kOutlineVariants[] = {
    {kOutlineSet, false, true, 2, 2, 120, 0.6, 2, 4, 11},
    {kOutlineSet, true, true, 2, 1, 40, 0.6, 4, 3, 12},
    {kOutlineSet, true, false, 4, 2, 200, 0.2, 4, 3, 13},
    {kOutlineSet, false, true, 2, 0, 120, 0.4, 4, 4, 14},
    {kOutlineSet, true, true, 2, 0, 200, 0.6, 3, 4, 15},
    {kOutlineSet, true, false, 4, 0, 120, 0.6, 2, 3, 16},
    {kOutlineSet, false, true, 4, 0, 40, 0.2, 2, 4, 17},
    {kOutlineSet, false, false, 2, 1, 120, 0.2, 3, 3, 18},
    {kOutlineSet, false, false, 4, 1, 200, 0.4, 2, 4, 19},
    {kOutlineSet, true, false, 4, 2, 40, 0.4, 3, 3, 20},
    {kOutlineSet, false, false, 4, 0, 200, 0.6, 4, 3, 21},
    {kOutlineSet, true, true, 4, 2, 40, 0.6, 4, 3, 22},
};
constexpr std::size_t kCoveringRows = 10;

std::vector<SVariant> AllVariants() {
  std::vector<SVariant> all(std::begin(kFirstVariants), std::end(kFirstVariants));
  all.insert(all.end(), std::begin(kOutlineVariants), std::end(kOutlineVariants));
  return all;
}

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
  // Windows given the state of the majority of their frames; and windows
  // given the state of one of the behaviours in them: a window that
  // straddles a change of behaviour gets one state, and a few frames of
  // walking or grooming in it make it Mobility or Immobility by the
  // analyser's rule, so either side is right for it.
  int correct = 0;
  int correct_either = 0;
  // Windows in which the animal did nothing but freeze, and how many of
  // them read Freezing; the same for grooming and Immobility.
  int freeze_windows = 0;
  int freeze_read_freezing = 0;
  int groom_windows = 0;
  int groom_read_immobility = 0;
  int freeze_bouts = 0;
  int freeze_bouts_found = 0;
  // Word 0 summed over a window in which the animal did nothing but
  // freeze, and nothing but groom.
  double max_still_sum = 0;
  double min_groom_sum = 1e9;
  std::string wrong;  // the windows given a wrong state, for the failure message
  static double Share(int part, int whole) {
    return whole > 0 ? static_cast<double>(part) / whole : 0;
  }
  double accuracy() const { return Share(correct, windows); }
  double accuracy_either() const { return Share(correct_either, windows); }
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
    const int given_votes = given >= 0 ? votes[static_cast<std::size_t>(given)] : 0;
    if (given_votes > 0) ++score.correct_either;
    if (given_votes == most) {
      ++score.correct;
    } else {
      char line[200];
      std::snprintf(line, sizeof line,
                    "\n  %.3f-%.3f s: frames walk %d, groom %d, freeze %d; given %d, word 0 %.4f%s",
                    start, p[last].time, votes[0], votes[1], votes[2], given, sum,
                    given_votes > 0 ? "" : " (a state of none of them)");
      score.wrong += line;
    }
    if (only_still) {
      score.max_still_sum = std::max(score.max_still_sum, sum);
      ++score.freeze_windows;
      if (given == 2) ++score.freeze_read_freezing;
    }
    if (only_grooming) {
      score.min_groom_sum = std::min(score.min_groom_sum, sum);
      ++score.groom_windows;
      if (given == 1) ++score.groom_read_immobility;
    }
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

class BehaviourVideo : public testing::TestWithParam<std::tuple<int, SVariant>> {};

TEST_P(BehaviourVideo, StatesMatchTheTruthAtTheDefaultThresholds) {
  const auto& [fps, v] = GetParam();
  SAnimalVideoSpec spec;
  spec.fps = fps;
  spec.light_animal = v.light_animal;
  spec.grid_floor = v.grid_floor;
  spec.noise_sigma = v.noise_sigma;
  spec.blur_sigma_px = v.blur_sigma_px;
  spec.contrast_grey = v.contrast_grey;
  spec.breathing_px = v.breathing_px;
  spec.breathing_hz = v.breathing_hz;
  spec.groom_amplitude_px = v.groom_amplitude_px;
  spec.seed = static_cast<unsigned>(fps * 100 + v.seed);
  spec.script = Script();
  const CAnimalVideo video(spec);
  CTempDir dir;
  const std::string path = (dir / "behaviour.avi").string();
  ASSERT_TRUE(video.WriteMjpg(path));

  const SRun run = PlayThroughProgram(path, video);
  ASSERT_EQ(run.frames, video.FrameCount());
  EXPECT_EQ(run.frames_with_target, run.frames);
  const SScore s = Score(run, video);
  // fps | set | variant | windows right by majority | by either side |
  // freezing read Freezing | grooming read Immobility | bouts found |
  // largest still sum | smallest groom sum
  std::printf("| %2d | %s | %s | %d/%d | %d/%d | %d/%d | %d/%d | %d/%d | %.4f | %.4f |\n", fps,
              v.family, NameOf(v).c_str(), s.correct, s.windows, s.correct_either, s.windows,
              s.freeze_read_freezing, s.freeze_windows, s.groom_read_immobility, s.groom_windows,
              s.freeze_bouts_found, s.freeze_bouts, s.max_still_sum, s.min_groom_sum);
  EXPECT_GE(s.accuracy_either(), 0.97) << "windows given a wrong state:" << s.wrong;
  // The first set's grooming is faint, so its straddling windows still read
  // as their majority.
  if (v.family == kFirstSet) {
    EXPECT_GE(s.accuracy(), 0.97) << "windows given a wrong state:" << s.wrong;
  }
  EXPECT_GT(s.freeze_windows, 0);
  EXPECT_GE(SScore::Share(s.freeze_read_freezing, s.freeze_windows), 0.95);
  EXPECT_GT(s.groom_windows, 0);
  EXPECT_GE(SScore::Share(s.groom_read_immobility, s.groom_windows), 0.95);
  EXPECT_GT(s.freeze_bouts, 0);
  EXPECT_EQ(s.freeze_bouts_found, s.freeze_bouts);
  // The measure itself, whatever the analyser makes of it: a window of
  // freezing alone stays below the area threshold, one of grooming alone
  // above it.
  EXPECT_LT(s.max_still_sum, 0.05);
  EXPECT_GT(s.min_groom_sum, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Videos, BehaviourVideo,
                         testing::Combine(testing::Values(11, 15, 25, 30, 60),
                                          testing::ValuesIn(AllVariants())),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "fps_" +
                                  IdOf(std::get<1>(info.param));
                         });

// The outline set's first rows are a covering design: for any two of its
// eight axes, every pair of their levels occurs in some row, so a fault
// that needs two conditions together shows in at least one video.
TEST(BehaviourVideoVariants, EveryPairOfLevelsOfTwoAxesOccurs) {
  using Axis = double (*)(const SVariant&);
  const Axis axes[] = {
      [](const SVariant& v) { return v.blur_sigma_px; },
      [](const SVariant& v) { return static_cast<double>(v.contrast_grey); },
      [](const SVariant& v) { return v.breathing_px; },
      [](const SVariant& v) { return v.breathing_hz; },
      [](const SVariant& v) { return v.groom_amplitude_px; },
      [](const SVariant& v) { return v.light_animal ? 1.0 : 0.0; },
      [](const SVariant& v) { return v.grid_floor ? 1.0 : 0.0; },
      [](const SVariant& v) { return v.noise_sigma; },
  };
  const std::vector<SVariant> rows(std::begin(kOutlineVariants),
                                   std::begin(kOutlineVariants) + kCoveringRows);
  const std::set<double> expected_levels[] = {{0, 1, 2}, {40, 120, 200}, {0.2, 0.4, 0.6}, {2, 3, 4},
                                              {3, 4},    {0, 1},         {0, 1},          {2, 4}};
  for (std::size_t a = 0; a < std::size(axes); ++a) {
    std::set<double> levels;
    for (const SVariant& v : rows) levels.insert(axes[a](v));
    EXPECT_EQ(levels, expected_levels[a]) << "axis " << a;
    for (std::size_t b = a + 1; b < std::size(axes); ++b) {
      std::set<std::pair<double, double>> pairs;
      for (const SVariant& v : rows) pairs.emplace(axes[a](v), axes[b](v));
      EXPECT_EQ(pairs.size(), expected_levels[a].size() * expected_levels[b].size())
          << "axes " << a << " and " << b;
    }
  }
}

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
