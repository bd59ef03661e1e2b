#include "base/record_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

MouseStateRecord State(int i) {
  return MouseStateRecord{static_cast<float>(i), static_cast<float>(i) + 0.5f, i % 3};
}

void ExpectState(const MouseStateRecord* r, int i) {
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->start, static_cast<float>(i));
  EXPECT_EQ(r->end, static_cast<float>(i) + 0.5f);
  EXPECT_EQ(r->state, i % 3);
}

}  // namespace

TEST(TrackArray, CountIsTheLastIndexSet) {
  CTrackArray a;
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetFloat(0), 0.0f);

  ASSERT_TRUE(a.SetAt(0, 7.5f));
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetFloat(0), 0.0f);  // index count is never read
  EXPECT_EQ(a.GetData()[0], 7.5f);

  ASSERT_TRUE(a.SetAt(2, 1.25f));
  ASSERT_TRUE(a.SetAt(5, 3.0f));
  EXPECT_EQ(a.GetCount(), 5);
  EXPECT_EQ(a.GetFloat(2), 1.25f);
  EXPECT_EQ(a.GetFloat(3), 0.0f);
  EXPECT_EQ(a.GetFloat(4), 0.0f);
  EXPECT_EQ(a.GetFloat(5), 0.0f);
  EXPECT_EQ(a.GetData()[5], 3.0f);

  ASSERT_TRUE(a.SetAt(2, 9.0f));  // the count may go down
  EXPECT_EQ(a.GetCount(), 2);
  EXPECT_EQ(a.GetFloat(-1), 0.0f);
}

TEST(TrackArray, SettingTheCapacityIndexDoublesIntoZeroes) {
  CTrackArray a;
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(a.SetAt(i, static_cast<float>(i) + 1));
  EXPECT_EQ(a.GetCapacity(), 3000);
  ASSERT_TRUE(a.SetAt(3000, -2.0f));
  EXPECT_EQ(a.GetCapacity(), 6000);
  EXPECT_EQ(a.GetCount(), 3000);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(a.GetData()[i], static_cast<float>(i) + 1) << i;
  EXPECT_EQ(a.GetData()[3000], -2.0f);
  for (int i = 3001; i < 6000; ++i) ASSERT_EQ(a.GetData()[i], 0.0f) << i;
}

// The speed accumulator skips seconds without points, so an index may lie
// well past the capacity: the array grows until it fits.
TEST(TrackArray, SettingFarPastTheCapacityGrowsUntilItFits) {
  CTrackArray a;
  ASSERT_TRUE(a.SetAt(1, 4.0f));
  ASSERT_TRUE(a.SetAt(13000, 8.0f));
  EXPECT_EQ(a.GetCapacity(), 24000);
  EXPECT_EQ(a.GetCount(), 13000);
  EXPECT_EQ(a.GetFloat(1), 4.0f);
  EXPECT_EQ(a.GetData()[13000], 8.0f);
  EXPECT_EQ(a.GetFloat(12999), 0.0f);
}

TEST(TrackArray, NegativeIndexIsRefused) {
  CTrackArray a;
  ASSERT_TRUE(a.SetAt(3, 1.0f));
  EXPECT_FALSE(a.SetAt(-1, 5.0f));
  EXPECT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a.GetCapacity(), 3000);
}

TEST(TrackArray, ClearZeroFillsAndKeepsTheCapacity) {
  CTrackArray a;
  ASSERT_TRUE(a.SetAt(4000, 1.0f));
  ASSERT_TRUE(a.SetAt(10, 2.0f));
  a.Clear();
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetCapacity(), 6000);
  for (int i = 0; i < a.GetCapacity(); ++i) ASSERT_EQ(a.GetData()[i], 0.0f) << i;
}

TEST(TrackArray, AssignSizesExactlyWhenItNeedsRoom) {
  CTrackArray big;
  ASSERT_TRUE(big.SetAt(4500, 1.0f));
  ASSERT_TRUE(big.SetAt(4321, 6.0f));  // count 4321

  CTrackArray a;
  ASSERT_TRUE(a.SetAt(100, 3.0f));
  ASSERT_TRUE(a.Assign(big));
  EXPECT_EQ(a.GetCapacity(), 4321);
  EXPECT_EQ(a.GetCount(), 4321);
  EXPECT_EQ(a.GetFloat(100), 0.0f);  // old contents dropped
  EXPECT_EQ(a.GetFloat(4320), 0.0f);

  CTrackArray small;
  ASSERT_TRUE(small.SetAt(0, 2.0f));
  ASSERT_TRUE(small.SetAt(3, 5.0f));
  ASSERT_TRUE(a.Assign(small));
  EXPECT_EQ(a.GetCapacity(), 4321);
  EXPECT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a.GetFloat(0), 2.0f);
}

