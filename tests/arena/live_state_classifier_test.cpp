// The live preview's half-second classification and its minimum-duration
// filter.

#include "arena/live_state_classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/channel.h"
#include "model/platform.h"
#include "model/region_shape.h"

namespace {

// One channel (the default region (100, 100)-(200, 200)) with the default
// thresholds: 25 pixels and 10 % per second, so 12.5 pixels and 0.05 per
// half-second window.
struct OneChannel {
  OneChannel() {
    platform.AddPlatformChannel(MakeCounted<CChannel>("通道1"));
  }
  CPlatform platform;
};

void PlaceChannel(CPlatform& platform, const std::string& name, int x1, int y1, int x2, int y2) {
  auto channel = MakeCounted<CChannel>(name);
  auto* rect = new CRectRegionShape(x1, y1, x2, y2);
  rect->SetRole(CRegionShape::kContourRole);
  channel->SetShape(CCountedPtr<CRegionShape>(rect));
  platform.AddPlatformChannel(channel);
}

// Feeds whole windows of one target: 'M' moves 13 pixels at every frame
// (back and forth), 'I' stays put with an area change of 0.03 per frame, 'F'
// stays put with none.
struct Feeder {
  CLiveStateClassifier& classifier;
  const CPlatform& platform;
  int frame = 0;
  int x = 150;
  int y = 150;

