/*
 * Runs CTrackManager against a temporary SQLite database and checks both what it holds in memory
 * and the rows it leaves in the tables. A track usually goes in through AddTrack, is filled by
 * RunTest as if a test had ended, is stored with SaveTrack or SaveAllTracks, and is then compared
 * with direct SQL queries. Write and delete errors are provoked with triggers that raise inside
 * the manager's own statements, and in the last test with a disk that is too small. Reported
 * errors gather in a recording sink whose texts are compared as a whole, so a test that expects
 * several errors in turn has to clear it in between.
 */
#include "tracking/track_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/animal_group_set.h"
#include "model/channel.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "storage/database_schema.h"
#include "storage/experiment_result_table.h"
#include "storage/platform_manager.h"
#include "storage/sql_statement.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_database.h"
#include "tests/tracking/track_manager_fixture.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/track_analyzer.h"

namespace {

// Adds to the fixture a simulated test run, a listing of the tracks in the manager's order and a
// row count. Each test gets a new object, so the database, the groups and the manager start
// afresh.
class TrackManagerTest : public CTrackManagerFixture {
 protected:
  // A finished test: the channel's buffers hold the points, states and
  // speeds of the windows, and the analyser its segments.
  void RunTest(CTrackRecord& track, const std::string& windows) {
    // AddTrack must have come first, since the analyser is looked up by the track's name. A failed
    // ASSERT here returns from RunTest only; the calling test goes on.
    CTrackAnalyzer* analyzer = manager.FindAnalyzer(track.GetTrackName());
    ASSERT_NE(analyzer, nullptr);
    // Lets a track be tested twice: the new points replace the old ones instead of following them.
    track.ClearTrackSet();
    // Each letter of the string is one window of five points, so 120 letters give 600 points and
    // 20 letters give 100.
    for (const TrackPoint& p : MakeWindows(10, windows, 0.0f)) {
      track.AppendTrackPoint(p.time, p.value, p.PackedXY());
    }
    // Appending points is not relied on to mark the track as tested; the flag is set by hand,
    // before the analysis.
    track.HasData = true;
    ASSERT_TRUE(analyzer->ReanalyseTrack(track));
    track.UpdateTrackDuration();
  }

  // Walks the manager's own cursor, so its current track is moved by the call. The loop reads a
  // track before it advances, which is why an empty manager has to return early.
  std::vector<std::string> Order() {
    std::vector<std::string> names;
    if (manager.IsEmpty()) return names;
    manager.MoveFirst();
    do {
      names.push_back(manager.GetCurrentTrack()->GetTrackName());
    } while (manager.MoveNext());
    return names;
  }

