/*
 * Stores the ruler of a channel in the "Ruler" table of a test database and reads it back,
 * matching rows by ChannelID. Reads go into a channel object that did not supply the row's values,
 * so what the checks see must come from the table. A row that is not there gives a plain false,
 * while a failing SQL statement also leaves a text in db.sink.texts; the tests check that list to
 * tell the two apart.
 */
#include "storage/ruler_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/channel.h"
#include "tests/support/test_database.h"

namespace {

class RulerTableTest : public ::testing::Test {
 protected:
  // Must stay above table: members are built in the order of declaration, and table takes its
  // connection from db.
  CTestDatabase db;
  CRulerTable table{db.connection()};
};

TEST_F(RulerTableTest, RulerRoundTrip) {
  CChannel stored("通道1");
  stored.ChannelID = 4;
  stored.SetRuler(MakeCounted<CRulerElement>("通道1", 120, 300, 60));
  ASSERT_TRUE(table.AddRuler(stored));
  CChannel read("通道1");
  read.ChannelID = 4;
  ASSERT_TRUE(table.ReadRuler(read));
  EXPECT_EQ(read.GetRuler()->GetName(), "通道1");
  EXPECT_EQ(read.GetRuler()->GetStartX(), 120);
  EXPECT_EQ(read.GetRuler()->GetEndX(), 300);
  EXPECT_EQ(read.GetRuler()->GetY(), 60);

  stored.SetRuler(MakeCounted<CRulerElement>("通道1", 10, 20, 30));
  ASSERT_TRUE(table.UpdateRuler(stored));
  ASSERT_TRUE(table.ReadRuler(read));
  EXPECT_EQ(read.GetRuler()->GetEndX(), 20);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(RulerTableTest, NullColumnsAndMissingRows) {
  db.Exec(R"(INSERT INTO "Ruler" ("ChannelID") VALUES (9))");
  CChannel channel("A");
  channel.ChannelID = 9;
  ASSERT_TRUE(table.ReadRuler(channel));
  // Reading a row that names just its channel gives 5, 50 and 10, unlike the start of 100 that a
  // channel without a row keeps below.
  EXPECT_EQ(channel.GetRuler()->GetStartX(), 5);
  EXPECT_EQ(channel.GetRuler()->GetEndX(), 50);
  EXPECT_EQ(channel.GetRuler()->GetY(), 10);

  CChannel without("B");
  without.ChannelID = 10;
  EXPECT_FALSE(table.ReadRuler(without));
  EXPECT_EQ(without.GetRuler()->GetStartX(), 100);  // keeps its default ruler
  EXPECT_FALSE(table.UpdateRuler(without));
  // This channel gets no ChannelID, and adding its ruler is refused without a text; the count
  // stays at the one row inserted above.
  CChannel unstored("C");
  EXPECT_FALSE(table.AddRuler(unstored));
  EXPECT_EQ(db.CountRows(R"(SELECT 1 FROM "Ruler")"), 1);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(RulerTableTest, FirstRowInTableOrderCounts) {
  db.Exec(R"(INSERT INTO "Ruler" ("ChannelID", "sx", "ex", "y") VALUES (3, 1, 2, 3))");
  db.Exec(R"(INSERT INTO "Ruler" ("ChannelID", "sx", "ex", "y") VALUES (3, 7, 8, 9))");
  CChannel channel("A");
  channel.ChannelID = 3;
  ASSERT_TRUE(table.ReadRuler(channel));
  EXPECT_EQ(channel.GetRuler()->GetStartX(), 1);
  ASSERT_TRUE(table.UpdateRuler(channel));  // writes 100..150 into the first row only
  // The second row inserted into the empty table has rowid 2.
  EXPECT_EQ(db.QueryText(R"(SELECT "sx" FROM "Ruler" WHERE rowid = 2)"), "7");
  // Deleting goes by channel, so both rows go, unlike the update.
  ASSERT_TRUE(table.DeleteRulers(3));
  EXPECT_EQ(db.CountRows(R"(SELECT 1 FROM "Ruler")"), 0);
}

TEST_F(RulerTableTest, FailuresReportTheirTexts) {
  db.Exec(R"(INSERT INTO "Ruler" ("ChannelID") VALUES (1))");
  CChannel channel("A");
  channel.ChannelID = 1;
  // The triggers make SQLite abort inserts and updates while the table stays readable.
  db.Exec(R"(CREATE TRIGGER i1 BEFORE INSERT ON "Ruler" BEGIN SELECT RAISE(ABORT, 'x'); END)");
  db.Exec(R"(CREATE TRIGGER u1 BEFORE UPDATE ON "Ruler" BEGIN SELECT RAISE(ABORT, 'x'); END)");
  EXPECT_FALSE(table.AddRuler(channel));
  EXPECT_FALSE(table.UpdateRuler(channel));
  EXPECT_EQ(db.sink.texts, (std::vector<std::string>{"保存比例尺参数异常", "更新比例尺参数异常"}));
  db.sink.texts.clear();
  db.Exec(R"(DROP TABLE "Ruler")");
  EXPECT_FALSE(table.ReadRuler(channel));
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"读取表Ruler失败"});
}

}  // namespace
