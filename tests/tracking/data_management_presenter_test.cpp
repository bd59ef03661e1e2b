// The decisions of the data management page over a temporary database:
// the grid of tested tracks, the refresh with its mends, the list options
// and the export, read back by xlrd.

#include "tracking/data_management_presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/legacy_text.h"
#include "model/platform_change_flags.h"
#include "model/ruler_element.h"
#include "tests/support/scripted_prompt.h"
#include "tests/tracking/data_page_fixture.h"
#include "tests/tracking/track_page_fixture.h"
#include "tests/xls/xlrd_reader.h"
#include "xls/compound_file.h"

namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// Records what the presenter tells its view and plays the operator in the list options dialog. An
// empty list_answer stands for Cancel, while an engaged but empty list means that nothing was
// chosen.
class FakeDataView final : public IDataManagementView {
 public:
  void GridRebuilt() override { ++rebuilt; }
  void GridTextsChanged() override { ++texts_changed; }
  void SetProgress(int p) override { progress.push_back(p); }
  std::optional<Names> RunListOptions() override {
    // Counted so that a test can prove the dialog was not opened at all, which an unchanged grid
    // alone would not show.
    ++list_runs;
    return list_answer;
  }

  int rebuilt = 0;
  int texts_changed = 0;
  std::vector<int> progress;
  std::optional<Names> list_answer;
  int list_runs = 0;
};