  // Counts the rows a query returns, which is why callers select the constant 1 per row rather
  // than count(*), which would itself be a single row.
  int Rows(const std::string& sql) { return db.CountRows(sql); }
};

// Added out of order on purpose. Animal and trial compare as numbers, so animal 2 comes before
// animal 10, where plain text would put "10" first. Z is not in the group set, and its track sorts
// ahead of the known groups.
TEST_F(TrackManagerTest, TracksAreOrderedByGroupAnimalAndTrial) {
  for (const char* name : {"B-动物 1-1", "A-动物 2-1", "A-动物 10-1", "A-动物 2-2", "Z-动物 5-1"}) {
    ASSERT_TRUE(manager.AddTrack(NewTrack(name), &groups)) << name;
  }
  EXPECT_EQ(Order(), (std::vector<std::string>{"Z-动物 5-1", "A-动物 2-1", "A-动物 2-2",
                                               "A-动物 10-1", "B-动物 1-1"}));
}

// Names are compared by their parsed parts, so "02-1" and "2-1" are the same track, both when
// adding and when finding. A refused track leaves the one already held untouched, as the unchanged
// pointer shows.
TEST_F(TrackManagerTest, TakenNamesAreRefused) {
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 2-1"), &groups));
  CTrackRecord* first = manager.FindTrack("A-动物 2-1");
  EXPECT_FALSE(manager.AddTrack(NewTrack("A-动物 2-1"), &groups));
  EXPECT_FALSE(manager.AddTrack(NewTrack("A-动物 02-1"), &groups));
  EXPECT_EQ(manager.GetTrackCount(), 1);
  EXPECT_EQ(manager.FindTrack("A-动物 02-1"), first);
  EXPECT_EQ(manager.FindTrack("A-动物 2-2"), nullptr);
  // Names of another form are kept apart, not folded into one.
  EXPECT_TRUE(manager.AddTrack(NewTrack("first try"), &groups));
  // Neither name splits into group, animal and trial. If such names shared one default key, this
  // second one would be refused as a duplicate.
  EXPECT_TRUE(manager.AddTrack(NewTrack("second try"), &groups));
}

TEST_F(TrackManagerTest, SortKeyIsFixedWhenTheTrackIsAdded) {
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 1-1"), &groups));
  ASSERT_TRUE(manager.AddTrack(NewTrack("B-动物 1-1"), &groups));
  // The groups change afterwards: B takes index 0, A index 1.
  CAnimalGroupSet changed;
  // Swaps the two indexes of the fixture's groups, so the same group name yields a different key
  // from here on.
  changed.SetGroup(1, "A", 1, {});
  changed.SetGroup(0, "B", 1, {});
  ASSERT_TRUE(manager.AddTrack(NewTrack("B-动物 1-2"), &changed));
  // B-动物 1-2 sorts with index 0 (trial 2 after A's trial 1); B-动物 1-1
  // keeps the index 1 it was added with.
  EXPECT_EQ(Order(), (std::vector<std::string>{"A-动物 1-1", "B-动物 1-2", "B-动物 1-1"}));
  // FindTrack is given no group set, and the two B tracks were added under different indexes. Both
  // must still be found by name, and the leading zero in "01-2" must still be ignored.
  EXPECT_NE(manager.FindTrack("B-动物 1-1"), nullptr);
  EXPECT_NE(manager.FindTrack("B-动物 01-2"), nullptr);
}

// One track is tested and the other is not. Both get a row in TrackRecord, but the points of the
// tested one leave memory once stored and have to be loaded again when needed.
TEST_F(TrackManagerTest, SaveAllTracksStoresRowsAndIndexesThenEmptiesPoints) {
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 1-1"), &groups));
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 2-1", "通道2"), &groups));
  CTrackRecord* tested = manager.FindTrack("A-动物 1-1");
  RunTest(*tested, std::string(60, 'M') + std::string(60, 'F'));
  const int segments = manager.FindAnalyzer("A-动物 1-1")->GetSegmentCount();
  // With more than one segment, the row count below can tell one index row per segment from one
  // per track.
  ASSERT_GT(segments, 1);

  ASSERT_TRUE(manager.SaveAllTracks());
  EXPECT_EQ(Rows(R"(SELECT 1 FROM "TrackRecord")"), 2);
  EXPECT_EQ(Rows("SELECT 1 FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " +
                 std::to_string(tested->TrackRecordID)),
            segments);
  EXPECT_EQ(manager.CopyTrackIds().size(), 2u);
  EXPECT_TRUE(tested->IsTrackSetEmpty());
  EXPECT_TRUE(manager.GetUnsavedTrackNames().empty());

  // The emptied points come back from the database: 120 windows of five points make 600. A track
  // that was never tested has nothing to load, so the call returns false for it.
  ASSERT_TRUE(manager.LoadTrackSet(*tested));
  EXPECT_EQ(tested->GetPointSet()->GetCount(), 600);
  EXPECT_FALSE(manager.LoadTrackSet(*manager.FindTrack("A-动物 2-1")));  // no data

  const auto ids = manager.CopyTrackIds();
  // The first track has its points in memory again, but loading does not make it unsaved: ids and
  // row count stay as they were.
  ASSERT_TRUE(manager.SaveAllTracks());  // nothing left to store
  EXPECT_EQ(manager.CopyTrackIds(), ids);
  EXPECT_EQ(Rows(R"(SELECT 1 FROM "TrackRecord")"), 2);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(TrackManagerTest, RunningTestIsNeverStoredNorEmptied) {
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 1-1"), &groups));
  CTrackRecord* running = manager.FindTrack("A-动物 1-1");
  RunTest(*running, std::string(20, 'M'));
  // The manager passes a channel name to this callback and takes true to mean that a test is
  // running there. The track is bound to this channel, so it counts as running.
  manager.SetRunningChannelQuery([](std::string_view channel) { return channel == "通道1"; });
  // Skipping a running track is not a failure: the call returns true, while the id stays -1,
  // meaning no stored row, and the 100 points stay in memory.
  ASSERT_TRUE(manager.SaveAllTracks());
  EXPECT_EQ(running->TrackRecordID, -1);
  EXPECT_EQ(running->GetPointSet()->GetCount(), 100);
  // Asked for by name, the same track is refused with false, for saving as well as for deleting.
  EXPECT_FALSE(manager.SaveTrack(*running));
  EXPECT_FALSE(manager.DeleteTrackData("A-动物 1-1"));
  EXPECT_TRUE(running->HasData);
  EXPECT_EQ(Rows(R"(SELECT 1 FROM "TrackRecord")"), 0);

  // With no callback set, no channel counts as running, and the same track can be stored.
  manager.SetRunningChannelQuery(nullptr);  // the test ended
  ASSERT_TRUE(manager.SaveTrack(*running));
  EXPECT_GE(running->TrackRecordID, 0);
}

TEST_F(TrackManagerTest, FailedTrackLeavesNoRowsAndSaveReportsIt) {
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 1-1"), &groups));
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 2-1", "通道2"), &groups));
  RunTest(*manager.FindTrack("A-动物 1-1"), std::string(120, 'M'));
  // The index rows of the first track cannot be written.
  db.Exec(R"(CREATE TRIGGER injected BEFORE INSERT ON "TrackAnalyze")"
          R"( BEGIN SELECT RAISE(ABORT, 'injected'); END)");
  // The second track has no data and so no index rows to trip the trigger. It is stored although
  // the first one fails, and the result is still false because one track was not saved.
  EXPECT_FALSE(manager.SaveAllTracks());
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"保存指标异常"});
  // The track's own row must be undone along with its index rows, and the id must return to -1. An
  // id left behind would point to a row that does not exist.
  EXPECT_EQ(manager.FindTrack("A-动物 1-1")->TrackRecordID, -1);
  EXPECT_FALSE(manager.FindTrack("A-动物 1-1")->IsTrackSetEmpty());  // its data is kept
  EXPECT_GE(manager.FindTrack("A-动物 2-1")->TrackRecordID, 0);
  EXPECT_EQ(Rows(R"(SELECT 1 FROM "TrackRecord")"), 1);  // the other track only
  EXPECT_EQ(manager.CopyTrackIds().size(), 1u);

