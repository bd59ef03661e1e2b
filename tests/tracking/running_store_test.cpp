// A running test stored as it goes: what each store writes, what a crash
// leaves and how the next open gets it back, and how the test's own end
// folds the stores into the row a track stored at once would have.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/animal_group_set.h"
#include "model/channel.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "model/track_sets.h"
#include "storage/platform_manager.h"
#include "storage/sql_statement.h"
#include "storage/stored_row_check.h"
#include "tests/support/test_database.h"
#include "tests/tracking/track_manager_fixture.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"

namespace {

// Forty windows of half a second at 10 frames per second: walking, still,
// then a long freeze whose episode runs across several stores.
const std::string kWindows = "MMMMMMMMIIIIFFFFFFFFFFFFMMMMFFFFFFFFFFFF";

// Plan "方案1" with 2 s of adaptation: the tests end at 22 s.
class RunningStoreTest : public CTrackManagerFixture {
 protected:
  // Each window is 5 frames, so there are 200 points and point i lies at i / 10 s. By index they
  // are walking up to 39, still up to 59, freezing up to 119, walking up to 139 and freezing up to
  // 199. The last is at 19.9 s, before any test would end by itself.
  RunningStoreTest() { points = MakeWindows(10, kWindows, 0.0f); }

  // Adds the track and starts its test on the channel.
  CTrackRecord& Start(CTrackManager& tracks, const std::string& name, const char* channel) {
    auto track = NewTrack(name, channel);
    track->AdaptTime = 2;
    EXPECT_TRUE(tracks.AddTrack(std::move(track), &groups));
    // The manager owns the track after the move, so it is looked up again by name. Tests keep this
    // reference while they start further tracks, so a later AddTrack must not move a track in
    // memory.
    CTrackRecord& added = *tracks.FindTrack(name);
    EXPECT_TRUE(tracks.FindAnalyzer(name)->StartLiveAnalysis(added, 0.0f));
    return added;
  }

  // Points [from, to) of the fixture's windows reach the running test.
  void Feed(CTrackManager& tracks, CTrackRecord& track, std::size_t from, std::size_t to) {
    // The point has to be in the track before the analyser is called, because AnalyseSample is
    // given the track and no point. A failed ASSERT leaves this helper but not the test that
    // called it.
    CTrackAnalyzer& analyzer = *tracks.FindAnalyzer(track.GetTrackName());
    for (std::size_t i = from; i < to; ++i) {
      const TrackPoint& p = points[i];
      ASSERT_TRUE(track.AddTrackPoint(p.time, p.value, p.x, p.y));
      ASSERT_EQ(analyzer.AnalyseSample(track), 0) << "within the test's time";
    }
  }

  bool Store(CTrackManager& tracks, CTrackRecord& track, std::string* why = nullptr) {
    // A store of a single test with no recording path. The callback stands for writing the
    // experiment's list of track ids: it notes each list it is given and answers with list_ok, so
    // a test can make that step fail.
    const CTrackManager::SRunningTest test{&track, tracks.FindAnalyzer(track.GetTrackName()), ""};
    return tracks.StoreRunningTests(
        {test},
        [this](const std::vector<int>& ids) {
          lists.push_back(ids);
          return list_ok;
        },
        why);
  }

  // How a test that ends is finished and stored.
  void Finish(CTrackManager& tracks, CTrackRecord& track) {
    // The track is marked as having data and its analysis is closed before the save, so that the
    // save writes a complete test and not a running one.
    track.HasData = true;
    tracks.FindAnalyzer(track.GetTrackName())->FinishAnalysis(track);
    ASSERT_TRUE(tracks.SaveTrack(track));
  }

  std::vector<std::byte> Column(const char* column, int id) {
    // A column name cannot be bound as a parameter, so it becomes part of the text, while the id
    // is bound. A missing row gives an empty result. The bytes are copied because SQLite's memory
    // for them ends with the statement.
    CSqlStatement select(
        db.connection(),
        std::string("SELECT \"") + column + "\" FROM \"TrackRecord\" WHERE \"TrackRecordID\" = ?1");
    select.BindInt(1, id);
    if (select.Step() != CSqlStatement::kRow) return {};
    const auto bytes = select.Blob(0);
    return std::vector<std::byte>(bytes.begin(), bytes.end());
  }

