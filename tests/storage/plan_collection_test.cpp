/*
 * Checks how stimulus plans are stored: one IOPlan row per plan, with a list of signal ids for
 * each of the four kinds, and one table per kind for the signals. CPlanCollection is tested on
 * top, where saving a plan gives its signals ids and writes those ids into the plan's row.
 * CIOPlanTable and the signal tables are then tested alone. Triggers and altered tables cause
 * failures halfway through, after which the database and the plan in memory must be as before. An
 * error is reported as a text in the sink, while a name or id that isn't found mostly gives just a
 * false or null result.
 */
#include "storage/plan_collection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "storage/io_plan_table.h"
#include "storage/signal_table.h"
#include "storage/sql_statement.h"
#include "tests/stimulus/signal_text.h"
#include "tests/support/test_database.h"

namespace {

using Texts = std::vector<std::string>;

// The defaults are what the shown texts below spell out as "i70 p3 f100".
CCountedPtr<CStimulusSignal> Voice(int start, int duration, int intensity = 70,
                                   int interval = 3, int frequency = 100) {
  return CCountedPtr<CStimulusSignal>(
      new CVoiceStimulus(start, duration, intensity, interval, frequency));
}
CCountedPtr<CStimulusSignal> Light(int start, int duration, int intensity = 5) {
  return CCountedPtr<CStimulusSignal>(new CLightStimulus(start, duration, intensity, 2));
}
// Intensity 50 and interval 4 are fixed here and appear as "i50 p4" in the expected texts.
CCountedPtr<CStimulusSignal> Electric(int start, int duration) {
  return CCountedPtr<CStimulusSignal>(new CElectricStimulus(start, duration, 50, 4));
}
// The interval of 7 isn't stored by the table of this kind, so a signal read back shows "p0". The
// value differs from 0 so that the loss can be seen.
CCountedPtr<CStimulusSignal> WhiteNoise(int start, int duration) {
  return CCountedPtr<CStimulusSignal>(new CWhiteNoiseStimulus(start, duration, 6, 7));
}

// The text reads kind:start+duration, then i for intensity, p for interval and, for sound, f for
// frequency. The kinds are 0 sound, 1 light, 2 electric and 3 white noise, so "1:30+5 i5 p2" is a
// light signal at 30 that lasts 5.
std::string Show(const CStimulusSignal& s) { return ShowSignal(s); }
Texts Show(const CStimulusPlan& plan) { return ShowSignals(plan); }

class PlanCollection : public ::testing::Test {
 protected:
  std::string PlanColumn(const std::string& plan, const char* column) {
    CSqlStatement select(db_.connection(), "SELECT " + QuoteIdentifier(column) +
                                               R"( FROM "IOPlan" WHERE "IOPlanName" = ?1)");
    select.BindText(1, plan);
    if (select.Step() != CSqlStatement::kRow) return "<none>";
    return select.Text(0).value_or("NULL");
  }
  int Rows(const char* table) {
    return db_.CountRows("SELECT * FROM " + QuoteIdentifier(table));
  }

  CTestDatabase db_;
};

}  // namespace

