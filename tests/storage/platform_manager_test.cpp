/*
 * Saves platforms through CPlatformManager into a CTestDatabase, then checks both the objects read
 * back and the raw rows. MakePlatform supplies the usual input. A later save is driven by two sets
 * of change marks, an int for the platform's own settings and a CPlatformChangeFlags keyed by
 * channel name; success clears them and failure leaves them for a retry. Failures are provoked
 * with SQL triggers, and db.sink.texts shows which error texts were reported. A test must install
 * its trigger after the rows it needs are stored.
 */
#include "storage/platform_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/channel.h"
#include "model/platform.h"
#include "model/region_shape.h"
#include "tests/support/test_database.h"

namespace {

// The corners may come in any order, since storing normalises them. The counted pointer takes the
// box before the raw pointer is used further, so box stays valid for the calls below.
CCountedPtr<CChannel> MakeChannel(const std::string& name, int x1, int y1, int x2, int y2) {
  auto channel = MakeCounted<CChannel>(name);
  auto* box = new CRectRegionShape(x1, y1, x2, y2);
  CCountedPtr<CRegionShape> shape(box);
  box->SetRole(CRegionShape::kContourRole);
  box->SetTitle(CChannel::kContourTitle);
  channel->SetShape(shape);
  return channel;
}

// A platform on a non-uniform background with two channels, the first with
// a background picture and its contour drawn from bottom-right to top-left.
std::unique_ptr<CPlatform> MakePlatform(const std::string& name) {
  auto platform = std::make_unique<CPlatform>();
  platform->SetName(name);
  // The picture is stored only with this setting; UniformBackgroundKeepsNoPicture sets 0 and finds
  // a NULL column.
  platform->Arithmetic = 1;
  // Corners (300,220) and (20,10) must come back as left 20, top 10, width 300 - 20 = 280 and
  // height 220 - 10 = 210.
  auto a = MakeChannel("通道1", 300, 220, 20, 10);
  a->HighThreshold = 240;
  a->LowThreshold = 90;
  a->CalibrationValue = 350;
  a->SetRuler(MakeCounted<CRulerElement>("通道1", 30, 230, 15));
  std::vector<std::uint8_t> picture(640 * 480 * 3);
  // The cast keeps the value modulo 256, so the bytes vary along the picture and a shifted or
  // truncated blob shows up. Byte 1000 is 7000 mod 256 = 88.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
  a->SetBackgroundPicture(picture.data(), static_cast<int>(picture.size()));
  platform->AddPlatformChannel(a);
  // No ruler is set here, so this channel is stored with the default one, which starts at x = 100.
  // FailedNewSaveStoresNothingAndKeepsTheBits relies on that number to fail on this channel alone.
  platform->AddPlatformChannel(MakeChannel("通道2", 320, 10, 630, 230));
  platform->AddAnimalField("体重", 0, "g", "实验前称重");
  platform->AddAnimalField("品系", 1, "", "");
  return platform;
}

// ASSERT_TRUE cannot be used in a function that returns a value, so a bad index is recorded as a
// failure and the test runs on. Check the channel count first where it is in doubt.
CCountedPtr<CChannel> Channel(const CPlatform& platform, int i) {
  CCountedPtr<CChannel> channel;
  EXPECT_TRUE(platform.GetChannel(i, channel));
  return channel;
}

// The contour must be a CRectRegionShape, because the result of the cast is dereferenced directly.
// The reference is valid only as long as the channel keeps that contour.
const CRectRegionShape& Box(const CChannel& channel) {
  return *dynamic_cast<const CRectRegionShape*>(channel.contour.Get());
}

class PlatformManagerTest : public ::testing::Test {
 protected:
  // The name is quoted as an SQL identifier; the query selects a constant because only the number
  // of rows matters.
  int Rows(const char* table) { return db.CountRows("SELECT 1 FROM \"" + std::string(table) + "\""); }
  std::string Query(const std::string& sql) { return db.QueryText(sql); }