  // The pieces of one set of a row: "first:bytes" in the order stored.
  std::string Parts(int id, const char* column) {
    // A point takes 12 bytes, so "0:12 1:468" reads as one point from record 0 and then 39 points
    // from record 1. Sorting in the inner query puts the pieces in the order they were inserted.
    return db.QueryText(
        "SELECT group_concat(\"FirstRecord\" || ':' || length(\"Records\"), ' ') FROM "
        "(SELECT * FROM \"RunningTrackPart\" WHERE \"TrackRecordID\" = " +
        std::to_string(id) + " AND \"SetColumn\" = '" + column + "' ORDER BY \"PartID\")");
  }

  int IndexRows(int id) {
    return db.CountRows("SELECT 1 FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " +
                        std::to_string(id));
  }

  std::vector<TrackPoint> points;
  // One entry for each time the experiment's list was to be written, so its size also shows how
  // often that happened.
  std::vector<std::vector<int>> lists;
  bool list_ok = true;
};

TEST_F(RunningStoreTest, EachStoreWritesOnlyWhatCameSinceTheLastOne) {
  CTrackRecord& track = Start(manager, "A-动物 1-1", "通道1");
  // A single point is enough for the first store to create the row.
  Feed(manager, track, 0, 1);
  ASSERT_TRUE(Store(manager, track));
  // The row comes with the test's first frame, listed in the experiment.
  const int id = track.TrackRecordID;
  ASSERT_GT(id, 0);
  EXPECT_EQ(lists, std::vector<std::vector<int>>{{id}});
  EXPECT_EQ(manager.CopyTrackIds(), std::vector<int>{id});
  EXPECT_EQ(db.QueryText("SELECT \"TrackName\" FROM \"TrackRecord\""), "A-动物 1-1");
  // While the test runs the row's own set stays NULL; the points are held as pieces in the other
  // table until the test ends or is recovered.
  EXPECT_EQ(db.QueryText("SELECT \"TrackSet\" IS NULL FROM \"TrackRecord\""), "1");
  EXPECT_EQ(Parts(id, "TrackSet"), "0:12");

  Feed(manager, track, 1, 40);
  ASSERT_TRUE(Store(manager, track));
  Feed(manager, track, 40, 120);
  ASSERT_TRUE(Store(manager, track));
  EXPECT_EQ(lists.size(), 1u) << "the list is written once, when the row is new";
  // The three stores added 1, 39 and 80 points: 12, 468 and 960 bytes, each starting at the record
  // where the one before stopped.
  EXPECT_EQ(Parts(id, "TrackSet"), "0:12 1:468 40:960");
  // Episodes: the last one of a store may grow, so the next store starts
  // with it again.
  const std::string states = Parts(id, "MouseStateSet");
  EXPECT_EQ(states.substr(0, 2), "0:");
  const int after_first_store = track.GetStateSet()->GetCount();
  EXPECT_GT(after_first_store, 0);
  // With 120 points the last one is number 119, at 11.9 s, and that is the duration stored so far.
  EXPECT_EQ(std::stof(db.QueryText("SELECT \"TrackDuration\" FROM \"TrackRecord\"")), 11.9f);
  // A row for each segment reached, none for those to come.
  const int reached = manager.FindAnalyzer("A-动物 1-1")->GetCurrentSegmentIndex() + 1;
  EXPECT_GT(reached, 1);
  EXPECT_LT(reached, manager.FindAnalyzer("A-动物 1-1")->GetSegmentCount());
  EXPECT_EQ(IndexRows(id), reached);
  EXPECT_TRUE(manager.HasRunningStore(track));
  EXPECT_TRUE(db.sink.texts.empty()) << testing::PrintToString(db.sink.texts);
  EXPECT_TRUE(context.sink.texts.empty()) << testing::PrintToString(context.sink.texts);
}

TEST_F(RunningStoreTest, ACrashLeavesWhatTheLastStoreHeldAndTheNextOpenGetsItBack) {
  // Test A is stored every four seconds and then lost at 18 s, with the
  // points after its last store at 16 s. Test B gets the same points up to
  // that store and ends there as a test ends: what the open makes of A must
  // be what B's own end stored.
  CTrackRecord& a = Start(manager, "A-动物 1-1", "通道1");
  for (std::size_t until : {1u, 40u, 80u, 120u, 160u}) {
    // Starts at the number of points the track already has, so each round adds just the new ones:
    // up to 0.0, 3.9, 7.9, 11.9 and 15.9 s.
    Feed(manager, a, a.GetPointSet()->GetCount(), until);
    ASSERT_TRUE(Store(manager, a));
  }
  // These 20 points reach the track in memory but no store, so they must be missing after the
  // reopening.
  Feed(manager, a, 160, 180);
  CTrackRecord& b = Start(manager, "A-动物 2-1", "通道2");
  Feed(manager, b, 0, 160);
  Finish(manager, b);
  const int id_a = a.TrackRecordID;
  const int id_b = b.TrackRecordID;

  // A second manager on the same connection plays the restarted program: it knows just what the
  // database holds, nothing of the first manager's running tests.
  CTrackManager reopened(db.connection(), context);
  ASSERT_TRUE(reopened.LoadTracks({id_a, id_b}, &groups));
  ASSERT_EQ(reopened.GetInterruptedTests().size(), 1u);
  const CTrackManager::SInterruptedTest& lost = reopened.GetInterruptedTests()[0];
  EXPECT_EQ(lost.track_name, "A-动物 1-1");
  // The last stored point is number 159, at 15.9 s. The 22 s below are the 2 s of adaptation and
  // the 20 s of the plan.
  EXPECT_FLOAT_EQ(lost.stored_s, 15.9f);
  EXPECT_EQ(lost.planned_s, 22);
  EXPECT_EQ(
      InterruptedTestsText(reopened.GetInterruptedTests()),
      "以下测试在程序上次意外结束时仍在进行, 已提前中断; 中断前保存的数据已恢复, 轨迹标为已测试:\n"
      "A-动物 1-1: 在第15.9秒中断, 测试计划为22秒");

  // The row: tested, its duration, its sets in the layout of any stored track.
  CTrackRecord* recovered = reopened.FindTrack("A-动物 1-1");
  ASSERT_NE(recovered, nullptr);
  EXPECT_TRUE(recovered->HasData);
  EXPECT_FLOAT_EQ(recovered->TrackDuration, 15.9f);
  // Recovery moves the pieces into the row and removes them; if they stayed, the next open would
  // take the test for interrupted again.
  EXPECT_EQ(db.CountRows("SELECT 1 FROM \"RunningTrackPart\""), 0);
  EXPECT_EQ(Column("TrackSet", id_a), Column("TrackSet", id_b));
  EXPECT_EQ(Column("MouseStateSet", id_a), Column("MouseStateSet", id_b));
  EXPECT_EQ(CheckedSetCount(Column("TrackSet", id_a), kSetRecordBytes), 160);
  // The end of a test stores the second it was in; the store before a
  // crash has only the seconds that were over.
  const auto speeds_a = Column("SpeedSet", id_a);
  const auto speeds_b = Column("SpeedSet", id_b);
  ASSERT_EQ(CheckedSetCount(speeds_a, kSpeedValueBytes) + 1,
            CheckedSetCount(speeds_b, kSpeedValueBytes));
  // The two sets differ in their leading count, so the comparison starts behind it and runs over
  // the shorter set.
  EXPECT_EQ(0, std::memcmp(speeds_a.data() + kSetCountBytes, speeds_b.data() + kSetCountBytes,
                           speeds_a.size() - kSetCountBytes));

  // Every segment's indexes and the whole track's, as read back.
  const CTrackAnalyzer& ra = *reopened.FindAnalyzer("A-动物 1-1");
  const CTrackAnalyzer& rb = *reopened.FindAnalyzer("A-动物 2-1");
  ASSERT_EQ(ra.GetSegmentCount(), rb.GetSegmentCount());
  // Exact comparison of the floats is meant: recovery must give the very values that the normal
  // end of a test stores, not close ones.
  auto same = [](const CSegmentStats& x, const CSegmentStats& y) {
    return x.StartTime == y.StartTime && x.EndTime == y.EndTime && x.Distance == y.Distance &&
           x.FreezingDuration == y.FreezingDuration && x.FreezingCount == y.FreezingCount &&
           x.FreezingLatency == y.FreezingLatency && x.ImmobilityDuration == y.ImmobilityDuration &&
           x.ImmobilityCount == y.ImmobilityCount && x.ImmobilityLatency == y.ImmobilityLatency &&
           x.MobilityDuration == y.MobilityDuration && x.MobilityCount == y.MobilityCount &&
           x.MobilityLatency == y.MobilityLatency;
  };
  const auto sa = ra.GetSegments();
  const auto sb = rb.GetSegments();
  for (std::size_t i = 0; i < sa.size(); ++i) EXPECT_TRUE(same(*sa[i], *sb[i])) << "segment " << i;
  EXPECT_TRUE(same(ra.GetWholeTrack(), rb.GetWholeTrack()));
  // Two empty analyses would also be equal, so this makes sure there was something to compare. The
  // points up to 160 hold about 8 s of freezing.
  EXPECT_GT(ra.GetWholeTrack().FreezingDuration, 5.0f);
  EXPECT_TRUE(db.sink.texts.empty()) << testing::PrintToString(db.sink.texts);

  // Once recovered, the track is an ordinary stored one.
  CTrackManager again(db.connection(), context);
  ASSERT_TRUE(again.LoadTracks({id_a, id_b}, &groups));
  EXPECT_TRUE(again.GetInterruptedTests().empty());
  EXPECT_TRUE(again.FindTrack("A-动物 1-1")->HasData);
}

TEST_F(RunningStoreTest, AnInterruptedRecordingIsNamedOnlyWhenItsFileIsThere) {
  const std::filesystem::path written = db.folder() / "E_A-动物 1-1.avi";
  // Four bytes are no playable video, so it is the presence of the file that decides. The
  // temporary stream closes at the end of the statement, before anything looks for the file.
  std::ofstream(written) << "RIFF";
  struct Case {
    const char* track;
    const char* channel;
    std::filesystem::path recording;
    std::string named;
  };
  const Case cases[] = {
      {"A-动物 1-1", "通道1", written, written.string()},
      {"A-动物 2-1", "通道2", db.folder() / "never-written.avi", ""},
  };
  std::vector<int> ids;
  for (const Case& c : cases) {
    CTrackRecord& track = Start(manager, c.track, c.channel);
    track.VideoRecord = 1;
    Feed(manager, track, 0, 20);
    const CTrackManager::SRunningTest test{&track, manager.FindAnalyzer(c.track),
                                           c.recording.string()};
    // No list callback is given here; the store has to work without one and still create the row.
    ASSERT_TRUE(manager.StoreRunningTests({test}, {}));
    ids.push_back(track.TrackRecordID);
  }
  CTrackManager reopened(db.connection(), context);
  ASSERT_TRUE(reopened.LoadTracks(ids, &groups));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].track);
    // The name is checked in the opened track and again in the row, since the two could differ if
    // recovery changed just one of them.
    EXPECT_EQ(reopened.FindTrack(cases[i].track)->GetVideoRecordFileName(), cases[i].named);
    EXPECT_EQ(db.QueryText("SELECT \"VideoRecordFileName\" FROM \"TrackRecord\" WHERE "
                           "\"TrackRecordID\" = " +
                           std::to_string(ids[i])),
              cases[i].named);
  }
}

