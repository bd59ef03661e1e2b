// Whole tests through the acquisition loop and the channel test controller
// with the program's own parts: a generated video file read by CClipora or
// a simulated camera, the detector, the analyser, the track manager on a
// temporary database, the plan executor on a control box behind a
// pseudo-terminal, and the recorder.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/ini_file.h"
#include "external/sightrel.h"
#include "model/animal_group_set.h"
#include "model/experiment_info.h"
#include "model/ruler_element.h"
#include "model/track_record.h"
#include "stimulus/control_box.h"
#include "stimulus/control_box_frame.h"
#include "stimulus/plan_executor.h"
#include "stimulus/rs232.h"
#include "stimulus/stimulus_plan.h"
#include "storage/experiment_ini_texts.h"
#include "storage/experiment_result_table.h"
#include "storage/plan_collection.h"
#include "storage/platform_manager.h"
#include "tests/stimulus/pseudo_terminal.h"
#include "tests/support/read_file.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_database.h"
#include "tests/tracking/acquisition_fixture.h"
#include "tests/tracking/arena_scene.h"
#include "tracking/channel_test_map.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"
#include "tracking/video_recorder.h"

namespace {

using namespace std::chrono_literals;

struct StoredPoint {
  float time;
  float value;
  std::int32_t packed;
};
struct StoredState {
  float start, end;
  std::int32_t state;
};

// Reads a set column ("count, then the records", little-endian) straight
// from the file, without the program's decoder.
template <typename Record>
std::vector<Record> ReadSetColumn(const std::filesystem::path& db, const char* column, int id) {
  std::vector<Record> records;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << db;
    sqlite3_close(handle);
    return records;
  }
  const std::string sql =
      std::string("SELECT \"") + column + "\" FROM \"TrackRecord\" WHERE \"TrackRecordID\" = ?";
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr);
  sqlite3_bind_int(statement, 1, id);
  if (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 0));
    const int size = sqlite3_column_bytes(statement, 0);
    if (bytes != nullptr && size >= 4) {
      const std::int32_t count = static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 |
                                                           bytes[2] << 16 |
                                                           static_cast<std::uint32_t>(bytes[3]) << 24);
      EXPECT_EQ(size, 4 + count * static_cast<int>(sizeof(Record))) << column;
      records.resize(static_cast<std::size_t>(std::max(0, (size - 4) / int(sizeof(Record)))));
      std::memcpy(records.data(), bytes + 4, records.size() * sizeof(Record));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(handle);
  return records;
}

// The program's parts both kinds of test share: the user's database with
// its plan library, platforms, experiment and tracks, and the detector.
struct ProgramParts {
  // Stores the platform, makes it current, sets the detector up for it and
  // makes an experiment of one group "A" with `animals` animals, each with
  // one track "A-动物 <n>-1".
  void UsePlatform(int animals) {
    ASSERT_TRUE(platforms.SaveNewPlatform(*platform));
    context.SetCurrentPlatform(platform.get());
    ConfigureArenaDetector(sightrel, *platform);
    groups.SetGroup(0, "A", animals, {});
    experiment = experiments.CreateExperiment();
    ASSERT_NE(experiment, nullptr);
    for (int n = 1; n <= animals; ++n) {
      auto track = std::make_unique<CTrackRecord>(CAnimalGroupSet::AnimalName("A", n));
      track->SetTrackName(track->GetMouseName() + "-1");
      ASSERT_TRUE(tracks.AddTrack(std::move(track), &groups));
    }
  }
  // The page's choices for the next start, and where the track list goes.
  void Choose(CFakeTrackPage& page, CChannelTestController& controller, const std::string& plan,
              int adapt_time_s) {
    page.settings.plan_name = plan;
    page.settings.adapt_time_s = adapt_time_s;
    page.settings.record_video = true;
    page.settings.user_folder = db.folder().path();
    page.settings.experiment_name = "实验";
    controller.SetExperimentStore(&experiments, [this] { return experiment.get(); });
  }
  void StorePlan(const std::string& name, int period_s, int sound_start_s, int sound_duration_s) {
    StoreSoundPlan(plans, name, period_s, sound_start_s, sound_duration_s);
  }
  std::string Column(const std::string& column, int track_record_id) {
    return TrackRecordColumn(db, column, track_record_id);
  }

  CTestDatabase db;
  CPlanCollection plans{db.connection()};
  CTrackingContext context{&plans, db.sink};
  CPlatformManager platforms{db.connection()};
  std::unique_ptr<CPlatform> platform = std::make_unique<CPlatform>();
  CAnimalGroupSet groups;
  CExperimentResultTable experiments{db.connection()};
  std::unique_ptr<CExperimentInfo> experiment;
  CTrackManager tracks{db.connection(), context};
  CSightrel sightrel;
  CSightrelDetector detector{[this] { return &sightrel; }};
};