  // Must stay declared before manager: members are built in this order and destroyed in reverse,
  // so the connection exists for the manager's whole life.
  CTestDatabase db;
  CPlatformManager manager{db.connection()};
};

TEST_F(PlatformManagerTest, WholePlatformRoundTrip) {
  auto stored = MakePlatform("平台A");
  ASSERT_TRUE(manager.SaveNewPlatform(*stored));
  EXPECT_EQ(manager.GetPlatformNames(), std::vector<std::string>{"平台A"});
  // Saving writes the new row's ID back into the caller's channel, which holds -1 until then.
  EXPECT_GE(Channel(*stored, 0)->ChannelID, 0);
  EXPECT_EQ(Rows("PlatformChannel"), 2);
  // Two rows although only the first channel was given a ruler: the default ruler is stored as
  // well.
  EXPECT_EQ(Rows("Ruler"), 2);
  EXPECT_EQ(Rows("AnimalField"), 2);

  CPlatformManager later(db.connection());  // a new run reads the names from the table
  EXPECT_TRUE(later.HasPlatform("平台A"));
  const auto read = later.LoadPlatform("平台A");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Arithmetic, 1);
  ASSERT_EQ(read->GetChannelCount(), 2);
  const auto a = Channel(*read, 0);
  EXPECT_EQ(a->ChannelName, "通道1");
  // Compares with the object that was saved, so the ID handed out on saving and the one read from
  // the row must agree.
  EXPECT_EQ(a->ChannelID, Channel(*stored, 0)->ChannelID);
  EXPECT_EQ(a->HighThreshold, 240);
  EXPECT_EQ(a->LowThreshold, 90);
  EXPECT_EQ(a->CalibrationValue, 350);
  EXPECT_EQ(Box(*a).GetLeft(), 20);  // normalised when stored
  EXPECT_EQ(Box(*a).GetTop(), 10);
  EXPECT_EQ(Box(*a).GetWidth(), 280);
  EXPECT_EQ(Box(*a).GetHeight(), 210);
  EXPECT_EQ(a->contour->GetTitle(), "平台轮廓图");
  EXPECT_EQ(a->contour->GetRole(), 0);
  EXPECT_EQ(a->GetRuler()->GetStartX(), 30);
  EXPECT_EQ(a->GetRuler()->GetEndX(), 230);
  EXPECT_EQ(a->GetRuler()->GetY(), 15);
  const std::uint8_t* picture = nullptr;
  int size = 0;
  ASSERT_TRUE(a->GetBackgroundPicture(picture, size));
  ASSERT_EQ(size, 640 * 480 * 3);
  // The cast wraps 7000 the same way as MakePlatform did when filling the picture.
  EXPECT_EQ(picture[1000], static_cast<std::uint8_t>(7000));
  const auto b = Channel(*read, 1);
  EXPECT_EQ(b->ChannelName, "通道2");
  EXPECT_FALSE(b->GetBackgroundPicture(picture, size));
  EXPECT_EQ(b->GetRuler()->GetStartX(), 100);  // the default ruler, as stored
  ASSERT_EQ(read->GetAnimalFieldCount(), 2);
  EXPECT_EQ(read->GetAnimalFieldPtr(0)->GetName(), "体重");
  EXPECT_EQ(read->GetAnimalFieldPtr(0)->GetUnit(), "g");
  EXPECT_EQ(read->GetAnimalFieldPtr(1)->GetType(), 1);
  // An unknown name gives a null pointer and is not treated as an error, so the sink below is
  // still empty.
  EXPECT_EQ(later.LoadPlatform("平台B"), nullptr);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(PlatformManagerTest, UniformBackgroundKeepsNoPicture) {
  auto platform = MakePlatform("P");
  platform->Arithmetic = 0;
  ASSERT_TRUE(manager.SaveNewPlatform(*platform));
  // The first channel, the one that has a picture in memory, is row 1 of the fresh table. A
  // database NULL arrives from QueryText as the text "NULL".
  EXPECT_EQ(Query(R"(SELECT "BackGroundPicture" FROM "PlatformChannel" WHERE rowid = 1)"), "NULL");
  // Puts a picture into the rows by hand, so the check below proves that loading ignores it too,
  // not just that saving left it out.
  db.Exec(R"(UPDATE "PlatformChannel" SET "BackGroundPicture" = x'010203')");
  const auto read = manager.LoadPlatform("P");
  const std::uint8_t* picture = nullptr;
  int size = 0;
  EXPECT_FALSE(Channel(*read, 0)->GetBackgroundPicture(picture, size));
}

TEST_F(PlatformManagerTest, NullChannelColumnsTakeTheReadDefaults) {
  db.Exec(R"(INSERT INTO "PlatformSetting" ("PlatformName") VALUES ('old'))");
  db.Exec(R"(INSERT INTO "PlatformChannel" ("PlatformName", "ChannelName") VALUES ('old', 'c'))");
  // The row was inserted behind the fixture manager's back, so a new manager is made that reads
  // the names afterwards.
  CPlatformManager reader(db.connection());
  const auto read = reader.LoadPlatform("old");
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetChannelCount(), 1);
  const auto c = Channel(*read, 0);
  // These numbers come from the reading code, as the columns hold NULL. The missing rectangle
  // likewise reads as one of width 0.
  EXPECT_EQ(c->HighThreshold, 255);
  EXPECT_EQ(c->LowThreshold, 80);
  EXPECT_EQ(c->CalibrationValue, 300);
  EXPECT_EQ(Box(*c).GetWidth(), 0);
}