TEST_F(PlanCollection, IdListsAreWrittenAsTheyAlwaysWere) {
  // The next ids are 12 in "VoiceSignal" and 40 in "OpticalSignal".
  db_.Exec(R"(INSERT INTO "VoiceSignal" ("ID") VALUES (11))");
  // Deleting the row doesn't give its id back: the table is empty again, yet the next id is 12,
  // not 1. Ids of more than one digit also show that the separator is needed.
  db_.Exec(R"(DELETE FROM "VoiceSignal")");
  db_.Exec(R"(INSERT INTO "OpticalSignal" ("ID") VALUES (39))");
  db_.Exec(R"(DELETE FROM "OpticalSignal")");
  CPlanCollection library(db_.connection());
  CStimulusPlan plan("方案1");
  plan.PeriodTime = 120;
  plan.PeriodCount = 3;
  plan.AddSignal(Light(30, 5));
  plan.AddSignal(Voice(10, 5));
  plan.AddSignal(Voice(20, 5, 80, 1, 200));
  ASSERT_TRUE(library.SaveNewPlan(plan));

  // Each id is written behind an underscore, so a list of two is "_12_13". A kind without signals
  // is stored as "1", without an underscore, and is read as no signal.
  EXPECT_EQ(PlanColumn("方案1", "VoiceSignal"), "_12_13");
  EXPECT_EQ(PlanColumn("方案1", "LightSignal"), "_40");
  EXPECT_EQ(PlanColumn("方案1", "ElectricSignal"), "1");
  EXPECT_EQ(PlanColumn("方案1", "WhiteNoiseSignal"), "1");
  EXPECT_EQ(PlanColumn("方案1", "PeriodTime"), "120");
  EXPECT_EQ(PlanColumn("方案1", "PeriodCount"), "3");
  EXPECT_EQ(library.GetPlanNames(), Texts{"方案1"});

  // Loaded by kind: the two sound signals, then the light signal.
  const auto loaded = library.LoadPlan("方案1");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->PeriodTime, 120);
  EXPECT_EQ(loaded->PeriodCount, 3);
  // The light signal was added first but comes last here, so the order of the signals in a plan is
  // not kept across kinds.
  EXPECT_EQ(Show(*loaded), (Texts{"0:10+5 i70 p3 f100", "0:20+5 i80 p1 f200", "1:30+5 i5 p2"}));
  EXPECT_EQ(loaded->signals[0]->ID, 12);
  EXPECT_EQ(loaded->signals[1]->ID, 13);
  EXPECT_EQ(loaded->signals[2]->ID, 40);
  EXPECT_TRUE(db_.sink.texts.empty());
}

TEST_F(PlanCollection, PlanWithoutSignalsRoundTrips) {
  CPlanCollection library(db_.connection());
  CStimulusPlan plan("empty");
  ASSERT_TRUE(library.SaveNewPlan(plan));
  // With no signals at all, every list column must hold the "1" that stands for an empty list.
  for (const char* column : CIOPlanTable::kListColumns) {
    SCOPED_TRACE(column);
    EXPECT_EQ(PlanColumn("empty", column), "1");
  }
  const auto loaded = library.LoadPlan("empty");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetSignalCount(), 0);
  EXPECT_EQ(loaded->PeriodTime, CStimulusPlan::kNewPeriodTime);
}

TEST_F(PlanCollection, SaveRewritesSignalsAndAddsNewOnes) {
  CPlanCollection library(db_.connection());
  CStimulusPlan plan("p");
  plan.AddSignal(Voice(0, 10));
  plan.AddSignal(Electric(20, 2));
  ASSERT_TRUE(library.SaveNewPlan(plan));

  auto edited = library.LoadPlan("p");
  ASSERT_NE(edited, nullptr);
  // This signal has an id from the first save, so saving again changes its row; the white noise
  // added below still has -1 and gets a new row.
  edited->signals[0]->intensity = 90;
  edited->PeriodTime = 60;
  edited->AddSignal(WhiteNoise(40, 3));
  ASSERT_TRUE(library.SavePlan(*edited));
  // SavePlan also puts the new id into the plan in memory. Without it, the next save would add the
  // same signal once more.
  EXPECT_NE(edited->signals[2]->ID, -1);
  EXPECT_EQ(Rows("VoiceSignal"), 1);  // rewritten, not added

  const auto loaded = library.LoadPlan("p");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->PeriodTime, 60);
  // White noise keeps start, duration and intensity; its interval is the
  // column's default.
  EXPECT_EQ(Show(*loaded), (Texts{"0:0+10 i90 p3 f100", "2:20+2 i50 p4", "3:40+3 i6 p0"}));

  // All signals removed: the plan reloads with none.
  loaded->signals.clear();
  // The signals are gone from the plan's row, which is what the reload goes by.
  ASSERT_TRUE(library.SavePlan(*loaded));
  EXPECT_EQ(library.LoadPlan("p")->GetSignalCount(), 0);
  EXPECT_TRUE(db_.sink.texts.empty());
}