// ---------------------------------------------------------------------------
// A video file test from the start to its own end.

class VideoFileEndToEndTest : public testing::Test, protected ProgramParts {
 protected:
  static constexpr int kFps = 16;
  static constexpr int kSeconds = 8;

  void SetUp() override {
    video_path = db.folder() / "arena.avi";
    WriteArenaVideo(video_path, kFps, kSeconds);

    platform->SetName("平台1");
    platform->VideoWidth = 320;
    platform->VideoHeight = 240;
    platform->VideoSourceType = 1;
    platform->VideoFilePath = video_path.string();
    AddArenaChannel(*platform, "通道1", 0, 0, 319, 239);
    UsePlatform(1);

    StorePlan("方案A", 4, 1, 2);
    Choose(page, controller, "方案A", 2);
  }

  // Plays until no test runs any more, for at most the file's length; the
  // ticks it took.
  int TicksUntilTheTestsEnd() {
    int ticks = 0;
    while (!map.IsEmpty() && ticks < kFps * kSeconds) {
      loop.Tick();
      page.RunImmediateCalls();
      ++ticks;
    }
    return ticks;
  }

  std::filesystem::path video_path;
  CVideoRecorder video_recorder{db.sink};
  CVideoRecorderFrames recorder{video_recorder};
  CChannelTestMap map{context};
  CFakeTrackPage page;
  CScriptedPrompt prompt;
  CAcquisitionLoop loop{context, map, recorder, detector, page, prompt};
  CChannelTestController controller{loop, tracks, context, prompt, page};
};