// The track page's world (one channel "通道1", groups A with two animals
// valued "12", B empty, C with one animal without values, plan "方案1")
// with a numeric field "体重" in grams, a ruler of 100 pixels for 200 mm,
// and the page's presenter. Tracks A-动物 1-1, A-动物 2-1 and C-动物 1-1
// are tested and stored, A-动物 1-2 is not.
class DataManagementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.platform.AddAnimalField("体重", CAnimalField::kNumeric, "g", "");
    world.channel->SetRuler(CCountedPtr<CRulerElement>(new CRulerElement("Ruler", 10, 110, 20)));
    world.channel->CalibrationValue = 200;
    context.tracks = &world.manager;
    context.platforms = &platforms;
    context.platform = &world.platform;
    context.groups = &world.groups;
    context.user_folder = world.db.folder().path();
    world.AddTrack("A-动物 1-1", true);
    world.AddTrack("A-动物 1-2", false);
    world.AddTrack("A-动物 2-1", true);
    world.AddTrack("C-动物 1-1", true);
    for (const char* name : {"A-动物 1-1", "A-动物 2-1", "C-动物 1-1"}) {
      CTrackRecord* track = world.manager.FindTrack(name);
      track->SetTrackDate("2024-05-06 07:08:09");
      ASSERT_TRUE(world.manager.SaveTrack(*track));
    }
    presenter.OnFieldColumnsChanged(-1);
    presenter.OnGridPlaced(320);  // 20 rows
    ASSERT_TRUE(world.tracking.sink.texts.empty());
    ASSERT_TRUE(world.db.sink.texts.empty());
  }

  const CResultGrid& Grid() const { return presenter.Grid(); }
  // The name must belong to a track of world.manager, since the result is dereferenced. The lookup
  // stays with that manager even while context.tracks points to another one.
  int Id(const std::string& name) { return world.manager.FindTrack(name)->TrackRecordID; }
  // The stored index rows of a track, one line per row.
  std::string StoredIndexes(const std::string& name) {
    std::string all;
    const std::string id = std::to_string(Id(name));
    // The rows are counted first and then fetched one at a time by offset, as each query gives
    // back one text. The fixed order by TrackAnalyzeID lets two snapshots be compared as plain
    // strings.
    const int rows = world.db.CountRows("SELECT 1 FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " + id);
    for (int i = 0; i < rows; ++i) {
      all += world.db.QueryText(
                 "SELECT \"Distance\" || ' ' || \"FreezingDuration\" || ' ' || \"FreezingCount\" || ' ' ||"
                 " \"ImmobilityCount\" || ' ' || \"MobilityDuration\" || ' ' || \"MobilityCount\""
                 " FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " +
                 id + " ORDER BY \"TrackAnalyzeID\" LIMIT 1 OFFSET " + std::to_string(i)) +
             "\n";
    }
    return all;
  }
  // Joins the three stored sets as hex text. A slash is not a hex digit, so the part before the
  // first slash is exactly the point set, which the threshold test cuts out to compare alone.
  std::string StoredSets(const std::string& name) {
    return world.db.QueryText(
        "SELECT hex(\"TrackSet\") || '/' || hex(\"MouseStateSet\") || '/' || hex(\"SpeedSet\") FROM "
        "\"TrackRecord\" WHERE \"TrackRecordID\" = " +
        std::to_string(Id(name)));
  }
  // Adds the column over all index rows of the track and rounds the sum only at the end, so that
  // std::stoi gets a whole number. Comparisons of real values must therefore allow for rounding.
  int StoredSum(const std::string& column, const std::string& name) {
    return std::stoi(world.db.QueryText("SELECT CAST(ROUND(SUM(\"" + column + "\")) AS INTEGER) FROM"
                                        " \"TrackAnalyze\" WHERE \"TrackRecordID\" = " +
                                        std::to_string(Id(name))));
  }
  // Rows 0 and 1 are headings, so index 0 of the result is grid row 2. Empty rows are kept: a grid
  // of 20 rows gives 18 texts.
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (int r = 2; r < Grid().RowCount(); ++r) texts.push_back(Grid().Text(r, column));
    return texts;
  }
  // The listed track names, up to the first empty row.
  Names Listed() const {
    Names names;
    // The row bound is tested before the cell is read, so a completely filled grid ends the loop
    // too. Column 3 holds the track name.
    for (int r = 2; r < Grid().RowCount() && !Grid().Text(r, 3).empty(); ++r)
      names.push_back(Grid().Text(r, 3));
    return names;
  }
  // Joins every cell below the headings, empty ones and empty rows included, with a bar after
  // each. A value that moves to another column or a row that appears or vanishes therefore changes
  // the snapshot.
  std::vector<std::string> DataRows() const {
    std::vector<std::string> rows;
    for (int r = 2; r < Grid().RowCount(); ++r) {
      std::string line;
      for (int c = 0; c < Grid().ColumnCount(); ++c) line += Grid().Text(r, c) + "|";
      rows.push_back(line);
    }
    return rows;
  }

  CTrackPageWorld world;
  CPlatformManager platforms{world.db.connection()};
  int platform_bits = 0;
  bool acquiring = false;
  CScriptedPrompt prompt;
  FakeDataView view;
  FakeDataContext context;
  std::vector<std::chrono::milliseconds> sleeps;
  CDataManagementPresenter presenter{context, prompt, view, {platform_bits, acquiring},
                                     [this](std::chrono::milliseconds d) { sleeps.push_back(d); }};
};

// --- the grid -----------------------------------------------------------------

TEST_F(DataManagementTest, ResultsListEveryTestedTrackInTrackOrder) {
  presenter.OnResultsChanged();
  EXPECT_EQ(Grid().RowCount(), 20);
  // Four tracks and the two heading rows, the untested one included.
  EXPECT_EQ(Grid().ExportRowCount(), 6);
  EXPECT_EQ(Grid().Text(1, 7), "体重(g)");
  EXPECT_EQ(Listed(), (Names{"A-动物 1-1", "A-动物 2-1", "C-动物 1-1"}));
  const auto numbers = Column(0);
  EXPECT_EQ(std::vector<std::string>(numbers.begin(), numbers.begin() + 4),
            (std::vector<std::string>{"1", "2", "3", ""}));
  EXPECT_EQ(Grid().Text(2, 1), "实验一");
  EXPECT_EQ(Grid().Text(2, 2), "A-动物 1");
  EXPECT_EQ(Grid().Text(2, 4), "通道1");
  EXPECT_EQ(Grid().Text(2, 5), "方案1");
  EXPECT_EQ(Grid().Text(2, 6), "2024-05-06 07:08:09");
  // A's animals carry the value 12; C's animal has none.
  EXPECT_EQ(Grid().Text(2, 7), "12");
  EXPECT_EQ(Grid().Text(4, 7), "");
  // 40 windows of half a second at 10 frames per second: the last point at
  // 19.9 s; 10 s of steps of 13 pixels at 2 mm per pixel.
  EXPECT_EQ(Grid().Text(2, 8), "19.90");
  EXPECT_EQ(Grid().Text(2, 18), "1");  // one Mobility episode
  EXPECT_NE(Grid().Text(2, 9), "0.00");
  EXPECT_EQ(view.rebuilt, 3);  // the field columns, the first layout's rows, then the results
  EXPECT_TRUE(world.tracking.sink.texts.empty());
}

