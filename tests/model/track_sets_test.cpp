/*
 * Checks the stored form of a track's point, state and speed sets. An encoder writes a 32-bit
 * little-endian count followed by fixed-size records, 12 bytes for a point or a state and 4 for a
 * speed, and the matching decoder puts them back into the bound channel's sets. Decoding replaces
 * what was there and sets HasData; a refused blob leaves its set empty and HasData as it was. The
 * Check functions judge the same bytes without a track and tell an empty set from a damaged one.
 * The tests share one bound track and one output buffer.
 */
#include "model/track_sets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/platform.h"

namespace {

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> bytes;
  for (int v : values) bytes.push_back(static_cast<std::byte>(v));
  return bytes;
}

class TrackSets : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_.AddPlatformChannel(CCountedPtr<CChannel>(new CChannel("A")));
    track_.SetTrackChannel("A", &platform_);
    // The encoders refuse a track whose HasData is false, so the fixture sets it for the tests
    // that only want to fill and encode.
    track_.HasData = true;
  }
  // Declared before track_, so it is built first and destroyed after the track bound to its
  // channel.
  CPlatform platform_;
  CTrackRecord track_{"m"};
  std::vector<std::byte> blob_;
};

}  // namespace

TEST_F(TrackSets, PointSetIsStoredByteForByte) {
  // 1.5f is 0x3FC00000, 0.25f 0x3E800000, -2.0f 0xC0000000.
  track_.AppendTrackPoint(1.5f, 0.25f, PackXY(-1, 2));
  // x fills the low two bytes and y the high two. 640 is 0x0280 and is stored as 80 02; -480 is
  // 0xFE20 and is stored as 20 FE.
  track_.AppendTrackPoint(0.0f, -2.0f, PackXY(640, -480));
  // The largest and smallest 16-bit values show that the sign of one half does not spill into the
  // other.
  track_.AppendTrackPoint(-2.0f, 1.5f, PackXY(0x7FFF, -0x8000));
  ASSERT_TRUE(EncodeTrackSet(track_, blob_));
  const auto expected = Bytes({
      0x03, 0x00, 0x00, 0x00,                                      // n = 3
      0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0xFF, 0xFF, 0x02, 0x00,  // x -1, y 2
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x80, 0x02, 0x20, 0xFE,  // 640, -480
      0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0xC0, 0x3F, 0xFF, 0x7F, 0x00, 0x80,
  });
  EXPECT_EQ(blob_, expected);
  // 4 bytes of count and 3 records of 12.
  EXPECT_EQ(blob_.size(), 40u);

  track_.HasData = false;
  // The track still holds its three points, so the count of 3 below also proves that decoding
  // replaces them instead of appending.
  ASSERT_TRUE(DecodeTrackSet(blob_, track_));
  EXPECT_TRUE(track_.HasData);
  const CTrackPointArray& points = *track_.GetPointSet();
  ASSERT_EQ(points.GetCount(), 3);
  EXPECT_EQ(points.GetAt(0)->time, 1.5f);
  EXPECT_EQ(points.GetAt(0)->x, -1);
  EXPECT_EQ(points.GetAt(0)->y, 2);
  EXPECT_EQ(points.GetAt(1)->y, -480);
  EXPECT_EQ(points.GetAt(2)->PackedXY(), PackXY(0x7FFF, -0x8000));
}

TEST_F(TrackSets, StateSetIsStoredByteForByte) {
  // A state record is start, end and a 32-bit state number; the 2 here comes back as Freezing.
  track_.AppendMouseState({0.0f, 1.5f, 2});
  track_.AppendMouseState({1.5f, -2.0f, 0});
  ASSERT_TRUE(EncodeMouseStateSet(track_, blob_));
  EXPECT_EQ(blob_, Bytes({0x02, 0, 0, 0,                                       //
                          0, 0, 0, 0, 0x00, 0x00, 0xC0, 0x3F, 0x02, 0, 0, 0,     //
                          0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0}));
  ASSERT_TRUE(DecodeMouseStateSet(blob_, track_));
  ASSERT_EQ(track_.GetStateSet()->GetCount(), 2);
  EXPECT_EQ(track_.GetStateSet()->GetAt(0)->GetState(), MouseState::Freezing);
  EXPECT_EQ(track_.GetStateSet()->GetAt(1)->end, -2.0f);
}

