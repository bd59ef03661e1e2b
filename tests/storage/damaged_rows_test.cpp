// Opening an experiment whose stored rows hold what the program never
// writes: each damaged row is told once, naming the track, platform or plan
// it belongs to; what is damaged is not used; everything else opens.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/animal_group_set.h"
#include "model/channel.h"
#include "model/platform.h"
#include "model/region_shape.h"
#include "model/track_record.h"
#include "stimulus/stimulus_plan.h"
#include "storage/experiment_result_table.h"
#include "storage/plan_collection.h"
#include "storage/platform_manager.h"
#include "tests/support/test_database.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"

namespace {

constexpr char kPlatform[] = "旷场箱";
// The damaged track, a second track of its channel and plan, and a track of
// the other channel and another plan.
constexpr char kVictim[] = "A-动物 1-1";
constexpr char kSamePlan[] = "A-动物 1-2";
constexpr char kWitness[] = "A-动物 2-1";
// Three bytes for each pixel of a 640 x 480 frame, 921600 in all. The platform keeps its default
// frame size here, so a picture of another length does not fit it.
constexpr int kFrameBytes = 640 * 480 * 3;

// What the victim track looks like after opening.
enum class Victim {
  kAnalysed,    // has data, its stored indexes read into its plan's segments
  kNoData,      // listed, but without data: nothing will try to load its sets
  kGone,        // not opened (its row cannot be read), its id still listed
  kUnanalysed,  // has data, but its plan cannot be used
};

struct Stored {
  int points = 0;
  CSegmentStats whole;
};

// References to locals of Open and to the fixture, handed to the check of a case. A check must not
// keep them after it returns.
struct Opened {
  const CPlatform& platform;
  CTrackManager& tracks;
  std::map<std::string, Stored>& stored;
};

// One kind of damage and what opening must then show. Open runs the statements in order, and text
// must be the whole of what is told, not a part of it.
struct Case {
  const char* name;
  std::vector<std::string> damage;  // SQL run on the stored experiment
  std::string text;                 // told once
  Victim victim;
  bool plan_refused = false;  // the victim's plan, which kSamePlan shares too
  std::function<void(const Opened&)> check = nullptr;
};

// Starts with a space so that it can follow a statement directly. The name goes between single
// quotes as it is, so it must not hold a quote itself.
std::string WhereTrack(const char* name) {
  return std::string(R"( WHERE "TrackName" = ')") + name + "'";
}
// A subquery in parentheses, not a number: the id is looked up when the damage runs, so the cases
// need no ids from the set-up.
std::string VictimId() {
  return std::string(R"((SELECT "TrackRecordID" FROM "TrackRecord")") + WhereTrack(kVictim) + ")";
}
std::string Channel1Id() {
  return R"((SELECT "ChannelID" FROM "PlatformChannel" WHERE "ChannelName" = '通道1'))";
}
// Replaces `size` bytes at `offset` of a blob column of the victim's row.
std::string Patch(const char* column, int offset, const char* hex_bytes, int size) {
  // On a blob substr counts bytes from 1, while offset counts from 0. With offset 8 and size 4 the
  // first part is bytes 1 to 8, the new bytes follow, and the tail starts at 8 + 4 + 1 = 13. The
  // hex text must hold exactly size bytes, or all that follows shifts. Numbers are written low
  // byte first: ffffff7f is 2147483647.
  const std::string c = std::string("\"") + column + "\"";
  return "UPDATE \"TrackRecord\" SET " + c + " = substr(" + c + ", 1, " + std::to_string(offset) +
         ") || x'" + hex_bytes + "' || substr(" + c + ", " + std::to_string(offset + size + 1) +
         ")" + WhereTrack(kVictim);
}
std::string SetVictim(const std::string& assignment) {
  return R"(UPDATE "TrackRecord" SET )" + assignment + WhereTrack(kVictim);
}
std::string SetChannel1(const std::string& assignment) {
  return R"(UPDATE "PlatformChannel" SET )" + assignment + R"( WHERE "ChannelName" = '通道1')";
}
std::string SetRuler1(const std::string& assignment) {
  return R"(UPDATE "Ruler" SET )" + assignment + R"( WHERE "ChannelID" = )" + Channel1Id();
}
// The row with the lowest id among the victim's index rows. The other rows stay whole, so a case
// can see that just this one is dropped.
std::string FirstIndexRowOfVictim() {
  return R"( WHERE "TrackAnalyzeID" = (SELECT MIN("TrackAnalyzeID") FROM "TrackAnalyze")"
         R"( WHERE "TrackRecordID" = )" +
         VictimId() + ")";
}

// EXPECT and not ASSERT, because gtest allows ASSERT only in functions that return void. The name
// in the message tells which channel was missing.
CCountedPtr<CChannel> ChannelOf(const CPlatform& platform, const char* name) {
  CCountedPtr<CChannel> channel;
  EXPECT_TRUE(platform.FindChannel(name, channel)) << name;
  return channel;
}

// One vector, so that one comparison covers the whole box. A contour that is missing or not a
// rectangle gives an empty vector, which equals no expected value.
std::vector<int> Contour(const CChannel& channel) {
  const auto* box = dynamic_cast<const CRectRegionShape*>(channel.contour.Get());
  if (box == nullptr) return {};
  return {box->GetLeft(), box->GetTop(), box->GetWidth(), box->GetHeight()};
}

std::vector<int> Ruler(const CChannel& channel) {
  if (!channel.ruler) return {};
  return {channel.ruler->GetStartX(), channel.ruler->GetEndX(), channel.ruler->GetY()};
}

int PictureBytes(const CChannel& channel) {
  const std::uint8_t* bytes = nullptr;
  int size = 0;
  return channel.GetBackgroundPicture(bytes, size) ? size : 0;
}

// The stored experiment: a platform of two channels on a sampled background,
// two plans, and three tested tracks with their indexes.
class DamagedRowsTest : public ::testing::Test {
 protected:
  // Plans, platform and groups come before the tests, whose tracks name them. The experiment comes
  // last, since it takes the ids of the finished tracks.
  void SetUp() override {
    for (const char* name : {"方案1", "方案2"}) {
      CStimulusPlan plan(name);
      plan.PeriodTime = 10;
      plan.PeriodCount = 2;
      plan.AddSignal(CCountedPtr<CStimulusSignal>(new CVoiceStimulus(2, 3, 60, 0, 100)));
      ASSERT_TRUE(library_.SaveNewPlan(plan));
    }
    platform_->SetName(kPlatform);
    platform_->Arithmetic = 1;
    AddChannel("通道1", 20, 300);
    AddChannel("通道2", 340, 620);
    ASSERT_TRUE(platforms_.SaveNewPlatform(*platform_));
    context_.SetCurrentPlatform(platform_.get());
    groups_.SetGroup(0, "A", 3, {});
    // A failed ASSERT inside Test returns from Test alone and the set-up runs on. gtest then skips
    // the test body, because a fatal failure was recorded.
    Test(kVictim, "通道1", "方案1", std::string(60, 'M') + std::string(60, 'F'));
    Test(kSamePlan, "通道1", "方案1", std::string(40, 'I') + std::string(80, 'M'));
    Test(kWitness, "通道2", "方案2", std::string(120, 'M'));
    auto info = experiments_.CreateExperiment();
    ASSERT_NE(info, nullptr);
    experiment_id_ = info->id;
    info->SetName("恐惧实验");
    info->SetPlatformName(kPlatform);
    ASSERT_TRUE(info->SaveName(experiments_));
    ASSERT_TRUE(info->SavePlatformName(experiments_));
    ASSERT_TRUE(info->UpdateAnimalInfo(experiments_, &groups_));
    ids_ = manager_.CopyTrackIds();
    ASSERT_EQ(ids_.size(), 3u);
    ASSERT_TRUE(info->UpdateTrackRecordResult(experiments_, ids_));
    // The same sink collects the texts of the cases, so it must be empty before the first one.
    ASSERT_TRUE(db_.sink.texts.empty());
  }