TEST_F(DataManagementTest, TheGridIsBuiltAtItsFirstRealHeightAndFollowsEveryResize) {
  // A page laid out before it has a size builds nothing yet.
  FakeDataView fresh_view;
  CDataManagementPresenter fresh{context, prompt, fresh_view, {platform_bits, acquiring}, {}};
  fresh.OnGridPlaced(-2);
  EXPECT_FALSE(fresh.IsGridBuilt());
  fresh.OnGridPlaced(320);
  ASSERT_TRUE(fresh.IsGridBuilt());
  EXPECT_EQ(fresh.Grid().RowCount(), 20);
  EXPECT_EQ(fresh.Grid().Text(0, 0), "序号");
  EXPECT_EQ(fresh.Grid().Text(1, 7), "体重(g)");
  EXPECT_EQ(fresh_view.rebuilt, 1);

  // A resize keeps the tracks the operator chose to list.
  presenter.OnResultsChanged();
  view.list_answer = Names{"C-动物 1-1"};
  presenter.OnListOptions();
  const int rebuilt = view.rebuilt;
  presenter.OnGridPlaced(640);
  EXPECT_EQ(Grid().RowCount(), 40);
  EXPECT_EQ(Listed(), Names{"C-动物 1-1"});
  EXPECT_EQ(view.rebuilt, rebuilt + 1);
  presenter.OnGridPlaced(650);
  EXPECT_EQ(view.rebuilt, rebuilt + 1) << "the same rows: nothing to build";
  presenter.OnGridPlaced(0);
  EXPECT_EQ(Grid().RowCount(), 40) << "no real height";
}

TEST_F(DataManagementTest, FieldColumnsFollowThePlatformAndNoPlatformExportsNothing) {
  presenter.OnResultsChanged();
  ASSERT_FALSE(Listed().empty());

  // A new field, announced with or without asking for the names: the grid
  // shows it, with headings only until the next refill.
  for (int what : {3, -1}) {
    SCOPED_TRACE(what);
    // Each pass fills the grid again first, so that the empty list at its end is the effect of
    // OnFieldColumnsChanged and not left over from the pass before.
    presenter.OnResultsChanged();
    ASSERT_FALSE(Listed().empty());
    // The field is added in the first pass only. The second pass announces a platform that already
    // has it, so both expect the same 21 columns.
    if (what == 3) world.platform.AddAnimalField("品系", CAnimalField::kText, "", "");
    presenter.OnFieldColumnsChanged(what);
    EXPECT_EQ(Grid().ColumnCount(), 21);
    EXPECT_EQ(Grid().Text(1, 8), "品系");
    // The fixed result columns follow the field columns: with a second field the duration moves
    // from column 8 to column 9.
    EXPECT_EQ(Grid().Text(1, 9), "持续时间(s)");
    EXPECT_TRUE(Listed().empty());
  }
  // A results rebuild after a field went takes its column away.
  world.platform.RemoveAnimalField("品系");
  // No OnFieldColumnsChanged comes before this call, so the results rebuild has to read the fields
  // from the platform itself.
  presenter.OnResultsChanged();
  EXPECT_EQ(Grid().ColumnCount(), 20);
  EXPECT_EQ(Grid().Text(2, 8), "19.90");

  context.platform = nullptr;
  presenter.BuildResultGrid();
  // Without a platform not even the headings count for the export, while the grid on the page
  // keeps its 20 rows.
  EXPECT_EQ(Grid().ExportRowCount(), 0);
  EXPECT_EQ(Grid().RowCount(), 20);
}