TEST_F(RunningStoreTest, ATestThatEndsIsStoredAsIfNothingHadBeenStoredBefore) {
  CTrackRecord& a = Start(manager, "A-动物 1-1", "通道1");
  for (std::size_t until : {1u, 40u, 80u, 120u}) {
    Feed(manager, a, a.GetPointSet()->GetCount(), until);
    ASSERT_TRUE(Store(manager, a));
  }
  // 80 more points arrive after the last store, so the end of the test has to join the stored
  // pieces with points that were never stored.
  Feed(manager, a, 120, 200);
  Finish(manager, a);
  CTrackRecord& b = Start(manager, "A-动物 2-1", "通道2");
  Feed(manager, b, 0, 200);
  Finish(manager, b);

  EXPECT_FALSE(manager.HasRunningStore(a));
  EXPECT_EQ(db.CountRows("SELECT 1 FROM \"RunningTrackPart\""), 0);
  // The two tracks use different channels, so their channel ids cannot be equal; the query
  // compares whether each is 0 instead.
  const std::string columns =
      "\"VideoSourceType\", \"VideoSourcePath\", \"TrackDate\", \"IOPlanName\", \"ChannelID\" = 0, "
      "\"VideoRecord\", \"TrackDuration\", \"AdaptTime\", hex(\"MouseStateSet\"), "
      "hex(\"SpeedSet\"), "
      "length(\"TrackSet\")";
  auto row = [&](int id) {
    return db.QueryText("SELECT " + columns +
                        " FROM \"TrackRecord\" WHERE \"TrackRecordID\" = " + std::to_string(id));
  };
  EXPECT_EQ(row(a.TrackRecordID), row(b.TrackRecordID));
  EXPECT_EQ(Column("MouseStateSet", a.TrackRecordID), Column("MouseStateSet", b.TrackRecordID));
  EXPECT_EQ(Column("SpeedSet", a.TrackRecordID), Column("SpeedSet", b.TrackRecordID));
  EXPECT_EQ(CheckedSetCount(Column("TrackSet", a.TrackRecordID), kSetRecordBytes), 200);
  // One index row per segment, each with the values of the track stored at
  // once.
  const int segments = manager.FindAnalyzer("A-动物 1-1")->GetSegmentCount();
  ASSERT_EQ(IndexRows(a.TrackRecordID), segments);
  ASSERT_EQ(IndexRows(b.TrackRecordID), segments);
  // Puts the index rows of a track into one string in order of their start times, so that the
  // order in which they were inserted plays no part in the comparison.
  const std::string values =
      "SELECT group_concat(\"StartTime\" || '/' || \"EndTime\" || '/' || \"Distance\" || '/' || "
      "\"FreezingDuration\" || '/' || \"FreezingCount\" || '/' || \"FreezingLatency\" || '/' || "
      "\"ImmobilityDuration\" || '/' || \"ImmobilityLatency\" || '/' || \"MobilityDuration\" || "
      "'/' || \"MobilityLatency\", ' ') FROM (SELECT * FROM \"TrackAnalyze\" WHERE "
      "\"TrackRecordID\" = ";
  EXPECT_EQ(db.QueryText(values + std::to_string(a.TrackRecordID) + " ORDER BY \"StartTime\")"),
            db.QueryText(values + std::to_string(b.TrackRecordID) + " ORDER BY \"StartTime\")"));
  // Each id appears once, although the first track was stored four times before its end.
  EXPECT_EQ(manager.CopyTrackIds(), (std::vector<int>{a.TrackRecordID, b.TrackRecordID}));
  EXPECT_TRUE(db.sink.texts.empty()) << testing::PrintToString(db.sink.texts);
}