TEST_F(PlanCollection, SaveAsGivesTheNewPlanItsOwnSignals) {
  CPlanCollection library(db_.connection());
  CStimulusPlan original("old");
  original.AddSignal(Voice(0, 10));
  original.AddSignal(Light(5, 5));
  ASSERT_TRUE(library.SaveNewPlan(original));
  // Noted before the second save, to show that saving the copy doesn't change the ids of the plan
  // it was made from.
  const int old_voice_id = original.signals[0]->ID;

  CStimulusPlan copy("new", original);
  ASSERT_TRUE(library.SaveNewPlan(copy));
  EXPECT_EQ(original.signals[0]->ID, old_voice_id);
  // Both the row and the object have to differ. With a shared row, editing one plan would change
  // the other in the database; with a shared object, giving the copy its id would change the
  // original's.
  EXPECT_NE(copy.signals[0]->ID, old_voice_id);
  EXPECT_NE(copy.signals[0].Get(), original.signals[0].Get());

  // Editing the old plan afterwards leaves the new plan's rows alone.
  original.signals[0]->duration = 1;
  ASSERT_TRUE(library.SavePlan(original));
  // The old plan's sound signal now lasts 1 while the new plan's still lasts 10, though both began
  // as the same signal.
  EXPECT_EQ(Show(*library.LoadPlan("new")), (Texts{"0:0+10 i70 p3 f100", "1:5+5 i5 p2"}));
  EXPECT_EQ(Show(*library.LoadPlan("old")), (Texts{"0:0+1 i70 p3 f100", "1:5+5 i5 p2"}));
  EXPECT_EQ(library.GetPlanNames(), (Texts{"old", "new"}));
}

TEST_F(PlanCollection, DeleteKeepsSignalRowsAndDropsTheName) {
  CPlanCollection library(db_.connection());
  CStimulusPlan plan("p");
  plan.AddSignal(Voice(0, 10));
  ASSERT_TRUE(library.SaveNewPlan(plan));
  const int first_id = plan.signals[0]->ID;
  ASSERT_TRUE(library.DeletePlan("p"));
  EXPECT_FALSE(library.HasPlan("p"));
  EXPECT_EQ(library.LoadPlan("p"), nullptr);
  // Deleting a plan removes its IOPlan row and leaves the signal's row behind, now named by no
  // plan.
  EXPECT_EQ(Rows("VoiceSignal"), 1);
  // A second delete finds no such plan and fails without a text, as the empty sink at the end
  // shows.
  EXPECT_FALSE(library.DeletePlan("p"));

  CStimulusPlan again("p");
  again.AddSignal(Voice(0, 10));
  ASSERT_TRUE(library.SaveNewPlan(again));
  // The name can be used again, but the signal gets a row of its own beside the one left behind,
  // which makes two rows.
  EXPECT_NE(again.signals[0]->ID, first_id);
  EXPECT_EQ(Rows("VoiceSignal"), 2);
  EXPECT_TRUE(db_.sink.texts.empty());
}

TEST_F(PlanCollection, NamesAreStoredAndFoundLiterally) {
  // The quote would end an SQL string literal if the name were pasted into a statement, so saving
  // and finding it works when it is passed as a value.
  const std::string hostile = "x'; DROP TABLE \"IOPlan\";--";
  {
    // The inner block ends the first library, so the names it may hold in memory can't answer the
    // checks below.
    CPlanCollection library(db_.connection());
    CStimulusPlan plan(hostile);
    plan.AddSignal(Light(1, 1));
    ASSERT_TRUE(library.SaveNewPlan(plan));
    CStimulusPlan other("Plan");
    ASSERT_TRUE(library.SaveNewPlan(other));
  }
  // A new library reads the names back from the table.
  CPlanCollection library(db_.connection());
  EXPECT_EQ(library.GetPlanNames(), (Texts{hostile, "Plan"}));
  EXPECT_TRUE(library.HasPlan(hostile));
  EXPECT_FALSE(library.HasPlan("plan"));
  EXPECT_EQ(library.LoadPlan("plan"), nullptr);  // letter case counts
  const auto loaded = library.LoadPlan(hostile);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->name, hostile);
  EXPECT_EQ(loaded->GetSignalCount(), 1);
  // A second plan of a stored name is refused.
  CStimulusPlan duplicate(hostile);
  EXPECT_FALSE(library.SaveNewPlan(duplicate));
  // Still the two plans stored in the block, so the refused one left no row.
  EXPECT_EQ(Rows("IOPlan"), 2);
}

TEST_F(PlanCollection, MoreThanTwentySignalsOfOneKindLoad) {
  CPlanCollection library(db_.connection());
  CStimulusPlan plan("many");
  plan.PeriodTime = 100;
  // The starts run 0, 4, 8 up to 24 * 4 = 96, and the last signal ends at 98, inside the period of
  // 100.
  for (int i = 0; i < 25; ++i) plan.AddSignal(Electric(i * 4, 2));
  ASSERT_TRUE(library.SaveNewPlan(plan));
  const auto loaded = library.LoadPlan("many");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetSignalCount(), 25);
  EXPECT_EQ(loaded->signals[24]->start, 96);
}