TEST_F(VideoFileEndToEndTest, ATestRunsToItsEndAndIsStored) {
  CTrackRecord& track = *tracks.FindTrack("A-动物 1-1");

  loop.Play();
  ASSERT_TRUE(loop.IsPlaying());
  EXPECT_EQ(page.source_text, "arena.avi");
  EXPECT_EQ(page.timer_period_ms, 62);
  controller.StartChannelTest(0, "A-动物 1-1");
  ASSERT_EQ(map.FindTrack(0), &track);

  const int ticks = TicksUntilTheTestsEnd();
  ASSERT_TRUE(map.IsEmpty()) << "the test ends by itself";
  EXPECT_TRUE(loop.IsPlaying()) << "before the file ends";
  // Adaptation 2 s plus one period of 4 s: the frame at 6.0625 s ends it.
  EXPECT_EQ(ticks, 98);
  EXPECT_TRUE(prompt.log.empty());
  EXPECT_TRUE(db.sink.texts.empty()) << db.sink.texts.front();
  EXPECT_EQ(page.item_states.at("A-动物 1-1"), TrackItemState::kTested);
  EXPECT_EQ(page.results_shown, std::vector<std::string>{"A-动物 1-1"});
  EXPECT_EQ(page.results_changed, 1);
  EXPECT_FALSE(page.acquisition_running);

  // The row.
  const int id = track.TrackRecordID;
  ASSERT_GT(id, 0);
  ASSERT_EQ(db.CountRows("SELECT * FROM \"TrackRecord\""), 1);
  EXPECT_EQ(Column("MouseName", id), "A-动物 1");
  EXPECT_EQ(Column("TrackName", id), "A-动物 1-1");
  EXPECT_EQ(Column("VideoSourceType", id), "1");
  EXPECT_EQ(Column("VideoSourcePath", id), video_path.string() + "_16");
  EXPECT_EQ(Column("IOPlanName", id), "方案A");
  EXPECT_EQ(Column("ChannelID", id), std::to_string(platform->ChannelIdByName("通道1")));
  EXPECT_NE(platform->ChannelIdByName("通道1"), -1);
  EXPECT_EQ(Column("AdaptTime", id), "2");
  EXPECT_EQ(Column("VideoRecord", id), "0");
  EXPECT_DOUBLE_EQ(std::stod(Column("TrackDuration", id)), 6.0625);

  // One point per frame, frame k at k / 16 s.
  const auto points = ReadSetColumn<StoredPoint>(db.path(), "TrackSet", id);
  ASSERT_EQ(points.size(), 98u);
  for (std::size_t k = 0; k < points.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(points[k].time, static_cast<float>(k) / kFps);
    const int x = points[k].packed & 0xFFFF;
    const int y = points[k].packed >> 16;
    EXPECT_NEAR(x, ArenaSquareX(static_cast<double>(k) / kFps, 40) + kArenaSquare / 2, 1);
    EXPECT_NEAR(y, 100 + kArenaSquare / 2, 1);
  }

  // The animal walks, then freezes.
  const auto states = ReadSetColumn<StoredState>(db.path(), "MouseStateSet", id);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].state, 0);
  EXPECT_EQ(states[1].state, 2);
  EXPECT_FLOAT_EQ(states[0].start, 0.0f);
  EXPECT_NEAR(states[1].start, 3.0, 0.5);
  // Windows of 8 points: the last whole one ends with point 96, at 95/16 s.
  EXPECT_FLOAT_EQ(states[1].end, 95.0f / 16);

  // One index row per segment of the plan.
  std::unique_ptr<CStimulusPlan> plan = plans.LoadPlan("方案A");
  const std::vector<CSegmentStats> segments = plan->BuildSegments(2);
  const std::string rows = " FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " + std::to_string(id);
  ASSERT_EQ(db.CountRows("SELECT *" + rows), static_cast<int>(segments.size()));
  double distance = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string row = rows + " ORDER BY \"TrackAnalyzeID\" LIMIT 1 OFFSET " + std::to_string(i);
    EXPECT_FLOAT_EQ(std::stof(db.QueryText("SELECT \"StartTime\"" + row)), segments[i].StartTime);
    EXPECT_FLOAT_EQ(std::stof(db.QueryText("SELECT \"EndTime\"" + row)), segments[i].EndTime);
    distance += std::stod(db.QueryText("SELECT \"Distance\"" + row));
  }
  // 180 pixels of walking at 2 mm per pixel.
  EXPECT_NEAR(distance, 360.0, 20.0);

  // The experiment lists the track.
  const ExperimentRow row = experiments.ReadExperiment(experiment->id);
  ASSERT_TRUE(row.track_list.has_value());
  EXPECT_EQ(ParseTrackIdListText(*row.track_list), std::vector<int>{id});

  // Analysing the stored points again, without the detector, gives the
  // stored states and indexes.
  ASSERT_TRUE(tracks.LoadTrackSet(track));
  CTrackAnalyzer again(context);
  ASSERT_TRUE(again.ReanalyseTrack(track));
  const CMouseStateArray& redone = *track.GetStateSet();
  ASSERT_EQ(redone.GetCount(), static_cast<int>(states.size()));
  for (int i = 0; i < redone.GetCount(); ++i) {
    EXPECT_EQ(redone.GetData()[i].start, states[i].start);
    EXPECT_EQ(redone.GetData()[i].end, states[i].end);
    EXPECT_EQ(redone.GetData()[i].state, states[i].state);
  }
  const char* const columns[] = {"Distance",          "FreezingDuration",   "FreezingCount",
                                 "FreezingLatency",   "ImmobilityDuration", "ImmobilityCount",
                                 "ImmobilityLatency", "MobilityDuration",   "MobilityCount",
                                 "MobilityLatency"};
  ASSERT_EQ(again.GetSegmentCount(), static_cast<int>(segments.size()));
  for (int i = 0; i < again.GetSegmentCount(); ++i) {
    const CSegmentStats& s = *again.GetSegment(i);
    const float values[] = {s.Distance,          s.FreezingDuration,   float(s.FreezingCount),
                            s.FreezingLatency,   s.ImmobilityDuration, float(s.ImmobilityCount),
                            s.ImmobilityLatency, s.MobilityDuration,   float(s.MobilityCount),
                            s.MobilityLatency};
    const std::string row = rows + " ORDER BY \"TrackAnalyzeID\" LIMIT 1 OFFSET " + std::to_string(i);
    for (std::size_t c = 0; c < std::size(columns); ++c) {
      SCOPED_TRACE(std::string(columns[c]) + " of segment " + std::to_string(i));
      EXPECT_FLOAT_EQ(std::stof(db.QueryText(std::string("SELECT \"") + columns[c] + "\"" + row)),
                      values[c]);
    }
  }
}

// Sets the rate of the first stream of an AVI file to `fps` frames per
// second, in its stream header and its main header, as a damaged or foreign
// file may claim.
void ClaimFrameRate(const std::filesystem::path& path, std::uint32_t fps) {
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  std::vector<char> head(4096);
  const std::size_t got = std::fread(head.data(), 1, head.size(), file);
  const std::string text(head.data(), got);
  const std::size_t avih = text.find("avih");
  const std::size_t strh = text.find("strh");
  ASSERT_NE(avih, std::string::npos);
  ASSERT_NE(strh, std::string::npos);
  auto put = [file](std::size_t at, std::uint32_t value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    std::fseek(file, static_cast<long>(at), SEEK_SET);
    std::fwrite(bytes, 1, 4, file);
  };
  put(avih + 8, 1000000 / fps);  // dwMicroSecPerFrame
  put(strh + 8 + 20, 1);         // dwScale
  put(strh + 8 + 24, fps);       // dwRate
  std::fclose(file);
}