  db.Exec("DROP TRIGGER injected");
  // Works without a new test run, because the failed save kept the points in memory.
  ASSERT_TRUE(manager.SaveAllTracks());  // tried again
  EXPECT_EQ(Rows(R"(SELECT 1 FROM "TrackRecord")"), 2);
}

TEST_F(TrackManagerTest, StoredTrackTestedAgainIsRewritten) {
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 1-1"), &groups));
  CTrackRecord* track = manager.FindTrack("A-动物 1-1");
  RunTest(*track, std::string(120, 'M'));
  ASSERT_TRUE(manager.SaveTrack(*track));
  const int id = track->TrackRecordID;
  const std::string where = " FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " + std::to_string(id);
  // An all-M run has no freezing. The text "0.0" also proves that index rows exist, since SQLite's
  // sum over no rows is NULL.
  EXPECT_EQ(db.QueryText("SELECT sum(\"FreezingDuration\")" + where), "0.0");

  RunTest(*track, std::string(120, 'F'));
  // The second save writes over the row under the same id. The index rows must match the new
  // segment count, with none left from the first run, and the id must not be listed twice.
  ASSERT_TRUE(manager.SaveTrack(*track));
  EXPECT_EQ(track->TrackRecordID, id);
  EXPECT_NE(db.QueryText("SELECT sum(\"FreezingDuration\")" + where), "0.0");
  EXPECT_EQ(Rows("SELECT 1" + where), manager.FindAnalyzer("A-动物 1-1")->GetSegmentCount());
  EXPECT_EQ(manager.CopyTrackIds(), std::vector<int>{id});
}

