#include "tracking/track_analyzer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "model/track_record.h"
#include "storage/plan_collection.h"
#include "tests/support/test_database.h"
#include "tests/tracking/episode_checks.h"
#include "tests/tracking/tracking_fixture.h"

namespace {

constexpr int M = 0;  // Mobility
constexpr int I = 1;  // Immobility
constexpr int F = 2;  // Freezing

struct Episode {
  float start;
  float end;
  int state;
};

struct StateTotals {
  float duration;
  int count;
  float latency;
};

StateTotals TotalsOf(const CSegmentStats& s, int state) {
  switch (state) {
    case M:
      return {s.MobilityDuration, s.MobilityCount, s.MobilityLatency};
    case I:
      return {s.ImmobilityDuration, s.ImmobilityCount, s.ImmobilityLatency};
    default:
      return {s.FreezingDuration, s.FreezingCount, s.FreezingLatency};
  }
}

void ExpectTotals(const CSegmentStats& s, int state, StateTotals expected) {
  SCOPED_TRACE(testing::Message() << "state " << state);
  const StateTotals actual = TotalsOf(s, state);
  EXPECT_NEAR(actual.duration, expected.duration, 1e-5);
  EXPECT_EQ(actual.count, expected.count);
  EXPECT_NEAR(actual.latency, expected.latency, 1e-5);
}

void ExpectEpisodes(const CMouseStateArray& set, const std::vector<Episode>& expected) {
  ASSERT_EQ(set.GetCount(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "episode " << i);
    const MouseStateRecord* r = set.GetAt(static_cast<int>(i));
    EXPECT_NEAR(r->start, expected[i].start, 1e-5);
    EXPECT_NEAR(r->end, expected[i].end, 1e-5);
    EXPECT_EQ(r->state, expected[i].state);
  }
}

class TrackAnalyzerTest : public testing::Test {
 protected:
  TrackAnalyzerTest() : analyser(context), track("A-动物 1") {
    channel = CCountedPtr<CChannel>(new CChannel("通道1"));  // 4 mm per pixel
    platform.AddPlatformChannel(channel);
    context.platform = &platform;
    // Long: one segment [0, 30] covers every short track.
    context.AddPlan("Long", 20, 1, 5, 5);
    // Short: [0, 1], [1, 2], [2, 3] (sound); the test ends at 3 s.
    context.AddPlan("Short", 2, 1, 1, 1);
    context.AddPlan("Silent", 20, 1, 0, 0);
    track.SetTrackName("A-动物 1-1");
    track.SetIOPlanName("Long");
    track.SetTrackChannel("通道1", &platform);
    track.FrameRate = 4;
  }

  // Runs a live test over the points (times relative to the test start,
  // which lies at 100 s on the loop's time base); returns the live step's
  // results.
  std::vector<int> RunLive(const std::vector<TrackPoint>& points, bool finish = true) {
    std::vector<int> results;
    EXPECT_TRUE(analyser.StartLiveAnalysis(track, 100.0f));
    for (const TrackPoint& p : points) {
      track.AddTrackPoint(100.0f + p.time, p.value, p.x, p.y);
      results.push_back(analyser.AnalyseSample(track));
    }
    if (finish) {
      track.HasData = true;
      analyser.FinishAnalysis(track);
    }
    return results;
  }