  void AddChannel(const char* name, int left, int right) {
    auto channel = MakeCounted<CChannel>(name);
    auto* box = new CRectRegionShape(left, 20, right, 460);
    CCountedPtr<CRegionShape> shape(box);
    box->SetRole(CRegionShape::kContourRole);
    box->SetTitle(CChannel::kContourTitle);
    channel->SetShape(shape);
    // This ruler, 30 to 230 at 15, differs from the one a new channel has, 100 to 150 at 80, so
    // the ruler cases can tell a stored ruler from a replaced one. The same holds for the contour.
    channel->SetRuler(MakeCounted<CRulerElement>(name, 30, 230, 15));
    channel->HighThreshold = 200;
    channel->LowThreshold = 60;
    std::vector<std::uint8_t> picture(kFrameBytes, 90);
    channel->SetBackgroundPicture(picture.data(), kFrameBytes);
    platform_->AddPlatformChannel(channel);
  }

  // A finished, stored test of the windows (see MakeWindows).
  void Test(const char* name, const char* channel, const char* plan, const std::string& windows) {
    const std::string track_name = name;
    // Cuts the name at its last hyphen: "A-动物 1-1" gives the animal "A-动物 1". The first hyphen
    // belongs to the animal name, so find instead of rfind would leave just "A".
    auto track = std::make_unique<CTrackRecord>(track_name.substr(0, track_name.rfind('-')));
    track->SetTrackName(name);
    track->SetIOPlanName(plan);
    track->SetTrackChannel(channel, platform_.get());
    ASSERT_TRUE(manager_.AddTrack(std::move(track), &groups_));
    CTrackRecord& tested = *manager_.FindTrack(name);
    for (const TrackPoint& p : MakeWindows(10, windows, 0.0f)) {
      tested.AppendTrackPoint(p.time, p.value, p.PackedXY());
    }
    // No run fills this track, so the flag is set by hand. Analysis and duration need the points
    // and come after them, and SaveTrack comes last so that it finds both done.
    tested.HasData = true;
    CTrackAnalyzer* analyzer = manager_.FindAnalyzer(name);
    ASSERT_TRUE(analyzer->ReanalyseTrack(tested));
    tested.UpdateTrackDuration();
    // Taken from memory before the track is saved, so later checks compare with what was computed
    // and not with what was read back.
    stored_[name] = {tested.GetPointSet()->GetCount(), analyzer->GetWholeTrack()};
    ASSERT_TRUE(manager_.SaveTrack(tested));
  }