TEST_F(VideoFileEndToEndTest, AVideoThatEndsBeforeTheTestStopsItAndSaysAtWhichSecond) {
  StorePlan("方案B", 20, 1, 2);  // adaptation 2 s and 20 s: longer than the 8 s video
  struct Case {
    const char* name;
    const char* plan;
    int planned_s;
    std::function<void(const std::filesystem::path&)> change;
    int rate;  // as the file claims it
  };
  const Case cases[] = {
      {"cut to a fifth of its bytes", "方案A", 6,
       [](const std::filesystem::path& file) {
         std::filesystem::resize_file(file, std::filesystem::file_size(file) / 5);
       },
       kFps},
      {"a header that claims 1000 frames per second", "方案A", 6,
       [](const std::filesystem::path& file) { ClaimFrameRate(file, 1000); }, 1000},
      {"a whole video shorter than the plan", "方案B", 22, [](const std::filesystem::path&) {}, kFps},
  };
  int trial = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "A-动物 1-" + std::to_string(trial);
    const std::filesystem::path file = db.folder() / (std::to_string(trial++) + ".avi");
    std::filesystem::copy_file(video_path, file);
    c.change(file);
    auto added = std::make_unique<CTrackRecord>("A-动物 1");
    added->SetTrackName(name);
    ASSERT_TRUE(tracks.AddTrack(std::move(added), &groups));
    platform->VideoFilePath = file.string();
    page.settings.plan_name = c.plan;
    prompt.log.clear();

    loop.Play();
    ASSERT_TRUE(loop.IsPlaying());
    controller.StartChannelTest(0, name);
    const int shown_before = page.frames_shown;
    for (int ticks = 0; loop.IsPlaying() && ticks < 10 * kFps * kSeconds; ++ticks) {
      loop.Tick();
      page.RunImmediateCalls();
    }
    ASSERT_FALSE(loop.IsPlaying());
    const int frames = page.frames_shown - shown_before;
    ASSERT_GT(frames, 0);
    EXPECT_LT(frames, kFps * kSeconds + 1);

    // Stored as tested, with the time it really had.
    CTrackRecord& track = *tracks.FindTrack(name);
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(page.item_states.at(name), TrackItemState::kTested);
    ASSERT_GT(track.TrackRecordID, 0);
    const double duration = std::stod(Column("TrackDuration", track.TrackRecordID));
    EXPECT_NEAR(duration, static_cast<double>(frames - 1) / c.rate, 1e-4);
    EXPECT_LT(duration, c.planned_s);

    // One message: the second the video ended at, of the plan's seconds.
    char second[32];
    std::snprintf(second, sizeof second, "%.1f", static_cast<double>(frames) / c.rate);
    ASSERT_EQ(prompt.log.size(), 1u) << testing::PrintToString(prompt.MessageTexts());
    EXPECT_EQ(prompt.log[0].caption, "视频结束");
    EXPECT_EQ(prompt.log[0].text, std::string("视频在以下测试结束之前已经结束, 测试已停止, 数据已按实际时长保存:\n") +
                                      name + ": 视频在第" + second + "秒结束, 测试计划为" +
                                      std::to_string(c.planned_s) + "秒");
  }
  EXPECT_TRUE(db.sink.texts.empty()) << testing::PrintToString(db.sink.texts);

  // A test that reached its end before the video did is not mentioned.
  platform->VideoFilePath = video_path.string();
  page.settings.plan_name = "方案A";
  prompt.log.clear();
  loop.Play();
  controller.StartChannelTest(0, "A-动物 1-1");
  for (int ticks = 0; loop.IsPlaying() && ticks < 10 * kFps * kSeconds; ++ticks) {
    loop.Tick();
    page.RunImmediateCalls();
  }
  EXPECT_FALSE(loop.IsPlaying());
  EXPECT_TRUE(prompt.log.empty()) << testing::PrintToString(prompt.MessageTexts());
}

// Started 2.5 s into the file, the test still covers the recording from its
// first frame: the file goes back to it, and the detector measures motion
// afresh there rather than against the frame it saw last.
TEST_F(VideoFileEndToEndTest, ATestStartedLateCoversTheFileFromItsFirstFrame) {
  CTrackRecord& track = *tracks.FindTrack("A-动物 1-1");
  loop.Play();
  for (int i = 0; i < 40; ++i) loop.Tick();
  controller.StartChannelTest(0, "A-动物 1-1");
  EXPECT_EQ(track.StartTime, 0.0f);
  const int ticks = TicksUntilTheTestsEnd();
  ASSERT_TRUE(map.IsEmpty());
  EXPECT_EQ(ticks, 98);
  EXPECT_TRUE(prompt.log.empty());
  EXPECT_DOUBLE_EQ(std::stod(Column("TrackDuration", track.TrackRecordID)), 6.0625);
  const auto points = ReadSetColumn<StoredPoint>(db.path(), "TrackSet", track.TrackRecordID);
  ASSERT_EQ(points.size(), 98u);
  EXPECT_EQ(points[0].time, 0.0f);
  EXPECT_NEAR(points[0].packed & 0xFFFF, ArenaSquareX(0, 40) + kArenaSquare / 2, 1);
  EXPECT_EQ(points[0].value, 0.0f);
  EXPECT_NEAR(points[40].packed & 0xFFFF, ArenaSquareX(2.5, 40) + kArenaSquare / 2, 1);
}

