/*
 * Drives a map that ties a platform channel to the track and analyser of the test running on it.
 * The fixture builds three channels, one plan, three tracks and three analysers, and every test
 * goes through the same map: Insert starts a test, FeedTarget turns an image position into a
 * channel and then into a point, and Remove ends the test. Results are read back from the point
 * and state sets of the channels, which the fixture shares with the platform. The map is handed
 * raw pointers, while the fixture keeps ownership of the tracks and analysers.
 */
#include "tracking/channel_test_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/region_shape.h"
#include "model/track_record.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/track_analyzer.h"

namespace {

// Three channels: A (0, 0)-(100, 100), B (80, 80)-(200, 200) overlapping
// A's corner, C (300, 0)-(400, 100).
class ChannelTestMapTest : public testing::Test {
 protected:
  ChannelTestMapTest() : map(context) {
    AddChannel("A", 0, 0, 100, 100);
    AddChannel("B", 80, 80, 200, 200);
    AddChannel("C", 300, 0, 400, 100);
    context.platform = &platform;
    context.AddPlan("P", 20, 1, 5, 5);  // 30 s adaptation: the test ends at 50 s
    for (int i = 0; i < 3; ++i) {
      // Index i in tracks pairs with index i in analysers. Four frames per second matches the 0.25
      // s steps in which the tests below feed targets.
      tracks.push_back(std::make_unique<CTrackRecord>("A-动物 " + std::to_string(i + 1)));
      tracks.back()->SetTrackName("A-动物 " + std::to_string(i + 1) + "-1");
      tracks.back()->SetIOPlanName("P");
      tracks.back()->FrameRate = 4;
      analysers.push_back(std::make_unique<CTrackAnalyzer>(context));
    }
  }

  // The order of the calls fixes the channel index the map uses: A is 0, B is 1, C is 2. Platform
  // and vector hold the same counted channel, so a test can look at channels[i]->PointSet after a
  // feed.
  void AddChannel(const std::string& name, int x1, int y1, int x2, int y2) {
    CCountedPtr<CChannel> channel(new CChannel(name));
    channel->SetShape(CCountedPtr<CRegionShape>(new CRectRegionShape(x1, y1, x2, y2)));
    platform.AddPlatformChannel(channel);
    channels.push_back(channel);
  }