TEST_F(PlatformManagerTest, ChangedPartsAreRewrittenAndBitsCleared) {
  auto platform = MakePlatform("P");
  ASSERT_TRUE(manager.SaveNewPlatform(*platform));
  const auto a = Channel(*platform, 0);
  const auto b = Channel(*platform, 1);
  // Taken before the edits, to show later that the unmarked channel's row did not change in these
  // columns.
  const std::string b_before =
      Query("SELECT \"Left\" || ',' || \"HighThreshold\" || ',' || \"CalibrationValue\" FROM "
            "\"PlatformChannel\" WHERE \"ChannelID\" = " + std::to_string(b->ChannelID));

  a->contour->SetStart(5, 6);
  a->HighThreshold = 200;
  a->LowThreshold = 100;
  a->CalibrationValue = 999;  // changed in memory, but not marked
  b->HighThreshold = 1;       // likewise
  int platform_bits = 0;
  CPlatformChangeFlags flags;
  // Marks are filed under the channel's name, not its ID, so the name must match the one in the
  // platform.
  flags.AddFlags("通道1", CHANNEL_MOD_RECT | CHANNEL_MOD_THRESHOLDS);
  ASSERT_TRUE(manager.SaveCurrentPlatform(*platform, platform_bits, flags));
  EXPECT_FALSE(flags.AnyChanged());
  const std::string where = " FROM \"PlatformChannel\" WHERE \"ChannelID\" = ";
  // The last number is still 350 from the first save: 999 exists in memory, but no calibration
  // mark was set.
  EXPECT_EQ(Query("SELECT \"Left\" || ',' || \"Top\" || ',' || \"HighThreshold\" || ',' || "
                  "\"LowThreshold\" || ',' || \"CalibrationValue\"" + where +
                  std::to_string(a->ChannelID)),
            "5,6,200,100,350");
  EXPECT_EQ(Query("SELECT \"Left\" || ',' || \"HighThreshold\" || ',' || \"CalibrationValue\"" +
                  where + std::to_string(b->ChannelID)),
            b_before);

  // Only the real length: the calibration is rewritten, the ruler row is not.
  a->SetRuler(MakeCounted<CRulerElement>("通道1", 1, 2, 3));
  flags.AddFlags("通道1", CHANNEL_MOD_CALIBRATION);
  EXPECT_TRUE(flags.AnyScaleChanged());
  ASSERT_TRUE(manager.SaveCurrentPlatform(*platform, platform_bits, flags));
  EXPECT_EQ(Query("SELECT \"CalibrationValue\"" + where + std::to_string(a->ChannelID)), "999");
  // The ruler in memory now starts at 1, yet the row keeps 30, because the calibration mark does
  // not cover the Ruler table.
  EXPECT_EQ(Query("SELECT \"sx\" FROM \"Ruler\" WHERE \"ChannelID\" = " +
                  std::to_string(a->ChannelID)),
            "30");
  // Ruler and real length together.
  flags.AddFlags("通道1", CHANNEL_MOD_RULER | CHANNEL_MOD_CALIBRATION);
  ASSERT_TRUE(manager.SaveCurrentPlatform(*platform, platform_bits, flags));
  EXPECT_EQ(Query("SELECT \"sx\" || ',' || \"ex\" || ',' || \"y\" FROM \"Ruler\" WHERE "
                  "\"ChannelID\" = " + std::to_string(a->ChannelID)),
            "1,2,3");

  // Settings groups and animal fields.
  platform->MobilityThreshold = 77;
  platform->AddAnimalField("年龄", 0, "周", "");
  // The two marks cover different tables: the threshold goes to the settings row, the third field
  // to AnimalField.
  platform_bits = PLATFORM_MOD_STATES | PLATFORM_MOD_FIELDS;
  ASSERT_TRUE(manager.SaveCurrentPlatform(*platform, platform_bits, flags));
  EXPECT_EQ(platform_bits, 0);
  const auto read = manager.LoadPlatform("P");
  EXPECT_EQ(read->MobilityThreshold, 77);
  ASSERT_EQ(read->GetAnimalFieldCount(), 3);
  EXPECT_EQ(read->GetAnimalFieldPtr(2)->GetName(), "年龄");
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(PlatformManagerTest, ChannelAddedToAStoredPlatformIsSavedAsNew) {
  auto platform = MakePlatform("P");
  ASSERT_TRUE(manager.SaveNewPlatform(*platform));
  auto c = MakeChannel("通道3", 10, 250, 300, 470);
  platform->AddPlatformChannel(c);
  int bits = 0;
  CPlatformChangeFlags flags;
  // The new mark comes together with part marks, as for a channel added and then edited. It must
  // still end in one insert, hence three rows and not four.
  flags.AddFlags("通道3", CHANNEL_MOD_NEW | CHANNEL_MOD_RECT | CHANNEL_MOD_RULER);
  ASSERT_TRUE(manager.SaveCurrentPlatform(*platform, bits, flags));
  EXPECT_GE(c->ChannelID, 0);
  EXPECT_EQ(Rows("PlatformChannel"), 3);
  EXPECT_EQ(Rows("Ruler"), 3);
  EXPECT_EQ(manager.LoadPlatform("P")->GetChannelCount(), 3);
}

TEST_F(PlatformManagerTest, RemovedChannelLosesItsRows) {
  auto platform = MakePlatform("P");
  ASSERT_TRUE(manager.SaveNewPlatform(*platform));
  // Read before RemoveChannel, since the ID is needed to look for leftover ruler rows and the
  // platform no longer lists the channel afterwards.
  const int removed_id = Channel(*platform, 0)->ChannelID;
  ASSERT_TRUE(platform->RemoveChannel("通道1"));
  int bits = 0;
  CPlatformChangeFlags flags;
  // The new mark on a name the platform no longer holds makes the save delete that channel's rows.
  flags.AddFlags("通道1", CHANNEL_MOD_NEW);  // what the platform view marks
  ASSERT_TRUE(manager.SaveCurrentPlatform(*platform, bits, flags));
  EXPECT_EQ(Rows("PlatformChannel"), 1);
  EXPECT_EQ(db.CountRows("SELECT 1 FROM \"Ruler\" WHERE \"ChannelID\" = " +
                         std::to_string(removed_id)),
            0);
  const auto read = manager.LoadPlatform("P");
  ASSERT_EQ(read->GetChannelCount(), 1);
  EXPECT_EQ(Channel(*read, 0)->ChannelName, "通道2");
}

TEST_F(PlatformManagerTest, NewPlatformDoesNotInheritRowsOfADeletedOne) {
  auto first = MakePlatform("P");
  ASSERT_TRUE(manager.SaveNewPlatform(*first));
  ASSERT_TRUE(manager.DeletePlatform("P"));
  EXPECT_FALSE(manager.HasPlatform("P"));
  EXPECT_EQ(Rows("PlatformChannel"), 2);  // deleting removes the settings row only
  EXPECT_EQ(manager.LoadPlatform("P"), nullptr);

  CPlatform second;
  second.SetName("P");
  // This platform has one channel and no animal fields, so a row surviving from the deleted
  // platform would raise one of the counts below.
  second.AddPlatformChannel(MakeChannel("新通道", 0, 0, 10, 10));
  ASSERT_TRUE(manager.SaveNewPlatform(second));
  const auto read = manager.LoadPlatform("P");
  ASSERT_EQ(read->GetChannelCount(), 1);
  EXPECT_EQ(Channel(*read, 0)->ChannelName, "新通道");
  EXPECT_EQ(read->GetAnimalFieldCount(), 0);
  EXPECT_EQ(Rows("Ruler"), 1);
  EXPECT_FALSE(manager.SaveNewPlatform(second));  // its name is stored now
}

TEST_F(PlatformManagerTest, FailedNewSaveStoresNothingAndKeepsTheBits) {
  auto platform = MakePlatform("P");
  // The second channel's ruler row cannot be written.
  db.Exec(R"(CREATE TRIGGER injected BEFORE INSERT ON "Ruler" WHEN NEW."sx" = 100)"
          R"( BEGIN SELECT RAISE(ABORT, 'injected'); END)");
  int bits = PLATFORM_MOD_VIDEO;
  CPlatformChangeFlags flags;
  flags.AddFlags("通道1", CHANNEL_MOD_RECT);
  // The platform is not stored yet, so this call has to save it whole, whatever the marks say.
  EXPECT_FALSE(manager.SaveCurrentPlatform(*platform, bits, flags));
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"保存比例尺参数异常"});
  EXPECT_EQ(bits, PLATFORM_MOD_VIDEO);
  EXPECT_TRUE(flags.AnyChanged());
  EXPECT_FALSE(manager.HasPlatform("P"));
  for (const char* table : {"PlatformSetting", "PlatformChannel", "Ruler", "AnimalField"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(Rows(table), 0);
  }
  // The IDs in memory are back at -1 too; an ID of a row that was undone would make the channel
  // look stored on the next try.
  EXPECT_EQ(Channel(*platform, 0)->ChannelID, -1);
  EXPECT_EQ(Channel(*platform, 1)->ChannelID, -1);

  db.Exec("DROP TRIGGER injected");
  ASSERT_TRUE(manager.SaveCurrentPlatform(*platform, bits, flags));  // tried again later
  EXPECT_EQ(Rows("PlatformChannel"), 2);
  EXPECT_EQ(bits, 0);
}