TEST_F(TrackManagerTest, DeletingData) {
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 1-1"), &groups));
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 2-1"), &groups));
  CTrackRecord* unsaved = manager.FindTrack("A-动物 2-1");
  // Only the flag is set and nothing is stored, so this deletion has no database row to remove and
  // just resets the track.
  unsaved->HasData = true;
  ASSERT_TRUE(manager.DeleteTrackData("A-动物 2-1"));
  EXPECT_FALSE(unsaved->HasData);

  CTrackRecord* stored = manager.FindTrack("A-动物 1-1");
  RunTest(*stored, std::string(40, 'M'));
  ASSERT_TRUE(manager.SaveTrack(*stored));
  // The lookup ignores the leading zero here too, so this deletes the data of "A-动物 1-1".
  ASSERT_TRUE(manager.DeleteTrackData("A-动物 01-1"));
  EXPECT_EQ(stored->TrackRecordID, -1);
  EXPECT_TRUE(manager.CopyTrackIds().empty());
  EXPECT_EQ(Rows(R"(SELECT 1 FROM "TrackRecord")"), 0);
  EXPECT_EQ(manager.GetTrackCount(), 2);  // the tracks stay
  // A name that is not held gives false.
  EXPECT_FALSE(manager.DeleteTrackData("C-动物 1-1"));
}

TEST_F(TrackManagerTest, QuestionsOverEveryStoredTrack) {
  // Written straight to the table, so the manager holds no such track. The channel id 999 is none
  // of the platform's, which keeps PlatformHasTracks false further down.
  db.Exec(R"(INSERT INTO "TrackRecord" ("IOPlanName", "ChannelID") VALUES ('其他方案', 999))");
  EXPECT_TRUE(manager.IsPlanUsed("其他方案"));  // a track of another experiment
  // Renaming a plan that no track uses succeeds and changes no row.
  EXPECT_TRUE(manager.RenamePlan("未用方案", "x"));
  EXPECT_EQ(Rows(R"(SELECT 1 FROM "TrackRecord" WHERE "IOPlanName" = 'x')"), 0);
  EXPECT_TRUE(manager.RenamePlan("其他方案", "新名"));
  EXPECT_TRUE(manager.IsPlanUsed("新名"));
  EXPECT_FALSE(manager.PlatformHasTracks(*platform));

  // Uses the second channel, so the platform question has to look past the first one.
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 1-1", "通道2"), &groups));
  CTrackRecord* track = manager.FindTrack("A-动物 1-1");
  RunTest(*track, std::string(40, 'M'));
  ASSERT_TRUE(manager.SaveTrack(*track));
  EXPECT_TRUE(manager.PlatformHasTracks(*platform));
  EXPECT_TRUE(manager.HasTrackOfGroup("A"));
  EXPECT_FALSE(manager.HasTrackOfGroup("B"));
  EXPECT_EQ(manager.GetTrackNamesOfMouse("A-动物 1"), std::vector<std::string>{"A-动物 1-1"});
}

