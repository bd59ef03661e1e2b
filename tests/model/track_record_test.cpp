/*
 * Checks how a track record works on the point, state and speed sets of a channel. SetTrackChannel
 * looks the channel up by name in a platform, and from then on the record reads and writes the
 * channel's own sets, not copies. Tracks bound to one channel therefore see each other's data, and
 * resetting or destroying one empties the sets for all of them. Without a live channel the getters
 * return null and the writers return false.
 */
#include "model/track_record.h"

#include <gtest/gtest.h>

#include <memory>

#include "model/platform.h"

namespace {

class TrackRecord : public ::testing::Test {
 protected:
  // Tests bind by exact name, so "absent" and the lower-case "a" must stay out of this platform.
  void SetUp() override {
    platform_.AddPlatformChannel(CCountedPtr<CChannel>(new CChannel("A")));
    platform_.AddPlatformChannel(CCountedPtr<CChannel>(new CChannel("B")));
  }
  CPlatform platform_;
};

}  // namespace

TEST_F(TrackRecord, NewTrackHasItsDefaults) {
  const CTrackRecord track("组1-动物 3");
  EXPECT_EQ(track.GetMouseName(), "组1-动物 3");
  EXPECT_EQ(track.GetTrackName(), "");
  EXPECT_EQ(track.FrameRate, 10);
  EXPECT_EQ(track.AdaptTime, 30);
  EXPECT_EQ(track.TrackRecordID, -1);
  EXPECT_FALSE(track.HasData);
  EXPECT_EQ(track.GetPointSet(), nullptr);
  EXPECT_EQ(track.GetStateSet(), nullptr);
  EXPECT_EQ(track.GetSpeedSet(), nullptr);
  EXPECT_TRUE(track.IsTrackSetEmpty());
}

TEST_F(TrackRecord, BindingTakesTheChannelsBuffers) {
  CTrackRecord track("m");
  track.SetTrackChannel("absent", &platform_);
  // The name is recorded even when the lookup fails, so a channel name alone does not prove that
  // the track is bound.
  EXPECT_EQ(track.GetChannelName(), "absent");
  EXPECT_EQ(track.GetPointSet(), nullptr);  // unbound, so nothing to append to
  EXPECT_FALSE(track.AddTrackPoint(1, 0, 1, 1));

  track.SetTrackChannel("A", &platform_);
  CCountedPtr<CChannel> a;
  ASSERT_TRUE(platform_.FindChannel("A", a));
  EXPECT_EQ(track.GetPointSet(), a->PointSet.get());
  EXPECT_EQ(track.GetStateSet(), a->StateSet.get());
  EXPECT_EQ(track.GetSpeedSet(), a->SpeedSet.get());
  // A name the platform does not have keeps the earlier binding.
  track.SetTrackChannel("a", &platform_);
  EXPECT_EQ(track.GetPointSet(), a->PointSet.get());
  track.SetTrackChannel("B", nullptr);
  EXPECT_EQ(track.GetPointSet(), a->PointSet.get());
}

TEST_F(TrackRecord, PointsAreTimedFromTheStart) {
  CTrackRecord track("m");
  track.SetTrackChannel("A", &platform_);
  track.StartTime = 100.0f;
  // AddTrackPoint takes a clock time and subtracts StartTime, so 100.5 is stored as 0.5.
  // AppendTrackPoint stores its time as given, which is why the second point stays at 3.0 and
  // later sets the duration.
  ASSERT_TRUE(track.AddTrackPoint(100.5f, 0.25f, -1, 2));
  ASSERT_TRUE(track.AppendTrackPoint(3.0f, 0.5f, PackXY(640, 480)));
  const TrackPoint* first = track.GetPointSet()->GetAt(0);
  EXPECT_FLOAT_EQ(first->time, 0.5f);
  EXPECT_EQ(first->x, -1);
  EXPECT_EQ(first->y, 2);
  EXPECT_EQ(track.GetPointSet()->GetAt(1)->x, 640);

  // The duration follows the last point only for a track with data.
  track.UpdateTrackDuration();
  EXPECT_EQ(track.TrackDuration, 0.0f);
  track.HasData = true;
  track.UpdateTrackDuration();
  EXPECT_EQ(track.TrackDuration, 3.0f);

  track.TrackRecordID = 4;
  track.SetSpeed(2, 1.5f);
  track.AppendMouseState({0, 1, 2});
  // Reset clears the three sets of the bound channel but keeps the binding, so the getters below
  // still return sets. It also takes back the record ID and HasData.
  track.Reset();
  EXPECT_TRUE(track.IsTrackSetEmpty());
  EXPECT_EQ(track.GetStateSet()->GetCount(), 0);
  EXPECT_EQ(track.GetSpeedSet()->GetData()[2], 0.0f);
  EXPECT_EQ(track.TrackRecordID, -1);
  EXPECT_FALSE(track.HasData);
}

TEST_F(TrackRecord, TracksOfAChannelShareItsSets) {
  // Held by pointer so that the test can destroy this track while the second one is still bound.
  auto first = std::make_unique<CTrackRecord>("m-1");
  CTrackRecord second("m-2");
  first->SetTrackChannel("A", &platform_);
  second.SetTrackChannel("A", &platform_);
  first->AddTrackPoint(1, 0, 5, 5);
  first->AppendMouseState({0, 1, 0});
  first->SetSpeed(3, 2.0f);
  EXPECT_FALSE(second.IsTrackSetEmpty());
  // Destroying a track empties the channel's buffers for every track.
  first.reset();
  EXPECT_TRUE(second.IsTrackSetEmpty());
  EXPECT_EQ(second.GetStateSet()->GetCount(), 0);
  EXPECT_EQ(second.GetSpeedSet()->GetCount(), 0);
  EXPECT_EQ(second.GetSpeedSet()->GetData()[3], 0.0f);
}

TEST_F(TrackRecord, SetsNeverDangleWhenTheChannelGoes) {
  CTrackRecord track("m");
  track.SetTrackChannel("A", &platform_);
  track.AddTrackPoint(1, 0, 1, 1);
  // Removing the channel frees its buffers: the track sees none.
  ASSERT_TRUE(platform_.RemoveChannel("A"));
  EXPECT_EQ(track.GetPointSet(), nullptr);
  EXPECT_TRUE(track.IsTrackSetEmpty());
  EXPECT_FALSE(track.AddTrackPoint(2, 0, 1, 1));
  EXPECT_FALSE(track.AppendMouseState({0, 1, 0}));
  EXPECT_FALSE(track.SetSpeed(0, 1));
  // Neither call may touch the missing sets, even with HasData set as if there were points to
  // measure.
  track.Reset();
  track.HasData = true;
  track.UpdateTrackDuration();

  // A platform that goes leaves its channels alive for the tracks bound to
  // them.
  auto platform = std::make_unique<CPlatform>();
  platform->AddPlatformChannel(CCountedPtr<CChannel>(new CChannel("C")));
  CTrackRecord other("n");
  other.SetTrackChannel("C", platform.get());
  // This differs from RemoveChannel above: here the channel and its buffers outlive the platform,
  // and the track can go on recording.
  platform.reset();
  EXPECT_TRUE(other.AddTrackPoint(1, 0, 1, 1));
  EXPECT_FALSE(other.IsTrackSetEmpty());
}