  CTestTrackingContext context;
  CPlatform platform;
  CCountedPtr<CChannel> channel;
  CTrackAnalyzer analyser;
  CTrackRecord track;
};

// Windows at 4 frames per second (two points each, the first 0.25 s long,
// the others 0.5 s), points at 0.25 s, 0.5 s, ...; platform defaults:
// 12.5 pixels, 0.05 and 1.0 s per window. Expected values worked out by
// hand from the classification, filter and accumulation rules.
TEST_F(TrackAnalyzerTest, SyntheticTracksGiveTheirEpisodesSpeedsAndIndexes) {
  struct Case {
    const char* name;
    const char* windows;
    std::vector<Episode> episodes;
    float distance_mm;
    StateTotals mobility, immobility, freezing;  // whole track
    std::vector<float> speeds;                   // seconds 0 to speed count
    int speed_count;
  };
  const Case cases[] = {
      {"freezing throughout: the first episode needs no minimum",
       "FFF",
       {{0.25f, 1.5f, F}},
       0,
       {0, 0, 1.5f},
       {0, 0, 1.5f},
       {1.5f, 1, 0.25f},
       {0, 0},
       1},
      {"mobility throughout: the first Mobility episode counts",
       "MMM",
       {{0.25f, 1.5f, M}},
       (13 + 26 + 26) * 4.0f,
       {1.5f, 1, 0.25f},
       {0, 0, 1.5f},
       {0, 0, 1.5f},
       {26 * 4.0f, 39 * 4.0f},
       1},
      {"a short interruption merges into the episode around it",
       "FFMFF",
       {{0.25f, 2.5f, F}},
       26 * 4.0f,  // the Mobility window's distance counts all the same
       {0, 0, 2.5f},
       {0, 0, 2.5f},
       {2.5f, 1, 0.25f},
       {0, 26 * 4.0f, 0},
       2},
      {"a change lasting longer than the minimum starts where it began",
       "MMFFF",
       {{0.25f, 1.0f, M}, {1.0f, 2.5f, F}},
       39 * 4.0f,
       {0.75f, 1, 0.25f},
       {0, 0, 2.5f},
       {1.75f, 1, 1.0f},  // the first 0.25 s no window covers go to the largest state
       {26 * 4.0f, 13 * 4.0f, 0},
       2},
      {"a change lasting exactly the minimum is no episode",
       "MMFF",
       {{0.25f, 1.0f, M}},
       39 * 4.0f,
       {2.0f, 1, 0.25f},
       {0, 0, 2.0f},
       {0, 0, 2.0f},
       {26 * 4.0f, 13 * 4.0f, 0},
       2},
      {"immobility confirmed after the minimum, trailing window unconfirmed",
       "FIIIF",
       {{0.25f, 0.5f, F}, {0.5f, 2.0f, I}},
       0,
       {0, 0, 2.5f},
       {2.25f, 1, 0.5f},
       {0.25f, 1, 0.25f},
       {0, 0, 0},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunLive(MakeWindows(4, c.windows, 0.25f));
    ExpectEpisodes(*channel->StateSet, c.episodes);
    const CSegmentStats& whole = analyser.GetWholeTrack();
    EXPECT_NEAR(whole.Distance, c.distance_mm, 1e-3);
    ExpectTotals(whole, M, c.mobility);
    ExpectTotals(whole, I, c.immobility);
    ExpectTotals(whole, F, c.freezing);
    EXPECT_EQ(whole.StartTime, 0.0f);
    EXPECT_FLOAT_EQ(whole.EndTime, track.TrackDuration);
    ASSERT_EQ(channel->SpeedSet->GetCount(), c.speed_count);
    for (std::size_t s = 0; s < c.speeds.size(); ++s) {
      EXPECT_NEAR(channel->SpeedSet->GetData()[s], c.speeds[s], 1e-3) << "second " << s;
    }
    // The track lies in the adaptation segment, which holds the same totals
    // except the latencies of unseen states (its own duration, 30 s).
    const CSegmentStats* adaptation = analyser.GetSegment(0);
    ASSERT_NE(adaptation, nullptr);
    EXPECT_NEAR(adaptation->Distance, c.distance_mm, 1e-3);
    for (int s : {M, I, F}) {
      const StateTotals whole_totals = TotalsOf(whole, s);
      ExpectTotals(*adaptation, s,
                   {whole_totals.duration, whole_totals.count,
                    whole_totals.count > 0 ? whole_totals.latency : 30.0f});
    }
  }
  EXPECT_TRUE(context.sink.texts.empty());
}

TEST_F(TrackAnalyzerTest, WindowThresholdsAreStrict) {
  // Thresholds of 26 pixels and 0.25 per window, exactly representable. The
  // first window (points 1 and 2 at 4 fps: one step, two area values) is
  // the one under test: it becomes the first episode whatever its length.
  platform.MobilityThreshold = 52;
  platform.AreaMobilityThreshold = 50;
  struct Case {
    const char* name;
    int step_px;
    float area1, area2;
    int expected;
  };
  const Case cases[] = {
      {"distance equal to the threshold is not Mobility", 26, 0, 0, F},
      {"distance above the threshold is Mobility", 27, 0, 0, M},
      {"area equal to the threshold is Freezing", 0, 0.125f, 0.125f, F},
      {"area above the threshold is Immobility", 0, 0.125f, 0.25f, I},
      {"distance decides before area", 27, 0.5f, 0.5f, M},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TrackPoint> points = {TrackPoint::Make(0.25f, c.area1, 150, 150),
                                            TrackPoint::Make(0.5f, c.area2, 150 + c.step_px, 150)};
    RunLive(points, /*finish=*/false);
    ExpectEpisodes(*channel->StateSet, {{0.25f, 0.5f, c.expected}});
    EXPECT_EQ(analyser.GetCurrentState(), c.expected);
  }
}

TEST_F(TrackAnalyzerTest, WindowHoldsHalfASecondOfFramesAndAtLeastOnePoint) {
  struct Case {
    int fps;
    int b;  // points per window
  };
  // 15 fps: the first window closes at the 7th point, the next at the 14th.
  // Below 2 fps half a second holds no frame; a window still holds one.
  for (const Case c : {Case{15, 7}, Case{10, 5}, Case{25, 12}, Case{1, 1}, Case{0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps");
    track.FrameRate = c.fps;
    ASSERT_TRUE(analyser.StartLiveAnalysis(track, 0));
    const float dt = c.fps > 0 ? 1.0f / static_cast<float>(c.fps) : 1.0f;
    const int first_close = std::max(c.b, 2);  // the first point closes no window
    for (int k = 1; k <= 3 * c.b + 2; ++k) {
      SCOPED_TRACE(testing::Message() << "after point " << k);
      track.AddTrackPoint(static_cast<float>(k - 1) * dt, 0, 150, 150);
      analyser.AnalyseSample(track);
      if (k < first_close) {
        EXPECT_EQ(channel->StateSet->GetCount(), 0);
        continue;
      }
      ASSERT_EQ(channel->StateSet->GetCount(), 1);
      const int last_close = std::max(first_close, (k / c.b) * c.b);
      EXPECT_FLOAT_EQ(channel->StateSet->GetAt(0)->end, static_cast<float>(last_close - 1) * dt);
    }
  }
}

TEST_F(TrackAnalyzerTest, SegmentsSwitchAtTheirBoundariesAndTheTestEndsAtItsEndTime) {
  track.SetIOPlanName("Short");
  track.AdaptTime = 1;  // segments [0, 1], [1, 2], [2, 3]; end time 3 s
  const std::vector<TrackPoint> points = MakeWindows(4, "FFFFFFF", 0.25f);  // 0.25 s to 3.5 s
  std::vector<int> results = RunLive(points);
  ASSERT_EQ(analyser.GetSegmentCount(), 3);
  EXPECT_EQ(analyser.GetEndTime(), 3);
  // The point at exactly 3 s is analysed; the first one after it ends the test.
  EXPECT_EQ(results[11], 0);
  EXPECT_EQ(results[12], 1);
  EXPECT_EQ(results[13], 1);
  EXPECT_FLOAT_EQ(analyser.GetLastSampleTime(), 3.5f);

  // The caller stops at the first 1, so in a real test the point at 3.25 s
  // is the last; here two more were fed, so the duration is 3.5 s.
  ASSERT_FLOAT_EQ(track.TrackDuration, 3.5f);
  ExpectEpisodes(*channel->StateSet, {{0.25f, 3.0f, F}});
  struct Expected {
    float freezing;
    int count;
    float latency;
  };
  // Segment 0 gets the first episode; later ones the carried state (latency
  // 0). Each closed segment's durations are fixed to its length; the last
  // takes the time no window covers (3.5 - 3.0).
  const Expected expected[] = {{1.0f, 1, 0.25f}, {1.0f, 0, 0}, {1.5f, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CSegmentStats* s = analyser.GetSegment(i);
    ExpectTotals(*s, F, {expected[i].freezing, expected[i].count, expected[i].latency});
    ExpectTotals(*s, M, {0, 0, 1.0f});
    ExpectTotals(*s, I, {0, 0, 1.0f});
  }
  ExpectTotals(analyser.GetWholeTrack(), F, {3.5f, 1, 0.25f});
  ExpectTotals(analyser.GetWholeTrack(), M, {0, 0, 3.5f});
  EXPECT_TRUE(analyser.IsTimeUp(track, 103.01f));
  EXPECT_FALSE(analyser.IsTimeUp(track, 103.0f));
}

// Tracks over three segments with short interruptions, at 4 frames per
// second (windows close at 0.5 s, 1.0 s, ...; points every 0.25 s from
// 0.25 s), platform defaults, 4 mm per pixel. Every value below was worked
// out by hand from the classification, filter and accumulation rules; the
// same points analysed again must give them too.
TEST_F(TrackAnalyzerTest, TracksAcrossSegmentsWithShortInterruptionsGiveHandWorkedResults) {
  context.AddPlan("Halves", 4, 1, 2, 2);  // adaptation 2 s: [0, 2], [2, 4], [4, 6] sound
  context.AddPlan("Thirds", 6, 1, 3, 3);  // adaptation 3 s: [0, 3], [3, 6], [6, 9] sound
  struct Segment {
    float distance_mm;
    StateTotals mobility, immobility, freezing;
  };
  struct Case {
    const char* name;
    const char* plan;
    int adapt_s;
    const char* windows;
    bool point_past_end;  // one more point 0.25 s after the last window
    std::vector<Episode> episodes;
    Segment segments[3];
    Segment whole;
    float duration;
    std::vector<float> speeds;
    int speed_count;
    int current_state;
  };
  const Case cases[] = {
      {// Freezing broken by one Mobility window just after the first boundary:
       // the window is given to Freezing when it resumes, in the segment then
       // current (latency 0 there: the state was carried in). Mobility is
       // confirmed at 5.5 s from 4.0 s; the Immobility window at the end is
       // unconfirmed, and it and the point past the end go to Mobility.
       "freezing interrupted after a boundary, then mobility",
       "Halves",
       2,
       "FFFFMFFFMMMI",
       true,
       {{0.25f, 4.0f, F}, {4.0f, 5.5f, M}},
       {{0, {0, 0, 2}, {0, 0, 2}, {2.0f, 1, 0.25f}},
        {104, {0, 0, 2}, {0, 0, 2}, {2.0f, 0, 0}},
        {312, {2.25f, 1, 0}, {0, 0, 2}, {0, 0, 2}}},
       {416, {2.25f, 1, 4.0f}, {0, 0, 6.25f}, {4.0f, 1, 0.25f}},
       6.25f,
       {0, 0, 104, 0, 156, 156, 0},
       6,
       M},
      {// The interruption closes just before the boundary and Freezing resumes
       // after it: the interruption is counted in the second segment. The
       // Immobility episode that began at 3.0 s is confirmed at 4.5 s in the
       // third segment, so its latency is 0 there and 4.0 s for the track.
       // Stopped by the operator, with unconfirmed Freezing at the end.
       "freezing interrupted before a boundary, then immobility",
       "Halves",
       2,
       "FFFMFFIIIFF",
       false,
       {{0.25f, 3.0f, F}, {3.0f, 4.5f, I}},
       {{104, {0, 0, 2}, {0, 0, 2}, {2.0f, 1, 0.25f}},
        {0, {0, 0, 2}, {0, 0, 2}, {2.0f, 0, 0}},
        {0, {0, 0, 2}, {1.5f, 1, 0}, {0, 0, 2}}},
       {104, {0, 0, 5.5f}, {1.5f, 1, 4.0f}, {4.0f, 1, 0.25f}},
       5.5f,
       {0, 52, 52, 0, 0, 0},
       5,
       I},
      {// Freezing confirmed in the second segment from 2.0 s, broken once at
       // 4.5 s, gets 4 s there and is cut back to the segment's 3 s; carried
       // into the third segment, Immobility then begins 0.5 s after its start
       // and takes the last Freezing window and the time past the end.
       "freezing across two boundaries with an interruption",
       "Thirds",
       3,
       "MMMMFFFFMFFFFIIIFI",
       true,
       {{0.25f, 2.0f, M}, {2.0f, 6.5f, F}, {6.5f, 8.5f, I}},
       {{364, {3.0f, 1, 0.25f}, {0, 0, 3}, {0, 0, 3}},
        {104, {0, 0, 3}, {0, 0, 3}, {3.0f, 1, 0}},
        {0, {0, 0, 3}, {2.75f, 1, 0.5f}, {0.5f, 0, 0}}},
       {468, {3.0f, 1, 0.25f}, {2.75f, 1, 6.5f}, {3.5f, 1, 3.0f}},
       9.25f,
       {104, 208, 52, 0, 104, 0, 0, 0, 0, 0},
       9,
       I},
  };
  auto expect_results = [this](const Case& c) {
    ExpectEpisodes(*channel->StateSet, c.episodes);
    ASSERT_EQ(analyser.GetSegmentCount(), 3);
    auto expect_segment = [](const CSegmentStats& actual, const Segment& expected) {
      EXPECT_NEAR(actual.Distance, expected.distance_mm, 1e-3);
      ExpectTotals(actual, M, expected.mobility);
      ExpectTotals(actual, I, expected.immobility);
      ExpectTotals(actual, F, expected.freezing);
    };
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << "segment " << i);
      expect_segment(*analyser.GetSegment(i), c.segments[i]);
    }
    SCOPED_TRACE("whole track");
    EXPECT_FLOAT_EQ(track.TrackDuration, c.duration);
    EXPECT_EQ(analyser.GetWholeTrack().StartTime, 0.0f);
    EXPECT_FLOAT_EQ(analyser.GetWholeTrack().EndTime, c.duration);
    expect_segment(analyser.GetWholeTrack(), c.whole);
    ASSERT_EQ(channel->SpeedSet->GetCount(), c.speed_count);
    ASSERT_EQ(c.speeds.size(), static_cast<std::size_t>(c.speed_count) + 1);
    for (std::size_t s = 0; s < c.speeds.size(); ++s) {
      EXPECT_NEAR(channel->SpeedSet->GetData()[s], c.speeds[s], 1e-3) << "second " << s;
    }
    EXPECT_EQ(analyser.GetCurrentState(), c.current_state);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    track.SetIOPlanName(c.plan);
    track.AdaptTime = c.adapt_s;
    std::vector<TrackPoint> points = MakeWindows(4, c.windows, 0.25f);
    if (c.point_past_end) {
      TrackPoint past = points.back();
      past.time += 0.25f;
      points.push_back(past);
    }
    const std::vector<int> results = RunLive(points);
    for (std::size_t k = 0; k < results.size(); ++k) {
      const bool past_end = c.point_past_end && k + 1 == results.size();
      EXPECT_EQ(results[k], past_end ? 1 : 0) << "point " << k + 1;
    }
    {
      SCOPED_TRACE("live");
      expect_results(c);
    }
    ASSERT_TRUE(analyser.ReanalyseTrack(track));
    {
      SCOPED_TRACE("re-analysed");
      expect_results(c);
    }
  }
  EXPECT_TRUE(context.sink.texts.empty());
}

TEST_F(TrackAnalyzerTest, EarlyStopLeavesLaterSegmentsEmptyWithLatencyZero) {
  track.SetIOPlanName("Short");
  track.AdaptTime = 1;
  RunLive(MakeWindows(4, "FFF", 0.25f));  // stopped at 1.5 s
  ExpectTotals(*analyser.GetSegment(0), F, {1.0f, 1, 0.25f});
  ExpectTotals(*analyser.GetSegment(1), F, {0.5f, 0, 0});
  ExpectTotals(*analyser.GetSegment(1), M, {0, 0, 1.0f});
  const CSegmentStats* never = analyser.GetSegment(2);
  for (int s : {M, I, F}) ExpectTotals(*never, s, {0, 0, 0});
  EXPECT_EQ(never->Distance, 0.0f);
  ExpectTotals(analyser.GetWholeTrack(), F, {1.5f, 1, 0.25f});
  ExpectTotals(analyser.GetWholeTrack(), I, {0, 0, 1.5f});
}

TEST_F(TrackAnalyzerTest, EpisodeCountsInTheSegmentCurrentWhenItIsConfirmed) {
  track.SetIOPlanName("Short");
  track.AdaptTime = 2;  // segments [0, 2], [2, 3], [3, 4] (sound); end time 4 s
  // Freezing to 2.0 s, then moving: the change has lasted more than the 1 s
  // minimum at 3.5 s, so a Mobility episode [2.0, 3.5] is counted in the
  // segment current then, [3, 4], with latency 0 (it began before it).
  RunLive(MakeWindows(4, "FFFFMMM", 0.25f));
  ExpectEpisodes(*channel->StateSet, {{0.25f, 2.0f, F}, {2.0f, 3.5f, M}});
  ExpectTotals(*analyser.GetSegment(0), F, {2.0f, 1, 0.25f});
  // [2, 3] was current, but none of its windows counted: no durations, and
  // every latency is its duration.
  for (int s : {M, I, F}) ExpectTotals(*analyser.GetSegment(1), s, {0, 0, 1.0f});
  ExpectTotals(*analyser.GetSegment(2), M, {1.5f, 1, 0});
  ExpectTotals(analyser.GetWholeTrack(), M, {1.5f, 1, 3.0f});
  ExpectTotals(analyser.GetWholeTrack(), F, {2.0f, 1, 0.25f});
  // Each Mobility window's distance goes to the segment it closed in.
  EXPECT_NEAR(analyser.GetSegment(1)->Distance, 2 * 26 * 4.0f, 1e-3);
  EXPECT_NEAR(analyser.GetSegment(2)->Distance, 26 * 4.0f, 1e-3);
  EXPECT_NEAR(analyser.GetWholeTrack().Distance, 3 * 26 * 4.0f, 1e-3);
}

// A context test: a plan of one 20 s period without any stimulus, after 1 s
// of adaptation, is analysed in its two segments [0, 1] and [1, 21] like any
// other plan, live and again from the stored points. Values worked out by
// hand: Mobility to 1.0 s, Freezing confirmed at 2.5 s from 1.0 s, and an
// unconfirmed Immobility tail of 1 s that goes to Freezing at the end.
TEST_F(TrackAnalyzerTest, PlanWithoutStimuliIsAnalysedInItsAdaptationAndPeriod) {
  track.SetIOPlanName("Silent");
  track.AdaptTime = 1;
  RunLive(MakeWindows(4, "MMFFFFII", 0.25f));
  for (const char* pass : {"live", "re-analysed"}) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(analyser.GetSegmentCount(), 2);
    const CSegmentStats& adaptation = *analyser.GetSegment(0);
    const CSegmentStats& period = *analyser.GetSegment(1);
    EXPECT_EQ(adaptation.StartTime, 0.0f);
    EXPECT_EQ(adaptation.EndTime, 1.0f);
    EXPECT_EQ(period.StartTime, 1.0f);
    EXPECT_EQ(period.EndTime, 21.0f);
    ExpectEpisodes(*channel->StateSet, {{0.25f, 1.0f, M}, {1.0f, 3.0f, F}});
    ASSERT_EQ(channel->SpeedSet->GetCount(), 4);
    const std::vector<float> speeds = {104, 52, 0, 0, 0};
    for (std::size_t i = 0; i < speeds.size(); ++i) {
      EXPECT_NEAR(channel->SpeedSet->GetData()[i], speeds[i], 1e-3) << "second " << i;
    }
    EXPECT_NEAR(adaptation.Distance, 156, 1e-3);
    ExpectTotals(adaptation, M, {1.0f, 1, 0.25f});
    ExpectTotals(adaptation, I, {0, 0, 1.0f});
    ExpectTotals(adaptation, F, {0, 0, 1.0f});
    EXPECT_EQ(period.Distance, 0.0f);
    ExpectTotals(period, M, {0, 0, 20.0f});
    ExpectTotals(period, I, {0, 0, 20.0f});
    ExpectTotals(period, F, {3.0f, 1, 0});
    const CSegmentStats& whole = analyser.GetWholeTrack();
    EXPECT_EQ(whole.EndTime, 4.0f);
    EXPECT_NEAR(whole.Distance, 156, 1e-3);
    ExpectTotals(whole, M, {1.0f, 1, 0.25f});
    ExpectTotals(whole, I, {0, 0, 4.0f});
    ExpectTotals(whole, F, {3.0f, 1, 1.0f});
    ASSERT_TRUE(analyser.ReanalyseTrack(track));
  }
  EXPECT_TRUE(context.sink.texts.empty());
}

TEST_F(TrackAnalyzerTest, TrackWhosePlanIsMissingIsRefusedWithAMessage) {
  RunLive(MakeWindows(4, "FFF", 0.25f));
  std::vector<MouseStateRecord> stored(
      channel->StateSet->GetData(), channel->StateSet->GetData() + channel->StateSet->GetCount());
  const CSegmentStats before = *analyser.GetSegment(0);

  track.SetIOPlanName("Gone");
  EXPECT_FALSE(analyser.ReanalyseTrack(track));
  ASSERT_EQ(context.sink.texts.size(), 1u);
  EXPECT_EQ(context.sink.texts[0], "刺激方案Gone不存在, 无法分析轨迹A-动物 1-1");
  // Nothing was analysed and the earlier results stay.
  ASSERT_EQ(channel->StateSet->GetCount(), static_cast<int>(stored.size()));
  EXPECT_EQ(std::memcmp(channel->StateSet->GetData(), stored.data(),
                        stored.size() * sizeof(MouseStateRecord)),
            0);
  EXPECT_EQ(std::memcmp(analyser.GetSegment(0), &before, sizeof before), 0);

  EXPECT_FALSE(analyser.StartLiveAnalysis(track, 0));
  EXPECT_EQ(context.sink.texts.size(), 2u);
  EXPECT_EQ(track.GetTrackDate(), "2024-05-06 07:08:09");  // from the first start only
}

TEST_F(TrackAnalyzerTest, TrackWithoutChannelOnThePlatformIsRefusedSilently) {
  CTrackRecord stray("B-动物 1");
  stray.SetIOPlanName("Long");
  EXPECT_FALSE(analyser.StartLiveAnalysis(stray, 0));  // no channel name
  stray.SetTrackChannel("通道9", &platform);
  EXPECT_FALSE(analyser.BindTrack(stray));
  EXPECT_FALSE(analyser.ReanalyseTrack(stray));
  EXPECT_FALSE(analyser.GetChannel());
  EXPECT_TRUE(context.sink.texts.empty());
}

TEST_F(TrackAnalyzerTest, StartEmptiesTheSetsAndStampsTheTrack) {
  RunLive(MakeWindows(4, "MMM", 0.25f));
  ASSERT_GT(channel->StateSet->GetCount(), 0);
  ASSERT_TRUE(analyser.StartLiveAnalysis(track, 42.0f));
  EXPECT_EQ(channel->PointSet->GetCount(), 0);
  EXPECT_EQ(channel->StateSet->GetCount(), 0);
  EXPECT_EQ(channel->SpeedSet->GetCount(), 0);
  EXPECT_EQ(track.StartTime, 42.0f);
  EXPECT_EQ(track.GetTrackDate(), "2024-05-06 07:08:09");
  EXPECT_EQ(analyser.GetFrameRate(), 4);
  EXPECT_FLOAT_EQ(analyser.GetScale(), 4.0f);
}

// A long pseudo-random walk at 15 frames per second over several segments:
// analysing the stored points again must reproduce every result bit for bit.
TEST_F(TrackAnalyzerTest, ReanalysisOfTheStoredPointsReproducesTheLiveResults) {
  context.AddPlan("Cycles", 20, 3, 4, 6);  // adaptation and 3 x 3 segments; ends at 90 s
  track.SetIOPlanName("Cycles");
  track.FrameRate = 15;
  std::mt19937 random(12345);
  std::vector<TrackPoint> points;
  int x = 150, y = 150;
  for (int k = 0; k < 15 * 95; ++k) {
    const bool moving = (k / 40) % 3 == 0;
    if (moving) {
      x = std::clamp(x + static_cast<int>(random() % 9) - 4, 100, 200);
      y = std::clamp(y + static_cast<int>(random() % 9) - 4, 100, 200);
    }
    const float area = (k / 25) % 2 == 0 ? static_cast<float>(random() % 100) / 500.0f : 0.0f;
    points.push_back(TrackPoint::Make(0.03f + static_cast<float>(k) / 15.0f, area, x, y));
  }
  RunLive(points);
  ASSERT_GT(channel->StateSet->GetCount(), 3);

  const std::vector<MouseStateRecord> states(
      channel->StateSet->GetData(), channel->StateSet->GetData() + channel->StateSet->GetCount());
  const int speed_count = channel->SpeedSet->GetCount();
  const std::vector<float> speeds(channel->SpeedSet->GetData(),
                                  channel->SpeedSet->GetData() + speed_count + 1);
  std::vector<CSegmentStats> segments;
  for (int i = 0; i < analyser.GetSegmentCount(); ++i) segments.push_back(*analyser.GetSegment(i));
  const CSegmentStats whole = analyser.GetWholeTrack();
  ASSERT_EQ(segments.size(), 10u);

  ASSERT_TRUE(analyser.ReanalyseTrack(track));
  ASSERT_EQ(channel->StateSet->GetCount(), static_cast<int>(states.size()));
  EXPECT_EQ(std::memcmp(channel->StateSet->GetData(), states.data(),
                        states.size() * sizeof(MouseStateRecord)),
            0);
  ASSERT_EQ(channel->SpeedSet->GetCount(), speed_count);
  EXPECT_EQ(std::memcmp(channel->SpeedSet->GetData(), speeds.data(), speeds.size() * sizeof(float)),
            0);
  ASSERT_EQ(analyser.GetSegmentCount(), static_cast<int>(segments.size()));
  for (int i = 0; i < analyser.GetSegmentCount(); ++i) {
    EXPECT_EQ(std::memcmp(analyser.GetSegment(i), &segments[static_cast<std::size_t>(i)],
                          sizeof(CSegmentStats)),
              0)
        << "segment " << i;
  }
  EXPECT_EQ(std::memcmp(&analyser.GetWholeTrack(), &whole, sizeof whole), 0);
  EXPECT_TRUE(context.sink.texts.empty());

  // The closed segments add up to the track: every second is in one state.
  float total = 0;
  for (const CSegmentStats& s : segments) {
    total += s.MobilityDuration + s.ImmobilityDuration + s.FreezingDuration;
  }
  EXPECT_NEAR(total, track.TrackDuration, 1e-3);
}

TEST_F(TrackAnalyzerTest, ChangedThresholdsApplyFromTheNextWindow) {
  platform.StateContinuesThresh = 0;
  ASSERT_TRUE(analyser.StartLiveAnalysis(track, 0));
  const std::vector<TrackPoint> points = MakeWindows(4, "MMMM", 0.25f);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i == 4) {  // window 2 is half built: it is classified with the new values
      platform.MobilityThreshold = 1000;
      analyser.ReadThresholds();
    }
    track.AddTrackPoint(points[i].time, points[i].value, points[i].x, points[i].y);
    analyser.AnalyseSample(track);
  }
  ExpectEpisodes(*channel->StateSet, {{0.25f, 1.0f, M}, {1.0f, 2.0f, F}});
}