TEST_F(PlatformManagerTest, FailedChangeSaveLeavesTheStoredPlatform) {
  auto platform = MakePlatform("P");
  ASSERT_TRUE(manager.SaveNewPlatform(*platform));
  platform->MobilityThreshold = 90;
  platform->AddAnimalField("新属性", 1, "", "");
  auto c = MakeChannel("通道3", 0, 0, 5, 5);
  platform->AddPlatformChannel(c);
  Channel(*platform, 1)->LowThreshold = 3;
  // Fires only for an UPDATE that sets LowThreshold, so the threshold mark on 通道2 is what makes
  // this save fail.
  db.Exec(R"(CREATE TRIGGER injected BEFORE UPDATE OF "LowThreshold" ON "PlatformChannel")"
          R"( BEGIN SELECT RAISE(ABORT, 'injected'); END)");
  int bits = PLATFORM_MOD_STATES | PLATFORM_MOD_FIELDS;
  CPlatformChangeFlags flags;
  flags.AddFlags("通道3", CHANNEL_MOD_NEW);
  flags.AddFlags("通道2", CHANNEL_MOD_THRESHOLDS);
  EXPECT_FALSE(manager.SaveCurrentPlatform(*platform, bits, flags));
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"更新通道信息异常"});
  EXPECT_EQ(bits, PLATFORM_MOD_STATES | PLATFORM_MOD_FIELDS);
  EXPECT_EQ(c->ChannelID, -1);
  const auto read = manager.LoadPlatform("P");
  // 25 is what a new CPlatform starts with and what the first save stored; the 90 must not remain.
  EXPECT_EQ(read->MobilityThreshold, 25);
  EXPECT_EQ(read->GetAnimalFieldCount(), 2);
  EXPECT_EQ(read->GetChannelCount(), 2);
  EXPECT_EQ(Rows("Ruler"), 2);
}

