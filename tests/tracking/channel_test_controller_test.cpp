/*
 * Drives the channel test controller through starts, stops, background resampling and closing,
 * with the acquisition loop, the track manager and a temporary database connected to it. A test
 * builds a World, adds tracks, opens a file or a camera, calls the controller and moves time on
 * with ticks. Frames pass from the source through the loop and the fake detector into the points
 * of the running tracks, and a stop stores those points in the database. The outcome is read from
 * what the fake page and the prompt recorded, from the map of running channels and from rows
 * queried back. Playback must be open before a start is accepted, and work handed to the page for
 * later waits until the test runs it.
 */
#include "tracking/channel_test_controller.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/animal_group_set.h"
#include "model/experiment_info.h"
#include "model/track_record.h"
#include "storage/experiment_ini_texts.h"
#include "storage/experiment_result_table.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_database.h"
#include "tests/tracking/acquisition_fixture.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/channel_test_map.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"

namespace {

using namespace std::chrono_literals;

// The page's core on a 320 x 240 platform with channels "左" (x 0 to 159)
// and "右" (x 160 to 319), a track manager on a temporary database, and
// fakes for the page, the detector, the recorder and the sources. Plan "P"
// (one period of 4 s) is chosen with no adaptation; plan "Cam" has its
// signal far in the future, so a camera test's executor just waits.
struct World {
  // Runs after the members below are built, so it can fill in the platform, the plans and the
  // settings that the loop and the controller read later, at a start. The lambdas keep the address
  // of this World, so it must not be copied or moved; a test that needs to control its lifetime
  // holds it by pointer.
  World() {
    platform.SetName("台");
    platform.VideoWidth = 320;
    platform.VideoHeight = 240;
    // Source type 1 is a file; PlayCamera changes it to 0 before it opens the camera.
    platform.VideoSourceType = 1;
    platform.VideoFilePath = "/videos/s1.avi";
    // The two rectangles share no column, so the detector's targets at x 60 and x 260 fall into
    // one channel each and give each of two running tests its own point per frame.
    channels.push_back(AddRectChannel(platform, "左", 0, 0, 159, 239));
    channels.push_back(AddRectChannel(platform, "右", 160, 0, 319, 239));
    context.platform = &platform;
    context.AddPlan("P", 4, 1, 0, 2);
    context.AddPlan("Cam", 400, 1, 300, 10);
    groups.SetGroup(0, "A", 5, {});
    experiment = experiments.CreateExperiment();
    page.settings.plan_name = "P";
    page.settings.adapt_time_s = 0;
    // Recording is asked for here even though most tests play a file. That lets a file test show
    // that the setting is overruled, since its track must still end with VideoRecord 0.
    page.settings.record_video = true;
    page.settings.user_folder = db.folder().path();
    page.settings.experiment_name = "实验";
    loop.SetCamera(&camera);
    // The opener reads file_frames at the moment a file is opened, so a test that wants a shorter
    // file has to set it before PlayFile. It also notes the reader's address, which gives tests
    // access to a reader that the loop owns.
    loop.SetVideoFileOpener([this](const std::string&) -> std::unique_ptr<IVideoFileReader> {
      auto reader = std::make_unique<CFakeVideoReader>(320, 240, 25, 25.0, file_frames);
      file = reader.get();
      return reader;
    });
    // The experiment is fetched through a function at the time of use, so the controller sees
    // whatever the World holds then.
    controller.SetExperimentStore(&experiments, [this] { return experiment.get(); });
    // One animal in each channel.
    detector.fixed = {CFakeDetector::Target(60, 60), CFakeDetector::Target(260, 60)};
  }

  // Registers an untested track and returns the manager's own object, which tests compare by
  // address with the map's entry. The name joins mouse and trial: "A-动物 1" with trial "1" becomes
  // "A-动物 1-1", the key used in the calls to the controller.
  CTrackRecord& AddTrack(const std::string& mouse, const std::string& trial = "1") {
    auto track = std::make_unique<CTrackRecord>(mouse);
    track->SetTrackName(mouse + "-" + trial);
    // The name is copied before the move below, because the pointer is null afterwards and both
    // the failure message and the lookup need it.
    const std::string name = track->GetTrackName();
    EXPECT_TRUE(tracks.AddTrack(std::move(track), &groups)) << name;
    return *tracks.FindTrack(name);
  }

  // A failed ASSERT in a helper returns from the helper alone; the calling test goes on and fails
  // again further down.
  void PlayFile() { ASSERT_TRUE(loop.OpenVideoFile(platform.VideoFilePath)); }
  void PlayCamera() {
    platform.VideoSourceType = 0;
    ASSERT_TRUE(loop.OpenCamera());
  }
  // Moves the clock by 66 ms per tick, which sets the time of a camera test. A file test counts by
  // frames instead, 0.04 s each at 25 per second. Calls queued without delay run after each tick,
  // as a message loop would run them, while longer delayed calls stay in page.later until
  // RunLaterCalls.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(66ms);
      loop.Tick();
      page.RunImmediateCalls();
    }
  }
  // Reads the experiment's row back from the database, so it proves what was stored and not what
  // the object in memory holds. A row without a list gives an empty vector.
  std::vector<int> StoredTrackList() {
    const ExperimentRow row = experiments.ReadExperiment(experiment->id);
    return row.track_list ? ParseTrackIdListText(*row.track_list) : std::vector<int>{};
  }
  CPlanExecutor& Executor(int channel) { return *channels[channel]->PlanExecutor; }

  CTestDatabase db;
  CTestTrackingContext context;
  CPlatform platform;
  std::vector<CCountedPtr<CChannel>> channels;
  CAnimalGroupSet groups;
  // Members are built in the order written and destroyed in reverse, so the database and the
  // context have to stand above the objects that are given them.
  CTrackManager tracks{db.connection(), context};
  CExperimentResultTable experiments{db.connection()};
  std::unique_ptr<CExperimentInfo> experiment;
  CChannelTestMap map{context};
  CFakeRecorder recorder;
  CFakeDetector detector;
  CFakeTrackPage page;
  CScriptedPrompt prompt;
  CFakeSteadyClock clock;
  CFakeCamera camera;
  int file_frames = 1000;
  CFakeVideoReader* file = nullptr;  // the file playing, owned by the loop
  CAcquisitionLoop loop{context, map, recorder, detector, page, prompt, clock.AsFunction()};
  // Declared last so that it is destroyed first, while the loop, the tracks, the prompt and the
  // page it was given still exist. Its destruction may still have outputs to switch off.
  CChannelTestController controller{loop, tracks, context, prompt, page};
};

