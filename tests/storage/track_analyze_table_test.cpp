/*
 * Checks how the indexes of a plan's segments are stored in the "TrackAnalyze" table, one row per
 * segment and track. A row belongs to a segment when track, start time and end time agree, so the
 * tests build the same plan twice, store one copy and read into the other. Updates also insert
 * rows that are missing, and a failed add or update must leave the table unchanged. As with
 * rulers, db.sink.texts separates a reported failure from a plain false.
 */
#include "storage/track_analyze_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "stimulus/segment_stats.h"
#include "tests/support/test_database.h"

namespace {

// Five segments of a plan: the adaptation period, then four intervals.
std::vector<std::unique_ptr<CSegmentStats>> PlanSegments() {
  std::vector<std::unique_ptr<CSegmentStats>> segments;
  // Neighbours share a bound: six bounds give the spans 0-30, 30-40, 40-60, 60-70 and 70-90. The
  // third constructor argument alternates 0 and 1 and is checked later as VoiceFlag.
  const int bounds[] = {0, 30, 40, 60, 70, 90};
  for (int i = 0; i < 5; ++i) {
    segments.push_back(std::make_unique<CSegmentStats>(bounds[i], bounds[i + 1], i % 2, 0, 0, 0));
  }
  return segments;
}

// Gives the ten indexes different values, so that two swapped columns show up: base 10 gives
// Distance 10.25, FreezingCount 12 and MobilityCount 14. ImmobilityLatency is -1 whatever the
// base, which takes a negative value through the table as well.
void Fill(CSegmentStats& s, float base) {
  s.Distance = base + 0.25f;
  s.FreezingDuration = base + 1.5f;
  s.FreezingCount = static_cast<int>(base) + 2;
  s.FreezingLatency = base + 0.1f;
  s.ImmobilityDuration = base + 2.5f;
  s.ImmobilityCount = static_cast<int>(base) + 3;
  s.ImmobilityLatency = -1.0f;
  s.MobilityDuration = base + 3.5f;
  s.MobilityCount = static_cast<int>(base) + 4;
  s.MobilityLatency = base + 0.3f;
}

// T is const CSegmentStats for adding and updating, and plain CSegmentStats for reading, which
// fills the segments. The pointers are borrowed, so the vector of owners must outlive the call
// that uses them.
template <typename T>
std::vector<T*> Pointers(const std::vector<std::unique_ptr<CSegmentStats>>& segments) {
  std::vector<T*> out;
  for (const auto& s : segments) out.push_back(s.get());
  return out;
}

// Compares floats exactly: 0.1f and 0.3f have no exact binary form, so a store that lost float
// precision would fail here. Times and flags are not compared.
void ExpectSameIndexes(const CSegmentStats& a, const CSegmentStats& b) {
  EXPECT_EQ(a.Distance, b.Distance);
  EXPECT_EQ(a.FreezingDuration, b.FreezingDuration);
  EXPECT_EQ(a.FreezingCount, b.FreezingCount);
  EXPECT_EQ(a.FreezingLatency, b.FreezingLatency);
  EXPECT_EQ(a.ImmobilityDuration, b.ImmobilityDuration);
  EXPECT_EQ(a.ImmobilityCount, b.ImmobilityCount);
  EXPECT_EQ(a.ImmobilityLatency, b.ImmobilityLatency);
  EXPECT_EQ(a.MobilityDuration, b.MobilityDuration);
  EXPECT_EQ(a.MobilityCount, b.MobilityCount);
  EXPECT_EQ(a.MobilityLatency, b.MobilityLatency);
}

class TrackAnalyzeTableTest : public ::testing::Test {
 protected:
  int Rows(int track_id) {
    return db.CountRows("SELECT 1 FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " +
                        std::to_string(track_id));
  }
  // Declared before table, which is built from its connection.
  CTestDatabase db;
  CTrackAnalyzeTable table{db.connection()};
};

TEST_F(TrackAnalyzeTableTest, FiveSegmentsRoundTrip) {
  auto stored = PlanSegments();
  // Bases 0, 10, 20, 30 and 40 keep the segments apart, so a row read into the wrong segment is
  // noticed.
  for (size_t i = 0; i < stored.size(); ++i) Fill(*stored[i], 10.0f * static_cast<float>(i));
  ASSERT_TRUE(table.AddIndexes(Pointers<const CSegmentStats>(stored), 7));
  EXPECT_EQ(Rows(7), 5);
  // The second row is the 30-40 segment; its end time comes back as the text of a real number.
  EXPECT_EQ(db.QueryText(R"(SELECT "EndTime" FROM "TrackAnalyze" WHERE "TrackAnalyzeID" = 2)"),
            "40.0");

  auto read = PlanSegments();
  ASSERT_TRUE(table.ReadIndexes(Pointers<CSegmentStats>(read), 7));
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameIndexes(*read[i], *stored[i]);
    EXPECT_EQ(read[i]->VoiceFlag, static_cast<int>(i % 2));  // flags stay the plan's
  }
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(TrackAnalyzeTableTest, RowsOfOtherSpansOrTracksAreLeftAlone) {
  auto segments = PlanSegments();
  Fill(*segments[0], 1.0f);
  ASSERT_TRUE(table.AddIndexes(Pointers<const CSegmentStats>(segments), 7));
  ASSERT_TRUE(table.AddIndexes(Pointers<const CSegmentStats>(segments), 8));
  // Shares track 7 and start 0 with the first segment but ends at 31 instead of 30, so matching on
  // the start alone would pick up 999.
  db.Exec(R"(INSERT INTO "TrackAnalyze" ("TrackRecordID", "StartTime", "EndTime", "Distance"))"
          R"( VALUES (7, 0, 31, 999))");

  auto read = PlanSegments();
  ASSERT_TRUE(table.ReadIndexes(Pointers<CSegmentStats>(read), 7));
  EXPECT_EQ(read[0]->Distance, segments[0]->Distance);  // the 0-31 row matches no segment

  // Changes the first segment's distance from 1.25 to 50.25. Just the row of track 7 ending at 30
  // may follow; track 8 must keep 1.25.
  Fill(*segments[0], 50.0f);
  ASSERT_TRUE(table.UpdateIndexes(Pointers<const CSegmentStats>(segments), 7));
  EXPECT_EQ(db.QueryText(R"(SELECT "Distance" FROM "TrackAnalyze" WHERE "EndTime" = 31)"),
            "999.0");
  EXPECT_EQ(db.QueryText(R"(SELECT "Distance" FROM "TrackAnalyze" WHERE "TrackRecordID" = 8)"
                         R"( AND "EndTime" = 30)"),
            "1.25");
  EXPECT_EQ(db.QueryText(R"(SELECT "Distance" FROM "TrackAnalyze" WHERE "TrackRecordID" = 7)"
                         R"( AND "EndTime" = 30)"),
            "50.25");
}

TEST_F(TrackAnalyzeTableTest, UpdateAddsRowsThatAreMissing) {
  auto segments = PlanSegments();
  // Stores two of the five segments, leaving the update two rows to change and three to insert.
  ASSERT_TRUE(table.AddIndexes({segments[0].get(), segments[1].get()}, 3));
  for (auto& s : segments) Fill(*s, 4.0f);
  ASSERT_TRUE(table.UpdateIndexes(Pointers<const CSegmentStats>(segments), 3));
  EXPECT_EQ(Rows(3), 5);
  auto read = PlanSegments();
  ASSERT_TRUE(table.ReadIndexes(Pointers<CSegmentStats>(read), 3));
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameIndexes(*read[i], *segments[i]);
  }
  // Into an empty table, too.
  CTestDatabase empty;
  CTrackAnalyzeTable fresh(empty.connection());
  ASSERT_TRUE(fresh.UpdateIndexes(Pointers<const CSegmentStats>(segments), 1));
  EXPECT_EQ(empty.CountRows(R"(SELECT 1 FROM "TrackAnalyze")"), 5);
}