TEST_F(PlanCollection, IdsWithoutRowsAreSkipped) {
  // The first row of an empty table gets id 1, the one id in the list below that can be found.
  db_.Exec(R"(INSERT INTO "VoiceSignal" ("Start", "Continues") VALUES (3, 4))");
  // Of the ids 7, 1 and -1 only 1 has a row; the others are passed over without a text. A NULL and
  // an empty list in the last columns both mean no signals.
  db_.Exec(R"(INSERT INTO "IOPlan" VALUES ('p', 10, 1, '_7_1_-1', '1', NULL, ''))");
  CPlanCollection library(db_.connection());
  const auto loaded = library.LoadPlan("p");
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetSignalCount(), 1);
  EXPECT_EQ(loaded->signals[0]->ID, 1);
  EXPECT_EQ(loaded->signals[0]->start, 3);
  EXPECT_TRUE(db_.sink.texts.empty());
}

TEST_F(PlanCollection, FailedNewPlanStoresNothing) {
  // Lets the sound signal's table accept rows and fails at the electric one, so the save breaks
  // off with part of its work possibly done. Neither table nor the plan's row may keep anything of
  // it.
  db_.Exec(R"(CREATE TRIGGER "full" BEFORE INSERT ON "ElectricSignal"
              BEGIN SELECT RAISE(ABORT, 'disk full'); END)");
  CPlanCollection library(db_.connection());
  CStimulusPlan plan("p");
  plan.AddSignal(Voice(0, 5));
  plan.AddSignal(Electric(10, 5));
  // Kept to show that the plan still holds the same object after the failure, not a replacement
  // made for the save.
  const CStimulusSignal* voice = plan.signals[0].Get();
  EXPECT_FALSE(library.SaveNewPlan(plan));
  EXPECT_EQ(db_.sink.texts, Texts{"disk full"});
  EXPECT_EQ(Rows("VoiceSignal"), 0);
  EXPECT_EQ(Rows("IOPlan"), 0);
  EXPECT_FALSE(library.HasPlan("p"));
  EXPECT_EQ(plan.signals[0].Get(), voice);
  // -1 marks a signal that has no row. An id left over from the undone save would make a later
  // save look for a row that isn't there.
  EXPECT_EQ(plan.signals[0]->ID, -1);
}

TEST_F(PlanCollection, FailedSaveKeepsTheStoredPlanAndTheIds) {
  CPlanCollection library(db_.connection());
  CStimulusPlan plan("p");
  plan.AddSignal(Voice(0, 5));
  ASSERT_TRUE(library.SaveNewPlan(plan));
  // Signal rows can still be written here; the update of the plan's own row is what fails. The
  // changed sound signal and the added light signal must be undone with it.
  db_.Exec(R"(CREATE TRIGGER "locked" BEFORE UPDATE ON "IOPlan"
              BEGIN SELECT RAISE(ABORT, 'locked'); END)");
  plan.signals[0]->start = 50;
  plan.AddSignal(Light(1, 1));
  EXPECT_FALSE(library.SavePlan(plan));
  EXPECT_EQ(db_.sink.texts, Texts{"更新IOPLAN表失败"});
  EXPECT_EQ(plan.signals[1]->ID, -1);
  EXPECT_EQ(Rows("OpticalSignal"), 0);
  // Shows start 0, the stored value, and not the 50 set in memory before the failed save.
  EXPECT_EQ(Show(*library.LoadPlan("p")), Texts{"0:0+5 i70 p3 f100"});

  // A plan that has no row is not saved, and adds no signal rows.
  db_.sink.texts.clear();
  CStimulusPlan unknown("unknown");
  unknown.AddSignal(Light(1, 1));
  // There is no error of the database here, just no plan of that name, so it fails without a text.
  EXPECT_FALSE(library.SavePlan(unknown));
  EXPECT_EQ(Rows("OpticalSignal"), 0);
  EXPECT_EQ(unknown.signals[0]->ID, -1);
  EXPECT_TRUE(db_.sink.texts.empty());
}