TEST_F(RunningStoreTest, ATestThatEndsWithoutPointsLeavesNothingOfItsStores) {
  // A new track: the row its test made goes, with its place in the list.
  CTrackRecord& fresh = Start(manager, "A-动物 1-1", "通道1");
  // No point has arrived yet, but the store already creates the row, and that is what has to be
  // undone here.
  ASSERT_TRUE(Store(manager, fresh));
  const int made = fresh.TrackRecordID;
  ASSERT_GT(made, 0);
  ASSERT_TRUE(manager.DropRunningStore(fresh, [this](const std::vector<int>& ids) {
    lists.push_back(ids);
    return true;
  }));
  // -1 is the id of a track without a row, so a later save would treat this one as new.
  EXPECT_EQ(fresh.TrackRecordID, -1);
  EXPECT_TRUE(manager.CopyTrackIds().empty());
  EXPECT_EQ(lists.back(), std::vector<int>{});
  EXPECT_EQ(db.CountRows("SELECT 1 FROM \"TrackRecord\""), 0);
  EXPECT_EQ(db.CountRows("SELECT 1 FROM \"RunningTrackPart\""), 0);

  // A track stored untested before its test keeps its row and its id.
  auto stored = std::make_unique<CTrackRecord>("A-动物 2");
  stored->SetTrackName("A-动物 2-1");
  stored->SetTrackChannel("通道2", platform.get());
  ASSERT_TRUE(manager.AddTrack(std::move(stored), &groups));
  CTrackRecord& untested = *manager.FindTrack("A-动物 2-1");
  // Saved before any test, so the row and its id are older than the running store and do not
  // belong to it.
  ASSERT_TRUE(manager.SaveTrack(untested));
  const int kept = untested.TrackRecordID;
  untested.SetIOPlanName("方案1");
  ASSERT_TRUE(manager.FindAnalyzer("A-动物 2-1")->StartLiveAnalysis(untested, 0.0f));
  Feed(manager, untested, 0, 1);
  ASSERT_TRUE(Store(manager, untested));
  EXPECT_EQ(untested.TrackRecordID, kept);
  lists.clear();
  // Empties the points to get the state of a test that ends with none, although one was stored a
  // moment ago.
  untested.ClearTrackSet();
  ASSERT_TRUE(manager.DropRunningStore(untested, [this](const std::vector<int>& ids) {
    lists.push_back(ids);
    return true;
  }));
  EXPECT_EQ(untested.TrackRecordID, kept);
  // The row stays, so the list of ids does not change and must not be written again.
  EXPECT_TRUE(lists.empty());
  EXPECT_EQ(manager.CopyTrackIds(), std::vector<int>{kept});
  EXPECT_EQ(db.CountRows("SELECT 1 FROM \"TrackRecord\""), 1);
  EXPECT_EQ(db.CountRows("SELECT 1 FROM \"RunningTrackPart\""), 0);
}