// Builds the expected menu of a page with two channels. The lists are indexed by channel, and
// resampling is off by default because the World's platform has it greyed.
SChannelMenuStates Menus(bool start_all, bool stop_all, std::vector<bool> start,
                         std::vector<bool> stop, std::vector<bool> resample = {false, false}) {
  SChannelMenuStates states;
  states.has_all_entries = true;
  states.start_all_enabled = start_all;
  states.stop_all_enabled = stop_all;
  states.start_enabled = std::move(start);
  states.stop_enabled = std::move(stop);
  states.resample_enabled = std::move(resample);
  return states;
}

// Gives a short text for failure messages, S for an enabled start and E for an enabled stop. Start
// for all plus start on both channels reads "all S- S- S-". The stop list must be at least as long
// as the start list, whose size sets the loop.
std::string Describe(const SChannelMenuStates& s) {
  std::string text = std::string("all ") + (s.start_all_enabled ? "S" : "-") +
                     (s.stop_all_enabled ? "E" : "-");
  for (std::size_t i = 0; i < s.start_enabled.size(); ++i) {
    text += std::string(" ") + (s.start_enabled[i] ? "S" : "-") + (s.stop_enabled[i] ? "E" : "-");
  }
  return text;
}

// Compares twice: the text shows quickly which start or stop entry differs, and the whole struct
// also covers the resample entries and has_all_entries, which the text leaves out. The expected
// value is evaluated twice, so it should have no side effects.
#define EXPECT_MENUS(world, expected) \
  EXPECT_EQ(Describe((world).page.menus), Describe(expected)) << "resample and layout too"; \
  EXPECT_EQ((world).page.menus, (expected))