// --- refresh ------------------------------------------------------------------

TEST_F(DataManagementTest, RefreshStoresTheResultsOfNewThresholds) {
  presenter.OnResultsChanged();
  // Must be above zero beforehand, or the zero expected after the refresh would prove nothing.
  ASSERT_GT(StoredSum("MobilityCount", "A-动物 1-1"), 0);
  const std::string sets_before = StoredSets("A-动物 1-1");

  // No step is Mobility any more.
  world.platform.MobilityThreshold = 100000;
  world.platform.AreaMobilityThreshold = 100000;
  platform_bits |= PLATFORM_MOD_STATES;
  presenter.OnRefreshResults();

  for (const char* name : {"A-动物 1-1", "A-动物 2-1", "C-动物 1-1"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(StoredSum("MobilityCount", name), 0);
    // The distance falls to zero with the Mobility count although the points stay the same, so the
    // index rows depend on the states and not on the points alone.
    EXPECT_EQ(StoredSum("Distance", name), 0);
    // The refresh does not leave the points of a track loaded; whoever needs them afterwards has
    // to load them again.
    EXPECT_TRUE(world.manager.FindTrack(name)->IsTrackSetEmpty());
  }
  // The points are kept as they were; the state set is the new one.
  const std::string sets_after = StoredSets("A-动物 1-1");
  EXPECT_EQ(sets_after.substr(0, sets_after.find('/')), sets_before.substr(0, sets_before.find('/')));
  EXPECT_NE(sets_after, sets_before);
  CTrackRecord* track = world.manager.FindTrack("A-动物 1-1");
  ASSERT_TRUE(world.manager.LoadMouseStateSet(*track));
  const CMouseStateArray* states = track->GetStateSet();
  // An empty set would let the loop below pass without checking a single state.
  ASSERT_GT(states->GetCount(), 0);
  for (int i = 0; i < states->GetCount(); ++i) EXPECT_NE(states->GetData()[i].state, static_cast<int>(MouseState::Mobility));

  // The thresholds were stored with them.
  EXPECT_EQ(platform_bits, 0);
  EXPECT_EQ(world.db.QueryText("SELECT \"MobilityThreshold\" FROM \"PlatformSetting\""), "100000");
  EXPECT_EQ(Column(18)[0], "0");
  EXPECT_EQ(Listed(), (Names{"A-动物 1-1", "A-动物 2-1", "C-动物 1-1"}));

  // The waits: ten of 20 ms for the progress, 10 ms after each track.
  std::vector<std::chrono::milliseconds> waits(10, 20ms);
  waits.insert(waits.end(), 3, 10ms);
  EXPECT_EQ(sleeps, waits);
  // The progress climbs in ten steps up to 90 and then returns to 0; 100 is not shown.
  EXPECT_EQ(view.progress, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0}));
  EXPECT_TRUE(prompt.log.empty());
  EXPECT_TRUE(world.tracking.sink.texts.empty());

  // What is stored is what an experiment opened again shows.
  CTrackManager reopened(world.db.connection(), world.tracking);
  // A second manager over the same connection has nothing from the refresh in memory, so its rows
  // can come only from the database. The snapshot below is taken from the grid before it is
  // rebuilt.
  ASSERT_TRUE(reopened.LoadTracks(world.manager.CopyTrackIds(), &world.groups));
  context.tracks = &reopened;
  const auto shown = DataRows();
  presenter.OnResultsChanged();
  EXPECT_EQ(DataRows(), shown);
}

