/*
 * Checks how whole tracks are kept in the "TrackRecord" table: plain columns, plus three binary
 * sets for points, mouse states and speeds. Adding a track inserts its row and writes the sets in
 * one unit, handing back the new id. Reading works in two stages: ReadTrack fills the plain fields
 * and probes whether data exists, then the ReadStored calls load each set by the record's
 * TrackRecordID, which the caller must set first. A platform translates between channel names and
 * stored ids. Damaged sets and failed statements are told through db.sink.texts.
 */
#include "storage/track_record_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/channel.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "tests/support/test_database.h"

namespace {

// A platform whose two channels are stored as ChannelIDs 11 and 12.
std::unique_ptr<CPlatform> MakePlatform() {
  auto platform = std::make_unique<CPlatform>();
  platform->SetName("P");
  for (int i = 0; i < 2; ++i) {
    // Gives 通道1 the id 11 and 通道2 the id 12, so an id cannot be mistaken for a position in the
    // list.
    auto channel = MakeCounted<CChannel>("通道" + std::to_string(i + 1));
    channel->ChannelID = 11 + i;
    platform->AddPlatformChannel(channel);
  }
  return platform;
}

// Builds a track with all three sets filled; tests rely on its exact sizes of three points and two
// states. The platform is needed to find the channel by name.
std::unique_ptr<CTrackRecord> MakeTrack(const CPlatform& platform, const char* name) {
  auto track = std::make_unique<CTrackRecord>("A-动物 1");
  track->SetTrackName(name);
  track->SetTrackChannel("通道2", &platform);
  track->SetTrackDate("2024-03-05 09:05:03");
  track->SetIOPlanName("方案1");
  track->VideoSourceType = 1;
  track->SetVideoSourcePath("/data/cage_2_day_1.avi");
  track->FrameRate = 25;
  track->AdaptTime = 60;
  track->VideoRecord = 1;
  track->SetVideoRecordFileName("exp_A-动物 1-1.avi");
  // Adding writes the sets for a track that has data; the camera track below leaves this unset and
  // gets NULL.
  track->HasData = true;
  track->AppendTrackPoint(0.0f, 0.5f, PackXY(10, 20));
  // The negative x checks that the sign survives being packed into 16 bits.
  track->AppendTrackPoint(0.04f, 0.25f, PackXY(-1, 2));
  track->AppendTrackPoint(0.08f, 0.0f, PackXY(300, 400));
  track->AppendMouseState({0.0f, 1.5f, 2});
  track->AppendMouseState({1.5f, 3.0f, 0});
  // Sets 0, 1.5, 3, 4.5 and 6 for seconds 0 to 4; the stored set ends at second 3.
  for (int s = 0; s <= 4; ++s) track->SetSpeed(s, 1.5f * static_cast<float>(s));
  track->TrackDuration = 0.08f;
  return track;
}

class TrackRecordTableTest : public ::testing::Test {
 protected:
  // The column text goes into the SQL as it stands, so callers quote names themselves and may pass
  // expressions such as length(...) or several columns joined.
  std::string Column(int id, const char* column) {
    return db.QueryText("SELECT " + std::string(column) +
                        " FROM \"TrackRecord\" WHERE \"TrackRecordID\" = " + std::to_string(id));
  }
  // Comes before table because table is built from its connection.
  CTestDatabase db;
  CTrackRecordTable table{db.connection()};
  std::unique_ptr<CPlatform> platform = MakePlatform();
};

TEST_F(TrackRecordTableTest, TrackRoundTrip) {
  auto stored = MakeTrack(*platform, "A-动物 1-1");
  int id = -1;
  ASSERT_TRUE(table.AddTrack(*stored, platform.get(), id));
  EXPECT_GT(id, 0);
  // Path and frame rate share one column, joined by an underscore.
  EXPECT_EQ(Column(id, "\"VideoSourcePath\""), "/data/cage_2_day_1.avi_25");
  EXPECT_EQ(Column(id, "\"ChannelID\""), "12");
  // Four bytes of count and 12 for a point: 4 + 3 * 12 = 40. The states below take 4 + 2 * 12 =
  // 28.
  EXPECT_EQ(Column(id, "length(\"TrackSet\")"), "40");
  // SQL counts bytes from 1: the count takes 1 to 4, the first point 5 to 16 and the second 17 to
  // 28. Its last four bytes, from 25, hold x and y as little-endian 16-bit numbers.
  EXPECT_EQ(Column(id, "hex(substr(\"TrackSet\", 25, 4))"), "FFFF0200");  // x -1, y 2
  EXPECT_EQ(Column(id, "length(\"MouseStateSet\")"), "28");
  // Four bytes of count and four floats: 4 + 4 * 4 = 20.
  EXPECT_EQ(Column(id, "length(\"SpeedSet\")"), "20");  // count 4: seconds 0 to 3

  stored->TrackRecordID = id;
  const auto read = table.ReadTrack(id, platform.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->TrackRecordID, -1);  // the caller sets it
  EXPECT_EQ(read->GetMouseName(), "A-动物 1");
  EXPECT_EQ(read->GetTrackName(), "A-动物 1-1");
  EXPECT_EQ(read->GetTrackDate(), "2024-03-05 09:05:03");
  EXPECT_EQ(read->GetIOPlanName(), "方案1");
  EXPECT_EQ(read->VideoSourceType, 1);
  EXPECT_EQ(read->GetVideoSourcePath(), "/data/cage_2_day_1.avi");
  EXPECT_EQ(read->FrameRate, 25);
  EXPECT_EQ(read->GetChannelName(), "通道2");
  EXPECT_EQ(read->VideoRecord, 1);
  EXPECT_EQ(read->GetVideoRecordFileName(), "exp_A-动物 1-1.avi");
  EXPECT_FLOAT_EQ(read->TrackDuration, 0.08f);
  EXPECT_EQ(read->AdaptTime, 60);
  EXPECT_TRUE(read->HasData);
  EXPECT_TRUE(read->IsTrackSetEmpty());  // probing empties the channel's buffers

  // The loads below find their row by this id, which ReadTrack left at -1.
  read->TrackRecordID = id;
  ASSERT_TRUE(table.ReadStoredTrackSet(*read));
  ASSERT_EQ(read->GetPointSet()->GetCount(), 3);
  EXPECT_EQ(read->GetPointSet()->GetAt(1)->x, -1);
  EXPECT_EQ(read->GetPointSet()->GetAt(1)->y, 2);
  EXPECT_EQ(read->GetPointSet()->GetAt(2)->time, 0.08f);
  ASSERT_TRUE(table.ReadStoredMouseStateSet(*read));
  ASSERT_EQ(read->GetStateSet()->GetCount(), 2);
  EXPECT_EQ(read->GetStateSet()->GetAt(0)->state, 2);
  ASSERT_TRUE(table.ReadStoredSpeedSet(*read));
  // The count read back is the last second, not the number of values: four values were stored, and
  // index 3 holds 1.5 * 3 = 4.5.
  EXPECT_EQ(read->GetSpeedSet()->GetCount(), 3);
  EXPECT_EQ(read->GetSpeedSet()->GetData()[3], 4.5f);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(TrackRecordTableTest, CameraTrackAndEmptyTexts) {
  CTrackRecord track("B-动物 2");
  track.SetTrackName("B-动物 2-1");
  track.SetTrackChannel("通道1", platform.get());
  track.FrameRate = 15;
  int id = -1;
  ASSERT_TRUE(table.AddTrack(track, platform.get(), id));
  // Without a source path the column holds the bare frame rate.
  EXPECT_EQ(Column(id, "\"VideoSourcePath\""), "15");
  EXPECT_EQ(Column(id, "\"IOPlanName\""), "NULL");
  EXPECT_EQ(Column(id, "\"VideoRecordFileName\""), "NULL");
  EXPECT_EQ(Column(id, "\"TrackSet\""), "NULL");  // no data: no set is written
  const auto read = table.ReadTrack(id, platform.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->FrameRate, 15);
  // The empty plan name went in as NULL and comes back as an empty text.
  EXPECT_EQ(read->GetIOPlanName(), "");
  EXPECT_FALSE(read->HasData);
}

TEST_F(TrackRecordTableTest, VideoSourceTexts) {
  struct Case {
    const char* text;
    int type;
    int rate;
    const char* path;
  };
  // For type 1 the last underscore divides path from rate, so underscores inside the path survive;
  // with none, both are lost. For type 0 the number is read past a leading space and up to the
  // first other character.
  const Case cases[] = {
      {"15", 0, 15, ""},
      {"a_b_c.avi_30", 1, 30, "a_b_c.avi"},
      {"nounderscore", 1, 0, ""},
      {" 12fps", 0, 12, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    db.Exec("INSERT INTO \"TrackRecord\" (\"MouseName\", \"VideoSourceType\", \"VideoSourcePath\","
            " \"TrackName\") VALUES ('m', " + std::to_string(c.type) + ", '" + c.text + "', 't')");
    // Nothing is deleted between the cases, so the highest id is the row just inserted.
    const int id = std::stoi(db.QueryText(R"(SELECT max("TrackRecordID") FROM "TrackRecord")"));
    const auto read = table.ReadTrack(id, platform.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->FrameRate, c.rate);
    EXPECT_EQ(read->GetVideoSourcePath(), c.path);
  }
}

TEST_F(TrackRecordTableTest, UnknownChannelsOnEitherSide) {
  auto track = MakeTrack(*platform, "t");
  track->SetTrackChannel("通道9", platform.get());  // keeps 通道2's binding, stores no id
  int id = -1;
  ASSERT_TRUE(table.AddTrack(*track, platform.get(), id));
  EXPECT_EQ(Column(id, "\"ChannelID\""), "-1");
  db.Exec(R"(UPDATE "TrackRecord" SET "ChannelID" = 99)");
  // No channel of the platform has id 99. The track is still returned, but without a channel name
  // and without a point set.
  const auto read = table.ReadTrack(id, platform.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetChannelName(), "");
  EXPECT_EQ(read->GetPointSet(), nullptr);
}

TEST_F(TrackRecordTableTest, UpdateRewritesEveryColumnAndEverySet) {
  auto track = MakeTrack(*platform, "A-动物 1-1");
  int id = -1;
  ASSERT_TRUE(table.AddTrack(*track, platform.get(), id));
  track->TrackRecordID = id;
  track->SetTrackName("A-动物 1-2");
  track->SetIOPlanName("方案2");
  track->AdaptTime = 5;
  track->TrackDuration = 9.0f;
  // Clearing first leaves one state, which shrinks the stored set from 28 to 4 + 12 = 16 bytes; an
  // update must not leave the old tail behind.
  track->ClearMouseStateSet();
  track->AppendMouseState({0.0f, 9.0f, 1});
  // A fourth point makes the set 4 + 4 * 12 = 52 bytes.
  track->AppendTrackPoint(9.0f, 0.0f, PackXY(1, 1));
  ASSERT_TRUE(table.UpdateTrack(*track, platform.get()));
  EXPECT_EQ(Column(id, "\"TrackName\" || ',' || \"IOPlanName\" || ',' || \"AdaptTime\""),
            "A-动物 1-2,方案2,5");
  EXPECT_EQ(Column(id, "\"TrackDuration\""), "9.0");
  EXPECT_EQ(Column(id, "length(\"TrackSet\")"), "52");
  EXPECT_EQ(Column(id, "length(\"MouseStateSet\")"), "16");

  // After a store the point set is emptied; an update then keeps the stored points.
  track->ClearTrackSet();
  ASSERT_TRUE(table.UpdateTrack(*track, platform.get()));
  EXPECT_EQ(Column(id, "length(\"TrackSet\")"), "52");

  // No row has this id: the update returns false, and a missing row is no reported failure.
  track->TrackRecordID = id + 1;
  EXPECT_FALSE(table.UpdateTrack(*track, platform.get()));
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(TrackRecordTableTest, TracksWithoutDataAreRefusedBeforeTheTable) {
  CTrackRecord track("m");
  track.TrackRecordID = 1;
  // With the table gone, a statement sent to it would leave a text. The empty list after both
  // updates shows that they were refused earlier, and HasPlanTracks then shows that a real attempt
  // is reported.
  db.Exec(R"(DROP TABLE "TrackRecord")");
  EXPECT_FALSE(table.UpdateTrack(track, platform.get()));
  EXPECT_FALSE(table.UpdateChannelId(track, 3));
  EXPECT_TRUE(db.sink.texts.empty());
  EXPECT_FALSE(table.HasPlanTracks("x"));
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"读取表TrackRecord失败"});
}

TEST_F(TrackRecordTableTest, QuestionsAndRenames) {
  auto track = MakeTrack(*platform, "t");
  int id = -1;
  ASSERT_TRUE(table.AddTrack(*track, platform.get(), id));
  EXPECT_TRUE(table.HasChannelTracks(12));
  EXPECT_FALSE(table.HasChannelTracks(11));
  EXPECT_TRUE(table.HasPlanTracks("方案1"));
  // A plan name must match as a whole: 方案 is just the beginning of the stored 方案1.
  EXPECT_FALSE(table.HasPlanTracks("方案"));
  // A rename that finds no row returns false.
  EXPECT_FALSE(table.RenamePlan("无此方案", "x"));
  EXPECT_TRUE(table.RenamePlan("方案1", "新方案"));
  EXPECT_TRUE(table.HasPlanTracks("新方案"));
  track->TrackRecordID = id;
  // Channel 77 is not on the platform; the id is written without being looked up there.
  EXPECT_TRUE(table.UpdateChannelId(*track, 77));
  EXPECT_EQ(Column(id, "\"ChannelID\""), "77");
  EXPECT_TRUE(table.UpdateVideoRecordFileName(id, "final.avi"));
  EXPECT_EQ(Column(id, "\"VideoRecordFileName\""), "final.avi");
  EXPECT_TRUE(table.DeleteTrack(id));
  // The row is already gone, so the second delete has nothing to remove and says so without a
  // text.
  EXPECT_FALSE(table.DeleteTrack(id));
  EXPECT_EQ(table.ReadTrack(id, platform.get()), nullptr);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(TrackRecordTableTest, FailedSetWriteStoresNoRow) {
  // Aborts updates of this one column. The insert of the row itself gets through, so the failure
  // strikes while the sets are being written.
  db.Exec(R"(CREATE TRIGGER injected BEFORE UPDATE OF "MouseStateSet" ON "TrackRecord")"
          R"( BEGIN SELECT RAISE(ABORT, 'injected'); END)");
  auto track = MakeTrack(*platform, "t");
  int id = -1;
  EXPECT_FALSE(table.AddTrack(*track, platform.get(), id));
  // The caller's id keeps its old value, so it cannot point to the row that was undone.
  EXPECT_EQ(id, -1);
  EXPECT_EQ(db.CountRows(R"(SELECT 1 FROM "TrackRecord")"), 0);
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"保存轨迹实时状态数据异常"});
}

TEST_F(TrackRecordTableTest, DamagedRows) {
  db.Exec(R"(INSERT INTO "TrackRecord" ("MouseName", "VideoSourcePath") VALUES ('m', '15'))");
  EXPECT_EQ(table.ReadTrack(1, platform.get()), nullptr);  // no track name: named by its id
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"轨迹编号1的数据已损坏: 读取轨迹数据异常"});
  db.sink.texts.clear();

  // A point set whose count promises more than its bytes hold.
  db.Exec(R"(INSERT INTO "TrackRecord" ("MouseName", "VideoSourcePath", "TrackName", "ChannelID",)"
          R"( "TrackSet") VALUES (NULL, '15', 't', 11, x'05000000' || zeroblob(12)))");
  // The count of 5 calls for 5 * 12 = 60 bytes, but 12 follow. The track still comes back, marked
  // as having no data, and its NULL mouse name reads as one space.
  auto read = table.ReadTrack(2, platform.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetMouseName(), " ");
  EXPECT_FALSE(read->HasData);
  const std::vector<std::string> told{"轨迹t的数据已损坏: 读取轨迹坐标异常"};
  EXPECT_EQ(db.sink.texts, told);
  db.sink.texts.clear();
  // Read directly, the damaged set is told again and never loaded.
  read->TrackRecordID = 2;
  // Puts a point in beforehand: the set being empty afterwards shows that a failed load clears old
  // points instead of leaving them to pass for stored ones.
  read->AppendTrackPoint(1.0f, 0.0f, 0);
  EXPECT_FALSE(table.ReadStoredTrackSet(*read));
  EXPECT_TRUE(read->IsTrackSetEmpty());
  EXPECT_EQ(db.sink.texts, told);
}

}  // namespace