// A context test (the animal back in the chamber, no tone, no shock): a plan
// of one 4 s period without any signal, after 2 s of adaptation. The test
// is stored with its states, its speeds and an index row for each of its
// two segments, and analysing its points again gives the same.
TEST_F(VideoFileEndToEndTest, AContextTestWithoutStimuliIsStoredWithItsResults) {
  CStimulusPlan quiet("情境");
  quiet.PeriodTime = 4;
  quiet.PeriodCount = 1;
  ASSERT_TRUE(plans.SaveNewPlan(quiet));
  Choose(page, controller, "情境", 2);
  CTrackRecord& track = *tracks.FindTrack("A-动物 1-1");

  loop.Play();
  controller.StartChannelTest(0, "A-动物 1-1");
  const int ticks = TicksUntilTheTestsEnd();
  ASSERT_TRUE(map.IsEmpty());
  EXPECT_EQ(ticks, 98);
  EXPECT_TRUE(prompt.log.empty());
  EXPECT_TRUE(db.sink.texts.empty()) << db.sink.texts.front();
  const int id = track.TrackRecordID;
  ASSERT_GT(id, 0);

  const auto states = ReadSetColumn<StoredState>(db.path(), "MouseStateSet", id);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].state, 0);
  EXPECT_EQ(states[1].state, 2);
  // One value per second; the set's count is the index of its last second
  // (6), so seconds 0 to 5 are stored.
  const auto speeds = ReadSetColumn<float>(db.path(), "SpeedSet", id);
  ASSERT_EQ(speeds.size(), 6u);
  EXPECT_GT(speeds[1], 0.0f);  // walking
  EXPECT_EQ(speeds[5], 0.0f);  // still

  const std::string rows = " FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " + std::to_string(id);
  ASSERT_EQ(db.CountRows("SELECT *" + rows), 2);
  EXPECT_EQ(db.QueryText("SELECT group_concat(\"StartTime\" || '-' || \"EndTime\", ' ')" + rows),
            "0.0-2.0 2.0-6.0");
  // 180 pixels of walking at 2 mm per pixel, and the rest frozen.
  EXPECT_NEAR(std::stod(db.QueryText("SELECT SUM(\"Distance\")" + rows)), 360.0, 20.0);
  EXPECT_NEAR(std::stod(db.QueryText("SELECT SUM(\"FreezingDuration\")" + rows)), 3.0, 0.6);

  ASSERT_TRUE(tracks.LoadTrackSet(track));
  CTrackAnalyzer again(context);
  ASSERT_TRUE(again.ReanalyseTrack(track));
  ASSERT_EQ(again.GetSegmentCount(), 2);
  const CMouseStateArray& redone = *track.GetStateSet();
  ASSERT_EQ(redone.GetCount(), 2);
  for (int i = 0; i < redone.GetCount(); ++i) {
    EXPECT_EQ(redone.GetData()[i].start, states[i].start);
    EXPECT_EQ(redone.GetData()[i].end, states[i].end);
  }
  EXPECT_FLOAT_EQ(again.GetSegment(1)->FreezingDuration,
                  std::stof(db.QueryText("SELECT \"FreezingDuration\"" + rows +
                                         " ORDER BY \"TrackAnalyzeID\" LIMIT 1 OFFSET 1")));
}

// ---------------------------------------------------------------------------
// Camera tests: a simulated camera, one clock for the loop and the plan
// executors, and a control box on a pseudo-terminal.

// Virtual time shared by the loop (the frame times) and the executors'
// workers, which wait until the test moves the time past their slots.
class CSharedVirtualClock final : public IPlanClock {
 public:
  TimePoint Now() override { return TimePoint(std::chrono::nanoseconds(ns_.load())); }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 TimePoint deadline, const std::function<bool()>& stop_requested) override {
    while (!stop_requested() && Now() < deadline) wake.wait_for(lock, 1ms);
  }
  // Frame k of the camera, 1/15 s apart, exactly.
  void SetFrame(int k) { ns_ = kOrigin + std::llround(k * 1e9 / 15.0); }
  CAcquisitionLoop::SteadyClock AsFunction() {
    return [this] { return Now(); };
  }

 private:
  static constexpr std::int64_t kOrigin = 3600'000'000'000;
  std::atomic<std::int64_t> ns_{kOrigin};
};