TEST_F(TrackAnalyzeTableTest, ReadingAnEmptyTableIsFalseWithoutText) {
  auto read = PlanSegments();
  EXPECT_FALSE(table.ReadIndexes(Pointers<CSegmentStats>(read), 1));
  // The segment keeps the latency it was built with.
  EXPECT_EQ(read[0]->FreezingLatency, -1.0f);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(TrackAnalyzeTableTest, FailureInTheMiddleLeavesTheTableAsItWas) {
  auto segments = PlanSegments();
  for (auto& s : segments) Fill(*s, 2.0f);
  ASSERT_TRUE(table.AddIndexes({segments[0].get(), segments[1].get()}, 5));
  // The fourth segment's row cannot be written.
  db.Exec(R"(CREATE TRIGGER injected BEFORE INSERT ON "TrackAnalyze" WHEN NEW."StartTime" = 60)"
          R"( BEGIN SELECT RAISE(ABORT, 'injected'); END)");
  // Segments starting at 0, 30 and 40 come before the refused one at 60, yet no row of track 6 may
  // remain.
  EXPECT_FALSE(table.AddIndexes(Pointers<const CSegmentStats>(segments), 6));
  EXPECT_EQ(Rows(6), 0);
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"保存指标异常"});

  db.sink.texts.clear();
  for (auto& s : segments) Fill(*s, 9.0f);
  // The trigger guards inserts alone, so the two stored rows can be updated; the failure comes
  // from inserting the missing row at 60. Distance would be 9.25 had the update survived.
  EXPECT_FALSE(table.UpdateIndexes(Pointers<const CSegmentStats>(segments), 5));
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"更新指标异常"});
  EXPECT_EQ(Rows(5), 2);
  EXPECT_EQ(db.QueryText(R"(SELECT "Distance" FROM "TrackAnalyze" WHERE "EndTime" = 30)"),
            "2.25");  // the update of the existing rows was rolled back too
}

TEST_F(TrackAnalyzeTableTest, MissingTableIsReported) {
  db.Exec(R"(DROP TABLE "TrackAnalyze")");
  auto segments = PlanSegments();
  EXPECT_FALSE(table.AddIndexes(Pointers<const CSegmentStats>(segments), 1));
  // The text names the unreadable table, not the failed save seen in the test above.
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"读取表TrackAnalyze失败"});
}

}  // namespace