TEST(IOPlanTable, IdListsParseByTheirRule) {
  struct Case { const char* name; const char* text; std::vector<int> ids; };
  // The cases fit one rule: the first character is dropped, the rest is split at underscores, and
  // each piece gives the number it starts with, or 0 if there is none. So "1" leaves one empty
  // piece and gives 0, and "_3_" leaves "3" and an empty piece, giving 3 and 0. An empty text has
  // no pieces at all. A number too large for int stops at 2147483647.
  const Case cases[] = {
      {"two ids", "_12_13", {12, 13}},
      {"none", "1", {0}},
      {"empty", "", {}},
      {"unstored signal", "_-1_4", {-1, 4}},
      {"not a number", "_7_x_9", {7, 0, 9}},
      {"leading blank, trailing junk", "_ 5z", {5}},
      {"trailing separator", "_3_", {3, 0}},
      {"too large", "_99999999999", {2147483647}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CIOPlanTable::ParseIdList(c.text), c.ids);
  }
}

TEST(IOPlanTable, EveryOperationReportsItsText) {
  CTestDatabase db;
  db.Exec(R"(DROP TABLE "IOPlan")");
  // The table exists under its right name but lacks the expected columns, so the operations get
  // past the check for the table and fail in their own statements.
  db.Exec(R"(CREATE TABLE "IOPlan" ("Other" TEXT))");
  CIOPlanTable table(db.connection());
  CStimulusPlan plan("p");
  std::unique_ptr<CStimulusPlan> read;
  std::array<std::string, kStimulusKindCount> lists;
  EXPECT_FALSE(table.ReadPlan("p", read, lists));
  EXPECT_FALSE(table.AddPlan(plan));
  EXPECT_FALSE(table.UpdatePlan(plan));
  EXPECT_FALSE(table.DeletePlan("p"));
  // Compared as a whole list, so a missing, doubled or reordered text fails the test.
  EXPECT_EQ(db.sink.texts, (Texts{"读取IOPLAN表名失败", "读取IOPLAN表失败", "保存IOPLAN表失败",
                                  "更新IOPLAN表失败", "删除IOPLAN表失败"}));
  db.sink.texts.clear();
  // With no table at all, the text names the missing table instead of the operation that was
  // tried.
  db.Exec(R"(DROP TABLE "IOPlan")");
  EXPECT_FALSE(table.AddPlan(plan));
  EXPECT_EQ(db.sink.texts, Texts{"读取表IOPlan失败"});
}