TEST_F(DataManagementTest, RefreshAfterAScaleChangeKeepsSpeedsAndDistancesTogether) {
  CTrackRecord* track = world.manager.FindTrack("A-动物 2-1");
  const int distance_before = StoredSum("Distance", "A-动物 2-1");
  ASSERT_GT(distance_before, 0);
  ASSERT_TRUE(world.manager.LoadSpeedSet(*track));
  std::vector<float> speeds_before(track->GetSpeedSet()->GetData(),
                                   track->GetSpeedSet()->GetData() + track->GetSpeedSet()->GetCount());
  ASSERT_FALSE(speeds_before.empty());

  // The ruler's real length doubles: so does every millimetre.
  world.channel->CalibrationValue = 400;
  context.changes.AddFlags("通道1", CHANNEL_MOD_CALIBRATION);
  presenter.OnRefreshResults();

  EXPECT_NEAR(StoredSum("Distance", "A-动物 2-1"), 2 * distance_before, 2);
  ASSERT_TRUE(world.manager.LoadSpeedSet(*track));
  ASSERT_EQ(track->GetSpeedSet()->GetCount(), static_cast<int>(speeds_before.size()));
  for (std::size_t i = 0; i < speeds_before.size(); ++i) {
    EXPECT_FLOAT_EQ(track->GetSpeedSet()->GetData()[i], 2 * speeds_before[i]) << i;
  }
  EXPECT_FALSE(context.changes.AnyChanged());
  EXPECT_EQ(world.db.QueryText("SELECT \"CalibrationValue\" FROM \"PlatformChannel\""), "400");
}

// A test on a plan without stimuli used to be stored with its points alone:
// no states, no speeds, no index rows. A refresh gives it all three, with
// the adaptation and the period as its segments.
TEST_F(DataManagementTest, RefreshAnalysesATrackOfAPlanWithoutStimuli) {
  world.tracking.AddPlan("情境", 20, 1, 0, 0);
  CTrackRecord* track = world.manager.FindTrack("C-动物 1-1");
  track->SetIOPlanName("情境");
  const std::string id = std::to_string(Id("C-动物 1-1"));
  world.db.Exec("UPDATE \"TrackRecord\" SET \"IOPlanName\" = '情境', \"MouseStateSet\" = x'00000000',"
                " \"SpeedSet\" = x'00000000' WHERE \"TrackRecordID\" = " + id);
  world.db.Exec("DELETE FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " + id);

  presenter.OnRefreshResults();

  // 10 s of walking in the adaptation [0, 10], then 10 s still in the
  // period [10, 30].
  const std::string rows = " FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " + id;
  ASSERT_EQ(world.db.CountRows("SELECT 1" + rows), 2);
  EXPECT_EQ(world.db.QueryText("SELECT group_concat(\"StartTime\" || '-' || \"EndTime\", ' ')" + rows),
            "0.0-10.0 10.0-30.0");
  EXPECT_NEAR(StoredSum("MobilityDuration", "C-动物 1-1"), 10, 1);
  EXPECT_NEAR(StoredSum("FreezingDuration", "C-动物 1-1"), 10, 1);
  ASSERT_TRUE(world.manager.LoadMouseStateSet(*track));
  ASSERT_EQ(track->GetStateSet()->GetCount(), 2);
  EXPECT_EQ(track->GetStateSet()->GetData()[0].state, static_cast<int>(MouseState::Mobility));
  EXPECT_EQ(track->GetStateSet()->GetData()[1].state, static_cast<int>(MouseState::Freezing));
  ASSERT_TRUE(world.manager.LoadSpeedSet(*track));
  EXPECT_GE(track->GetSpeedSet()->GetCount(), 18);
  EXPECT_TRUE(prompt.log.empty());
  EXPECT_TRUE(world.tracking.sink.texts.empty());
}