// The program's context reads plans from the user's plan library.
TEST(TrackingContext, AnalyserTakesItsPlanFromTheLibrary) {
  CTestDatabase database;
  CPlanCollection library(database.connection());
  CStimulusPlan stored("声音方案");
  stored.PeriodTime = 60;
  stored.PeriodCount = 2;
  stored.AddSignal(CCountedPtr<CStimulusSignal>(new CVoiceStimulus(10, 20, 60, 0, 100)));
  ASSERT_TRUE(library.SaveNewPlan(stored));

  CPlatform platform;
  platform.AddPlatformChannel(CCountedPtr<CChannel>(new CChannel("通道1")));
  CTrackingContext context(&library, database.sink);
  context.SetCurrentPlatform(&platform);
  CTrackAnalyzer analyser(context);
  CTrackRecord track("A-动物 1");
  track.SetTrackName("A-动物 1-1");
  track.SetIOPlanName("声音方案");
  track.SetTrackChannel("通道1", &platform);
  ASSERT_TRUE(analyser.StartLiveAnalysis(track, 0));
  // [0,30] [30,40] [40,60] sound [60,90] [90,100] [100,120] sound [120,150]
  ASSERT_EQ(analyser.GetSegmentCount(), 7);
  EXPECT_EQ(analyser.GetSegment(2)->StartTime, 40.0f);
  EXPECT_EQ(analyser.GetSegment(2)->VoiceFlag, 1);
  EXPECT_EQ(analyser.GetEndTime(), 150);
  // The local time, as "%Y-%m-%d %H:%M:%S".
  const std::string date = track.GetTrackDate();
  ASSERT_EQ(date.size(), 19u);
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[10], ' ');
  EXPECT_EQ(date[16], ':');
  EXPECT_TRUE(database.sink.texts.empty());

  ASSERT_TRUE(library.DeletePlan("声音方案"));
  EXPECT_FALSE(analyser.StartLiveAnalysis(track, 0));
  EXPECT_EQ(database.sink.texts,
            std::vector<std::string>{"刺激方案声音方案不存在, 无法分析轨迹A-动物 1-1"});
  EXPECT_EQ(analyser.GetSegmentCount(), 7);  // unchanged
}