TEST(RecordArray, PushBackDoublesOnlyWhenFullAndKeepsOrder) {
  CMouseStateArray a;
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(a.PushBack(State(i)));
  EXPECT_EQ(a.GetCapacity(), 3000);
  ASSERT_TRUE(a.PushBack(State(3000)));
  EXPECT_EQ(a.GetCapacity(), 6000);
  EXPECT_EQ(a.GetCount(), 3001);
  for (int i = 0; i <= 3000; ++i) {
    SCOPED_TRACE(i);
    ExpectState(a.GetAt(i), i);
  }
}

// Appending one of the array's own records while it is full: the growth
// frees the buffer the record lies in.
TEST(RecordArray, PushBackOfItsOwnRecordSurvivesGrowth) {
  CMouseStateArray a(2);
  ASSERT_TRUE(a.PushBack(State(1)));
  ASSERT_TRUE(a.PushBack(State(2)));
  ASSERT_TRUE(a.PushBack(*a.GetAt(0)));
  EXPECT_EQ(a.GetCapacity(), 4);
  ExpectState(a.GetAt(2), 1);
}

TEST(RecordArray, PointSetStartsWithRoomForAnOrdinaryTest) {
  CTrackPointArray points(CTrackPointArray::kPointSetCapacity);
  const TrackPoint* before = points.GetData();
  for (int i = 0; i < 45000; ++i) ASSERT_TRUE(points.PushBack(TrackPoint::Make(i * 0.1f, 0, i, 1)));
  EXPECT_EQ(points.GetData(), before);
  EXPECT_EQ(points.GetCapacity(), 45000);
}

TEST(RecordArray, PushBackOfThreeWordsLaysThemOutInOrder) {
  CTrackPointArray points;
  float time = 1.5f;
  float value = 0.25f;
  std::uint32_t t_word;
  std::uint32_t v_word;
  std::memcpy(&t_word, &time, 4);
  std::memcpy(&v_word, &value, 4);
  ASSERT_TRUE(points.PushBack(t_word, v_word, static_cast<std::uint32_t>(PackXY(-1, 2))));
  const TrackPoint* p = points.GetAt(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->time, 1.5f);
  EXPECT_EQ(p->value, 0.25f);
  EXPECT_EQ(p->x, -1);
  EXPECT_EQ(p->y, 2);
  const unsigned char expected_xy[4] = {0xFF, 0xFF, 0x02, 0x00};
  EXPECT_EQ(std::memcmp(reinterpret_cast<const unsigned char*>(p) + 8, expected_xy, 4), 0);
}

TEST(RecordArray, GetAtAndSetAtStayInsideTheRecords) {
  CMouseStateArray a;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(a.PushBack(State(i)));
  ExpectState(a.GetAt(2), 2);
  EXPECT_EQ(a.GetAt(3), nullptr);
  EXPECT_EQ(a.GetAt(-1), nullptr);

  ASSERT_TRUE(a.SetAt(2, State(7)));
  ExpectState(a.GetAt(2), 7);
  const struct {
    const char* name;
    int index;
  } refused[] = {{"count", 3}, {"negative", -1}, {"within capacity", 100}, {"past capacity", 5000}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(a.SetAt(c.index, State(9)));
    EXPECT_EQ(a.GetCount(), 3);
  }
}

TEST(RecordArray, ClearKeepsTheBufferAndRestartsAtZero) {
  CMouseStateArray a;
  for (int i = 0; i < 3001; ++i) ASSERT_TRUE(a.PushBack(State(i)));
  a.Clear();
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetAt(0), nullptr);
  ASSERT_TRUE(a.PushBack(State(42)));
  ExpectState(a.GetAt(0), 42);
  EXPECT_EQ(a.GetCapacity(), 6000);
}

TEST(RecordArray, AssignSizesExactlyWhenItNeedsRoom) {
  CMouseStateArray big(10);
  for (int i = 0; i < 3500; ++i) ASSERT_TRUE(big.PushBack(State(i)));
  CMouseStateArray a;
  ASSERT_TRUE(a.Assign(big));
  EXPECT_EQ(a.GetCapacity(), 3500);
  EXPECT_EQ(a.GetCount(), 3500);
  ExpectState(a.GetAt(3499), 3499);

  CMouseStateArray small;
  ASSERT_TRUE(small.PushBack(State(5)));
  ASSERT_TRUE(a.Assign(small));
  EXPECT_EQ(a.GetCapacity(), 3500);
  EXPECT_EQ(a.GetCount(), 1);
  ExpectState(a.GetAt(0), 5);
}

TEST(TrackPoint, PackedCoordinatesKeepTheirSign) {
  const struct {
    int x, y;
    std::uint32_t word;
  } cases[] = {{0, 0, 0u}, {-1, 2, 0x0002FFFFu}, {640, 480, 0x01E00280u}, {3, -1, 0xFFFF0003u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(static_cast<std::uint32_t>(PackXY(c.x, c.y)), c.word);
    EXPECT_EQ(UnpackX(static_cast<std::int32_t>(c.word)), c.x);
    EXPECT_EQ(UnpackY(static_cast<std::int32_t>(c.word)), c.y);
    const TrackPoint p = TrackPoint::FromPacked(0, 0, static_cast<std::int32_t>(c.word));
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
}