TEST_F(DataManagementTest, RefreshLeavesOutTracksWhosePlanIsGone) {
  presenter.OnResultsChanged();
  const auto shown = DataRows();
  const std::string indexes = StoredIndexes("A-动物 1-1");
  const std::string sets = StoredSets("A-动物 1-1");

  // The tracks still name this plan, so the refresh meets three tested tracks that it cannot
  // divide into segments.
  world.tracking.plans.erase("方案1");
  world.platform.MobilityThreshold = 100000;
  platform_bits |= PLATFORM_MOD_STATES;
  presenter.OnRefreshResults();

  // Nothing was overwritten with the zeros of an analysis without segments.
  EXPECT_EQ(StoredIndexes("A-动物 1-1"), indexes);
  EXPECT_EQ(StoredSets("A-动物 1-1"), sets);
  EXPECT_EQ(DataRows(), shown);
  EXPECT_TRUE(world.manager.FindTrack("A-动物 1-1")->IsTrackSetEmpty());
  // One message per tested track, in track order. They go to the sink, and no dialog opens.
  EXPECT_EQ(world.tracking.sink.texts,
            (Names{"刺激方案方案1不存在, 无法分析轨迹A-动物 1-1", "刺激方案方案1不存在, 无法分析轨迹A-动物 2-1",
                   "刺激方案方案1不存在, 无法分析轨迹C-动物 1-1"}));
  EXPECT_TRUE(prompt.log.empty());
}

