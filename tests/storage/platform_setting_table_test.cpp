/*
 * Drives CPlatformSettingTable directly, one row per platform, and compares what it reads with the
 * raw columns. MakeFilePlatform provides a filled platform, and Column looks past the table class
 * at the stored value. The tests cover the full round trip, defaults for NULL columns, updates
 * limited by a bit mask, duplicate names and the texts reported on failure.
 */
#include "storage/platform_setting_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/platform.h"
#include "tests/support/test_database.h"

namespace {

class PlatformSettingTableTest : public ::testing::Test {
 protected:
  // Returns the value as text, with "NULL" for a database NULL. In a fresh table rowid 1 is the
  // first row inserted, which suits the tests that add a single platform.
  std::string Column(const char* column, int rowid = 1) {
    return db.QueryText("SELECT \"" + std::string(column) +
                        "\" FROM \"PlatformSetting\" WHERE rowid = " + std::to_string(rowid));
  }
  CTestDatabase db;
};

// The numbers differ from the defaults used for NULL columns, and the mouse limits differ from
// each other (21, 301, 22, 302), so a column that is lost or swapped cannot pass unnoticed.
std::unique_ptr<CPlatform> MakeFilePlatform(const char* name) {
  auto made = std::make_unique<CPlatform>();
  CPlatform& platform = *made;
  platform.SetName(name);
  // Source type 1 is a video file; only then is the path below stored and read back.
  platform.VideoSourceType = 1;
  platform.SetVideoFilePath("/data/videos/day_1_cage_2.avi");
  platform.VideoWidth = 720;
  platform.VideoHeight = 576;
  platform.Arithmetic = 1;
  platform.MobilityThreshold = 31;
  platform.AreaMobilityThreshold = 12;
  platform.MouseWidthMin = 21;
  platform.MouseWidthMax = 301;
  platform.MouseHeightMin = 22;
  platform.MouseHeightMax = 302;
  platform.ElecBandWidthThresh = 4;
  platform.StateContinuesThresh = 1500;
  return made;
}

TEST_F(PlatformSettingTableTest, RowRoundTrip) {
  CPlatformSettingTable table(db.connection());
  const auto stored = MakeFilePlatform("平台A");
  ASSERT_TRUE(table.AddPlatform(*stored));
  const auto read = table.ReadPlatform("平台A");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetName(), "平台A");
  EXPECT_EQ(read->VideoSourceType, 1);
  EXPECT_EQ(read->GetVideoFilePath(), "/data/videos/day_1_cage_2.avi");
  EXPECT_EQ(read->VideoWidth, 720);
  EXPECT_EQ(read->VideoHeight, 576);
  EXPECT_EQ(read->Arithmetic, 1);
  EXPECT_EQ(read->MobilityThreshold, 31);
  EXPECT_EQ(read->AreaMobilityThreshold, 12);
  EXPECT_EQ(read->MouseWidthMin, 21);
  EXPECT_EQ(read->MouseWidthMax, 301);
  EXPECT_EQ(read->MouseHeightMin, 22);
  EXPECT_EQ(read->MouseHeightMax, 302);
  EXPECT_EQ(read->ElecBandWidthThresh, 4);
  EXPECT_EQ(read->StateContinuesThresh, 1500);
  // Differs from the stored name only in the case of the last letter, so names are matched
  // case-sensitively.
  EXPECT_EQ(table.ReadPlatform("平台a"), nullptr);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(PlatformSettingTableTest, CameraPlatformStoresNoPath) {
  CPlatformSettingTable table(db.connection());
  CPlatform camera;
  camera.SetName("cam");
  // The source type is left at its initial value, which is not a file, so this path must be
  // dropped when the row is written.
  camera.SetVideoFilePath("/ignored.avi");
  ASSERT_TRUE(table.AddPlatform(camera));
  EXPECT_EQ(Column("VideoFilePath"), "NULL");
  EXPECT_EQ(table.ReadPlatform("cam")->GetVideoFilePath(), "");
}

TEST_F(PlatformSettingTableTest, NullColumnsTakeTheReadDefaults) {
  // Only the name is given, so the other columns hold NULL and the values below come from the
  // reading code. They need not equal those of a new CPlatform: MobilityThreshold reads as 0 here.
  db.Exec(R"(INSERT INTO "PlatformSetting" ("PlatformName") VALUES ('bare'))");
  CPlatformSettingTable table(db.connection());
  const auto read = table.ReadPlatform("bare");
  ASSERT_NE(read, nullptr);
  const std::pair<const char*, int> expected[] = {
      {"VideoSourceType", 0}, {"VideoWidth", 640},      {"VideoHeight", 480},
      {"Arithmetic", -1},     {"MobilityThreshold", 0}, {"AreaMobilityThreshold", 10},
      {"MouseWidthMin", 10},  {"MouseWidthMax", 300},   {"MouseHeightMin", 10},
      {"MouseHeightMax", 300}, {"ElecBandWidthThresh", 5}, {"StateContinuesThresh", 1000},
  };
  // Must list the members in the same order as expected, since the loop pairs the two arrays by
  // index.
  const int actual[] = {read->VideoSourceType,   read->VideoWidth,        read->VideoHeight,
                        read->Arithmetic,        read->MobilityThreshold, read->AreaMobilityThreshold,
                        read->MouseWidthMin,     read->MouseWidthMax,     read->MouseHeightMin,
                        read->MouseHeightMax,    read->ElecBandWidthThresh,
                        read->StateContinuesThresh};
  for (size_t i = 0; i < std::size(expected); ++i) {
    // Adds the column name to a failure message, which would otherwise show just two numbers.
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(actual[i], expected[i].second);
  }
}

TEST_F(PlatformSettingTableTest, UpdateWritesOnlyTheChosenGroups) {
  CPlatformSettingTable table(db.connection());
  auto made = MakeFilePlatform("P");
  CPlatform& platform = *made;
  ASSERT_TRUE(table.AddPlatform(platform));
  platform.MobilityThreshold = 40;
  platform.AreaMobilityThreshold = 20;
  platform.StateContinuesThresh = 2000;
  platform.Arithmetic = 0;      // detection group, not chosen
  platform.VideoWidth = 320;    // video group, not chosen
  // 0x10 covers the three thresholds changed above. Arithmetic and VideoWidth differ in memory as
  // well, but their columns must keep 1 and 720.
  ASSERT_TRUE(table.UpdatePlatform(platform, 0x10));
  EXPECT_EQ(Column("MobilityThreshold"), "40");
  EXPECT_EQ(Column("AreaMobilityThreshold"), "20");
  EXPECT_EQ(Column("StateContinuesThresh"), "2000");
  EXPECT_EQ(Column("Arithmetic"), "1");
  EXPECT_EQ(Column("VideoWidth"), "720");

  // Succeeds without touching this row: Arithmetic is 0 in memory and still 1 in the table.
  ASSERT_TRUE(table.UpdatePlatform(platform, 0x20));  // animal fields live elsewhere
  EXPECT_EQ(Column("Arithmetic"), "1");

  platform.VideoSourceType = 0;  // back to the camera
  // Writes the video and detection groups together. With the camera as source the old path stays
  // in its column, but reading skips it because the source type is now 0.
  ASSERT_TRUE(table.UpdatePlatform(platform, 0x2 | 0x8));
  EXPECT_EQ(Column("VideoSourceType"), "0");
  EXPECT_EQ(Column("VideoFilePath"), "/data/videos/day_1_cage_2.avi");
  EXPECT_EQ(Column("VideoWidth"), "320");
  EXPECT_EQ(Column("Arithmetic"), "0");
  EXPECT_EQ(table.ReadPlatform("P")->GetVideoFilePath(), "");

  CPlatform unknown;
  unknown.SetName("nobody");
  EXPECT_FALSE(table.UpdatePlatform(unknown, 0x10));
  // An unknown name fails even with an empty mask, so the row is looked up before the mask
  // matters. Neither case reports a text.
  EXPECT_FALSE(table.UpdatePlatform(unknown, 0));
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(PlatformSettingTableTest, FirstRowOfANameCounts) {
  db.Exec(R"(INSERT INTO "PlatformSetting" ("PlatformName", "VideoWidth") VALUES ('twin', 1))");
  // The row without a name is left out of CopyNameList, while the duplicate is listed twice. It
  // also takes rowid 2, which puts the second twin at rowid 3.
  db.Exec(R"(INSERT INTO "PlatformSetting" ("PlatformName") VALUES (NULL))");
  db.Exec(R"(INSERT INTO "PlatformSetting" ("PlatformName", "VideoWidth") VALUES ('twin', 2))");
  CPlatformSettingTable table(db.connection());
  EXPECT_EQ(table.CopyNameList(), (std::vector<std::string>{"twin", "twin"}));
  EXPECT_EQ(table.ReadPlatform("twin")->VideoWidth, 1);
  CPlatform twin;
  twin.SetName("twin");
  twin.VideoWidth = 9;
  // The 9 goes into the first twin only; the row at rowid 3 keeps its 2.
  ASSERT_TRUE(table.UpdatePlatform(twin, 0x2));
  EXPECT_EQ(Column("VideoWidth", 3), "2");
  ASSERT_TRUE(table.DeletePlatform("twin"));
  // One delete removes one row, so the second twin, with width 2, is now the first match. The
  // third delete finds nothing and returns false without an error text.
  EXPECT_EQ(table.ReadPlatform("twin")->VideoWidth, 2);
  ASSERT_TRUE(table.DeletePlatform("twin"));
  EXPECT_FALSE(table.DeletePlatform("twin"));
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(PlatformSettingTableTest, FailuresReportTheirTexts) {
  CPlatformSettingTable table(db.connection());
  auto made = MakeFilePlatform("P");
  CPlatform& platform = *made;
  // Stored before the triggers exist: the update and delete triggers fire per row, so without this
  // row they would have nothing to act on.
  ASSERT_TRUE(table.AddPlatform(platform));
  db.Exec(R"(CREATE TRIGGER i BEFORE INSERT ON "PlatformSetting" BEGIN SELECT RAISE(ABORT, 'x'); END)");
  db.Exec(R"(CREATE TRIGGER u BEFORE UPDATE ON "PlatformSetting" BEGIN SELECT RAISE(ABORT, 'x'); END)");
  db.Exec(R"(CREATE TRIGGER d BEFORE DELETE ON "PlatformSetting" BEGIN SELECT RAISE(ABORT, 'gone wrong'); END)");
  EXPECT_FALSE(table.AddPlatform(platform));
  EXPECT_FALSE(table.UpdatePlatform(platform, 0x10));
  EXPECT_FALSE(table.DeletePlatform("P"));
  // One text for each failed call, in the order of the calls, so the indexes below match insert,
  // update and delete.
  ASSERT_EQ(db.sink.texts.size(), 3u);
  EXPECT_EQ(db.sink.texts[0], "保存平台信息异常");
  EXPECT_EQ(db.sink.texts[1], "更新平台信息异常");
  EXPECT_NE(db.sink.texts[2].find("gone wrong"), std::string::npos);  // the database's own text
}

}  // namespace