TEST_F(RunningStoreTest, ARetestOfAStoredRowRewritesItsIndexRowsRatherThanAddingMore) {
  // A tested track whose points were damaged opens without data and can be
  // tested again; its row keeps the index rows of its first test.
  CTrackRecord& first = Start(manager, "A-动物 1-1", "通道1");
  Feed(manager, first, 0, 200);
  Finish(manager, first);
  const int id = first.TrackRecordID;
  const int segments = manager.FindAnalyzer("A-动物 1-1")->GetSegmentCount();
  ASSERT_EQ(IndexRows(id), segments);
  const std::string row_ids =
      "SELECT group_concat(\"TrackAnalyzeID\", ' ') FROM (SELECT \"TrackAnalyzeID\" FROM "
      "\"TrackAnalyze\" WHERE \"TrackRecordID\" = " +
      std::to_string(id) + " ORDER BY \"TrackAnalyzeID\")";
  // The ids of the index rows are kept for comparison. Rows that were deleted and written anew, or
  // added, would give a different list even if their number came out the same.
  const std::string stored_rows = db.QueryText(row_ids);
  // A single byte is too short for a set of points, so the next open cannot read it and has to
  // treat the track as one without data.
  db.Exec("UPDATE \"TrackRecord\" SET \"TrackSet\" = x'00' WHERE \"TrackRecordID\" = " +
          std::to_string(id));

  CTrackManager reopened(db.connection(), context);
  ASSERT_TRUE(reopened.LoadTracks({id}, &groups));
  CTrackRecord& again = *reopened.FindTrack("A-动物 1-1");
  ASSERT_FALSE(again.HasData);
  ASSERT_TRUE(reopened.FindAnalyzer("A-动物 1-1")->StartLiveAnalysis(again, 0.0f));
  // 120 of the 200 points, so the test is stored while it is still under way; the rows must be the
  // same here as well as after the end.
  Feed(reopened, again, 0, 120);
  ASSERT_TRUE(Store(reopened, again));
  EXPECT_EQ(again.TrackRecordID, id);
  EXPECT_EQ(db.QueryText(row_ids), stored_rows);
  Feed(reopened, again, 120, 200);
  Finish(reopened, again);
  EXPECT_EQ(db.QueryText(row_ids), stored_rows);
  EXPECT_EQ(db.CountRows("SELECT 1 FROM \"RunningTrackPart\""), 0);
}