TEST_F(DataManagementTest, AFailedStoreKeepsTheOldRowsAndSaysSo) {
  presenter.OnResultsChanged();
  const auto shown = DataRows();
  const std::string indexes = StoredIndexes("A-动物 2-1");
  const std::string sets = StoredSets("A-动物 2-1");
  // The trigger lets every read through and refuses only the update of index rows, so the analysis
  // itself succeeds and the store fails.
  world.db.Exec(
      "CREATE TRIGGER \"refuse\" BEFORE UPDATE ON \"TrackAnalyze\" "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");

  world.platform.MobilityThreshold = 100000;
  world.platform.AreaMobilityThreshold = 100000;
  presenter.OnRefreshResults();

  EXPECT_EQ(StoredIndexes("A-动物 2-1"), indexes);
  // The sets lie in another table than the refused rows, and RAISE(ABORT) undoes only its own
  // statement. Their staying unchanged shows that a track's sets and index rows are stored
  // together or not at all.
  EXPECT_EQ(StoredSets("A-动物 2-1"), sets);
  // The grid shows what is stored, not results that exist nowhere else.
  EXPECT_EQ(DataRows(), shown);
  // Three failed tracks share one warning that lists their names, while the database sink gets a
  // message for each of them.
  ASSERT_EQ(prompt.log.size(), 1u);
  EXPECT_EQ(prompt.log[0].caption, "刷新指标");
  EXPECT_EQ(prompt.log[0].icon, PromptIcon::Warning);
  EXPECT_EQ(prompt.log[0].text, std::string(CDataManagementPresenter::kRefreshStoreFailedText) +
                                    "\nA-动物 1-1\nA-动物 2-1\nC-动物 1-1");
  EXPECT_EQ(world.tracking.sink.texts.size(), 0u);
  EXPECT_EQ(world.db.sink.texts, Names(3, "更新指标异常"));
}

TEST_F(DataManagementTest, RefreshLeavesOutATrackWhosePointsCannotBeRead) {
  presenter.OnResultsChanged();
  const std::string indexes = StoredIndexes("C-动物 1-1");
  // Only C's stored points are replaced, so the refresh has to pass over this track and still
  // store the other two.
  world.db.Exec("UPDATE \"TrackRecord\" SET \"TrackSet\" = x'05000000' WHERE \"TrackRecordID\" = " +
                std::to_string(Id("C-动物 1-1")));
  world.platform.MobilityThreshold = 100000;
  world.platform.AreaMobilityThreshold = 100000;
  presenter.OnRefreshResults();

  EXPECT_EQ(StoredIndexes("C-动物 1-1"), indexes);
  EXPECT_EQ(StoredSum("MobilityCount", "A-动物 1-1"), 0);
  // Row 4 is C's track with its old count, row 3 is A-动物 2-1 with the new one.
  EXPECT_NE(Grid().Text(4, 18), "0");
  EXPECT_EQ(Grid().Text(3, 18), "0");
}

TEST_F(DataManagementTest, RefreshAndListOptionsAreRefusedWhileATestRuns) {
  presenter.OnResultsChanged();
  const auto shown = DataRows();
  const int rebuilt = view.rebuilt;
  acquiring = true;
  world.platform.MobilityThreshold = 100000;
  // An empty choice instead of Cancel: if the list options ran in spite of the test, the rows
  // would vanish and the comparison below would fail.
  view.list_answer = Names{};
  presenter.OnRefreshResults();
  presenter.OnListOptions();
  // Both commands refuse with the same caption and text, so the list options also speak of
  // refreshing.
  EXPECT_EQ(prompt.Transcript(), (Names{"刷新指标|正在采集分析数据,此时不能刷新指标",
                                        "刷新指标|正在采集分析数据,此时不能刷新指标"}));
  EXPECT_EQ(prompt.log[0].icon, PromptIcon::Warning);
  EXPECT_EQ(view.list_runs, 0);
  EXPECT_EQ(view.rebuilt, rebuilt);
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(DataRows(), shown);
  EXPECT_GT(StoredSum("MobilityCount", "A-动物 1-1"), 0);
}

TEST_F(DataManagementTest, RefreshWithoutTracksShowsTheEmptyGridOnly) {
  // This manager has loaded no track, although the database behind it holds three. The refresh
  // must go by the manager and ask for neither waits nor progress.
  CTrackManager none(world.db.connection(), world.tracking);
  context.tracks = &none;
  presenter.OnRefreshResults();
  EXPECT_TRUE(sleeps.empty());
  EXPECT_TRUE(view.progress.empty());
  EXPECT_EQ(Grid().ExportRowCount(), 2);
  EXPECT_EQ(Grid().RowCount(), 20);
}

// --- list options -------------------------------------------------------------

TEST_F(DataManagementTest, ListOptionsListOnlyTheChosenTestedTracks) {
  presenter.OnResultsChanged();
  const auto all = DataRows();
  struct Case {
    const char* name;
    std::optional<Names> answer;
    Names listed;
  };
  // The order of the cases counts. Cancel expects an empty list only because the case before it
  // emptied the grid, and the full choice comes last because the grid it leaves is compared with
  // the first snapshot. The answers need not be in track order: C chosen first is still listed
  // after A.
  const Case cases[] = {
      {"two tested tracks and an untested one chosen",
       Names{"C-动物 1-1", "A-动物 1-2", "A-动物 2-1"},
       {"A-动物 2-1", "C-动物 1-1"}},
      {"nothing chosen: no data row", Names{}, {}},
      {"Cancel leaves the grid as it was", std::nullopt, {}},
      {"a name no track has", Names{"A-动物 9-1"}, {}},
      {"everything", Names{"A-动物 1-1", "A-动物 1-2", "A-动物 2-1", "C-动物 1-1"},
       {"A-动物 1-1", "A-动物 2-1", "C-动物 1-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.list_answer = c.answer;
    presenter.OnListOptions();
    EXPECT_EQ(Listed(), c.listed);
    // The export row count follows the manager's 4 tracks plus 2 headings, however few of them are
    // listed.
    EXPECT_EQ(Grid().ExportRowCount(), 6);
  }
  // The rows of a full choice are those of the results.
  EXPECT_EQ(DataRows(), all);
  for (const char* name : {"A-动物 1-1", "A-动物 2-1", "C-动物 1-1"})
    EXPECT_TRUE(world.manager.FindTrack(name)->IsTrackSetEmpty()) << name;
  EXPECT_TRUE(prompt.log.empty());
}

// --- export -------------------------------------------------------------------

std::vector<CXlrdCell> NonEmptyCells(const std::vector<std::vector<std::string>>& texts) {
  // Uses the position in the texts as the cell position and skips empty texts, so the expected
  // list names only cells that the workbook should contain.
  std::vector<CXlrdCell> cells;
  for (std::size_t r = 0; r < texts.size(); ++r)
    for (std::size_t c = 0; c < texts[r].size(); ++c)
      if (!texts[r][c].empty())
        cells.push_back({static_cast<uint32_t>(r), static_cast<uint32_t>(c), Utf8ToUtf16(texts[r][c]),
                         false, 0});
  return cells;
}

TEST_F(DataManagementTest, ExportWritesTheUsedRowsAsTextAndSaysSo) {
  // Without the reader the test fails and prints the reason, rather than passing unchecked.
  ASSERT_EQ(XlrdUnavailableReason(), "");
  presenter.OnResultsChanged();
  const auto path = world.db.folder() / "结果.xls";
  // The answer has to be queued before OnExport, which asks for the path at once. The file dialog
  // then becomes the first log entry and the closing message the second.
  prompt.file_answers.push_back(path);
  presenter.OnExport();

  ASSERT_EQ(prompt.log.size(), 2u);
  const FileDialogRequest& request = prompt.log[0].request;
  EXPECT_EQ(request.title, "请选择导出表格文件路径");
  EXPECT_EQ(request.filter, "excel file(*.xls)");
  EXPECT_EQ(request.default_suffix, "xls");
  EXPECT_EQ(request.initial_folder, world.db.folder().path());
  EXPECT_EQ(prompt.Transcript()[1], "导出指标|表格导出成功");
  EXPECT_EQ(prompt.log[1].icon, PromptIcon::Information);

  // Every non-empty cell of the six used rows, as text: the merged headings
  // in their first cells only, the numbers as the grid shows them.
  const auto texts = Grid().ExportTexts();
  ASSERT_EQ(texts.size(), 6u);
  const auto cells = NonEmptyCells(texts);
  const CXlrdResult r = CheckCellsWithXlrd(path, {{u"Sheet1", cells}});
  EXPECT_TRUE(r.ok) << r.output;
  // Row 0 holds 7 group headings, row 1 19 (its column 0 lies under the
  // merged "序号"); A's two tracks fill all 20 columns, C's animal has no
  // attribute value.
  EXPECT_EQ(cells.size(), 7u + 19u + 20u + 20u + 19u);
}

TEST_F(DataManagementTest, ExportOfAGridWithoutDataWritesTheHeadings) {
  ASSERT_EQ(XlrdUnavailableReason(), "");
  presenter.OnFieldColumnsChanged(0);
  const auto path = world.db.folder() / "empty.xls";
  // Called directly, so neither the file dialog nor a message takes part, and the return value
  // alone reports success.
  ASSERT_TRUE(presenter.ExportGridToXls(path));
  std::vector<CXlrdCell> headings = NonEmptyCells(Grid().ExportTexts());
  EXPECT_EQ(headings.size(), 7u + 19u);
  const CXlrdResult r = CheckCellsWithXlrd(path, {{u"Sheet1", headings}});
  EXPECT_TRUE(r.ok) << r.output;
}

TEST_F(DataManagementTest, AFailedExportWarnsAndWritesNothing) {
  presenter.OnResultsChanged();
  // The parent folder does not exist, so the file cannot be created there.
  const auto path = world.db.folder() / "no such folder" / "a.xls";
  prompt.file_answers.push_back(path);
  presenter.OnExport();
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(prompt.log.size(), 2u);
  EXPECT_EQ(prompt.log[1].caption, "导出指标");
  EXPECT_EQ(prompt.log[1].text, CDataManagementPresenter::kExportFailedText);
  EXPECT_EQ(prompt.log[1].icon, PromptIcon::Warning);

  // Cancel writes nothing and says nothing.
  prompt.file_answers.push_back(std::nullopt);
  presenter.OnExport();
  // The third entry is the file dialog itself; a message after Cancel would make it four.
  EXPECT_EQ(prompt.log.size(), 3u);
}

}  // namespace