  // A track that opened with its data and its stored indexes.
  void ExpectAnalysed(CTrackManager& tracks, const char* name) {
    SCOPED_TRACE(name);
    CTrackRecord* track = tracks.FindTrack(name);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->HasData);
    const CTrackAnalyzer* analyzer = tracks.FindAnalyzer(name);
    EXPECT_GT(analyzer->GetSegmentCount(), 1);
    // The freezing duration is a telling value: the duplicated index rows carry 1000 more of it
    // than their originals, so a copy that was used would show here.
    EXPECT_FLOAT_EQ(analyzer->GetWholeTrack().FreezingDuration,
                    stored_[name].whole.FreezingDuration);
    ASSERT_TRUE(tracks.LoadTrackSet(*track));
    EXPECT_EQ(track->GetPointSet()->GetCount(), stored_[name].points);
    track->ClearTrackSet();
  }

  // A track that opened with its data but without its plan's segments.
  void ExpectUnanalysed(CTrackManager& tracks, const char* name) {
    SCOPED_TRACE(name);
    CTrackRecord* track = tracks.FindTrack(name);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->HasData);
    // No segments, yet the points below still load: a plan that cannot be used costs the track its
    // analysis, not its data.
    EXPECT_EQ(tracks.FindAnalyzer(name)->GetSegmentCount(), 0);
    ASSERT_TRUE(tracks.LoadTrackSet(*track));
    EXPECT_EQ(track->GetPointSet()->GetCount(), stored_[name].points);
    track->ClearTrackSet();
  }

  void Open(const Case& c) {
    // The managers share this connection, so they see the damage inside the savepoint. Rolling
    // back at the end gives the next case the undamaged experiment without a new set-up.
    db_.Exec("SAVEPOINT damage");
    for (const std::string& sql : c.damage) db_.Exec(sql);
    // A new run of the program opens the experiment.
    CPlatformManager platforms(db_.connection());
    // Each case gets new objects, because those of the set-up still hold the platform and the
    // tracks as they were before the damage.
    CPlanCollection library(db_.connection());
    CTrackingContext context(&library, db_.sink);
    CTrackManager tracks(db_.connection(), context);
    const OpenedExperiment opened = experiments_.OpenExperiment(
        experiment_id_, platforms, tracks, [&](CPlatform* p) { context.SetCurrentPlatform(p); });

    // An ASSERT that fails from here on leaves Open before the rollback, with the damage in place
    // and the savepoint open. The loop over the cases must therefore stop on a fatal failure.
    ASSERT_NE(opened.info, nullptr);
    EXPECT_EQ(opened.info->Name, "恐惧实验");
    ASSERT_NE(opened.groups, nullptr);
    EXPECT_EQ(opened.groups->GetAnimalCount("A"), 3);
    ASSERT_NE(opened.platform, nullptr);
    ASSERT_EQ(opened.platform->GetChannelCount(), 2);
    // The other channel is whole.
    const CCountedPtr<CChannel> other = ChannelOf(*opened.platform, "通道2");
    EXPECT_EQ(Contour(*other), (std::vector<int>{340, 20, 280, 440}));
    EXPECT_EQ(Ruler(*other), (std::vector<int>{30, 230, 15}));
    EXPECT_EQ(PictureBytes(*other), kFrameBytes);
    // Every stored track stays listed, damaged or not, so that saving the
    // experiment never drops one.
    EXPECT_EQ(tracks.CopyTrackIds(), ids_);
    ExpectAnalysed(tracks, kWitness);
    if (c.plan_refused) {
      ExpectUnanalysed(tracks, kSamePlan);
    } else {
      ExpectAnalysed(tracks, kSamePlan);
    }

    // Null when the row could not be read, which kGone expects. The other outcomes test for null
    // before they use the track.
    CTrackRecord* victim = tracks.FindTrack(kVictim);
    switch (c.victim) {
      case Victim::kAnalysed:
        ExpectAnalysed(tracks, kVictim);
        break;
      case Victim::kUnanalysed:
        ExpectUnanalysed(tracks, kVictim);
        break;
      case Victim::kGone:
        EXPECT_EQ(victim, nullptr);
        EXPECT_EQ(tracks.GetTrackCount(), 2);
        break;
      case Victim::kNoData:
        ASSERT_NE(victim, nullptr);
        EXPECT_FALSE(victim->HasData);
        // All three loads are refused, even in the cases that damage a single set, so a track is
        // not used with some of its sets missing.
        EXPECT_FALSE(tracks.LoadTrackSet(*victim));
        EXPECT_FALSE(tracks.LoadMouseStateSet(*victim));
        EXPECT_FALSE(tracks.LoadSpeedSet(*victim));
        EXPECT_TRUE(victim->IsTrackSetEmpty());
        break;
    }
    // Runs before the texts are compared, so anything a check causes to be told counts against the
    // case too.
    if (c.check) c.check(Opened{*opened.platform, tracks, stored_});
    // Told once, and nothing else: loading the sets above told nothing more.
    EXPECT_EQ(db_.sink.texts, std::vector<std::string>{c.text});
    db_.sink.texts.clear();
    // ROLLBACK TO undoes the damage but leaves the savepoint open, and RELEASE closes it. Without
    // the second statement each case would nest one more savepoint inside the last.
    db_.Exec("ROLLBACK TO damage");
    db_.Exec("RELEASE damage");
  }

  // Members are built from top to bottom and destroyed in reverse. The database comes first
  // because others take its connection, the library before the context that is given its address,
  // and the context before the track manager.
  CTestDatabase db_;
  CPlanCollection library_{db_.connection()};
  CTrackingContext context_{&library_, db_.sink};
  CPlatformManager platforms_{db_.connection()};
  std::unique_ptr<CPlatform> platform_ = std::make_unique<CPlatform>();
  CAnimalGroupSet groups_;
  CTrackManager manager_{db_.connection(), context_};
  CExperimentResultTable experiments_{db_.connection()};
  int experiment_id_ = -1;
  std::vector<int> ids_;
  std::map<std::string, Stored> stored_;
};