TEST_F(PlatformManagerTest, UnstoredChannelIsNotUpdated) {
  CPlatform platform;
  platform.SetName("P");
  CChannel channel("c");
  // With the table gone, an attempt to open it would report a text, so an empty sink shows that
  // the channel was refused earlier. It was never saved and has no stored ID.
  db.Exec(R"(DROP TABLE "PlatformChannel")");
  EXPECT_FALSE(manager.GetChannelStore().GetChannelTable().UpdateChannel(platform, channel, 0x2));
  EXPECT_TRUE(db.sink.texts.empty());  // refused before the table is opened
}

}  // namespace

// An error that ends the whole transaction (a full disk does so; a trigger's
// RAISE(ROLLBACK) does the same on purpose) must stop the save at once:
// the deletes that would follow would otherwise be stored one by one.
TEST_F(PlatformManagerTest, SaveStopsWhenTheTransactionIsRolledBack) {
  auto platform = MakePlatform("P");
  // A third channel stays in the platform, while the two removed below give the save two deletes
  // to run in turn.
  platform->AddPlatformChannel(MakeChannel("通道3", 0, 0, 5, 5));
  ASSERT_TRUE(manager.SaveNewPlatform(*platform));
  const int first_id = Channel(*platform, 0)->ChannelID;
  ASSERT_TRUE(platform->RemoveChannel("通道1"));
  ASSERT_TRUE(platform->RemoveChannel("通道2"));
  // Deleting the first channel's row ends the transaction. If the save went on, the delete for 通道2
  // would run outside it and be committed at once.
  db.Exec(R"(CREATE TRIGGER injected BEFORE DELETE ON "PlatformChannel" WHEN OLD."ChannelID" = )" +
          std::to_string(first_id) + R"( BEGIN SELECT RAISE(ROLLBACK, 'injected'); END)");
  int bits = PLATFORM_MOD_STATES;
  platform->MobilityThreshold = 90;
  CPlatformChangeFlags flags;
  flags.AddFlags("通道1", CHANNEL_MOD_NEW);
  flags.AddFlags("通道2", CHANNEL_MOD_NEW);
  EXPECT_FALSE(manager.SaveCurrentPlatform(*platform, bits, flags));
  EXPECT_EQ(bits, PLATFORM_MOD_STATES);
  // All three rows remain, so neither removal was stored, and the 90 for MobilityThreshold was
  // undone as well.
  EXPECT_EQ(Rows("PlatformChannel"), 3);
  EXPECT_EQ(Rows("Ruler"), 3);
  EXPECT_EQ(manager.LoadPlatform("P")->MobilityThreshold, 25);

  // A new platform of a deleted one's name first drops the rows left behind.
  ASSERT_TRUE(manager.DeletePlatform("P"));
  CPlatform second;
  second.SetName("P");
  second.AddPlatformChannel(MakeChannel("新通道", 0, 0, 10, 10));
  // The trigger is still in place, so clearing out the old rows of "P" hits it and the new
  // platform must not be stored in part.
  EXPECT_FALSE(manager.SaveNewPlatform(second));
  EXPECT_FALSE(manager.HasPlatform("P"));
  EXPECT_EQ(Rows("PlatformChannel"), 3);
  EXPECT_EQ(Rows("Ruler"), 3);
  // Zero because DeletePlatform had already removed the old settings row and the failed save added
  // none.
  EXPECT_EQ(Rows("PlatformSetting"), 0);
}