TEST_F(TrackManagerTest, ExperimentRoundTrip) {
  // An experiment with groups, an edited animal and two tested tracks.
  CExperimentResultTable experiments(db.connection());
  auto info = experiments.CreateExperiment();
  ASSERT_NE(info, nullptr);
  info->SetName("恐惧实验");
  info->SetPlatformName("平台");
  ASSERT_TRUE(info->SaveName(experiments));
  ASSERT_TRUE(info->SavePlatformName(experiments));
  // Changes one animal away from the group's default value "x", so the reopened groups can show
  // that edited and unedited animals are told apart.
  groups.FindAnimal("A-动物 2")->SetFieldValues({"25.5"});
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 2-1"), &groups));
  ASSERT_TRUE(manager.AddTrack(NewTrack("B-动物 1-1", "通道2"), &groups));
  RunTest(*manager.FindTrack("A-动物 2-1"), std::string(60, 'M') + std::string(60, 'I'));
  ASSERT_TRUE(manager.SaveTrack(*manager.FindTrack("A-动物 2-1")));
  // A copy, kept to compare with the figures the second manager reads back from the database.
  const CSegmentStats whole = manager.FindAnalyzer("A-动物 2-1")->GetWholeTrack();
  RunTest(*manager.FindTrack("B-动物 1-1"), std::string(120, 'F'));
  ASSERT_TRUE(manager.SaveAllTracks());
  ASSERT_TRUE(info->UpdateAnimalInfo(experiments, &groups));
  // The experiment stores the list of track ids, and this list decides which rows are loaded when
  // it is opened.
  ASSERT_TRUE(info->UpdateTrackRecordResult(experiments, manager.CopyTrackIds()));
  // A row that the list does not name. The opened experiment must show two tracks, not three.
  db.Exec(R"(INSERT INTO "TrackRecord" ("TrackName") VALUES ('another experiment'))");

  // A new run opens it.
  CTestTrackingContext context2;
  context2.AddPlan("方案1", 10, 2, 2, 3);
  CPlatformManager platforms2(db.connection());
  CTrackManager tracks2(db.connection(), context2);
  // Opening fills a second platform manager and track manager on the same connection. The callback
  // hands the opened platform to context2, which had none of its own.
  const OpenedExperiment opened = experiments.OpenExperiment(
      info->id, platforms2, tracks2, [&](CPlatform* p) { context2.platform = p; });
  ASSERT_NE(opened.info, nullptr);
  EXPECT_EQ(opened.info->Name, "恐惧实验");
  ASSERT_NE(opened.platform, nullptr);
  EXPECT_EQ(opened.platform->GetChannelCount(), 2);
  ASSERT_NE(opened.groups, nullptr);
  EXPECT_EQ(opened.groups->GetAnimalCount("A"), 10);
  EXPECT_EQ(opened.groups->FindAnimal("A-动物 2")->GetFieldValues(), std::vector<std::string>{"25.5"});
  EXPECT_EQ(opened.groups->FindAnimal("A-动物 3")->GetFieldValues(), std::vector<std::string>{"x"});
  ASSERT_EQ(tracks2.GetTrackCount(), 2);
  EXPECT_EQ(tracks2.CopyTrackIds(), manager.CopyTrackIds());
  CTrackRecord* a = tracks2.FindTrack("A-动物 2-1");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->HasData);
  EXPECT_EQ(a->GetChannelName(), "通道1");
  // Read before LoadTrackSet is called: the figures for the whole track are available without
  // loading its points.
  const CSegmentStats& read = tracks2.FindAnalyzer("A-动物 2-1")->GetWholeTrack();
  EXPECT_FLOAT_EQ(read.MobilityDuration, whole.MobilityDuration);
  EXPECT_FLOAT_EQ(read.ImmobilityDuration, whole.ImmobilityDuration);
  EXPECT_FLOAT_EQ(read.Distance, whole.Distance);
  ASSERT_TRUE(tracks2.LoadTrackSet(*a));
  EXPECT_EQ(a->GetPointSet()->GetCount(), 600);
  EXPECT_TRUE(context2.sink.texts.empty());
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(TrackManagerTest, LoadingSkipsRowsThatAreGone) {
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 1-1"), &groups));
  ASSERT_TRUE(manager.SaveAllTracks());
  const int id = manager.CopyTrackIds().at(0);
  // The first id has no row and is passed over without making the call fail. The track already
  // held is replaced, not doubled, so the count stays at 1.
  ASSERT_TRUE(manager.LoadTracks({id + 50, id}, &groups));
  EXPECT_EQ(manager.CopyTrackIds(), std::vector<int>{id});
  EXPECT_EQ(manager.GetTrackCount(), 1);
}

// A row that is there but cannot be read keeps its id, so that the
// experiment saved afterwards still lists it; a row that is gone does not.
TEST_F(TrackManagerTest, UnreadableRowsKeepTheirPlaceInTheList) {
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 1-1"), &groups));
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 2-1"), &groups));
  ASSERT_TRUE(manager.SaveAllTracks());
  const std::vector<int> ids = manager.CopyTrackIds();
  ASSERT_EQ(ids.size(), 2u);
  // Without a name the row cannot become a track, though it still exists. The message therefore
  // identifies it by its id.
  db.Exec(R"(UPDATE "TrackRecord" SET "TrackName" = NULL WHERE "TrackRecordID" = )" +
          std::to_string(ids[0]));
  // Of the three ids, the first is unreadable, the second has no row and the third is good. One
  // track is loaded, but the list keeps the first and third ids in their order, and only the
  // unreadable row is reported.
  ASSERT_TRUE(manager.LoadTracks({ids[0], ids[1] + 50, ids[1]}, &groups));
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"轨迹编号" + std::to_string(ids[0]) +
                                                     "的数据已损坏: 读取轨迹数据异常"});
  EXPECT_EQ(manager.GetTrackCount(), 1);
  EXPECT_EQ(manager.CopyTrackIds(), (std::vector<int>{ids[0], ids[1]}));
}