TEST_F(TrackSets, SpeedSetStopsBeforeTheLastSecondStored) {
  // Seconds 0 to 4 get 0.25 to 1.25. The count is the highest second set, 4, not the number of
  // values, and the encoder writes that many values from second 0, so the 1.25 of second 4 stays
  // out.
  for (int s = 0; s <= 4; ++s) track_.SetSpeed(s, 0.25f * static_cast<float>(s + 1));
  ASSERT_EQ(track_.GetSpeedSet()->GetCount(), 4);
  ASSERT_TRUE(EncodeSpeedSet(track_, blob_));
  EXPECT_EQ(blob_, Bytes({0x04, 0, 0, 0,                //
                          0x00, 0x00, 0x80, 0x3E,       // 0.25
                          0x00, 0x00, 0x00, 0x3F,       // 0.5
                          0x00, 0x00, 0x40, 0x3F,       // 0.75
                          0x00, 0x00, 0x80, 0x3F}));    // 1.0
  ASSERT_TRUE(DecodeSpeedSet(blob_, track_));
  const CTrackArray& speeds = *track_.GetSpeedSet();
  // Four values were read, and the last one went to second 3.
  EXPECT_EQ(speeds.GetCount(), 3);
  EXPECT_EQ(speeds.GetData()[3], 1.0f);
  EXPECT_EQ(speeds.GetData()[4], 0.0f);  // second 4 was not stored
}

TEST_F(TrackSets, NothingIsWrittenWithoutData) {
  // A marker that must survive each refusal: an encoder may not clear or resize the buffer before
  // it knows that it will write.
  blob_ = Bytes({9});
  EXPECT_FALSE(EncodeTrackSet(track_, blob_));  // empty sets
  EXPECT_FALSE(EncodeMouseStateSet(track_, blob_));
  EXPECT_FALSE(EncodeSpeedSet(track_, blob_));
  track_.AddTrackPoint(1, 0, 1, 1);
  track_.AppendMouseState({0, 1, 0});
  track_.SetSpeed(1, 1);
  // The sets are filled now, so only the flag can cause these refusals; the first three came from
  // empty sets with the flag on.
  track_.HasData = false;
  EXPECT_FALSE(EncodeTrackSet(track_, blob_));
  EXPECT_FALSE(EncodeMouseStateSet(track_, blob_));
  EXPECT_FALSE(EncodeSpeedSet(track_, blob_));
  EXPECT_EQ(blob_, Bytes({9}));  // untouched
  const CTrackRecord unbound("u");
  EXPECT_FALSE(EncodeTrackSet(unbound, blob_));
}