std::vector<std::uint8_t> Frames(const std::vector<std::optional<std::vector<std::uint8_t>>>& parts) {
  std::vector<std::uint8_t> bytes;
  for (const auto& part : parts) {
    EXPECT_TRUE(part.has_value());
    if (part) bytes.insert(bytes.end(), part->begin(), part->end());
  }
  return bytes;
}

std::vector<std::uint8_t> AllOff(int channel) {
  return Frames({BuildSwitchFrame(0, channel, false), BuildSwitchFrame(1, channel, false),
                 BuildSwitchFrame(2, channel, false), BuildSwitchFrame(3, channel, false)});
}

std::vector<std::uint8_t> SoundOn(int channel) {
  return Frames({BuildSettingFrame(BoxSetting::kVoiceIntensity, channel, 60),
                 BuildSettingFrame(BoxSetting::kVoiceInterval, channel, 0),
                 BuildSettingFrame(BoxSetting::kVoiceFrequency, channel, 100),
                 BuildSwitchFrame(0, channel, true)});
}

class CameraEndToEndTest : public testing::Test, protected ProgramParts {
 protected:
  void SetUp() override {
    platform->SetName("摄像机平台");
    platform->VideoSourceType = 0;
    for (int c = 0; c < 2; ++c) {
      CCountedPtr<CChannel> channel =
          AddArenaChannel(*platform, "通道" + std::to_string(c + 1), c * 320, 0, c * 320 + 319, 479);
      channel->PlanExecutor = std::make_unique<CPlanExecutor>(clock);
    }
    UsePlatform(2);

    StorePlan("声", 3, 0, 2);  // the sound from 0 to 2 s of a period of 3 s

    ASSERT_TRUE(config.SetFile(db.folder() / "config.ini"));
    ASSERT_TRUE(config.WriteString("Serial", "Port", pty.slave_name()));
    ASSERT_TRUE(box.Open());
    controller.SetControlBox(&box);
    Choose(page, controller, "声", 1);  // the test ends at 4 s

    // Two animals, one per channel, walking and then still.
    camera.fill = [this](unsigned char* pixels, int) {
      cv::Mat frame(480, 640, CV_8UC3, pixels);
      const double t = std::chrono::duration<double>(clock.Now() - start_).count();
      DrawArenaScene(frame, {cv::Point(ArenaSquareX(t, 40), 200), cv::Point(ArenaSquareX(t, 360), 200)});
    };
    start_ = clock.Now();
    loop.SetCamera(&camera);
  }

  // The executors' workers use the clock and the box: they end first.
  void TearDown() override {
    for (int i = 0; i < platform->GetChannelCount(); ++i) {
      CCountedPtr<CChannel> channel;
      if (platform->GetChannel(i, channel)) channel->PlanExecutor.reset();
    }
  }

  // Moves the clock to camera frame k and ticks.
  void TickAt(int k) {
    clock.SetFrame(k);
    loop.Tick();
    page.RunImmediateCalls();
  }

  // The bytes that reach the box, waiting (in real time) for `count` of them.
  std::vector<std::uint8_t> ReadBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (bytes.size() < count && std::chrono::steady_clock::now() < give_up) {
      const auto more = pty.Read(20ms);
      bytes.insert(bytes.end(), more.begin(), more.end());
    }
    const auto late = pty.Read(100ms);  // nothing more may come
    bytes.insert(bytes.end(), late.begin(), late.end());
    return bytes;
  }

  CPlanExecutor* ChannelExecutor(int index) {
    CCountedPtr<CChannel> channel;
    return platform->GetChannel(index, channel) ? channel->PlanExecutor.get() : nullptr;
  }
  // Ticks until the test on channel 0 has ended by itself.
  void TickUntilTheTestEnds(int& k) {
    while (!map.IsEmpty() && k < 100) TickAt(k++);
    ASSERT_TRUE(map.IsEmpty());
  }
  // Waits (in real time) until `done` holds.
  static bool Eventually(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  static std::string FileText(const std::filesystem::path& path) { return ReadFile(path); }

  CSharedVirtualClock clock;
  std::chrono::steady_clock::time_point start_;
  CPseudoTerminal pty;
  CIniFile config;
  // While set, the line takes no frame (a device that stopped reading).
  std::atomic<bool> line_refuses{false};
  RS232 port{[](std::chrono::milliseconds) {},
             [this](int fd, std::chrono::milliseconds timeout) {
               return !line_refuses && WaitUntilLineTakesBytes(fd, timeout);
             }};
  CControlBox box{port, config};
  CVideoRecorder video_recorder{db.sink, [this](CTrackRecord& track, const std::string& path) {
                                  tracks.UpdateVideoRecordFileName(track, path);
                                }};
  CVideoRecorderFrames recorder{video_recorder};
  CChannelTestMap map{context};
  CFakeTrackPage page;
  CScriptedPrompt prompt;
  CFakeCamera camera;
  CAcquisitionLoop loop{context, map, recorder, detector, page, prompt, clock.AsFunction()};
  CChannelTestController controller{loop, tracks, context, prompt, page};
};