TEST_F(RunningStoreTest, AStoreTheDatabaseRefusesChangesNothingAndTheNextOneCatchesUp) {
  CTrackRecord& track = Start(manager, "A-动物 1-1", "通道1");
  Feed(manager, track, 0, 40);
  struct Refusal {
    const char* name;
    std::function<void()> refuse, allow;
    const char* why;
  };
  // The two failures come at different steps: SQLite itself refuses to write under query_only,
  // while in the second case the track can be written but the list callback says no. Each has its
  // own reason text.
  const Refusal refusals[] = {
      {"the database takes no writes", [this] { db.Exec("PRAGMA query_only = 1"); },
       [this] { db.Exec("PRAGMA query_only = 0"); }, "保存轨迹数据异常"},
      {"the experiment's list cannot be written", [this] { list_ok = false; },
       [this] { list_ok = true; }, CTrackManager::kStoreFailedText},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    r.refuse();
    std::string why;
    // The same track is tried in both rounds, so the second one also relies on the first having
    // left nothing behind. The check does not stop the test, so that allow() runs in any case.
    EXPECT_FALSE(Store(manager, track, &why));
    r.allow();
    EXPECT_EQ(why, r.why);
    // Memory and database have to agree: no id, no entry in the list, no running store, and no
    // rows in the three tables.
    EXPECT_EQ(track.TrackRecordID, -1);
    EXPECT_TRUE(manager.CopyTrackIds().empty());
    EXPECT_FALSE(manager.HasRunningStore(track));
    EXPECT_EQ(db.CountRows("SELECT 1 FROM \"TrackRecord\""), 0);
    EXPECT_EQ(db.CountRows("SELECT 1 FROM \"RunningTrackPart\""), 0);
    EXPECT_EQ(db.CountRows("SELECT 1 FROM \"TrackAnalyze\""), 0);
  }
  // Nothing was told: the caller tells once, in its own words.
  EXPECT_TRUE(db.sink.texts.empty()) << testing::PrintToString(db.sink.texts);
  EXPECT_TRUE(context.sink.texts.empty());

  Feed(manager, track, 40, 80);
  ASSERT_TRUE(Store(manager, track));
  // All 80 points come as one piece from record 0, which shows that the refused stores did not
  // move the mark up to which points count as stored.
  EXPECT_EQ(Parts(track.TrackRecordID, "TrackSet"), "0:960");
}