// A delete the database refuses leaves the track, its id and its row.
TEST_F(TrackManagerTest, FailedDeleteKeepsTheTrack) {
  ASSERT_TRUE(manager.AddTrack(NewTrack("A-动物 1-1"), &groups));
  CTrackRecord* track = manager.FindTrack("A-动物 1-1");
  RunTest(*track, std::string(40, 'M'));
  ASSERT_TRUE(manager.SaveTrack(*track));
  const int id = track->TrackRecordID;
  db.Exec(R"(CREATE TRIGGER injected BEFORE DELETE ON "TrackRecord")"
          R"( BEGIN SELECT RAISE(ABORT, 'injected'); END)");
  // The trigger stops the row's deletion, so the flag and the id must not be reset before the
  // database has agreed. Otherwise memory would say "no data" while the row lives on.
  EXPECT_FALSE(manager.DeleteTrackData("A-动物 1-1"));
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"删除轨迹数据异常"});
  EXPECT_EQ(track->TrackRecordID, id);
  EXPECT_TRUE(track->HasData);
  EXPECT_EQ(manager.CopyTrackIds(), std::vector<int>{id});
  EXPECT_EQ(Rows(R"(SELECT 1 FROM "TrackRecord")"), 1);

  db.Exec("DROP TRIGGER injected");
  // The same call succeeds once the database accepts it, so the failed attempt left nothing in the
  // way.
  EXPECT_TRUE(manager.DeleteTrackData("A-动物 1-1"));
  EXPECT_EQ(track->TrackRecordID, -1);
  EXPECT_FALSE(track->HasData);
  EXPECT_TRUE(manager.CopyTrackIds().empty());
  EXPECT_EQ(Rows(R"(SELECT 1 FROM "TrackRecord")"), 0);
}

// Rows written by something else than this program: values of the wrong
// type, NULLs where a text belongs, bytes that are no INI text, group
// sections past index 19. Opening must never crash nor read past a value.
TEST_F(TrackManagerTest, DamagedExperimentRowsOpen) {
  db.Exec(R"(INSERT INTO "TrackRecord" ("MouseName", "VideoSourceType", "VideoSourcePath",)"
          R"( "TrackName", "ChannelID", "VideoRecord", "TrackDuration", "TrackSet",)"
          R"( "MouseStateSet", "SpeedSet") VALUES (x'41004200', 'x', x'5f', 'A-动物 1-1',)"
          R"( 'abc', 0, 'long', 'not a set', x'ffffffff', x'01'))");
  // Only the name is given, so the other columns without a default are NULL. These two rows are
  // the first in the table and get the ids 1 and 2 that the track lists below refer to.
  db.Exec(R"(INSERT INTO "TrackRecord" ("TrackName") VALUES ('B-动物 1-1'))");
  // Builds sections for the groups 0 to 39. Those up to index 19 are kept, so the case expects 20
  // groups and one message about damaged texts.
  std::string many_groups = "[AnimalGroup]\r\nGroupNum=40\r\n";
  for (int i = 0; i < 40; ++i) {
    many_groups += "[Group" + std::to_string(i) + "]\r\nGroupName=G" + std::to_string(i) +
                   "\r\nAnimalNumber=2\r\n";
  }
  // One experiment row with the group count and the exact messages, in order, that opening it must
  // give.
  struct Case {
    const char* name;
    std::string values;  // the columns from "Name" to "TrackRecordResult"
    int groups;
    std::vector<std::string> texts;
  };
  const std::string damaged = CExperimentResultTable::kDamagedTextsText;
  // Row 1 holds values of the wrong type, row 2 has no video source text.
  const std::string row1 = "轨迹A-动物 1-1的数据已损坏: 读取轨迹数据异常";
  const std::string row2 = "轨迹B-动物 1-1的数据已损坏: 读取轨迹数据异常";
  // In the third case the list names rows 1, 2 and 99: the first two are reported as damaged, the
  // last is passed over in silence. In the last case Number is 3 but only Key1 is there, so the
  // list itself is reported first and then row 1, which is still read. Group texts are accepted
  // both as text and as a blob.
  const Case cases[] = {
      {"all NULL", "NULL, NULL, NULL, NULL, NULL, NULL", 0, {}},
      {"numbers and blobs for texts",
       "12, x'00ff00', 3.5, x'e5b9b3e58fb0', x'00000000ffff', 7", 0, {damaged}},
      {"INI texts stored as text",
       "'n', 't', 'd', '平台', '[AnimalGroup]\nGroupNum=1\n[Group0]\nGroupName=A\n"
       "AnimalNumber=3\n', '[TrackRecord]\nNumber=3\nKey0=1\nKey1=2\nKey2=99\n'",
       1,
       {row1, row2}},  // row 99 is gone
      {"group sections past index 19",
       "'n', 't', 'd', '平台', CAST('" + many_groups + "' AS BLOB), NULL", 20, {damaged}},
      {"a track list short of its keys",
       "'n', 't', 'd', NULL, NULL, '[TrackRecord]\nNumber=3\nKey1=1\n'", 0, {damaged, row1}},
  };
  CExperimentResultTable experiments(db.connection());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.Exec(R"(INSERT INTO "ExperimentResult" ("Name", "Time", "Discription", "PlatformName",)"
            R"( "AnimalInfo", "TrackRecordResult") VALUES ()" +
            c.values + ")");
    // The row just inserted has the highest id.
    const int id = std::stoi(db.QueryText(R"(SELECT MAX("id") FROM "ExperimentResult")"));
    // New managers for each case keep the tracks of one case out of the next.
    CTestTrackingContext context2;
    CPlatformManager platforms2(db.connection());
    CTrackManager tracks2(db.connection(), context2);
    const OpenedExperiment opened = experiments.OpenExperiment(
        id, platforms2, tracks2, [&](CPlatform* p) { context2.platform = p; });
    ASSERT_NE(opened.info, nullptr);
    // The group set is created even when the stored text is NULL or unreadable; it is then simply
    // empty.
    ASSERT_NE(opened.groups, nullptr);
    EXPECT_EQ(opened.groups->GetGroupCount(), c.groups);
    EXPECT_EQ(db.sink.texts, c.texts);
    // The sink belongs to the shared database and would otherwise carry these messages into the
    // next case.
    db.sink.texts.clear();
  }
}