  CTestTrackingContext context;
  CPlatform platform;
  std::vector<CCountedPtr<CChannel>> channels;
  std::vector<std::unique_ptr<CTrackRecord>> tracks;
  std::vector<std::unique_ptr<CTrackAnalyzer>> analysers;
  // Declared last and therefore destroyed first, while the context, tracks and analysers it was
  // given still exist.
  CChannelTestMap map;
};

TEST_F(ChannelTestMapTest, ChannelAtAPointIsTheFirstRegionContainingIt) {
  struct Case {
    int x, y, channel;
  };
  // Both corners of a rectangle belong to it, so (100, 100) is still A although B contains it too;
  // (101, 101) is the first point on the diagonal that falls to B. -1 stands for no region.
  const Case cases[] = {{50, 50, 0},   {100, 100, 0}, {90, 90, 0},   {150, 150, 1},
                        {101, 101, 1}, {200, 200, 1}, {300, 0, 2},   {250, 50, -1},
                        {-1, 50, -1},  {401, 50, -1}, {201, 150, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(map.FindChannelAt(c.x, c.y), c.channel);
  }
}

TEST_F(ChannelTestMapTest, TargetsBecomePointsOfTheTrackRunningOnTheirChannel) {
  // -5 is a marker that differs from any channel index and from -1, so an unchanged value proves
  // the result was not written.
  SChannelFeedResult untouched{-5, -5, -5, -5};
  EXPECT_EQ(map.FeedTarget(1.0f, 0, 50, 50, untouched), -1);  // no test: nothing searched
  EXPECT_EQ(untouched.channel, -5);

  ASSERT_TRUE(map.Insert(1, tracks[0].get(), analysers[0].get(), 10.0f));
  EXPECT_EQ(tracks[0]->GetChannelName(), "B");
  struct Feed {
    float time;
    int x, y;
    int result, channel;
  };
  // Expected results: 0 for a point stored within the test, 1 for one past the end, -1 for none
  // stored. Once a test runs, the channel is filled in even when the result is -1, as the second
  // row shows.
  const Feed feeds[] = {
      {10.25f, 150, 150, 0, 1},
      {10.5f, 90, 90, -1, 0},     // the overlap belongs to A, which runs no test
      {10.75f, 250, 50, -1, -1},  // no region
      {10.75f, 200, 200, 0, 1},   // the edge is inside
      {60.25f, 150, 150, 1, 1},   // past the end time (50 s)
  };
  for (const Feed& f : feeds) {
    SCOPED_TRACE(f.time);
    SChannelFeedResult result;
    EXPECT_EQ(map.FeedTarget(f.time, 0.5f, f.x, f.y, result), f.result);
    EXPECT_EQ(result.channel, f.channel);
    if (f.result >= 0) {
      EXPECT_EQ(result.track_start_time, 10.0f);
      // The first point reports 0 although it is stored at 0.25 s; later ones report their own
      // offset, such as 10.75 - 10 = 0.75. The exact comparison is sound because 10.25 has an
      // exact float value.
      EXPECT_FLOAT_EQ(result.last_sample_time, f.time == 10.25f ? 0.0f : f.time - 10.0f);
      EXPECT_EQ(result.state, analysers[0]->GetCurrentState());
    }
  }
  // Only the points of channel B's region were stored, relative to the start.
  const CTrackPointArray& points = *channels[1]->PointSet;
  // Three of the five feeds count. The one at 60.25 s is stored as well, at 50.25 s, although it
  // returns 1 for being past the end.
  ASSERT_EQ(points.GetCount(), 3);
  EXPECT_FLOAT_EQ(points.GetAt(0)->time, 0.25f);
  EXPECT_EQ(points.GetAt(1)->x, 200);
  EXPECT_FLOAT_EQ(points.GetAt(2)->time, 50.25f);
  EXPECT_EQ(channels[0]->PointSet->GetCount(), 0);
}

TEST_F(ChannelTestMapTest, SecondStartOnABusyChannelChangesNothing) {
  ASSERT_TRUE(map.Insert(0, tracks[0].get(), analysers[0].get(), 5.0f));
  SChannelFeedResult result;
  // Feeds 5.0 to 7.75 s with x switching between 10 and 23, which stays inside A and is enough
  // movement over time to produce states.
  for (int k = 0; k < 12; ++k) map.FeedTarget(5.0f + 0.25f * k, 0, 10 + 13 * (k % 2), 50, result);
  const CTrackPointArray& points = *channels[0]->PointSet;
  // A copy, because points refers to the live set that the refused Insert might alter.
  const std::vector<TrackPoint> before(points.GetData(), points.GetData() + points.GetCount());
  const int states_before = channels[0]->StateSet->GetCount();
  const std::string date_before = tracks[0]->GetTrackDate();
  ASSERT_GT(states_before, 0);

  EXPECT_FALSE(map.Insert(0, tracks[1].get(), analysers[1].get(), 99.0f));
  // The running test keeps its entry and every point and episode.
  EXPECT_EQ(map.FindTrack(0), tracks[0].get());
  EXPECT_EQ(map.FindAnalyzer(0), analysers[0].get());
  // Asserted before the memcmp, which reads before.size() points from the live array.
  ASSERT_EQ(points.GetCount(), static_cast<int>(before.size()));
  EXPECT_EQ(std::memcmp(points.GetData(), before.data(), before.size() * sizeof(TrackPoint)), 0);
  EXPECT_EQ(channels[0]->StateSet->GetCount(), states_before);
  EXPECT_EQ(tracks[0]->StartTime, 5.0f);
  EXPECT_EQ(tracks[0]->GetTrackDate(), date_before);
  // The refused track was not touched either.
  EXPECT_EQ(tracks[1]->GetChannelName(), "");
  EXPECT_EQ(tracks[1]->StartTime, 0.0f);
  EXPECT_EQ(tracks[1]->GetTrackDate(), "");
  EXPECT_FALSE(analysers[1]->GetChannel());

  // Nor may a running track start again on another channel.
  EXPECT_FALSE(map.Insert(2, tracks[0].get(), analysers[2].get(), 99.0f));
  // Channel 2 was free and its analyser unused, so the track alone was the reason for the refusal.
  // Both refusals are silent.
  EXPECT_EQ(map.ListChannels(), std::vector<int>{0});
  EXPECT_TRUE(context.sink.texts.empty());
}

TEST_F(ChannelTestMapTest, StartIsRefusedForAMissingChannelOrPlan) {
  // 3 is one past the last channel, and -1 is what FindChannelAt returns for no region.
  EXPECT_FALSE(map.Insert(3, tracks[0].get(), analysers[0].get(), 0));
  EXPECT_FALSE(map.Insert(-1, tracks[0].get(), analysers[0].get(), 0));
  EXPECT_TRUE(context.sink.texts.empty());
  tracks[0]->SetIOPlanName("Gone");
  EXPECT_FALSE(map.Insert(0, tracks[0].get(), analysers[0].get(), 0));
  // Unlike a bad channel index, an unknown plan is reported to the operator, once.
  EXPECT_EQ(context.sink.texts.size(), 1u);
  EXPECT_TRUE(map.IsEmpty());
}

TEST_F(ChannelTestMapTest, RemoveFinishesATestWithPointsAndRefusesAnEmptyOne) {
  ASSERT_TRUE(map.Insert(0, tracks[0].get(), analysers[0].get(), 0));
  ASSERT_TRUE(map.Insert(2, tracks[1].get(), analysers[1].get(), 0));
  SChannelFeedResult result;
  // All eight points, up to 2.0 s, land in A, so channel 2 stays without data.
  for (int k = 1; k <= 8; ++k) map.FeedTarget(0.25f * k, 0, 50, 50, result);

  CTrackRecord* track = nullptr;
  CTrackAnalyzer* analyser = nullptr;
  ASSERT_TRUE(map.Remove(0, track, analyser));
  EXPECT_EQ(track, tracks[0].get());
  EXPECT_EQ(analyser, analysers[0].get());
  EXPECT_TRUE(track->HasData);
  EXPECT_FLOAT_EQ(track->TrackDuration, 2.0f);  // finished
  EXPECT_FLOAT_EQ(analyser->GetWholeTrack().EndTime, 2.0f);

  // Channel 2 got no point: the operator is told, the track keeps its flag.
  track = nullptr;
  analyser = nullptr;
  // False here still hands back the track and drops the entry, so a caller must look at the outs
  // to tell an empty test from a missing one.
  EXPECT_FALSE(map.Remove(2, track, analyser));
  EXPECT_EQ(track, tracks[1].get());
  EXPECT_FALSE(track->HasData);
  ASSERT_EQ(context.sink.texts.size(), 1u);
  EXPECT_EQ(context.sink.texts[0], "该通道下动物轨迹数据为空, 请重做实验!");
  EXPECT_TRUE(map.IsEmpty());

  // A second remove finds no entry and leaves the outs alone.
  CTrackRecord* none = tracks[2].get();
  CTrackAnalyzer* no_analyser = analysers[2].get();
  EXPECT_FALSE(map.Remove(0, none, no_analyser));
  EXPECT_EQ(none, tracks[2].get());
  EXPECT_EQ(no_analyser, analysers[2].get());
  EXPECT_EQ(context.sink.texts.size(), 1u);
}

TEST_F(ChannelTestMapTest, ListsRunningAndIdleChannelsInOrder) {
  ASSERT_TRUE(map.Insert(2, tracks[0].get(), analysers[0].get(), 0));
  ASSERT_TRUE(map.Insert(0, tracks[1].get(), analysers[1].get(), 0));
  EXPECT_EQ(map.ListChannels(), (std::vector<int>{0, 2}));
  // The argument names the channels to leave out. Channel 1 runs no test and never appears, so
  // idle means a running test whose channel is not in the list.
  EXPECT_EQ(map.ListIdleChannels({}), (std::vector<int>{0, 2}));
  EXPECT_EQ(map.ListIdleChannels({2}), (std::vector<int>{0}));
  EXPECT_EQ(map.ListIdleChannels({0, 1, 2}), std::vector<int>{});
  EXPECT_EQ(map.FindTrack(1), nullptr);
  EXPECT_EQ(map.FindAnalyzer(1), nullptr);
}

TEST_F(ChannelTestMapTest, ThresholdChangeReachesEveryRunningAnalyser) {
  platform.StateContinuesThresh = 0;
  ASSERT_TRUE(map.Insert(0, tracks[0].get(), analysers[0].get(), 0));
  ASSERT_TRUE(map.Insert(2, tracks[1].get(), analysers[1].get(), 0));
  SChannelFeedResult result;
  // Both animals move 13 pixels per frame: Mobility, until no distance is
  // enough any more.
  for (int k = 1; k <= 8; ++k) {
    // The first four feeds, up to 1.0 s, run under the old threshold, the last four under 1000,
    // which a 13 pixel step cannot reach. ReadThresholds carries the new value to analysers that
    // have already started.
    if (k == 5) {
      platform.MobilityThreshold = 1000;
      map.ReadThresholds();
    }
    map.FeedTarget(0.25f * k, 0, 20 + 13 * (k % 2), 50, result);
    map.FeedTarget(0.25f * k, 0, 320 + 13 * (k % 2), 50, result);
  }
  for (int c : {0, 2}) {
    SCOPED_TRACE(c);
    const CMouseStateArray& states = *channels[static_cast<std::size_t>(c)]->StateSet;
    // One episode from before the change and one from after it, on both channels, so neither
    // analyser was skipped.
    ASSERT_EQ(states.GetCount(), 2);
    EXPECT_EQ(states.GetAt(0)->state, 0);
    EXPECT_EQ(states.GetAt(1)->state, 2);
  }
}

}  // namespace