TEST_F(RunningStoreTest, ALaterStoreRefusedAfterOneTestWasWrittenIsWrittenWholeByTheNextOne) {
  CTrackRecord& a = Start(manager, "A-动物 1-1", "通道1");
  CTrackRecord& b = Start(manager, "A-动物 2-1", "通道2");
  // Both tests go into one call, and the order matters: the first track is written before the
  // second one meets the refusal.
  auto store_both = [&] {
    return manager.StoreRunningTests(
        {{&a, manager.FindAnalyzer("A-动物 1-1"), ""}, {&b, manager.FindAnalyzer("A-动物 2-1"), ""}},
        {});
  };
  Feed(manager, a, 0, 40);
  Feed(manager, b, 0, 40);
  ASSERT_TRUE(store_both());
  const int id = a.TrackRecordID;
  const int rows_before = IndexRows(id);
  // A's store reaches segments that have no row yet; then B's is refused,
  // and the whole store with it.
  Feed(manager, a, 40, 120);
  Feed(manager, b, 40, 120);
  // Makes sure the refused store would have added index rows for the first track; otherwise an
  // unchanged count below would prove nothing.
  ASSERT_GT(manager.FindAnalyzer("A-动物 1-1")->GetCurrentSegmentIndex() + 1, rows_before);
  // The trigger stops the insertion of pieces for the second track alone. Being temporary, it is
  // part of the connection and not of the database file.
  db.Exec("CREATE TEMP TRIGGER \"RefuseB\" BEFORE INSERT ON \"RunningTrackPart\" WHEN "
          "NEW.\"TrackRecordID\" = " +
          std::to_string(b.TrackRecordID) + " BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_FALSE(store_both());
  db.Exec("DROP TRIGGER \"RefuseB\"");
  // Still the 40 points of the first store, 480 bytes: the piece already written for this track
  // went back together with the refused one.
  EXPECT_EQ(Parts(id, "TrackSet"), "0:480");
  EXPECT_EQ(IndexRows(id), rows_before);

  Feed(manager, a, 120, 160);
  Feed(manager, b, 120, 160);
  ASSERT_TRUE(store_both());
  // The second piece starts at record 40 and holds 120 points, the 80 of the refused store and the
  // 40 that came later: 1440 bytes.
  EXPECT_EQ(Parts(id, "TrackSet"), "0:480 40:1440");
  EXPECT_EQ(IndexRows(id), manager.FindAnalyzer("A-动物 1-1")->GetCurrentSegmentIndex() + 1);
  Finish(manager, a);
  // The test ends before its last segments are reached, and its end still gives each of them a
  // row.
  EXPECT_EQ(IndexRows(id), manager.FindAnalyzer("A-动物 1-1")->GetSegmentCount());
  EXPECT_EQ(CheckedSetCount(Column("TrackSet", id), kSetRecordBytes), 160);
}

TEST_F(RunningStoreTest, ADatabaseOfAnOlderTemplateGetsThePiecesTableWhenFirstNeeded) {
  // Takes the table away before any test runs, so both a normal save and an open have to do
  // without it.
  db.Exec("DROP TABLE \"RunningTrackPart\"");
  CTrackRecord& stored = Start(manager, "A-动物 2-1", "通道2");
  Feed(manager, stored, 0, 60);
  Finish(manager, stored);
  // Opening without the table finds nothing interrupted.
  CTrackManager reopened(db.connection(), context);
  ASSERT_TRUE(reopened.LoadTracks({stored.TrackRecordID}, &groups));
  EXPECT_TRUE(reopened.GetInterruptedTests().empty());
  EXPECT_TRUE(reopened.FindTrack("A-动物 2-1")->HasData);

  CTrackRecord& track = Start(reopened, "A-动物 1-1", "通道1");
  Feed(reopened, track, 0, 40);
  // This store is the first to need pieces, so it has to create the table before it can write
  // them.
  ASSERT_TRUE(Store(reopened, track));
  EXPECT_EQ(Parts(track.TrackRecordID, "TrackSet"), "0:480");
  EXPECT_TRUE(db.sink.texts.empty()) << testing::PrintToString(db.sink.texts);
}

TEST_F(RunningStoreTest, DamagedPiecesAreToldAndWhatCameBeforeThemIsKept) {
  struct Case {
    const char* name;
    const char* damage;  // on the pieces of the second store, "?" the row
  };
  const Case cases[] = {
      {"a piece that starts past the records before it",
       "UPDATE \"RunningTrackPart\" SET \"FirstRecord\" = 41 WHERE \"FirstRecord\" = 40"},
      {"a piece of no whole number of records",
       "UPDATE \"RunningTrackPart\" SET \"Records\" = substr(\"Records\", 1, 100) WHERE "
       "\"FirstRecord\" = 40"},
      {"a set the row does not have",
       "UPDATE \"RunningTrackPart\" SET \"SetColumn\" = 'Other' WHERE \"FirstRecord\" = 40"},
      {"a text where the first record belongs",
       "UPDATE \"RunningTrackPart\" SET \"FirstRecord\" = 'x' WHERE \"FirstRecord\" = 40"},
  };
  // Each case gets an animal and a track of its own, so what one leaves in the database cannot be
  // mistaken for the next one's.
  int animal = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "A-动物 " + std::to_string(animal++) + "-1";
    CTrackRecord& track = Start(manager, name, "通道1");
    Feed(manager, track, 0, 40);
    ASSERT_TRUE(Store(manager, track));
    Feed(manager, track, 40, 80);
    ASSERT_TRUE(Store(manager, track));
    const int id = track.TrackRecordID;
    // Each damage text ends inside its WHERE clause, so more conditions can be added to it. They
    // narrow the change to one piece, the points of the second store, which starts at record 40.
    // The first case leaves a gap at that record, and the second cuts the piece to 100 bytes,
    // which is 8 records and 4 bytes over.
    db.Exec(std::string(c.damage) +
            " AND \"SetColumn\" = 'TrackSet' AND \"TrackRecordID\" = " + std::to_string(id));
    // Emptied so that the sink holds just what the opening reports, which must be one message for
    // the whole track.
    context.sink.texts.clear();

    CTrackManager reopened(db.connection(), context);
    ASSERT_TRUE(reopened.LoadTracks({id}, &groups));
    EXPECT_EQ(context.sink.texts, std::vector<std::string>{"轨迹编号" + std::to_string(id) +
                                                           "的数据已损坏: 读取测试中途数据异常"});
    // The damage does not keep the track from being recovered; it still counts as an interrupted
    // test and opens with data.
    EXPECT_EQ(reopened.GetInterruptedTests().size(), 1u);
    const CTrackRecord* opened = reopened.FindTrack(name);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->HasData);
    // The first store's points are kept; nothing of the pieces stays.
    EXPECT_EQ(CheckedSetCount(Column("TrackSet", id), kSetRecordBytes), 40);
    // The damaged piece is removed too. If it stayed, each later open would find it and report it
    // again.
    EXPECT_EQ(db.CountRows("SELECT 1 FROM \"RunningTrackPart\" WHERE \"TrackRecordID\" = " +
                           std::to_string(id)),
              0);
  }
}

}  // namespace