// A re-test whose index rows cannot be written leaves the stored row, its
// sets and its index rows as they were, whether the error ends only the
// statement or the whole transaction.
TEST_F(TrackManagerTest, FailedRewriteLeavesTheStoredTrack) {
  // In SQLite, ABORT undoes the failing statement and leaves the transaction open, while ROLLBACK
  // ends the transaction at once. The save has to cope with both, including the case where there
  // is nothing left to roll back.
  for (const char* mode : {"ABORT", "ROLLBACK"}) {
    SCOPED_TRACE(mode);
    // Each mode gets its own track: trial 1 for ABORT, trial 2 for ROLLBACK.
    const std::string name = std::string("A-动物 1-") + (mode[0] == 'A' ? "1" : "2");
    ASSERT_TRUE(manager.AddTrack(NewTrack(name), &groups));
    CTrackRecord* track = manager.FindTrack(name);
    RunTest(*track, std::string(120, 'M'));
    ASSERT_TRUE(manager.SaveTrack(*track));
    const std::string row = " FROM \"TrackRecord\" WHERE \"TrackRecordID\" = " +
                            std::to_string(track->TrackRecordID);
    const std::string indexes = " FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " +
                                std::to_string(track->TrackRecordID);
    // Taken after the first save, as the state the row must still have after the failed rewrite.
    const std::string states = db.QueryText("SELECT hex(\"MouseStateSet\")" + row);
    const std::string freezing = db.QueryText("SELECT sum(\"FreezingDuration\")" + indexes);

    RunTest(*track, std::string(120, 'F'));
    // Fires on UPDATE, because a rewrite changes index rows that already exist. The trigger is
    // dropped again in each pass, so its name can be reused.
    db.Exec(std::string(R"(CREATE TRIGGER injected BEFORE UPDATE ON "TrackAnalyze")"
                        R"( BEGIN SELECT RAISE()") +
            mode + ", 'injected'); END");
    EXPECT_FALSE(manager.SaveTrack(*track));
    db.Exec("DROP TRIGGER injected");
    EXPECT_EQ(db.sink.texts, std::vector<std::string>{"更新指标异常"});
    db.sink.texts.clear();
    // The new sets belong to another table than the one that failed, so they must be undone
    // together with the index rows.
    EXPECT_EQ(db.QueryText("SELECT hex(\"MouseStateSet\")" + row), states);
    EXPECT_EQ(db.QueryText("SELECT sum(\"FreezingDuration\")" + indexes), freezing);
    EXPECT_FALSE(track->IsTrackSetEmpty());  // kept for another try
    // No new run is made: the points kept in memory are enough, and the stored states now change.
    ASSERT_TRUE(manager.SaveTrack(*track));
    EXPECT_NE(db.QueryText("SELECT hex(\"MouseStateSet\")" + row), states);
  }
}