// The has-data probe reads the count of each set as stored, little-endian:
// the same bytes must give the same answer on every machine.
TEST_F(TrackRecordTableTest, SetProbeReadsTheStoredByteOrder) {
  struct Case {
    const char* column;
    const char* count;  // the four count bytes as stored, in hex
    int record_bytes;
    bool has_data;
  };
  // The byte lengths fit the little-endian counts: 2 states of 12 bytes, 3 speeds of 4, 1 point of
  // 12. Read that way, 00000002 means 33554432 records, far more than 24 bytes hold.
  const Case cases[] = {
      {"MouseStateSet", "02000000", 24, true},
      {"MouseStateSet", "00000002", 24, false},  // a big-endian count
      {"SpeedSet", "03000000", 12, true},
      {"SpeedSet", "00000003", 12, false},
      {"TrackSet", "01000000", 12, true},
      {"TrackSet", "00000001", 12, false},
  };
  int id = 0;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // Two hex digits make a byte, so 24 record bytes need 48 zeros after the count.
    const std::string blob =
        "x'" + std::string(c.count) + std::string(static_cast<size_t>(c.record_bytes) * 2, '0') + "'";
    SCOPED_TRACE(std::string(c.column) + " " + blob);
    db.Exec(std::string(R"(INSERT INTO "TrackRecord" ("MouseName", "VideoSourcePath",)"
                        R"( "TrackName", "ChannelID", ")") +
            c.column + "\") VALUES ('m', '15', 't', 11, " + blob + ")");
    // Each pass inserts one row into a table that starts empty, so the ids run 1, 2, 3 along with
    // the loop.
    auto read = table.ReadTrack(++id, platform.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->HasData, c.has_data);
    // A count read the other way round does not fit the bytes: damage.
    if (!c.has_data) {
      // The text depends on which set is damaged, so a probe that mixed up the columns would be
      // noticed.
      const std::string what = std::string(c.column) == "TrackSet"   ? "读取轨迹坐标异常"
                               : std::string(c.column) == "SpeedSet" ? "读取实时速度数据异常"
                                                                     : "读取实时状态数据异常";
      expected.push_back("轨迹t的数据已损坏: " + what);
    }
  }
  // Compared once at the end, as a whole and in order: the three readable sets must add no text,
  // and the three damaged ones exactly one each.
  EXPECT_EQ(db.sink.texts, expected);
}