// Runs the filter over windows of 0.5 s ending at 0.5, 1.0, ... with a
// minimum duration of 1.0 s; gives its results and checks what every
// sequence must keep: contiguous episodes starting with the first window,
// and each second the filter reports counted exactly once.
std::vector<int> FilterWindows(const std::vector<int>& windows, CMouseStateArray& set) {
  set.PushBack(MouseStateRecord{7, 8, 1});  // emptied by Bind
  CStateEpisodeFilter filter;
  filter.Reset();
  filter.SetMinimumDuration(1.0f);
  filter.Bind(&set);
  std::vector<int> results;
  float counted = 0;
  for (std::size_t j = 0; j < windows.size(); ++j) {
    MouseStateRecord out{};
    const int r = filter.Filter(0.5f * static_cast<float>(j), 0.5f * static_cast<float>(j + 1),
                                windows[j], out);
    if (r >= 0) counted += out.end - out.start;
    results.push_back(r);
  }
  ExpectContiguousEpisodes(set);
  if (set.GetCount() > 0) {
    EXPECT_EQ(set.GetAt(0)->start, 0.0f);
    EXPECT_FLOAT_EQ(counted, set.GetAt(set.GetCount() - 1)->end);
  }
  return results;
}

TEST(StateEpisodeFilter, MergesShortInterruptionsAndConfirmsLongChanges) {
  struct Case {
    const char* name;
    std::vector<int> windows;
    std::vector<int> results;
    std::vector<Episode> episodes;
  };
  const Case cases[] = {
      {"X X Y X: Y given to X when X returns", {M, M, I, M}, {0, 1, -1, 1}, {{0, 1.5f, M}}},
      {"X Y Y Y: Y confirmed once it lasted more than 1 s",
       {M, I, I, I},
       {0, -1, -1, 0},
       {{0, 0.5f, M}, {0.5f, 2.0f, I}}},
      {"X Y Z: Y given to X when Z starts", {M, I, F}, {0, -1, 1}, {{0, 1.0f, M}}},
      {"X Y Y Y X X: confirmed Y, then X pending",
       {F, I, I, I, F, F},
       {0, -1, -1, 0, -1, -1},
       {{0, 0.5f, F}, {0.5f, 2.0f, I}}},
      // After an interruption was handed over, the window of the episode's
      // own state that closed it belongs to the episode too: the next change
      // gives it, so the episode that follows starts where it ends.
      {"X Y X Z Z Z: X's window after the interruption stays X's",
       {F, M, F, I, I, I},
       {0, -1, 1, 1, -1, 0},
       {{0, 1.5f, F}, {1.5f, 3.0f, I}}},
      {"X Y X Y Y Y: the same when Y returns for good",
       {F, M, F, M, M, M},
       {0, -1, 1, 1, -1, 0},
       {{0, 1.5f, F}, {1.5f, 3.0f, M}}},
      {"X Y X Y X Y: a flicker stays X",
       {F, M, F, M, F, M},
       {0, -1, 1, 1, 1, 1},
       {{0, 2.5f, F}}},
      {"X X Y X Z Z Z: the same after the episode grew",
       {F, F, M, F, I, I, I},
       {0, 1, -1, 1, 1, -1, 0},
       {{0, 2.0f, F}, {2.0f, 3.5f, I}}},
      {"X Y Z X Y Y Y: two interruptions in a row, then a change",
       {F, M, I, F, M, M, M},
       {0, -1, 1, 1, 1, -1, 0},
       {{0, 2.0f, F}, {2.0f, 3.5f, M}}},
      {"X Y Y Y X Z Z Z: a lone X window after confirmed Y goes to Y",
       {F, I, I, I, F, M, M, M},
       {0, -1, -1, 0, -1, 1, -1, 0},
       {{0, 0.5f, F}, {0.5f, 2.5f, I}, {2.5f, 4.0f, M}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMouseStateArray set;
    EXPECT_EQ(FilterWindows(c.windows, set), c.results);
    ExpectEpisodes(set, c.episodes);
  }
}

// Whatever the windows, the episodes stay contiguous and every second is
// counted once.
TEST(StateEpisodeFilter, EpisodesStayContiguousForAnySequence) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> state(0, 2);
  std::uniform_int_distribution<int> run(1, 4);  // windows in a row of one state
  for (int sequence = 0; sequence < 200; ++sequence) {
    std::vector<int> windows;
    while (windows.size() < 60) {
      windows.insert(windows.end(), static_cast<std::size_t>(run(random)), state(random));
    }
    SCOPED_TRACE(testing::Message() << "sequence " << sequence);
    CMouseStateArray set;
    FilterWindows(windows, set);
  }
}

TEST(SpeedSeries, StepCrossingIntoANewSecondBelongsToIt) {
  CTrackArray speeds;
  CSpeedSeries series;
  series.Reset();
  series.SetScale(2.0f);
  series.Bind(&speeds);
  series.AddStep(3.2f, 1.0f);
  series.AddStep(3.9f, 2.0f);
  series.AddStep(5.1f, 4.0f);
  series.Flush();
  EXPECT_EQ(speeds.GetData()[0], 0.0f);  // second 0 stored when second 3 began
  EXPECT_EQ(speeds.GetData()[3], 6.0f);
  EXPECT_EQ(speeds.GetData()[4], 0.0f);
  EXPECT_EQ(speeds.GetData()[5], 8.0f);
  EXPECT_EQ(speeds.GetCount(), 5);

  // Points all in second 0 leave the speed set empty.
  CTrackArray still;
  CSpeedSeries first_second;
  first_second.Reset();
  first_second.Bind(&still);
  first_second.AddStep(0.5f, 3.0f);
  first_second.Flush();
  EXPECT_EQ(still.GetCount(), 0);
}

TEST(StateAccumulator, FirstEpisodeCountsWhateverItsState) {
  for (int first : {M, I, F}) {
    SCOPED_TRACE(first);
    CSegmentStats segment(10, 20, 0, 0, 0, 0);
    CStateAccumulator accumulator;
    accumulator.Reset();
    accumulator.SetScale(1.0f);
    accumulator.SwitchSegment(&segment);
    accumulator.AddEpisode(first, 12.5f, 13.0f);
    ExpectTotals(segment, first, {0.5f, 1, 2.5f});
  }
}

TEST(StateAccumulator, ClosingASegmentFixesItAndSetsUnsetLatencies) {
  CSegmentStats first(0, 10, 0, 0, 0, 0);
  CSegmentStats second(10, 14, 0, 0, 0, 0);
  CSegmentStats never(14, 20, 0, 0, 0, 0);
  CStateAccumulator accumulator;
  accumulator.Reset();
  accumulator.SetScale(0.5f);
  accumulator.SwitchSegment(&first);
  accumulator.AddEpisode(F, -0.2f, 4.0f);  // began before the segment: latency 0
  accumulator.AddDistance(8);
  accumulator.AddEpisode(M, 4.0f, 9.0f);
  accumulator.SwitchSegment(&second);
  EXPECT_NEAR(first.FreezingLatency, 0, 1e-6);
  EXPECT_NEAR(first.MobilityLatency, 4.0f, 1e-6);
  EXPECT_NEAR(first.ImmobilityLatency, 10.0f, 1e-6);  // unset: the segment's duration
  EXPECT_NEAR(first.MobilityDuration, 5.8f, 1e-5);    // 10 - 4.2 after the rounding fix
  EXPECT_NEAR(first.Distance, 4.0f, 1e-6);            // pixels times the scale
  accumulator.ExtendState(M, 1.0f);                   // carried into the new segment
  accumulator.CloseSegment();
  ExpectTotals(second, M, {1.0f, 0, 0});
  ExpectTotals(second, F, {0, 0, 4.0f});
  EXPECT_EQ(never.MobilityLatency, CSegmentStats::kUnsetLatency);
}

TEST(PointDistance, IsEuclideanOnIntegerDifferences) {
  EXPECT_FLOAT_EQ(PointDistance(0, 0, 3, 4), 5.0f);
  EXPECT_FLOAT_EQ(PointDistance(-3, 10, 0, 6), 5.0f);
  EXPECT_FLOAT_EQ(PointDistance(7, 7, 7, 7), 0.0f);
}

}  // namespace