// Sets up its own database on a disk of limited size instead of using the fixture, so the write
// fails for lack of space and not through a trigger.
TEST(TrackStoreOnAFullDisk, IsReportedAndKeepsTheTrackAndTheStoredRows) {
  CSmallDisk disk(192 * 1024);
  KELVORA_NEED_SMALL_DISK(disk);
  // Kept apart from the context's sink, so that the messages checked at the end come from the
  // connection alone.
  CRecordingErrorSink setup_sink;
  const auto path = disk / "alice.mdb";
  ASSERT_TRUE(CreateTemplateDatabase(path, setup_sink));
  CTestTrackingContext context;
  CAdoConnection connection(path, context.sink);
  ASSERT_TRUE(connection.IsOpen());
  auto platform = std::make_unique<CPlatform>();
  platform->SetName("平台");
  platform->AddPlatformChannel(MakeCounted<CChannel>("通道1"));
  CPlatformManager platforms(connection);
  ASSERT_TRUE(platforms.SaveNewPlatform(*platform));
  context.platform = platform.get();
  context.AddPlan("方案1", 10, 2, 2, 3);
  CAnimalGroupSet groups;
  groups.SetGroup(0, "A", 2, {});
  CTrackManager manager(connection, context);

  // A small track fits; a long one (45000 points, over half a megabyte of
  // sets) does not.
  auto small = std::make_unique<CTrackRecord>("A-动物 1");
  small->SetTrackName("A-动物 1-1");
  small->SetIOPlanName("方案1");
  small->SetTrackChannel("通道1", platform.get());
  ASSERT_TRUE(manager.AddTrack(std::move(small), &groups));
  // The stored small track is what the failed write must leave intact. If this step fails, the
  // collected messages are printed.
  ASSERT_TRUE(manager.SaveAllTracks()) << testing::PrintToString(context.sink.texts);

  auto large = std::make_unique<CTrackRecord>("A-动物 2");
  large->SetTrackName("A-动物 2-1");
  large->SetIOPlanName("方案1");
  large->SetTrackChannel("通道1", platform.get());
  ASSERT_TRUE(manager.AddTrack(std::move(large), &groups));
  // The manager took ownership in AddTrack and the local pointer is now empty, so the track has to
  // be looked up again.
  CTrackRecord* track = manager.FindTrack("A-动物 2-1");
  for (int i = 0; i < 45000; ++i) {
    // The shift binds tighter than the bitwise or: one coordinate, 0 to 639, goes into the upper
    // 16 bits and the other, 0 to 479, into the lower. For i = 100 they are 540 and 100.
    track->AppendTrackPoint(i / 15.0f, static_cast<float>(i % 97), ((i * 31) % 640) << 16 | (i % 480));
  }
  track->HasData = true;
  track->UpdateTrackDuration();

  EXPECT_FALSE(manager.SaveTrack(*track));
  ASSERT_FALSE(context.sink.texts.empty());
  // The number of reports is left open, but each must carry this same text.
  for (const auto& text : context.sink.texts) EXPECT_EQ(text, "保存轨迹数据异常");
  EXPECT_EQ(track->TrackRecordID, -1);
  EXPECT_EQ(track->GetPointSet()->GetCount(), 45000) << "the measured points stay for another try";
  EXPECT_EQ(manager.CopyTrackIds().size(), 1u);

  // The file still holds exactly the first track, intact.
  CSqlStatement integrity(connection, "PRAGMA integrity_check");
  // SQLite answers with the single row "ok" when it finds no damage in the file.
  ASSERT_EQ(integrity.Step(), CSqlStatement::kRow);
  EXPECT_EQ(integrity.Text(0), "ok");
  CSqlStatement rows(connection, R"(SELECT count(*) FROM "TrackRecord")");
  ASSERT_EQ(rows.Step(), CSqlStatement::kRow);
  EXPECT_EQ(rows.Int(0), 1);
}

}  // namespace