  int Window(char kind) {
    int state = -1;
    for (int i = 0; i < classifier.WindowLength(); ++i) {
      if (kind == 'M') x += (frame % 2 == 0) ? 13 : -13;
      state = classifier.Classify(platform, frame++, x, y, kind == 'I' ? 0.03f : 0.0f);
    }
    return state;
  }
  // The confirmed state after each window.
  std::vector<int> Windows(const std::string& kinds) {
    std::vector<int> states;
    for (char kind : kinds) states.push_back(Window(kind));
    return states;
  }
};

TEST(LiveStateClassifier, WindowIsHalfASecondOfWholeFramesAndAtLeastOne) {
  struct Case {
    int rate;
    double exact;
    int frames;
    float seconds;
  };
  const Case cases[] = {
      {20, 20.0, 10, 0.5f},     // the camera
      {25, 25.0, 12, 0.48f},    // a 25 fps file: 12 frames span 0.48 s
      {30, 29.97, 15, 0.5005f}, // NTSC
      {15, 15.0, 7, 0.4667f},   // before any source opened
      {1, 1.0, 1, 1.0f},
      {0, 0.0, 1, 1.0f},        // never a window of no frames
      {-5, 0.0, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    CLiveStateClassifier classifier;
    classifier.SetFrameRate(c.rate, c.exact);
    EXPECT_EQ(classifier.WindowLength(), c.frames);
    EXPECT_NEAR(classifier.WindowSeconds(), c.seconds, 1e-4);
  }
}

TEST(LiveStateClassifier, StatesAreConfirmedOnlyAfterTheMinimumDuration) {
  struct Case {
    const char* name;
    int rate;
    int min_duration_ms;
    std::string windows;
    std::vector<int> confirmed;  // after each window
  };
  const Case cases[] = {
      // 1 s at 20 fps: the end of the second window of the new state.
      {"1 s at 20 fps", 20, 1000, "MFFF", {-1, -1, 2, 2}},
      // 1 s at 25 fps: two windows span 0.96 s, the third confirms.
      {"1 s at 25 fps", 25, 1000, "MFFF", {-1, -1, -1, 2}},
      // 0.5 s: at once, except the very first window, which only sets the
      // candidate.
      {"0.5 s", 20, 500, "MFI", {-1, 2, 1}},
      {"no minimum", 20, 0, "MFIM", {-1, 2, 1, 0}},
      // A state interrupted before it lasted keeps the one confirmed.
      {"interrupted", 20, 1000, "MMMIIFI", {-1, 0, 0, 0, 1, 1, 1}},
      {"1.5 s at 25 fps", 25, 1500, "MFFFF", {-1, -1, -1, -1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneChannel fixture;
    fixture.platform.StateContinuesThresh = c.min_duration_ms;
    CLiveStateClassifier classifier;
    classifier.SetFrameRate(c.rate, c.rate);
    classifier.Reset(fixture.platform);
    Feeder feeder{classifier, fixture.platform};
    EXPECT_EQ(feeder.Windows(c.windows), c.confirmed);
  }
}

TEST(LiveStateClassifier, FirstWindowMeasuresFromTheCornerAndComparisonsAreStrict) {
  struct Case {
    const char* name;
    int step_px;        // moved once in the window
    float area_change;  // at one frame of the window
    int state;
  };
  const Case cases[] = {
      {"12 px, below 12.5", 12, 0.0f, 2},
      {"13 px", 13, 0.0f, 0},
      {"area exactly at the threshold", 0, 0.05f, 2},
      {"area above", 0, 0.06f, 1},
      {"moving wins over area", 13, 0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneChannel fixture;
    fixture.platform.StateContinuesThresh = 0;
    CLiveStateClassifier classifier;
    classifier.SetFrameRate(20, 20);
    classifier.Reset(fixture.platform);
    // A still animal far from (0, 0): its first window comes out Mobility,
    // measured from the corner.
    for (int f = 0; f < 10; ++f) classifier.Classify(fixture.platform, f, 150, 150, 0.0f);
    EXPECT_EQ(classifier.GetSlot(0).debounce.candidate, 0);
    int state = -1;
    for (int f = 10; f < 20; ++f) {
      state = classifier.Classify(fixture.platform, f, 150 + c.step_px, 150,
                                  f == 10 ? c.area_change : 0.0f);
    }
    EXPECT_EQ(state, c.state);
  }
}

TEST(LiveStateClassifier, FirstChannelFeedsTheChartsOncePerWindowEnd) {
  CPlatform platform;
  PlaceChannel(platform, "通道1", 0, 0, 99, 99);
  PlaceChannel(platform, "通道2", 200, 0, 299, 99);
  CLiveStateClassifier classifier;
  classifier.SetFrameRate(20, 20);
  classifier.Reset(platform);
  int value = 0;
  for (int f = 0; f < 10; ++f) {
    // Channel 1 walks 2 pixels a frame from (10, 10): the first step from
    // (0, 0) is 14.14 px, then 2 px each, 32.14 px in all; 1/64 area each.
    classifier.Classify(platform, f, 10 + 2 * f, 10, 0.015625f);
    if (f < 9) {
      EXPECT_FALSE(classifier.GetDistanceOutput(value)) << f;
      EXPECT_FALSE(classifier.GetAreaOutput(value)) << f;
    }
  }
  ASSERT_TRUE(classifier.GetDistanceOutput(value));
  EXPECT_EQ(value, 64);  // trunc(32.14 / 0.5) pixels per second
  ASSERT_TRUE(classifier.GetAreaOutput(value));
  EXPECT_EQ(value, 31);  // trunc(0.15625 x 100 / 0.5) % per second
  // A window end of another channel gives no values and clears the first's.
  for (int f = 10; f < 19; ++f) classifier.Classify(platform, f, 250, 50, 0.0f);
  EXPECT_FALSE(classifier.GetDistanceOutput(value));
  classifier.Classify(platform, 19, 250, 50, 0.0f);
  EXPECT_FALSE(classifier.GetDistanceOutput(value));
  EXPECT_FALSE(classifier.GetAreaOutput(value));
}

TEST(LiveStateClassifier, TargetsOutsideEveryRegionChangeNothing) {
  CPlatform platform;
  PlaceChannel(platform, "通道1", 0, 0, 99, 99);
  PlaceChannel(platform, "通道2", 100, 0, 199, 99);  // shares no pixel
  CLiveStateClassifier classifier;
  classifier.SetFrameRate(20, 20);
  classifier.Reset(platform);
  for (int f = 0; f < 10; ++f) classifier.Classify(platform, f, 50, 50, 0.0f);
  int value = 0;
  ASSERT_TRUE(classifier.GetDistanceOutput(value));
  EXPECT_EQ(CLiveStateClassifier::FindChannelAt(platform, 99, 99), 0) << "edges are inside";
  EXPECT_EQ(CLiveStateClassifier::FindChannelAt(platform, 100, 50), 1);
  EXPECT_EQ(classifier.Classify(platform, 10, 400, 400, 0.9f), -1);
  EXPECT_TRUE(classifier.GetDistanceOutput(value)) << "the outputs are left as they were";
  EXPECT_EQ(classifier.GetSlot(0).last_x, 50);
  EXPECT_FLOAT_EQ(classifier.GetSlot(0).area_sum, 0.0f);
  EXPECT_FLOAT_EQ(classifier.GetSlot(1).distance_sum, 0.0f);

  // Only twenty channels have slots; a region of the 21st gets no state.
  CPlatform many;
  for (int i = 0; i < 21; ++i) PlaceChannel(many, "c" + std::to_string(i), i * 10, 0, i * 10 + 9, 9);
  classifier.Reset(many);
  EXPECT_EQ(CLiveStateClassifier::FindChannelAt(many, 205, 5), 20);
  EXPECT_EQ(classifier.Classify(many, 0, 205, 5, 0.0f), -1);
}

TEST(LiveStateClassifier, ChannelSlotsFollowChannelsAddedAndRemoved) {
  CPlatform platform;
  PlaceChannel(platform, "通道1", 0, 0, 99, 99);
  CLiveStateClassifier classifier;
  classifier.SetFrameRate(20, 20);
  classifier.Reset(platform);
  // A channel enabled at frame 7 ends its first window at frame 16.
  PlaceChannel(platform, "通道2", 100, 0, 199, 99);
  classifier.AddChannelSlot(platform, "通道2", 7);
  for (int f = 7; f <= 15; ++f) classifier.Classify(platform, f, 150, 50, 0.0f);
  EXPECT_GT(classifier.GetSlot(1).distance_sum, 0.0f);
  classifier.Classify(platform, 16, 150, 50, 0.0f);
  EXPECT_FLOAT_EQ(classifier.GetSlot(1).distance_sum, 0.0f);
  EXPECT_EQ(classifier.GetSlot(1).debounce.candidate, 0);

  // Thresholds are reread without losing states or sums.
  classifier.Classify(platform, 17, 151, 50, 0.02f);
  platform.MobilityThreshold = 40;
  platform.StateContinuesThresh = 2000;
  classifier.ReadThresholds(platform);
  EXPECT_FLOAT_EQ(classifier.GetSlot(1).distance_threshold, 20.0f);
  EXPECT_FLOAT_EQ(classifier.GetSlot(1).debounce.min_duration_s, 2.0f);
  EXPECT_EQ(classifier.GetSlot(1).debounce.candidate, 0);
  EXPECT_FLOAT_EQ(classifier.GetSlot(1).area_sum, 0.02f);

  // Removing the first channel moves the second's slot down with it.
  classifier.RemoveChannelSlot(0);
  platform.RemoveChannel("通道1");
  EXPECT_EQ(classifier.GetSlot(0).debounce.candidate, 0);
  EXPECT_EQ(classifier.GetSlot(0).last_x, 151);
  EXPECT_EQ(classifier.GetSlot(1).debounce.candidate, -1);
}

TEST(StateDebounceSlot, FollowsTheCandidateRules) {
  StateDebounceSlot slot;
  slot.min_duration_s = 1.0f;
  slot.Update(1, 0.5f);
  EXPECT_EQ(slot.candidate, 1);
  EXPECT_EQ(slot.confirmed, -1);
  slot.Update(1, 0.5f);
  EXPECT_EQ(slot.confirmed, 1);
  slot.Update(2, 1.0f);  // one window alone long enough
  EXPECT_EQ(slot.confirmed, 2);
  slot.Update(0, 0.4f);
  EXPECT_EQ(slot.confirmed, 2);
  EXPECT_FLOAT_EQ(slot.accumulated_s, 0.4f);
}

}  // namespace
