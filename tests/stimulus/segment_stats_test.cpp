/*
 * Checks the per-segment record on its own: what a new or reset one holds, how a rounding
 * remainder goes to one of three state durations, and how mean speed follows from distance and
 * length.
 */
#include "stimulus/segment_stats.h"

#include <gtest/gtest.h>

namespace {

// The four zeros are the stimulus flags. The durations are set freely and need not add up to end -
// start, which the FixRounding cases rely on.
CSegmentStats Segment(int start, int end, float f, float i, float m) {
  CSegmentStats s(start, end, 0, 0, 0, 0);
  s.FreezingDuration = f;
  s.ImmobilityDuration = i;
  s.MobilityDuration = m;
  return s;
}

}  // namespace

TEST(SegmentStats, NewRecordsHaveUnsetLatencies) {
  const CSegmentStats s(30, 40, 1, 0, 1, 0);
  EXPECT_EQ(s.StartTime, 30.0f);
  EXPECT_EQ(s.EndTime, 40.0f);
  EXPECT_EQ(s.GetStimulusFlag(0), 1);
  EXPECT_EQ(s.GetStimulusFlag(1), 0);
  EXPECT_EQ(s.GetStimulusFlag(2), 1);
  EXPECT_EQ(s.GetStimulusFlag(3), 0);
  EXPECT_EQ(s.FreezingLatency, -1.0f);
  EXPECT_EQ(s.ImmobilityLatency, -1.0f);
  EXPECT_EQ(s.MobilityLatency, -1.0f);

  CSegmentStats r = Segment(1, 9, 2, 3, 4);
  r.Distance = 10;
  r.MobilityCount = 2;
  r.MobilityLatency = 0.5f;
  // Latency returns to -1, the unset mark, while the other fields checked here return to 0.
  r.Reset();
  EXPECT_EQ(r.StartTime, 0.0f);
  EXPECT_EQ(r.EndTime, 0.0f);
  EXPECT_EQ(r.Distance, 0.0f);
  EXPECT_EQ(r.MobilityCount, 0);
  EXPECT_EQ(r.MobilityDuration, 0.0f);
  EXPECT_EQ(r.MobilityLatency, -1.0f);
}

// The remainder is the segment length minus the three durations: 0 to 6 with 2, 2, 1 leaves 1, and
// immobility becomes 3. It can be negative: 4 - 5 takes 1 from mobility. On a tie mobility wins,
// then immobility.
TEST(SegmentStats, FixRoundingGivesTheRestToTheLargestState) {
  const struct {
    const char* name;
    int start, end;
    float f, i, m;
    float want_f, want_i, want_m;
  } cases[] = {
      {"immobility over freezing on a tie", 0, 6, 2, 2, 1, 2, 3, 1},
      {"mobility over freezing on a tie", 0, 8, 3, 1, 3, 3, 1, 4},
      {"mobility over immobility on a tie", 0, 5, 0, 2, 2, 0, 2, 3},
      {"freezing when strictly largest", 10, 20, 5, 1, 2, 7, 1, 2},
      {"immobility when strictly largest", 0, 10, 1, 5, 2, 1, 7, 2},
      {"excess taken from the largest", 0, 4, 1, 1, 3, 1, 1, 2},
      {"no state time: unchanged", 0, 30, 0, 0, 0, 0, 0, 0},
      {"empty segment: unchanged", 5, 5, 1, 2, 3, 1, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSegmentStats s = Segment(c.start, c.end, c.f, c.i, c.m);
    s.FixRounding();
    EXPECT_FLOAT_EQ(s.FreezingDuration, c.want_f);
    EXPECT_FLOAT_EQ(s.ImmobilityDuration, c.want_i);
    EXPECT_FLOAT_EQ(s.MobilityDuration, c.want_m);
  }
}

TEST(SegmentStats, AddToLargestStateSkipsAnEmptySegment) {
  CSegmentStats s = Segment(0, 10, 4, 1, 2);
  s.AddToLargestState(0.5f);
  EXPECT_FLOAT_EQ(s.FreezingDuration, 4.5f);
  // With all three durations at 0 there is no largest state, so the half second is dropped.
  CSegmentStats none = Segment(0, 10, 0, 0, 0);
  none.AddToLargestState(0.5f);
  EXPECT_EQ(none.FreezingDuration + none.ImmobilityDuration + none.MobilityDuration, 0.0f);
}

TEST(SegmentStats, MeanSpeedNeverDividesByZero) {
  CSegmentStats s = Segment(10, 14, 0, 0, 0);
  s.Distance = 10;
  // 10 / (14 - 10) = 2.5; a segment of zero length gives 0 instead.
  EXPECT_FLOAT_EQ(s.GetMeanSpeed(), 2.5f);
  CSegmentStats empty = Segment(7, 7, 0, 0, 0);
  empty.Distance = 10;
  EXPECT_EQ(empty.GetMeanSpeed(), 0.0f);
}