// Each case gets a fresh World, and its setup breaks one precondition of a start. The first four
// are refused silently, the others with one message, and in none may the track, the map or the
// page change.
TEST(ChannelTestControllerTest, RefusedStartsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(World&)> setup;  // before the refused start
    int channel;
    std::string track;
    std::vector<std::string> shown;  // "caption|text"
  };
  const Case cases[] = {
      {"nothing plays", [](World& w) { w.loop.ClosePlayback(); }, 0, "A-动物 1-1", {}},
      {"no track item selected", [](World&) {}, 0, "", {}},
      {"unknown track", [](World&) {}, 0, "A-动物 4-9", {}},
      {"no such channel", [](World&) {}, 2, "A-动物 1-1", {}},
      {"tested track", [](World& w) { w.tracks.FindTrack("A-动物 1-1")->HasData = true; }, 0,
       "A-动物 1-1",
       {"开始测试|轨迹事件:A-动物 1-1  已经进行过测试,如要重新测试,请先删除轨迹"}},
      {"channel running",
       [](World& w) { w.controller.StartChannelTest(0, "A-动物 2-1"); }, 0, "A-动物 1-1",
       {"开始测试|左 正在进行测试, 不能再开始测试"}},
      {"track running on another channel",
       [](World& w) { w.controller.StartChannelTest(1, "A-动物 1-1"); }, 0, "A-动物 1-1",
       {"开始测试|轨迹事件:A-动物 1-1  正在测试中"}},
      {"no plan chosen", [](World& w) { w.page.settings.plan_name.clear(); }, 0, "A-动物 1-1",
       {"开始测试|请选择相应的刺激方案"}},
      {"plan cannot be loaded", [](World& w) { w.page.settings.plan_name = "旧方案"; }, 0,
       "A-动物 1-1", {"开始测试|刺激方案旧方案不存在或无法读取, 不能开始测试"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    CTrackRecord& track = w.AddTrack("A-动物 1");
    w.AddTrack("A-动物 2");
    // These values differ from what a start would write, 0 for the adaptation and 25 for the frame
    // rate, so a refused start that wrote to the track would be noticed.
    track.AdaptTime = 77;
    track.FrameRate = 9;
    w.PlayFile();
    c.setup(w);
    // The snapshot is taken after the setup because some setups start a test themselves. In the
    // case of the track running on another channel, that start has already replaced the 77 and the
    // 9.
    const std::vector<int> running = w.map.ListChannels();
    const int menu_updates = w.page.menu_updates;
    const auto item_states = w.page.item_states;
    const int modified = w.page.tracks_modified;
    const std::string channel_before = track.GetChannelName();
    const int adapt_before = track.AdaptTime;
    const int rate_before = track.FrameRate;
    const float start_before = track.StartTime;
    // Messages from the setup are dropped, so the transcript holds those of the refused start
    // alone.
    w.prompt.log.clear();

    w.controller.StartChannelTest(c.channel, c.track);

    EXPECT_EQ(w.prompt.Transcript(), c.shown);
    if (!c.shown.empty()) {
      // The tested track is the one case whose text contains "已经", and it is told as information;
      // the other messages are warnings.
      EXPECT_EQ(w.prompt.log[0].icon,
                c.shown[0].find("已经") != std::string::npos ? PromptIcon::Information
                                                              : PromptIcon::Warning);
    }
    EXPECT_EQ(w.map.ListChannels(), running);
    EXPECT_EQ(w.page.menu_updates, menu_updates);
    EXPECT_EQ(w.page.item_states, item_states);
    EXPECT_EQ(w.page.tracks_modified, modified);
    EXPECT_EQ(track.AdaptTime, adapt_before);
    EXPECT_EQ(track.FrameRate, rate_before);
    EXPECT_EQ(track.StartTime, start_before);
    EXPECT_EQ(track.GetChannelName(), channel_before);
    EXPECT_TRUE(w.context.sink.texts.empty());
  }
}

// Follows one track through its whole life: started, kept after a No, stopped after a Yes and
// stored, with the page checked at both ends.
TEST(ChannelTestControllerTest, AStartAndAStopOnOneChannelOfTwo) {
  World w;
  CTrackRecord& track = w.AddTrack("A-动物 3");
  w.page.settings.adapt_time_s = 1;  // the test ends at 5 s
  w.PlayFile();
  w.Ticks(5);  // playback has got to 0.2 s; the test takes it back to the start
  w.controller.StartChannelTest(0, "A-动物 3-1");

  ASSERT_EQ(w.map.FindTrack(0), &track);
  EXPECT_FLOAT_EQ(track.StartTime, 0.0f);
  EXPECT_EQ(track.AdaptTime, 1);
  EXPECT_EQ(track.FrameRate, 25);
  EXPECT_EQ(track.GetIOPlanName(), "P");
  EXPECT_EQ(track.VideoSourceType, 1);
  EXPECT_EQ(track.GetVideoSourcePath(), "/videos/s1.avi");
  EXPECT_EQ(track.VideoRecord, 0) << "a file test never records";
  EXPECT_TRUE(w.recorder.added.empty());
  EXPECT_TRUE(w.Executor(0).GetSlots().empty()) << "a file test never drives the box";
  EXPECT_EQ(w.page.item_states.at("A-动物 3-1"), TrackItemState::kRunning);
  EXPECT_EQ(w.page.results_cleared, 1);
  EXPECT_EQ(w.page.tracks_modified, 1);
  EXPECT_TRUE(w.page.acquisition_running);
  EXPECT_EQ(w.page.options, std::vector<std::string>{"左"});
  EXPECT_EQ(w.page.option_selected, 0);
  EXPECT_EQ(w.loop.GetStateBoxChannel(), 0);
  EXPECT_EQ(w.page.animal_group, "A");
  EXPECT_EQ(w.page.animal_number, 3);
  // Starting one channel alone grays both entries for all channels.
  EXPECT_MENUS(w, Menus(false, false, {false, true}, {true, false}));

  // These 20 frames cover 0.8 s of the 5 s test, so it is still running when the stop is requested
  // and does not end by itself.
  w.Ticks(20);
  w.prompt.yes_no_answers = {false};
  w.controller.RequestStopChannel(0);
  EXPECT_EQ(w.prompt.Transcript(), std::vector<std::string>{"停止测试|左 是否停止测试并分析轨迹数据?"});
  EXPECT_EQ(w.map.FindTrack(0), &track) << "No keeps the test";

  w.prompt.yes_no_answers = {true};
  w.controller.RequestStopChannel(0);
  EXPECT_TRUE(w.map.IsEmpty());
  EXPECT_TRUE(track.HasData);
  EXPECT_EQ(w.page.results_shown, std::vector<std::string>{"A-动物 3-1"});
  // The id is -1 until the track has a row. It is checked first because the stored list below is
  // compared with it.
  ASSERT_NE(track.TrackRecordID, -1);
  EXPECT_EQ(w.db.CountRows("SELECT * FROM \"TrackRecord\""), 1);
  EXPECT_EQ(w.db.QueryText("SELECT \"TrackName\" FROM \"TrackRecord\""), "A-动物 3-1");
  EXPECT_EQ(w.StoredTrackList(), std::vector<int>{track.TrackRecordID});
  EXPECT_TRUE(track.IsTrackSetEmpty()) << "storing empties the point set";
  EXPECT_EQ(w.page.results_changed, 1);
  EXPECT_EQ(w.page.item_states.at("A-动物 3-1"), TrackItemState::kTested);
  EXPECT_EQ(w.page.tracks_modified, 2);
  EXPECT_FALSE(w.page.acquisition_running);
  EXPECT_TRUE(w.page.options.empty());
  EXPECT_EQ(w.page.option_selected, -1);
  EXPECT_EQ(w.page.state_box_cleared, 1);
  EXPECT_EQ(w.loop.GetStateBoxChannel(), -1);
  EXPECT_MENUS(w, Menus(true, false, {true, true}, {false, false}));
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(w.context.sink.texts.empty()) << w.context.sink.texts.front();
}

// Every byte of the fake file's frame k is k % 256, so the frame shown
// tells where playback is.
TEST(ChannelTestControllerTest, TheFirstTestOnAFileStartsWithItsFirstFrame) {
  // Compares a test started on its own, which rewinds the file, with one that joins a running
  // test, which must not rewind it because the first would lose its place.
  World w;
  CTrackRecord& first = w.AddTrack("A-动物 1");
  CTrackRecord& second = w.AddTrack("A-动物 2");
  w.context.AddPlan("Long", 100, 1, 0, 2);
  w.page.settings.plan_name = "Long";
  w.PlayFile();
  w.Ticks(30);
  // Thirty ticks show frames 0 to 29, so playback is clearly past the start before the rewind.
  ASSERT_EQ(w.page.last_frame[0], 29);

  // Started alone, the test goes back to frame 0 at time 0.
  w.controller.StartChannelTest(0, "A-动物 1-1");
  EXPECT_EQ(w.file->restarts, 1);
  // The detector has to start over together with the file; the 30 recorded equals the ticks run
  // before the start.
  EXPECT_EQ(w.detector.started_over_at, std::vector<int>{30});
  EXPECT_EQ(first.StartTime, 0.0f);
  w.Ticks(1);
  EXPECT_EQ(w.page.last_frame[0], 0);
  ASSERT_EQ(first.GetPointSet()->GetCount(), 1);
  EXPECT_EQ(first.GetPointSet()->GetData()[0].time, 0.0f);

  // A test that joins it starts where playback is: frame 10, at 0.4 s.
  w.Ticks(9);
  w.controller.StartChannelTest(1, "A-动物 2-1");
  // Ten frames, 0 to 9, have been shown since the rewind. The restart count stays at 1, and the
  // next frame, 10, falls at 10 / 25 = 0.4 s.
  EXPECT_EQ(w.file->restarts, 1);
  EXPECT_FLOAT_EQ(second.StartTime, 0.4f);
  w.Ticks(1);
  EXPECT_EQ(w.page.last_frame[0], 10);
  // The first test has frames 0 to 10, which makes 11 points, while the second has frame 10 alone.
  EXPECT_EQ(first.GetPointSet()->GetCount(), 11);
  EXPECT_EQ(second.GetPointSet()->GetCount(), 1);
  EXPECT_TRUE(w.prompt.log.empty());
}

// Both tracks begin at time 0 after a single rewind, although playback had already moved on by 12
// frames.
TEST(ChannelTestControllerTest, TestsStartedTogetherOnAFileAllStartWithItsFirstFrame) {
  World w;
  CTrackRecord& first = w.AddTrack("A-动物 1");
  CTrackRecord& second = w.AddTrack("A-动物 2");
  w.PlayFile();
  w.Ticks(12);
  ASSERT_TRUE(w.controller.StartAllChannelTests({"A-动物 1-1", "A-动物 2-1"}));
  EXPECT_EQ(w.file->restarts, 1) << "once for all";
  EXPECT_EQ(first.StartTime, 0.0f);
  EXPECT_EQ(second.StartTime, 0.0f);
  w.Ticks(1);
  EXPECT_EQ(w.page.last_frame[0], 0);
  EXPECT_EQ(first.GetPointSet()->GetData()[0].time, 0.0f);
  EXPECT_EQ(second.GetPointSet()->GetData()[0].time, 0.0f);
}

// A failed rewind ends playback as well as the start.
TEST(ChannelTestControllerTest, AFileThatCannotGoBackToItsStartStartsNoTest) {
  World w;
  CTrackRecord& track = w.AddTrack("A-动物 1");
  w.PlayFile();
  w.Ticks(3);
  // The reader exists once PlayFile has run the opener, so this has to come after it.
  w.file->restarts_ok = false;
  w.controller.StartChannelTest(0, "A-动物 1-1");
  EXPECT_EQ(w.prompt.Transcript(), std::vector<std::string>{"打开视频|打开视频失败"});
  EXPECT_TRUE(w.map.IsEmpty());
  EXPECT_FALSE(w.loop.IsPlaying());
  // The empty plan name shows that the failed start left no plan on the track.
  EXPECT_EQ(track.GetIOPlanName(), "");
  EXPECT_FALSE(w.page.item_states.contains("A-动物 1-1"));
  EXPECT_FALSE(w.page.acquisition_running);
}

// A live source has no beginning to return to, so the test starts at the current camera time and
// the detector is not started over.
TEST(ChannelTestControllerTest, ACameraTestStartsAtTheCameraTime) {
  World w;
  CTrackRecord& track = w.AddTrack("A-动物 1");
  w.PlayCamera();
  w.Ticks(3);
  w.page.settings.plan_name = "Cam";
  w.controller.StartChannelTest(0, "A-动物 1-1");
  // Three ticks of 66 ms make 0.198 s.
  EXPECT_NEAR(track.StartTime, 0.198f, 1e-4);
  EXPECT_TRUE(w.detector.started_over_at.empty());
  w.controller.StopAllTests();
}

// A stop that finds no points reports it to the sink, stores nothing and sets the item back to not
// tested, so the same track can be started again.
TEST(ChannelTestControllerTest, AStopWithoutPointsLeavesTheTrackUntested) {
  World w;
  CTrackRecord& track = w.AddTrack("A-动物 1");
  w.PlayFile();
  w.detector.fixed.clear();  // no animal found
  w.controller.StartChannelTest(0, "A-动物 1-1");
  w.Ticks(3);
  w.controller.StopChannelTest(0);
  EXPECT_EQ(w.context.sink.texts,
            std::vector<std::string>{"该通道下动物轨迹数据为空, 请重做实验!"});
  EXPECT_FALSE(track.HasData);
  EXPECT_EQ(track.TrackRecordID, -1);
  // Ticks also runs the stores that a running test may ask for, so a count of zero rules out a row
  // left over from the middle of the test too.
  EXPECT_EQ(w.db.CountRows("SELECT * FROM \"TrackRecord\""), 0);
  EXPECT_EQ(w.page.item_states.at("A-动物 1-1"), TrackItemState::kNotTested);
  EXPECT_TRUE(w.page.results_shown.empty());
  EXPECT_EQ(w.page.results_changed, 0);
  EXPECT_FALSE(w.page.acquisition_running);

  w.detector.fixed = {CFakeDetector::Target(60, 60)};
  w.controller.StartChannelTest(0, "A-动物 1-1");
  EXPECT_EQ(w.map.FindTrack(0), &track) << "it can be tested again";
}

// The position in the list is the channel, and skipping a tested track does not shift the others:
// the second track still runs on channel 1. One started test is enough for the call to return
// true.
TEST(ChannelTestControllerTest, StartAllSkipsTestedTracksAndStopsTogether) {
  World w;
  w.AddTrack("A-动物 1").HasData = true;
  CTrackRecord& second = w.AddTrack("A-动物 2");
  w.PlayFile();
  EXPECT_TRUE(w.controller.StartAllChannelTests({"A-动物 1-1", "A-动物 2-1"}));
  EXPECT_TRUE(w.prompt.log.empty()) << "a tested track is skipped without a message";
  EXPECT_EQ(w.map.ListChannels(), std::vector<int>{1});
  EXPECT_EQ(w.map.FindTrack(1), &second);
  EXPECT_TRUE(w.page.acquisition_running);
  // Every channel entry is greyed, the skipped channel's too: the running
  // test stops only with "同时结束".
  EXPECT_MENUS(w, Menus(false, true, {false, false}, {false, false}));

  w.Ticks(10);
  w.prompt.yes_no_answers = {true};
  w.controller.RequestStopAll();
  EXPECT_EQ(w.prompt.Transcript(),
            std::vector<std::string>{"停止测试|所有通道下是否均停止测试并分析轨迹数据?"});
  EXPECT_TRUE(w.map.IsEmpty());
  EXPECT_EQ(w.page.item_states.at("A-动物 2-1"), TrackItemState::kTested);
  EXPECT_MENUS(w, Menus(true, false, {true, true}, {false, false}));
  EXPECT_FALSE(w.page.acquisition_running);
}

// If no test starts, the call returns false and the page must not be left looking as if
// acquisition were running.
TEST(ChannelTestControllerTest, AStartAllThatStartsNothingIsNoStart) {
  struct Case {
    const char* name;
    std::function<void(World&)> setup;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"every track tested",
       [](World& w) {
         w.tracks.FindTrack("A-动物 1-1")->HasData = true;
         w.tracks.FindTrack("A-动物 2-1")->HasData = true;
       },
       {}},
      {"no plan chosen", [](World& w) { w.page.settings.plan_name.clear(); },
       {"开始测试|请选择相应的刺激方案"}},
      {"plan cannot be loaded", [](World& w) { w.context.plans.clear(); },
       {"开始测试|刺激方案P不存在或无法读取, 不能开始测试"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.AddTrack("A-动物 1");
    w.AddTrack("A-动物 2");
    w.PlayFile();
    c.setup(w);
    EXPECT_FALSE(w.controller.StartAllChannelTests({"A-动物 1-1", "A-动物 2-1"}));
    // Two tracks are passed but a plan problem is told once, so the plan is not complained about
    // per channel.
    EXPECT_EQ(w.prompt.Transcript(), c.shown);
    EXPECT_TRUE(w.map.IsEmpty());
    EXPECT_FALSE(w.page.acquisition_running);
    EXPECT_TRUE(w.page.item_states.empty());
    EXPECT_EQ(w.page.menu_updates, 0);
  }
}

// When several tests end at once, the selected track decides whose results are shown. With a
// selection, that track's results appear if it is among those ending; with none, the results of
// both are shown in channel order.
TEST(ChannelTestControllerTest, TestsEndingTogetherShowTheSelectedTracksResults) {
  struct Case {
    const char* selected;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"A-动物 1-1", {"A-动物 1-1"}},
      {"A-动物 2-1", {"A-动物 2-1"}},
      {"A-动物 3-1", {}},  // another track keeps its place
      {"", {"A-动物 1-1", "A-动物 2-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    World w;
    w.AddTrack("A-动物 1");
    w.AddTrack("A-动物 2");
    w.AddTrack("A-动物 3");
    w.page.selected_track = c.selected;
    w.PlayFile();
    ASSERT_TRUE(w.controller.StartAllChannelTests({"A-动物 1-1", "A-动物 2-1"}));
    // Both reach the end of the plan's 4 s at the same tick.
    for (int i = 0; i < 300 && !w.map.IsEmpty(); ++i) w.Ticks(1);
    // The plan's 4 s take about 100 frames at 25 per second. The limit of 300 ticks makes a test
    // that does not end fail here instead of looping forever.
    ASSERT_TRUE(w.map.IsEmpty());
    EXPECT_EQ(w.page.results_shown, c.shown);
    EXPECT_EQ(w.page.item_states.at("A-动物 1-1"), TrackItemState::kTested);
    EXPECT_EQ(w.page.item_states.at("A-动物 2-1"), TrackItemState::kTested);
  }
}

// A joint start puts the page in a mode where channels cannot be started singly, even a channel
// that was skipped. The controller enforces this itself, without a message, and does not rely on
// the greyed entry.
TEST(ChannelTestControllerTest, WhileTestsStartedTogetherRunNoChannelStartsAlone) {
  World w;
  w.AddTrack("A-动物 1").HasData = true;
  w.AddTrack("A-动物 2");
  w.AddTrack("A-动物 3");
  w.PlayFile();
  ASSERT_TRUE(w.controller.StartAllChannelTests({"A-动物 1-1", "A-动物 2-1"}));
  // The skipped channel 0, had its entry been reached.
  w.controller.StartChannelTest(0, "A-动物 3-1");
  EXPECT_EQ(w.map.ListChannels(), std::vector<int>{1});
  EXPECT_TRUE(w.prompt.log.empty());
  EXPECT_MENUS(w, Menus(false, true, {false, false}, {false, false}));

  // Once they are stopped, channels start on their own again.
  w.Ticks(3);
  // Ending the joint run brings single starts back, and the menu then takes the form for a test
  // started alone.
  w.controller.StopAllTests();
  EXPECT_MENUS(w, Menus(true, false, {true, true}, {false, false}));
  w.controller.StartChannelTest(0, "A-动物 3-1");
  EXPECT_EQ(w.map.ListChannels(), std::vector<int>{0});
  EXPECT_MENUS(w, Menus(false, false, {false, true}, {true, false}));
}

// The options list the running channels in the order they were started, not by channel number, and
// the state box shows the chosen one.
TEST(ChannelTestControllerTest, TheChannelOptionsFollowTheRunningTests) {
  World w;
  w.AddTrack("A-动物 1");
  w.AddTrack("A-动物 2");
  w.PlayFile();
  w.controller.StartChannelTest(1, "A-动物 2-1");
  w.controller.StartChannelTest(0, "A-动物 1-1");
  EXPECT_EQ(w.page.options, (std::vector<std::string>{"右", "左"}));
  EXPECT_EQ(w.page.option_selected, 0);
  EXPECT_EQ(w.loop.GetStateBoxChannel(), 1) << "the first item is chosen";
  EXPECT_EQ(w.page.animal_number, 2);

  w.controller.OnChannelOptionChanged("左");
  EXPECT_EQ(w.loop.GetStateBoxChannel(), 0);
  EXPECT_EQ(w.page.animal_number, 1);
  // A name that matches no running channel is ignored, and the state box keeps its channel.
  w.controller.OnChannelOptionChanged("不存在");
  EXPECT_EQ(w.loop.GetStateBoxChannel(), 0);

  w.Ticks(5);
  // When a running channel leaves the list, the first remaining option is chosen and the state box
  // shows its animal.
  w.controller.StopChannelTest(1);
  EXPECT_EQ(w.page.options, std::vector<std::string>{"左"});
  EXPECT_EQ(w.page.option_selected, 0);
  EXPECT_EQ(w.loop.GetStateBoxChannel(), 0);
  EXPECT_EQ(w.page.animal_group, "A");
  EXPECT_EQ(w.page.animal_number, 1);
}

// The group is the text before the first hyphen, or empty if there is none, and the number is what
// follows the space.
TEST(ChannelTestControllerTest, TheStateBoxSplitsTheAnimalName) {
  struct Case {
    std::string mouse;
    std::string group;
    int number;
  };
  // "X-Y-动物 7" gives "X" because the first hyphen counts. "动物 3" gives an empty group, which shows
  // that the mouse name is split and not the track name "动物 3-1" with its own hyphen. A missing
  // number reads as 0, and one too large for an int is held at INT_MAX.
  const Case cases[] = {
      {"A-动物 3", "A", 3},
      {"动物 3", "", 3},
      {"B组-动物 12", "B组", 12},
      {"X-Y-动物 7", "X", 7},
      {"A-动物", "A", 0},
      {"A-动物 99999999999", "A", INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mouse);
    World w;
    w.AddTrack(c.mouse);
    w.PlayFile();
    w.controller.StartChannelTest(0, c.mouse + "-1");
    ASSERT_FALSE(w.map.IsEmpty());
    EXPECT_EQ(w.page.animal_group, c.group);
    EXPECT_EQ(w.page.animal_number, c.number);
  }
}

// With a camera, unlike a file, a start runs the channel's plan executor and hands the track to
// the recorder. The second half checks that switching outputs off after a delay cannot disturb a
// newer test on the same channel.
TEST(ChannelTestControllerTest, ACameraTestDrivesTheExecutorAndTheRecording) {
  World w;
  CTrackRecord& first = w.AddTrack("A-动物 1");
  CTrackRecord& other = w.AddTrack("A-动物 2");
  w.AddTrack("A-动物 3");
  w.page.settings.plan_name = "Cam";
  w.page.settings.adapt_time_s = 5;
  w.PlayCamera();
  w.controller.StartChannelTest(0, "A-动物 1-1");
  w.controller.StartChannelTest(1, "A-动物 2-1");

  EXPECT_TRUE(w.Executor(0).IsRunning());
  // The plan is shifted by the 5 s of adaptation, so the stimuli begin after it.
  EXPECT_EQ(w.Executor(0).GetOffset(), 5);
  EXPECT_EQ(w.Executor(0).GetChannel(), 0);
  EXPECT_EQ(w.Executor(1).GetChannel(), 1);
  EXPECT_FALSE(w.Executor(0).GetSlots().empty());
  EXPECT_EQ(first.VideoSourceType, 0);
  EXPECT_EQ(first.VideoRecord, 1);
  EXPECT_EQ(first.FrameRate, 15);
  ASSERT_EQ(w.recorder.added, (std::vector<CTrackRecord*>{&first, &other}));
  // The platform says 320 x 240, but the recorder has to get the size of the frames that really
  // arrive.
  EXPECT_EQ(w.recorder.last_setup.frame_width, 640) << "the real frame size";
  EXPECT_EQ(w.recorder.last_setup.frame_height, 480);
  EXPECT_EQ(w.recorder.last_setup.experiment_name, "实验");
  EXPECT_EQ(w.recorder.last_setup.user_folder, w.db.folder().path());

  w.Ticks(10);
  w.controller.StopChannelTest(0);
  EXPECT_FALSE(w.Executor(0).IsRunning()) << "stopped at once";
  EXPECT_EQ(w.recorder.stopped, std::vector<CTrackRecord*>{&first});
  // Ticks has already run the calls without delay, so what is left in the queue is the switch-off
  // of the stopped channel.
  ASSERT_EQ(w.page.later.size(), 1u);
  EXPECT_EQ(w.page.later[0].delay, 1000ms);
  EXPECT_EQ(w.controller.GetPendingSwitchOffCount(), 1);

  // During that second the other channel's frames keep flowing.
  const int before = other.GetPointSet()->GetCount();
  // Fifteen ticks are 990 ms, just inside the delay, and Ticks leaves the delayed call in the
  // queue in any case.
  w.Ticks(15);
  EXPECT_EQ(other.GetPointSet()->GetCount(), before + 15);

  // A new test on the channel switches the outputs off first; the old
  // delayed switch-off then must not touch the new test's stimuli.
  w.controller.StartChannelTest(0, "A-动物 3-1");
  // The start has done the pending switch-off itself, but the old call is still queued at the
  // page. Run late, it must find nothing pending and leave the new test alone.
  EXPECT_EQ(w.controller.GetPendingSwitchOffCount(), 0);
  EXPECT_TRUE(w.Executor(0).IsRunning());
  w.page.RunLaterCalls();
  EXPECT_TRUE(w.Executor(0).IsRunning());

  // The same delay on channel 1 is now allowed to run out: its call clears the pending entry and
  // must not reach channel 0, which is still running.
  w.controller.StopChannelTest(1);
  EXPECT_EQ(w.controller.GetPendingSwitchOffCount(), 1);
  w.page.RunLaterCalls();
  EXPECT_EQ(w.controller.GetPendingSwitchOffCount(), 0);
  EXPECT_TRUE(w.Executor(0).IsRunning());
}

// Resampling consumes a frame of the playing source, so a 3-frame file is used to reach the point
// where none is left.
TEST(ChannelTestControllerTest, ResamplingTakesOneFrameOrSaysThereIsNone) {
  World w;
  w.file_frames = 3;
  w.controller.ResampleChannelBackground(1);  // nothing open: nothing
  EXPECT_TRUE(w.detector.resampled.empty());
  EXPECT_TRUE(w.prompt.log.empty());

  w.PlayFile();
  w.Ticks(1);
  w.controller.ResampleChannelBackground(1);
  ASSERT_EQ(w.detector.resampled.size(), 1u);
  EXPECT_EQ(w.detector.resampled[0].channel, "右");
  ASSERT_EQ(w.detector.resampled[0].frame.size(), 320u * 240 * 3);
  // The tick showed frame 0, so the resample takes frame 1, whose bytes are all 1. Checking both
  // ends of the buffer shows that a whole frame was passed on.
  EXPECT_EQ(w.detector.resampled[0].frame.front(), 1);
  EXPECT_EQ(w.detector.resampled[0].frame.back(), 1);
  // Two frames have been taken, one by the tick and one by the resample, and 2 / 25 = 0.08 s.
  EXPECT_FLOAT_EQ(w.loop.GetCurrentTime(), 0.08f) << "the frame counts in the file's time";

  w.Ticks(1);  // the last frame
  w.controller.ResampleChannelBackground(0);
  // The count stays at 1: without a frame the detector is not called at all, and the user is told.
  EXPECT_EQ(w.detector.resampled.size(), 1u) << "no black background";
  EXPECT_EQ(w.prompt.Transcript(),
            std::vector<std::string>{"背景重采样|未能取得视频帧, 背景没有重新采样"});
}

// The menu is worked out from the platform, so it can be checked with nothing playing.
TEST(ChannelTestControllerTest, ResampleEntriesFollowTheBackgroundKind) {
  World w;
  w.platform.Arithmetic = 1;
  EXPECT_EQ(w.controller.GetMenuStates(), Menus(true, false, {true, true}, {false, false},
                                                {true, true}));
  CPlatform single;
  AddRectChannel(single, "只", 0, 0, 100, 100);
  w.context.platform = &single;
  // The entries for all channels keep the struct's defaults, as they do not apply to a platform
  // with a single channel.
  SChannelMenuStates expected;
  expected.start_enabled = {true};
  expected.stop_enabled = {false};
  expected.resample_enabled = {false};
  EXPECT_EQ(w.controller.GetMenuStates(), expected) << "one channel: no entries for all";
}

// The stop comes from the loop and not from the controller, and running tests must still be stored
// and the menus reset, without a question to the user.
TEST(ChannelTestControllerTest, StoppingPlaybackStoresEveryTest) {
  World w;
  w.AddTrack("A-动物 1");
  w.AddTrack("A-动物 2");
  w.PlayFile();
  w.controller.StartChannelTest(0, "A-动物 1-1");
  w.controller.StartChannelTest(1, "A-动物 2-1");
  w.Ticks(10);
  w.loop.StopPlay();
  EXPECT_TRUE(w.map.IsEmpty());
  EXPECT_EQ(w.db.CountRows("SELECT * FROM \"TrackRecord\""), 2);
  EXPECT_EQ(w.StoredTrackList().size(), 2u);
  EXPECT_EQ(w.page.item_states.at("A-动物 1-1"), TrackItemState::kTested);
  EXPECT_EQ(w.page.item_states.at("A-动物 2-1"), TrackItemState::kTested);
  EXPECT_FALSE(w.page.acquisition_running);
  EXPECT_FALSE(w.page.playing);
  EXPECT_MENUS(w, Menus(true, false, {true, true}, {false, false}));
}

// A running test is saved in pieces so that a crash loses little. The ticks below add up to 1 +
// 199 + 1 + 200 + 100 + 100 = 601 frames, well inside the 100 s plan, so the test does not end by
// itself.
TEST(ChannelTestControllerTest, RunningTestsAreStoredEveryFourSecondsAfterTheirTick) {
  World w;
  w.context.AddPlan("Long", 100, 1, 0, 10);
  w.page.settings.plan_name = "Long";
  CTrackRecord& track = w.AddTrack("A-动物 1");
  w.PlayFile();
  w.controller.StartChannelTest(0, "A-动物 1-1");
  // Lists the stored pieces as first record and record count, at 12 bytes a record: "1:100" holds
  // records 1 to 100.
  auto pieces = [&] {
    return w.db.QueryText(
        "SELECT group_concat(\"FirstRecord\" || ':' || (length(\"Records\") / 12), ' ') FROM "
        "\"RunningTrackPart\" WHERE \"SetColumn\" = 'TrackSet'");
  };
  // The first frame asks for a store; it runs after the tick, not in it.
  w.loop.Tick();
  // The loop was ticked directly, not through Ticks, so the queued store can be seen before it
  // runs.
  ASSERT_EQ(w.page.later.size(), 1u);
  EXPECT_EQ(w.page.later[0].delay, 0ms);
  EXPECT_EQ(w.db.CountRows("SELECT 1 FROM \"TrackRecord\""), 0);
  w.page.RunImmediateCalls();
  EXPECT_EQ(w.db.CountRows("SELECT 1 FROM \"TrackRecord\""), 1);
  EXPECT_EQ(w.StoredTrackList(), std::vector<int>{track.TrackRecordID});
  // At 25 frames per second: the frames at 4 s and 8 s store again.
  w.Ticks(199);
  // The last frame so far is 199, one short of 8 s. The store at 4 s, frame 100, took records 1 to
  // 100, because record 0 was already stored.
  EXPECT_EQ(pieces(), "0:1 1:100");
  w.Ticks(1);
  EXPECT_EQ(pieces(), "0:1 1:100 101:100");
  EXPECT_TRUE(w.page.later.empty());

  // A database that refuses them is told once until a store works again.
  w.db.Exec("PRAGMA query_only = 1");
  // These are frames 201 to 400, so the stores at frames 300 and 400 both fail, yet one message is
  // expected.
  w.Ticks(200);
  EXPECT_EQ(w.context.sink.texts,
            std::vector<std::string>{"正在进行的测试数据未能中途保存(更新轨迹记录异常), 测试继续进行; "
                                     "测试结束时将再次保存, 程序若在此之前意外结束, 未保存的部分将丢失"});
  w.db.Exec("PRAGMA query_only = 0");
  // The store at frame 500 succeeds and takes records 201 to 500, which makes 300.
  w.Ticks(100);
  EXPECT_EQ(pieces(), "0:1 1:100 101:100 201:300") << "the next store takes all that was missed";
  EXPECT_EQ(w.context.sink.texts.size(), 1u);
  w.db.Exec("PRAGMA query_only = 1");
  // The success in between has reset the warning, so the failure at frame 600 is told again.
  w.Ticks(100);
  EXPECT_EQ(w.context.sink.texts.size(), 2u);
  w.db.Exec("PRAGMA query_only = 0");

  // The end folds the pieces into the row.
  w.controller.StopChannelTest(0);
  EXPECT_EQ(w.db.CountRows("SELECT 1 FROM \"RunningTrackPart\""), 0);
  // The stored set is 4 bytes followed by 12 per record for all 601 records, including those whose
  // last store in the middle of the test failed.
  EXPECT_EQ(w.db.QueryText("SELECT length(\"TrackSet\") FROM \"TrackRecord\""),
            std::to_string(4 + 12 * 601));
}

TEST(ChannelTestControllerTest, ARecordedTestsRowNamesTheFileBeingWritten) {
  World w;
  w.recorder.recording_path = "/data/Video/2024/03/02/实验_A-动物 1-1.avi";
  w.AddTrack("A-动物 1");
  w.page.settings.plan_name = "Cam";
  w.PlayCamera();
  w.controller.StartChannelTest(0, "A-动物 1-1");
  w.Ticks(3);
  // Joining with || gives NULL if either side is NULL, so the "1 " expected at the end means an
  // empty file name and not a missing one.
  const std::string row = "SELECT \"VideoRecord\" || ' ' || \"VideoRecordFileName\" FROM \"TrackRecord\"";
  // This row was written by a store during the test, so it already names the recording while the
  // file is still being written.
  EXPECT_EQ(w.db.QueryText(row), "1 " + w.recorder.recording_path);
  w.controller.StopChannelTest(0);
  // The recorder gives the finished file (none here): the row no longer
  // names the one that was being written.
  EXPECT_EQ(w.db.QueryText(row), "1 ");
}

// While a channel runs, the track manager has to refuse both saving and deleting its track, or the
// test would lose the points it is still collecting.
TEST(ChannelTestControllerTest, TheTrackManagerKnowsWhichChannelsRun) {
  World w;
  CTrackRecord& track = w.AddTrack("A-动物 1");
  w.PlayFile();
  w.controller.StartChannelTest(0, "A-动物 1-1");
  w.Ticks(3);
  EXPECT_TRUE(w.controller.IsChannelRunning("左"));
  EXPECT_FALSE(w.controller.IsChannelRunning("右"));
  EXPECT_FALSE(w.tracks.SaveTrack(track)) << "the running test owns the channel's sets";
  EXPECT_FALSE(w.tracks.DeleteTrackData("A-动物 1-1"));
  // One point for each of the three frames: the refused calls have not emptied the set.
  EXPECT_EQ(track.GetPointSet()->GetCount(), 3);
}

// Closing cannot wait for a delayed call, so the outputs are switched off within the call and
// nothing is left in the page's queue. Plan "Cam" and the camera are needed because a file test
// does not run the executor.
TEST(ChannelTestControllerTest, ClosingStoresAndSwitchesEverythingOff) {
  World w;
  w.AddTrack("A-动物 1");
  w.page.settings.plan_name = "Cam";
  EXPECT_FALSE(w.controller.AnyTestRunning());
  w.PlayCamera();
  w.controller.StartChannelTest(0, "A-动物 1-1");
  w.Ticks(5);
  ASSERT_TRUE(w.controller.AnyTestRunning());
  ASSERT_TRUE(w.Executor(0).IsRunning());

  // The workflow has asked; the close itself asks nothing.
  w.controller.StopAllTestsForClose();
  EXPECT_TRUE(w.prompt.log.empty());
  EXPECT_FALSE(w.controller.AnyTestRunning());
  EXPECT_FALSE(w.Executor(0).IsRunning());
  EXPECT_EQ(w.controller.GetPendingSwitchOffCount(), 0) << "switched off before the close";
  EXPECT_TRUE(w.page.later.empty());
  EXPECT_EQ(w.db.CountRows("SELECT * FROM \"TrackRecord\""), 1);
}

// A delayed call held by the page may run after the controller is gone, so it has to notice that
// and touch nothing.
TEST(ChannelTestControllerTest, ADelayedSwitchOffOutlivingTheControllerDoesNothing) {
  auto w = std::make_unique<World>();
  w->AddTrack("A-动物 1");
  w->page.settings.plan_name = "Cam";
  w->PlayCamera();
  w->controller.StartChannelTest(0, "A-动物 1-1");
  w->Ticks(3);
  w->controller.StopChannelTest(0);
  ASSERT_EQ(w->page.later.size(), 1u);
  // The page keeps the call; the controller goes first (it switches off
  // at once as it goes).
  std::vector<CFakeTrackPage::Later> kept;
  kept.swap(w->page.later);
  // A second page, independent of the World, holds the call, because the World's own page is
  // destroyed along with the controller.
  CFakeTrackPage page_copy;
  page_copy.later = std::move(kept);
  w.reset();
  page_copy.RunLaterCalls();
}

}  // namespace