TEST_F(TrackSets, DamagedBlobsAreRefused) {
  struct Case { const char* name; std::vector<std::byte> bytes; };
  // Points and states both take 12 bytes a record, so one list serves both decoders. The blob must
  // be exactly 4 + 12 * count bytes long. The huge count is 0x7FFFFFFF, whose product with 12 does
  // not fit in 32 bits, so the size check must not be done in that width.
  std::vector<Case> cases = {
      {"empty", {}},
      {"shorter than the count", Bytes({1, 0, 0})},
      {"zero records", Bytes({0, 0, 0, 0})},
      {"one byte short", Bytes({1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
      {"one byte more", Bytes({1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})},
      {"negative count", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"huge count", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"count of two, one record", Bytes({2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    track_.HasData = false;
    // Old data goes in before each case, so the empty sets below show that a refused blob clears
    // them too.
    track_.AddTrackPoint(1, 0, 1, 1);
    track_.AppendMouseState({0, 1, 0});
    track_.SetSpeed(2, 1);
    // Each decoder reads exactly the bytes it is given (a copy, so a read
    // past the end is caught by the sanitizer).
    const std::vector<std::byte> bytes = c.bytes;
    EXPECT_FALSE(DecodeTrackSet(bytes, track_));
    EXPECT_FALSE(DecodeMouseStateSet(bytes, track_));
    EXPECT_TRUE(track_.IsTrackSetEmpty());
    EXPECT_EQ(track_.GetStateSet()->GetCount(), 0);
    EXPECT_FALSE(track_.HasData);
  }
  // Speeds take 4 bytes each: a count of 2 needs 12 bytes and gets 7, a count of 1 needs 8 and
  // gets 9, and the last count is -2.
  const struct { const char* name; std::vector<std::byte> bytes; } speed_cases[] = {
      {"truncated", Bytes({2, 0, 0, 0, 0, 0, 0x80})},
      {"odd size", Bytes({1, 0, 0, 0, 0, 0, 0x80, 0x3F, 0})},
      {"negative", Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
  };
  for (const auto& c : speed_cases) {
    SCOPED_TRACE(c.name);
    track_.SetSpeed(2, 1);
    EXPECT_FALSE(DecodeSpeedSet(c.bytes, track_));
    EXPECT_EQ(track_.GetSpeedSet()->GetCount(), 0);
    // The count alone would not show a leftover, so the slot written above is read as well.
    EXPECT_EQ(track_.GetSpeedSet()->GetData()[2], 0.0f);
    EXPECT_FALSE(track_.HasData);
  }
}

// Records of the right size holding values the program never stores: they
// would reach the analysis and the drawing, so the whole set is refused.
TEST_F(TrackSets, ValuesNeverStoredAreRefused) {
  // One 12-byte record behind a count of 1; a float is written as its four
  // little-endian bytes (NaN 0x7FC00000, +inf 0x7F800000, -inf 0xFF800000).
  const auto one = [](std::initializer_list<int> record) {
    std::vector<int> all{1, 0, 0, 0};
    all.insert(all.end(), record);
    std::vector<std::byte> bytes;
    for (int v : all) bytes.push_back(static_cast<std::byte>(v));
    return bytes;
  };
  struct Case {
    const char* name;
    // Check and decode run on the same bytes, so a rule added to one but not to the other shows up
    // here.
    StoredSet (*check)(std::span<const std::byte>);
    bool (*decode)(std::span<const std::byte>, CTrackRecord&);
    std::vector<std::byte> bytes;
    StoredSet expected;
  };
  // Every 16-bit coordinate is accepted, but floats must be finite and a state must be 0, 1 or 2.
  // A count of 0 means no set only when nothing follows it; with a record behind it the length is
  // wrong and the blob is damaged.
  const Case cases[] = {
      {"point at x -1, y -32768", CheckTrackSet, DecodeTrackSet,
       one({0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x80}), StoredSet::kValid},
      {"NaN point time", CheckTrackSet, DecodeTrackSet,
       one({0, 0, 0xC0, 0x7F, 0, 0, 0, 0, 1, 0, 1, 0}), StoredSet::kDamaged},
      {"infinite area change", CheckTrackSet, DecodeTrackSet,
       one({0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x7F, 1, 0, 1, 0}), StoredSet::kDamaged},
      {"Freezing episode", CheckMouseStateSet, DecodeMouseStateSet,
       one({0, 0, 0, 0, 0, 0, 0x80, 0x3F, 2, 0, 0, 0}), StoredSet::kValid},
      {"state 3", CheckMouseStateSet, DecodeMouseStateSet,
       one({0, 0, 0, 0, 0, 0, 0x80, 0x3F, 3, 0, 0, 0}), StoredSet::kDamaged},
      {"state -1", CheckMouseStateSet, DecodeMouseStateSet,
       one({0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF}), StoredSet::kDamaged},
      {"episode ending at -inf", CheckMouseStateSet, DecodeMouseStateSet,
       one({0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0, 0, 0, 0}), StoredSet::kDamaged},
      {"speed 1", CheckSpeedSet, DecodeSpeedSet, Bytes({1, 0, 0, 0, 0, 0, 0x80, 0x3F}),
       StoredSet::kValid},
      {"NaN speed", CheckSpeedSet, DecodeSpeedSet, Bytes({1, 0, 0, 0, 0, 0, 0xC0, 0x7F}),
       StoredSet::kDamaged},
      {"no bytes", CheckTrackSet, DecodeTrackSet, {}, StoredSet::kNone},
      {"a count of 0", CheckSpeedSet, DecodeSpeedSet, Bytes({0, 0, 0, 0}), StoredSet::kNone},
      {"a count of 0 and a record", CheckMouseStateSet, DecodeMouseStateSet,
       Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), StoredSet::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.check(c.bytes), c.expected);
    // A valid row turns the flag on, so it is cleared before every decode.
    track_.HasData = false;
    // The decoder returns false for kNone and for kDamaged alike; a caller that must tell them
    // apart needs the check function.
    EXPECT_EQ(c.decode(c.bytes, track_), c.expected == StoredSet::kValid);
    EXPECT_EQ(track_.HasData, c.expected == StoredSet::kValid);
  }
}

TEST_F(TrackSets, AFullChannelBufferRoundTrips) {
  for (int i = 0; i < CTrackPointArray::kPointSetCapacity; ++i) {
    track_.AddTrackPoint(static_cast<float>(i) / 15.0f, static_cast<float>(i % 7), i % 640,
                         i % 480);
  }
  ASSERT_TRUE(EncodeTrackSet(track_, blob_));
  EXPECT_EQ(blob_.size(), 4u + 12u * 45000u);
  // A second platform gives the reader a channel "A" with buffers of its own. On the same platform
  // both tracks would share one set and the comparison would prove nothing.
  CPlatform other;
  other.AddPlatformChannel(CCountedPtr<CChannel>(new CChannel("A")));
  CTrackRecord read("m");
  read.SetTrackChannel("A", &other);
  ASSERT_TRUE(DecodeTrackSet(blob_, read));
  ASSERT_EQ(read.GetPointSet()->GetCount(), 45000);
  // Comparing raw memory also covers the packed coordinates and the exact bits of the floats.
  EXPECT_EQ(0, std::memcmp(read.GetPointSet()->GetData(), track_.GetPointSet()->GetData(),
                           45000 * sizeof(TrackPoint)));
}

TEST_F(TrackSets, UnboundTrackReadsNothing) {
  CTrackRecord unbound("u");
  // The length fits the count and the floats are finite, so the missing channel is what causes the
  // refusal.
  EXPECT_FALSE(DecodeTrackSet(Bytes({1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), unbound));
  EXPECT_FALSE(unbound.HasData);
}