TEST_F(DamagedRowsTest, EachIsToldOnceAndTheRestOpens) {
  // A text is this prefix with the track's name, followed by the fault. Two faults in one row make
  // a single text, joined by a comma, and not two texts.
  const std::string track = std::string("轨迹") + kVictim + "的数据已损坏: ";
  const std::string points = track + "读取轨迹坐标异常";
  const std::string states = track + "读取实时状态数据异常";
  const std::string speeds = track + "读取实时速度数据异常";
  const std::string row = track + "读取轨迹数据异常";
  const std::string indexes = track + "读取指标异常";
  const std::string channel = std::string("平台") + kPlatform + "的通道通道1的数据已损坏: ";
  const std::string plan = CPlanCollection::DamagedPlanText("方案1");
  const std::vector<int> new_contour{100, 100, 100, 100};
  const std::vector<int> new_ruler{100, 150, 80};

  // The set cases count bytes from the start of the blob: the four bytes at 0 are the point count,
  // and 4 + 12 * 7 = 88 is the time of the eighth point, after seven points of 12 bytes. 9e999 is
  // too large for a double, and SQLite takes it as infinity.
  const Case cases[] = {
      // The sets of a track: the track opens without data.
      {"point set cut short", {SetVictim(R"("TrackSet" = substr("TrackSet", 1, length("TrackSet") - 5))")},
       points, Victim::kNoData},
      {"point count beyond its bytes", {Patch("TrackSet", 0, "ffffff7f", 4)}, points, Victim::kNoData},
      {"negative point count", {Patch("TrackSet", 0, "ffffffff", 4)}, points, Victim::kNoData},
      {"state set one byte too long", {SetVictim(R"("MouseStateSet" = "MouseStateSet" || x'00')")},
       states, Victim::kNoData},
      {"speed set cut short", {SetVictim(R"("SpeedSet" = substr("SpeedSet", 1, length("SpeedSet") - 2))")},
       speeds, Victim::kNoData},
      {"NaN point time", {Patch("TrackSet", 4 + 12 * 7, "0000c07f", 4)}, points, Victim::kNoData},
      {"infinite area change", {Patch("TrackSet", 8, "0000807f", 4)}, points, Victim::kNoData},
      {"state out of range", {Patch("MouseStateSet", 12, "07000000", 4)}, states, Victim::kNoData},
      {"negative state", {Patch("MouseStateSet", 12, "ffffffff", 4)}, states, Victim::kNoData},
      {"infinite episode end", {Patch("MouseStateSet", 8, "000080ff", 4)}, states, Victim::kNoData},
      {"NaN speed", {Patch("SpeedSet", 4, "0000c0ff", 4)}, speeds, Victim::kNoData},
      {"point set stored as text", {SetVictim(R"("TrackSet" = CAST("TrackSet" AS TEXT))")}, points,
       Victim::kNoData},
      {"two sets of one row, told together",
       {Patch("TrackSet", 0, "ffffffff", 4), Patch("SpeedSet", 4, "0000c0ff", 4)},
       points + ", 读取实时速度数据异常", Victim::kNoData},

      // The other columns of a track: the row cannot be read as a track.
      {"duration stored as text", {SetVictim(R"("TrackDuration" = 'long')")}, row, Victim::kGone},
      {"infinite duration", {SetVictim(R"("TrackDuration" = 9e999)")}, row, Victim::kGone},
      {"video source kind out of range", {SetVictim(R"("VideoSourceType" = 7)")}, row,
       Victim::kGone},
      // Read as 32 bits it would name the first channel.
      {"channel id beyond 32 bits", {SetVictim(R"("ChannelID" = "ChannelID" + 4294967296)")}, row,
       Victim::kGone},
      {"negative adaptation time", {SetVictim(R"("AdaptTime" = -30)")}, row, Victim::kGone},
      {"animal name stored as bytes", {SetVictim(R"("MouseName" = x'41')")}, row, Victim::kGone},

      // The index rows of a track: a damaged row is not used.
      {"duplicated index rows",
       {R"(INSERT INTO "TrackAnalyze" ("TrackRecordID", "StartTime", "EndTime", "Distance",)"
        R"( "FreezingDuration", "FreezingCount", "FreezingLatency", "ImmobilityDuration",)"
        R"( "ImmobilityCount", "ImmobilityLatency", "MobilityDuration", "MobilityCount",)"
        R"( "MobilityLatency") SELECT "TrackRecordID", "StartTime", "EndTime", "Distance" + 1000,)"
        R"( "FreezingDuration" + 1000, "FreezingCount", "FreezingLatency", "ImmobilityDuration",)"
        R"( "ImmobilityCount", "ImmobilityLatency", "MobilityDuration", "MobilityCount",)"
        R"( "MobilityLatency" FROM "TrackAnalyze" WHERE "TrackRecordID" = )" +
        VictimId()},
       indexes, Victim::kAnalysed,
       false,
       [](const Opened& o) {
         // Each copied row has 1000 more distance than its original, so a total that used a copy
         // would be far off.
         EXPECT_FLOAT_EQ(o.tracks.FindAnalyzer(kVictim)->GetWholeTrack().Distance,
                         o.stored[kVictim].whole.Distance);
       }},
      {"infinite distance", {R"(UPDATE "TrackAnalyze" SET "Distance" = 9e999)" + FirstIndexRowOfVictim()},
       indexes, Victim::kAnalysed, false,
       [](const Opened& o) {
         // The comparison is strict, so it also needs the dropped row to have had a distance above
         // 0.
         const float distance = o.tracks.FindAnalyzer(kVictim)->GetWholeTrack().Distance;
         EXPECT_LT(distance, o.stored[kVictim].whole.Distance);  // that segment's stays 0
       }},
      {"negative count", {R"(UPDATE "TrackAnalyze" SET "MobilityCount" = -1)" + FirstIndexRowOfVictim()},
       indexes, Victim::kAnalysed},
      {"count stored as text", {R"(UPDATE "TrackAnalyze" SET "FreezingCount" = 'many')" + FirstIndexRowOfVictim()},
       indexes, Victim::kAnalysed},

      // The channels of the platform: the damaged part is what a new
      // channel has, the rest of the channel as stored.
      {"contour beyond the coordinate range", {SetChannel1(R"("Left" = -2147483648, "Right" = 2147483647)")},
       channel + "读取通道信息异常", Victim::kAnalysed, false,
       [new_contour](const Opened& o) {
         // The contour falls back as a whole, top and height included, though just Left and Right
         // were damaged. Their difference, 2147483647 + 2147483648 = 4294967295, would not fit a
         // 32-bit width.
         const auto damaged = ChannelOf(o.platform, "通道1");
         EXPECT_EQ(Contour(*damaged), new_contour);
         EXPECT_EQ(damaged->HighThreshold, 200);
         EXPECT_EQ(PictureBytes(*damaged), kFrameBytes);
       }},
      {"ruler beyond the coordinate range", {SetRuler1(R"("sx" = -2147483648, "ex" = 2147483647)")},
       channel + "读取比例尺参数异常", Victim::kAnalysed, false,
       [new_ruler](const Opened& o) {
         EXPECT_EQ(Ruler(*ChannelOf(o.platform, "通道1")), new_ruler);
       }},
      {"ruler of zero length", {SetRuler1(R"("sx" = 40, "ex" = 40)")}, channel + "读取比例尺参数异常",
       Victim::kAnalysed, false,
       [new_ruler](const Opened& o) {
         // Start and end are both 40. Each number alone is in range, so the fault shows only when
         // the two are judged together; the replacement has a length of 50 and gives a scale
         // again.
         const auto damaged = ChannelOf(o.platform, "通道1");
         EXPECT_EQ(Ruler(*damaged), new_ruler);
         EXPECT_TRUE(damaged->HasScale());
       }},
      {"background of the wrong size", {SetChannel1(R"("BackGroundPicture" = zeroblob(100))")},
       channel + "背景图片大小与视频尺寸不符", Victim::kAnalysed, false,
       [](const Opened& o) { EXPECT_EQ(PictureBytes(*ChannelOf(o.platform, "通道1")), 0); }},
      {"background stored as text", {SetChannel1(R"("BackGroundPicture" = 'picture')")},
       channel + "读取通道信息异常", Victim::kAnalysed, false,
       [](const Opened& o) { EXPECT_EQ(PictureBytes(*ChannelOf(o.platform, "通道1")), 0); }},
      {"grey threshold out of range", {SetChannel1(R"("HighThreshold" = 999)")},
       channel + "读取通道信息异常", Victim::kAnalysed, false,
       [](const Opened& o) {
         // Two values of one row are judged apart: the high threshold falls back to its default
         // while the low one stays as stored.
         const auto damaged = ChannelOf(o.platform, "通道1");
         EXPECT_EQ(damaged->HighThreshold, CChannel::kDefaultHighThreshold);
         EXPECT_EQ(damaged->LowThreshold, 60);
       }},
      // The platform's own row: the platform keeps its new-platform default.
      {"frame width stored as text", {R"(UPDATE "PlatformSetting" SET "VideoWidth" = 'wide')"},
       std::string("平台") + kPlatform + "的数据已损坏: 读取平台信息异常", Victim::kAnalysed, false,
       [](const Opened& o) {
         // The set-up leaves the width alone, so the stored and the default value are both 640 and
         // the stored picture still fits the frame.
         EXPECT_EQ(o.platform.VideoWidth, 640);
         EXPECT_EQ(PictureBytes(*ChannelOf(o.platform, "通道1")), kFrameBytes);
       }},
      {"frame height beyond any frame", {R"(UPDATE "PlatformSetting" SET "VideoHeight" = 100000)"},
       std::string("平台") + kPlatform + "的数据已损坏: 读取平台信息异常", Victim::kAnalysed, false,
       [](const Opened& o) { EXPECT_EQ(o.platform.VideoHeight, 480); }},

      // The plan of two tracks: told once, the tracks stay unanalysed.
      {"negative period", {R"(UPDATE "IOPlan" SET "PeriodTime" = -10 WHERE "IOPlanName" = '方案1')"},
       plan, Victim::kUnanalysed, true},
      {"period count stored as text",
       {R"(UPDATE "IOPlan" SET "PeriodCount" = 'twice' WHERE "IOPlanName" = '方案1')"}, plan,
       Victim::kUnanalysed, true},
      {"garbage signal list", {R"(UPDATE "IOPlan" SET "VoiceSignal" = '_1x_!' WHERE "IOPlanName" = '方案1')"},
       plan, Victim::kUnanalysed, true},
      {"signal of negative duration",
       {R"(UPDATE "VoiceSignal" SET "Continues" = -3 WHERE "ID" = (SELECT CAST(substr("VoiceSignal", 2))"
        R"( AS INTEGER) FROM "IOPlan" WHERE "IOPlanName" = '方案1'))"},
       plan, Victim::kUnanalysed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c);
    // Going on would open the next case on top of damage that was not rolled back.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