TEST(SignalTable, EachKindRoundTripsInItsOwnTable) {
  CTestDatabase db;
  CVoiceSignalTable voice(db.connection());
  COpticalSignalTable light(db.connection());
  CElectricSignalTable electric(db.connection());
  CWhiteNoiseSignalTable noise(db.connection());
  // Each table is paired with a signal of its own kind and the text that signal must have when
  // read back.
  struct Case { CSignalTable* table; CCountedPtr<CStimulusSignal> signal; const char* shown; };
  const Case cases[] = {
      {&voice, Voice(1, 2, 3, 4, 5), "0:1+2 i3 p4 f5"},
      {&light, Light(6, 7, 8), "1:6+7 i8 p2"},
      {&electric, Electric(9, 10), "2:9+10 i50 p4"},
      {&noise, WhiteNoise(11, 12), "3:11+12 i6 p0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table->GetTableName());
    int id = -1;
    ASSERT_TRUE(c.table->AddSignal(*c.signal, id));
    // The kinds count their ids separately, so each first row gets 1. An id is therefore not
    // unique without its kind.
    EXPECT_EQ(id, 1);
    EXPECT_EQ(c.signal->ID, -1);  // the caller gives the ID
    CCountedPtr<CStimulusSignal> read;
    ASSERT_TRUE(c.table->ReadSignal(id, read));
    EXPECT_EQ(Show(*read), c.shown);
    EXPECT_EQ(read->ID, id);
    EXPECT_FALSE(c.table->ReadSignal(id + 1, read));
    // A signal of another kind is refused.
    const CSignalTable* other = c.table == &voice ? static_cast<CSignalTable*>(&light) : &voice;
    int unused = -1;
    // The cast is needed because other points to const and AddSignal changes the table; the tables
    // themselves aren't const, so casting it away is allowed.
    EXPECT_FALSE(const_cast<CSignalTable*>(other)->AddSignal(*c.signal, unused));
  }
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST(SignalTable, UpdateNeedsAStoredRow) {
  CTestDatabase db;
  COpticalSignalTable table(db.connection());
  auto signal = Light(1, 1);
  // Starts as true, so the checks prove that UpdateSignal sets the flag to false: a missing row
  // makes it return false but is not a database failure.
  bool failed = true;
  EXPECT_FALSE(table.UpdateSignal(*signal, &failed));  // ID -1
  EXPECT_FALSE(failed);
  signal->ID = 5;
  EXPECT_FALSE(table.UpdateSignal(*signal, &failed));  // no row 5
  EXPECT_FALSE(failed);
  int id = -1;
  // The signal still carries 5 here, yet AddSignal stores it as a new row and hands that row's id
  // back, which the next line puts into the signal.
  ASSERT_TRUE(table.AddSignal(*signal, id));
  signal->ID = id;
  signal->intensity = 9;
  EXPECT_TRUE(table.UpdateSignal(*signal));
  CCountedPtr<CStimulusSignal> read;
  ASSERT_TRUE(table.ReadSignal(id, read));
  EXPECT_EQ(read->intensity, 9);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST(SignalTable, DatabaseFailureReportsItsDescription) {
  CTestDatabase db;
  db.Exec(R"(DROP TABLE "VoiceSignal")");
  // The row for id 1 can be found, but the columns a read asks for don't exist, so the statement
  // itself fails.
  db.Exec(R"(CREATE TABLE "VoiceSignal" ("ID" INTEGER PRIMARY KEY))");
  db.Exec(R"(INSERT INTO "VoiceSignal" VALUES (1))");
  CVoiceSignalTable table(db.connection());
  CCountedPtr<CStimulusSignal> read;
  bool failed = false;
  EXPECT_FALSE(table.ReadSignal(1, read, &failed));
  EXPECT_TRUE(failed);
  ASSERT_EQ(db.sink.texts.size(), 1u);
  // The sink gets the database's own description here, not a fixed text, so a part of it is
  // searched for.
  EXPECT_NE(db.sink.texts[0].find("no such column"), std::string::npos);

  // A plan whose signal cannot be read does not load.
  db.Exec(R"(INSERT INTO "IOPlan" VALUES ('p', 10, 1, '_1', '1', '1', '1'))");
  CPlanCollection library(db.connection());
  // A signal row that can't be read stops the whole plan, unlike an id without a row, which is
  // skipped. Otherwise a later save could drop the signal from the plan.
  EXPECT_EQ(library.LoadPlan("p"), nullptr);
}

TEST_F(PlanCollection, StoredRowsBeyondADayOrNegativeAreRefusedWithAText) {
  struct Case {
    const char* name;
    long long period, count;
    bool loads;
    std::string text;
  };
  // The length is period times count, and a day is the limit: 3600 * 24 = 86400 loads, 86401 * 1
  // doesn't. Two billion periods of zero seconds come to 0 and are still refused, so the count has
  // a limit of its own. Negative values get the text for a damaged plan, not the one for a plan
  // that is too long.
  const Case cases[] = {
      {"a day exactly", 3600, 24, true, ""},
      {"period zero", 0, 5, true, ""},
      {"a second too long", 86401, 1, false, CPlanCollection::TooLongPlanText("p")},
      {"two billion periods", 1, 2000000000, false, CPlanCollection::TooLongPlanText("p")},
      {"two billion periods of zero seconds", 0, 2000000000, false, CPlanCollection::TooLongPlanText("p")},
      {"negative period", -5, 3, false, CPlanCollection::DamagedPlanText("p")},
      {"negative count", 10, -1, false, CPlanCollection::DamagedPlanText("p")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves the row of the current case as the only plan named "p".
    db_.Exec(R"(DELETE FROM "IOPlan")");
    db_.Exec("INSERT INTO \"IOPlan\" VALUES ('p', " + std::to_string(c.period) + ", " +
             std::to_string(c.count) + ", '1', '1', '1', '1')");
    db_.sink.texts.clear();
    // Made anew for each case, after the row is in place, because the table was changed by direct
    // SQL and not through a library.
    CPlanCollection library(db_.connection());
    const auto loaded = library.LoadPlan("p");
    EXPECT_EQ(loaded != nullptr, c.loads);
    EXPECT_EQ(db_.sink.texts, c.loads ? Texts{} : Texts{c.text});
  }
}