TEST_F(CameraEndToEndTest, ThePlanDrivesTheBoxAndTheRecordingHasOneFramePerTick) {
  loop.Play();
  ASSERT_TRUE(loop.IsPlaying());
  EXPECT_EQ(page.source_text, "摄像机");
  controller.StartChannelTest(0, "A-动物 1-1");
  CTrackRecord& track = *tracks.FindTrack("A-动物 1-1");
  ASSERT_EQ(map.FindTrack(0), &track);
  EXPECT_TRUE(pty.Read(20ms).empty()) << "nothing during the adaptation";

  int k = 0;
  for (; k <= 16; ++k) TickAt(k);  // past 1 s: the sound goes on
  EXPECT_EQ(ReadBytes(SoundOn(0).size()), SoundOn(0));
  for (; k <= 46; ++k) TickAt(k);  // past 3 s: off, and the worker's own switch-off
  std::vector<std::uint8_t> off = Frames({BuildSwitchFrame(0, 0, false)});
  const std::vector<std::uint8_t> all_off = AllOff(0);
  off.insert(off.end(), all_off.begin(), all_off.end());
  EXPECT_EQ(ReadBytes(off.size()), off);
  while (!map.IsEmpty() && k < 100) TickAt(k++);
  ASSERT_TRUE(map.IsEmpty()) << "the test ends by itself";
  EXPECT_EQ(k, 62) << "frame 61 at 4.07 s ends it";
  EXPECT_EQ(controller.GetPendingSwitchOffCount(), 0) << "the plan had ended already";
  EXPECT_TRUE(ReadBytes(0).empty());
  EXPECT_TRUE(db.sink.texts.empty()) << db.sink.texts.front();

  // The row names the recording, which holds one frame per tick.
  ASSERT_GT(track.TrackRecordID, 0);
  const int id = track.TrackRecordID;
  EXPECT_EQ(Column("VideoSourceType", id), "0");
  EXPECT_EQ(Column("VideoSourcePath", id), "15");
  EXPECT_EQ(Column("VideoRecord", id), "1");
  const std::string recording = Column("VideoRecordFileName", id);
  EXPECT_EQ(recording, track.GetVideoRecordFileName());
  EXPECT_EQ(std::filesystem::path(recording).filename(), "实验_A-动物 1-1.avi");
  cv::VideoCapture capture(recording);
  ASSERT_TRUE(capture.isOpened()) << recording;
  int frames = 0;
  cv::Mat frame;
  while (capture.read(frame)) {
    EXPECT_EQ(frame.cols, 640);
    EXPECT_EQ(frame.rows, 480);
    ++frames;
  }
  EXPECT_EQ(frames, 62);
  const auto points = ReadSetColumn<StoredPoint>(db.path(), "TrackSet", track.TrackRecordID);
  ASSERT_EQ(points.size(), 62u);
  EXPECT_FLOAT_EQ(points[15].time, 1.0f) << "frame times come from the clock";
}

TEST_F(CameraEndToEndTest, AStopSwitchesOffASecondLaterWhileTheOtherChannelRuns) {
  loop.Play();
  controller.StartChannelTest(0, "A-动物 1-1");
  controller.StartChannelTest(1, "A-动物 2-1");
  int k = 0;
  for (; k <= 16; ++k) TickAt(k);
  std::vector<std::uint8_t> both_on = SoundOn(0);
  // Channels 0 and 1 share unit 'a': its parameters are already set.
  const auto on1 = BuildSwitchFrame(0, 1, true);
  both_on.insert(both_on.end(), on1->begin(), on1->end());
  const std::vector<std::uint8_t> got = ReadBytes(both_on.size());
  EXPECT_EQ(got.size(), both_on.size());

  prompt.yes_no_answers = {true};
  controller.RequestStopChannel(0);
  EXPECT_TRUE(map.FindTrack(0) == nullptr);
  EXPECT_EQ(ReadBytes(AllOff(0).size()), AllOff(0)) << "the worker's own switch-off";
  ASSERT_EQ(page.later.size(), 1u);
  EXPECT_EQ(page.later[0].delay, 1000ms);

  // The second passes without blocking: channel 1 keeps its frames.
  CTrackRecord& other = *tracks.FindTrack("A-动物 2-1");
  const int before = other.GetPointSet()->GetCount();
  for (int i = 0; i < 15; ++i) TickAt(k++);
  EXPECT_EQ(other.GetPointSet()->GetCount(), before + 15);
  EXPECT_TRUE(pty.Read(20ms).empty());
  page.RunLaterCalls();
  EXPECT_EQ(ReadBytes(AllOff(0).size()), AllOff(0)) << "everything off, once more";
  EXPECT_TRUE(map.FindTrack(1) != nullptr);

  // Stopping the playback ends channel 1's test while its sound is on.
  loop.StopPlay();
  EXPECT_EQ(ReadBytes(AllOff(1).size()), AllOff(1));
  page.RunLaterCalls();
  EXPECT_EQ(ReadBytes(AllOff(1).size()), AllOff(1));
  EXPECT_EQ(controller.GetPendingSwitchOffCount(), 0);
  EXPECT_EQ(db.CountRows("SELECT * FROM \"TrackRecord\""), 2);
}

TEST_F(CameraEndToEndTest, AStartTheLineDidNotTakeIsToldAtTheEndAndLoggedBesideTheRecording) {
  loop.Play();
  controller.StartChannelTest(0, "A-动物 1-1");
  CTrackRecord& track = *tracks.FindTrack("A-动物 1-1");
  CPlanExecutor& executor = *ChannelExecutor(0);
  int k = 0;
  for (; k <= 14; ++k) TickAt(k);
  line_refuses = true;
  for (; k <= 16; ++k) TickAt(k);  // the sound is due at 1 s
  ASSERT_TRUE(Eventually([&] { return !executor.GetIncidents().empty(); }));
  line_refuses = false;
  TickUntilTheTestEnds(k);
  std::vector<std::uint8_t> offs = Frames({BuildSwitchFrame(0, 0, false)});
  const std::vector<std::uint8_t> all_off = AllOff(0);
  offs.insert(offs.end(), all_off.begin(), all_off.end());
  EXPECT_EQ(ReadBytes(offs.size()), offs) << "the stop and the end, never the sound";

  const std::string line = "1秒===>声音刺激强度设置失败, 未开始声音刺激";
  ASSERT_FALSE(track.GetVideoRecordFileName().empty());
  const std::filesystem::path log =
      std::filesystem::path(track.GetVideoRecordFileName()).parent_path() / "实验_A-动物 1-1.log";
  ASSERT_EQ(prompt.log.size(), 1u);
  EXPECT_EQ(prompt.log[0].caption, "刺激记录");
  EXPECT_EQ(prompt.log[0].text, "轨迹A-动物 1-1(通道通道1)的刺激未能完全按刺激方案声进行:\n" + line +
                                    "\n\n以上记录已写入" + log.string());
  const std::string text = FileText(log);
  const std::string heading = "轨迹A-动物 1-1, 通道通道1, 刺激方案声, 测试开始于";
  ASSERT_EQ(text.compare(0, heading.size(), heading), 0) << text;
  EXPECT_EQ(text.substr(text.find('\n') + 1), line + "\n\n");
}

TEST_F(CameraEndToEndTest, AnOffStillToGoOutIsToldAndLoggedBesideTheDatabaseThenGoesOut) {
  page.settings.record_video = false;
  loop.Play();
  controller.StartChannelTest(0, "A-动物 1-1");
  CPlanExecutor& executor = *ChannelExecutor(0);
  int k = 0;
  for (; k <= 16; ++k) TickAt(k);
  EXPECT_EQ(ReadBytes(SoundOn(0).size()), SoundOn(0));
  line_refuses = true;
  for (; k <= 46; ++k) TickAt(k);  // the stop at 3 s, and the end of the plan
  ASSERT_TRUE(Eventually([&] { return !executor.IsRunning(); }));
  TickUntilTheTestEnds(k);

  ASSERT_EQ(prompt.log.size(), 1u);
  const std::filesystem::path log = db.folder().path() / "实验_A-动物 1-1.log";
  const std::vector<std::string> lines = {"3秒===>停止声音刺激失败, 稍后重试",
                                          "3秒===>停止声音刺激失败, 稍后重试",
                                          "4秒===>声音刺激仍未关闭, 控制箱继续重试关闭"};
  std::string listed;
  for (const std::string& line : lines) listed += line + "\n";
  EXPECT_EQ(prompt.log[0].text, "轨迹A-动物 1-1(通道通道1)的刺激未能完全按刺激方案声进行:\n" + listed +
                                    "\n以上记录已写入" + log.string());
  const std::string text = FileText(log);
  EXPECT_EQ(text.substr(text.find('\n') + 1), listed + "\n");

  // The line comes back: the box sends the off it still owes.
  line_refuses = false;
  EXPECT_TRUE(box.WaitForSwitchOffs(5s).empty());
  EXPECT_EQ(Hex(ReadBytes(7)), "AA AB 61 02 00 C8 FD");
}

}  // namespace
