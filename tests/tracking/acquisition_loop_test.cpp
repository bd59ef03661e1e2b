/*
 * Drives the acquisition loop by calling Tick directly and checks what reaches the page, detector,
 * recorder and test stopper. In the fixture, a tick takes a frame from the fake file or camera,
 * the detector reports scripted targets, and targets inside a channel with a running test become
 * points of its track. Tests are put into the shared map by StartTest, after a source is open,
 * because each starts at the loop's current time. When the loop asks for a stop, the recording
 * stopper takes the test out of that same map. No real time passes: file time comes from frame
 * counts, camera time from the fake clock.
 */
#include "tracking/acquisition_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camera/frame_image_buffer.h"
#include "model/track_record.h"
#include "tests/support/scripted_prompt.h"
#include "tests/tracking/acquisition_fixture.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/channel_test_map.h"
#include "tracking/track_analyzer.h"

namespace {

using namespace std::chrono_literals;

// Records the stops the loop asks for and ends those tests in the map.
class CRecordingStopper final : public IChannelTestStopper {
 public:
  explicit CRecordingStopper(CChannelTestMap& map) : map_(map) {}
  void StopChannelTest(int channel) override {
    // Recorded first, so requests for a channel without a test show up as well.
    stopped.push_back(channel);
    // Runs while the test is still in the map. A nested tick made from here therefore meets a loop
    // whose test has not ended yet.
    if (on_stop) on_stop();
    CTrackRecord* track = nullptr;
    CTrackAnalyzer* analyser = nullptr;
    // Remove fills in the two pointers, which are used only when it reports that a test was there.
    if (map_.Remove(channel, track, analyser)) ExpectContiguousEpisodes(*track->GetStateSet());
  }
  void StopAllTests() override {
    ++stop_all_calls;
    for (const int channel : map_.ListChannels()) StopChannelTest(channel);
  }
  void StopAllTestsAtSourceEnd(float t) override {
    // Kept apart from stop_all_calls, so a test can tell the end of the source from a stop of all
    // tests. The time is the one the loop passes in.
    source_ends.push_back(t);
    for (const int channel : map_.ListChannels()) StopChannelTest(channel);
  }
  void FrameDone(float t) override { frames_done.push_back(t); }
  std::vector<int> stopped;
  int stop_all_calls = 0;
  std::vector<float> source_ends;
  std::vector<float> frames_done;
  std::function<void()> on_stop;

 private:
  CChannelTestMap& map_;
};

struct DrawnLabel {
  // The fixture's frame_number at the time of drawing, counted from 0.
  int frame;
  std::string text;
  int x, y;
};

// A 320 x 240 file platform with two channels side by side, "左" over
// x 0 to 159 and "右" over x 160 to 319, and the loop over fakes.
class AcquisitionLoopTest : public testing::Test {
 protected:
  // The loop receives references to the other members, so they must be declared before it: members
  // are constructed in the order of declaration, whatever the order of this list.
  AcquisitionLoopTest()
      : map(context),
        loop(context, map, recorder, detector, page, prompt, clock.AsFunction()),
        stopper(map) {
    platform.SetName("台");
    platform.VideoWidth = 320;
    platform.VideoHeight = 240;
    // With 1, Play opens the file at VideoFilePath; with 0 it opens the camera.
    platform.VideoSourceType = 1;
    platform.VideoFilePath = "C:\\videos\\session 1.avi";
    AddRectChannel(platform, "左", 0, 0, 159, 239);
    AddRectChannel(platform, "右", 160, 0, 319, 239);
    context.platform = &platform;
    context.AddPlan("P", 4, 1, 0, 2);      // with no adaptation the test ends at 4 s
    context.AddPlan("Long", 1000, 1, 0, 10);
    loop.SetTestStopper(&stopper);
    loop.SetCamera(&camera);
    // The file_ fields are read at each opening, not here, so a test sets them just before it
    // opens a file.
    loop.SetVideoFileOpener([this](const std::string& path) -> std::unique_ptr<IVideoFileReader> {
      opened_paths.push_back(path);
      return std::make_unique<CFakeVideoReader>(320, 240, file_rate, file_exact_rate, file_frames,
                                                file_starts);
    });
    loop.SetLabelDrawer([this](unsigned char* pixels, int, int, const char* text, int x, int y) {
      labels.push_back({frame_number, text, x, y});
      // The value 0xEE is 238, so a labelled frame can be told from a plain one as long as the
      // frame's own number modulo 256 is different.
      pixels[0] = 0xEE;  // marks the frame as labelled
    });
  }

  // A test of a new track on `channel`, started at the loop's current time.
  CTrackRecord& StartTest(int channel, const std::string& plan, int frame_rate) {
    // Tracks and analysers are owned by the fixture and held through unique_ptr, so the raw
    // pointers given to the map stay valid when these vectors grow.
    tracks.push_back(std::make_unique<CTrackRecord>("A-动物 " + std::to_string(tracks.size() + 1)));
    analysers.push_back(std::make_unique<CTrackAnalyzer>(context));
    CTrackRecord& track = *tracks.back();
    track.SetTrackName(track.GetMouseName() + "-1");
    track.SetIOPlanName(plan);
    // With no adaptation time, the plan's times count from the start of the test.
    track.AdaptTime = 0;
    track.FrameRate = frame_rate;
    // EXPECT rather than ASSERT, because an ASSERT may only be used in a function that returns
    // void.
    EXPECT_TRUE(map.Insert(channel, &track, analysers.back().get(), loop.GetCurrentTime()));
    return track;
  }

  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      loop.Tick();
      // Raised after the tick, so labels drawn during the first tick belong to frame 0. A test
      // that calls loop.Tick() itself and looks at label frames must raise it too.
      ++frame_number;
    }
  }

  CTestTrackingContext context;
  CPlatform platform;
  CChannelTestMap map;
  CFakeRecorder recorder;
  CFakeDetector detector;
  CFakeTrackPage page;
  CScriptedPrompt prompt;
  CFakeSteadyClock clock;
  CFakeCamera camera;
  CAcquisitionLoop loop;
  CRecordingStopper stopper;

  int file_rate = 25;
  double file_exact_rate = 25.0;
  int file_frames = 1000;
  bool file_starts = true;
  std::vector<std::string> opened_paths;
  std::vector<DrawnLabel> labels;
  int frame_number = 0;
  std::vector<std::unique_ptr<CTrackRecord>> tracks;
  std::vector<std::unique_ptr<CTrackAnalyzer>> analysers;
};

// The period is 1000 ms divided by the rate, cut to whole milliseconds: 24 fps gives 41.67, so 41,
// and 16 fps gives 62.5, so 62. At 2000 fps the cut would leave 0, so the period is held at 1 ms.
// The files are opened one after another without a stop, so each opening also replaces a source
// that is playing.
TEST_F(AcquisitionLoopTest, SourcesOpenWithTheirTimerPeriodAndFrameRate) {
  struct Case {
    const char* name;
    int rate;
    double exact;
    int period_ms;
  };
  const Case cases[] = {
      {"25 fps", 25, 25.0, 40},
      {"24 fps truncates", 24, 24.0, 41},
      {"16 fps", 16, 16.0, 62},
      {"29.97 fps", 30, 29.97, 33},
      {"a rate above 1000 still ticks", 2000, 2000.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_rate = c.rate;
    file_exact_rate = c.exact;
    ASSERT_TRUE(loop.OpenVideoFile("/v.avi"));
    EXPECT_TRUE(loop.IsPlaying());
    EXPECT_EQ(loop.GetSource(), CAcquisitionLoop::Source::VideoFile);
    EXPECT_EQ(loop.GetFrameRate(), c.rate);
    EXPECT_EQ(page.timer_period_ms, c.period_ms);
    EXPECT_EQ(loop.GetTimerPeriodMs(), c.period_ms);
    EXPECT_TRUE(page.timer_running);
    EXPECT_FALSE(page.record_video) << "tests on a file never record";
    // Set back so that the next opening has something to clear, and so that the camera check after
    // the loop starts from a set choice.
    page.record_video = true;
  }
  ASSERT_TRUE(loop.OpenCamera());
  EXPECT_EQ(loop.GetSource(), CAcquisitionLoop::Source::Camera);
  EXPECT_EQ(loop.GetFrameRate(), 15);
  // 1000 / 15 is 66.67, cut to 66.
  EXPECT_EQ(page.timer_period_ms, 66);
  EXPECT_EQ(page.display_width, 640);
  EXPECT_TRUE(page.record_video) << "the camera keeps the record choice";
  EXPECT_TRUE(prompt.log.empty());
}

TEST_F(AcquisitionLoopTest, PreparingTheDisplayWhilePlayingKeepsTheSourceFrameSize) {
  // An experiment opened while a 320 x 240 file plays may bring a platform
  // of another size: the frames still come from the file.
  ASSERT_TRUE(loop.OpenVideoFile("/v.avi"));
  // The platform changes while the file plays; the sizes checked below must still be those of the
  // file, as its frame buffers have 320 x 240 pixels.
  platform.VideoWidth = 640;
  platform.VideoHeight = 480;
  loop.PrepareDisplay();
  EXPECT_EQ(loop.GetFrameWidth(), 320);
  EXPECT_EQ(loop.GetFrameHeight(), 240);
  EXPECT_EQ(page.display_width, 320);
  Ticks(1);
  EXPECT_EQ(detector.last_width, 320);
  EXPECT_EQ(detector.last_height, 240);

  SCOPED_TRACE("once playback stops, the platform's size holds again");
  // The platform's size is taken up by the PrepareDisplay that follows the stop.
  loop.StopPlay();
  loop.PrepareDisplay();
  EXPECT_EQ(loop.GetFrameWidth(), 640);
  EXPECT_EQ(page.display_width, 640);
}

TEST_F(AcquisitionLoopTest, FilesThatCannotPlayAreRefused) {
  struct Case {
    const char* name;
    int rate;
    bool starts;
  };
  const Case cases[] = {
      {"does not open", 25, false},
      {"frame rate 0", 0, true},
      {"negative frame rate", -5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A camera playing beforehand shows that a failed opening does not fall back to the earlier
    // source: that one is closed and no source is left.
    ASSERT_TRUE(loop.OpenCamera());
    prompt.log.clear();
    file_rate = c.rate;
    file_starts = c.starts;
    EXPECT_FALSE(loop.OpenVideoFile("/bad.avi"));
    EXPECT_FALSE(loop.IsPlaying());
    EXPECT_EQ(loop.GetSource(), CAcquisitionLoop::Source::None);
    EXPECT_FALSE(page.timer_running) << "the camera playback before was closed";
    EXPECT_EQ(prompt.Transcript(), std::vector<std::string>{"打开视频|打开视频失败"});
    EXPECT_EQ(prompt.log[0].icon, PromptIcon::Warning);
    // A tick without a source must do nothing, so the detector is not called.
    loop.Tick();
    EXPECT_EQ(detector.calls, 0);
  }
  // An opener may also return null instead of a reader that fails to start; the user gets the same
  // message.
  loop.SetVideoFileOpener([](const std::string&) { return nullptr; });
  prompt.log.clear();
  EXPECT_FALSE(loop.OpenVideoFile("/none.avi"));
  EXPECT_EQ(prompt.MessageTexts(), std::vector<std::string>{"打开视频失败"});
}

TEST_F(AcquisitionLoopTest, PlayNeedsAPlatformAndNamesTheSource) {
  context.platform = nullptr;
  // Without a platform, Play stops at the message, before it prepares the display.
  loop.Play();
  EXPECT_EQ(prompt.Transcript(), std::vector<std::string>{"开始播放|请先完成实验平台设置!"});
  EXPECT_FALSE(loop.IsPlaying());
  EXPECT_TRUE(page.prepared_platform.empty());

  context.platform = &platform;
  prompt.log.clear();
  loop.Play();
  EXPECT_TRUE(loop.IsPlaying());
  EXPECT_EQ(opened_paths, std::vector<std::string>{"C:\\videos\\session 1.avi"});
  EXPECT_EQ(page.prepared_platform, "台");
  // Only the part of the path after the last backslash is shown.
  EXPECT_EQ(page.source_text, "session 1.avi");
  EXPECT_TRUE(page.playing);
  loop.Play();  // already playing: nothing
  EXPECT_EQ(opened_paths.size(), 1u);

  // Needed before the change of source, since Play does nothing while a source is playing.
  loop.StopPlay();
  platform.VideoSourceType = 0;
  camera.running = false;
  loop.Play();
  EXPECT_FALSE(loop.IsPlaying());
  EXPECT_EQ(prompt.Transcript(), std::vector<std::string>{"打开摄像机|打开摄像机失败"});
  EXPECT_EQ(page.source_text, "摄像机") << "named whether or not the camera opened";
}

// Each frame's time must be computed from its number, not by adding up steps, whose rounding
// errors would grow over 20000 frames. The comparison is exact: the division is done in double and
// rounded once to float. The video lasts about 667 s, inside the 1000 s of the plan, so the test
// does not end early.
TEST_F(AcquisitionLoopTest, FileFrameKHasTimeKOverTheExactRate) {
  file_rate = 30;
  file_exact_rate = 29.97;
  file_frames = 20000;
  detector.fixed = {CFakeDetector::Target(50, 50)};
  ASSERT_TRUE(loop.OpenVideoFile("/long.avi"));
  CTrackRecord& track = StartTest(0, "Long", 30);
  Ticks(20000);
  const CTrackPointArray& points = *track.GetPointSet();
  ASSERT_EQ(points.GetCount(), 20000);
  // Counting the mismatches gives one failure message instead of up to 20000.
  int wrong = 0;
  for (int k = 0; k < 20000; ++k) {
    if (points.GetData()[k].time != static_cast<float>(k / 29.97)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  // After frame k the current time is already that of frame k + 1; the last point has time 19999 /
  // 29.97.
  EXPECT_FLOAT_EQ(loop.GetCurrentTime(), static_cast<float>(20000 / 29.97));
}

TEST_F(AcquisitionLoopTest, CameraFramesTakeTheSteadyClockTime) {
  ASSERT_TRUE(loop.OpenCamera());
  CTrackRecord& track = StartTest(1, "Long", 15);
  // x 200 lies in channel 1, which covers 160 to 319.
  detector.fixed = {CFakeDetector::Target(200, 50)};
  // Uneven steps, so times derived from the nominal 15 fps would not match. The sums are 0.066,
  // 0.166, 0.186 and 1.686 s.
  const std::chrono::milliseconds steps[] = {66ms, 100ms, 20ms, 1500ms};
  std::vector<float> expected;
  std::chrono::milliseconds since_start{0};
  for (const auto step : steps) {
    clock.Advance(step);
    since_start += step;
    // Converted through the clock's own duration type to a float, so that the whole list can be
    // compared for equality.
    expected.push_back(
        std::chrono::duration<float>(std::chrono::steady_clock::duration(since_start)).count());
    loop.Tick();
  }
  EXPECT_EQ(recorder.times, expected);
  ASSERT_EQ(track.GetPointSet()->GetCount(), 4);
  EXPECT_FLOAT_EQ(track.GetPointSet()->GetData()[3].time, 1.686f);
  EXPECT_EQ(recorder.first_bytes[2][0], 3) << "the third copy of the shared buffer";
  EXPECT_EQ(detector.last_width, 640);

  camera.running = false;  // the platform view closed the camera
  // The end is reported at 1.686 + 0.066 = 1.752 s, though no frame arrived at that time.
  clock.Advance(66ms);
  loop.Tick();
  EXPECT_FALSE(loop.IsPlaying());
  EXPECT_FALSE(page.playing);
  // The camera's end is the source's end, at the clock's time.
  EXPECT_EQ(stopper.source_ends, std::vector<float>{1.752f});
  EXPECT_EQ(stopper.stopped, std::vector<int>{1});
}

// Detection runs even when no test does, while the recorder, the labels and the state box wait for
// one.
TEST_F(AcquisitionLoopTest, WithoutTestsFramesAreShownButNeitherLabelledNorRecorded) {
  detector.fixed = {CFakeDetector::Target(50, 50), CFakeDetector::Target(200, 50)};
  ASSERT_TRUE(loop.OpenVideoFile("/v.avi"));
  Ticks(3);
  EXPECT_EQ(detector.calls, 3);
  EXPECT_EQ(page.frames_shown, 3);
  EXPECT_EQ(page.last_frame[0], 2) << "the third frame";
  EXPECT_TRUE(recorder.times.empty());
  EXPECT_TRUE(labels.empty());
  EXPECT_TRUE(page.target_states.empty());
}

TEST_F(AcquisitionLoopTest, LabelsFollowTheStateAndTheRecordingGetsTheFrameUnlabelled) {
  // 10 fps: 3 s walking, 3 s grooming in place, 3 s still.
  file_rate = 10;
  file_exact_rate = 10.0;
  ASSERT_TRUE(loop.OpenVideoFile("/v.avi"));
  platform.StateContinuesThresh = 1000;
  CTrackRecord& track = StartTest(0, "Long", 10);
  CTrackAnalyzer& analyser = *analysers.back();
  std::vector<int> states;
  // Frames 0 to 29 alternate between x 40 and 53, which counts as movement. From frame 30 the
  // position stays at 40; frames 30 to 59 have an area change of 0.03, and the later ones none.
  detector.targets_of = [](int k) {
    const int x = k < 30 ? 40 + (k % 2) * 13 : 40;
    const float area = k >= 30 && k < 60 ? 0.03f : 0.0f;
    return std::vector<SR_MouseTarget>{CFakeDetector::Target(x, 60, area)};
  };
  for (int k = 0; k < 90; ++k) {
    loop.Tick();
    // Read after every tick because the label depends on the state the frame's point leaves, and
    // the next point may change it.
    states.push_back(analyser.GetCurrentState());
    ++frame_number;
  }
  ASSERT_EQ(track.GetPointSet()->GetCount(), 90);
  // Each frame carries the label of the state its point left.
  std::vector<std::string> drawn(90);
  for (const DrawnLabel& l : labels) {
    EXPECT_EQ(drawn[l.frame], "") << "one label per animal";
    drawn[l.frame] = l.text;
    // The label stands 5 pixels right of and below the target: a target at 53, 60 has its label at
    // 58, 65.
    EXPECT_EQ(l.x, (l.frame < 30 ? 40 + (l.frame % 2) * 13 : 40) + 5);
    EXPECT_EQ(l.y, 65);
  }
  int immobile = 0, frozen = 0;
  for (int k = 0; k < 90; ++k) {
    SCOPED_TRACE(k);
    const char* expected = states[k] == 1 ? "Imobility" : states[k] == 2 ? "Freezing" : "";
    EXPECT_EQ(drawn[k], expected);
    immobile += states[k] == 1;
    frozen += states[k] == 2;
  }
  // Without these two checks, the comparison above would also pass if the analyser never reached
  // either state.
  EXPECT_GT(immobile, 10);
  EXPECT_GT(frozen, 10);
  ASSERT_EQ(recorder.first_bytes.size(), 90u);
  for (int k = 0; k < 90; ++k) {
    // Had the label been drawn first, the byte would be 238, which none of the 90 frame numbers
    // equals.
    EXPECT_EQ(recorder.first_bytes[k][0], k) << "recorded before the label was drawn";
  }
  EXPECT_EQ(page.last_frame[0], 0xEE) << "shown with its label";
}

TEST_F(AcquisitionLoopTest, OnlyTargetsInARunningChannelBecomePoints) {
  ASSERT_TRUE(loop.OpenVideoFile("/v.avi"));
  CTrackRecord& track = StartTest(0, "Long", 25);
  // Targets are matched to channels by position alone, so each of these four takes a different
  // path or shows a repeat. Both targets in "左" are kept, in the order in which the detector gave
  // them.
  detector.fixed = {CFakeDetector::Target(200, 50),   // "右" runs no test
                    CFakeDetector::Target(400, 50),   // outside every region
                    CFakeDetector::Target(10, 20),    // "左", twice in one frame
                    CFakeDetector::Target(30, 40)};
  Ticks(1);
  const CTrackPointArray& points = *track.GetPointSet();
  ASSERT_EQ(points.GetCount(), 2);
  EXPECT_EQ(points.GetData()[0].x, 10);
  EXPECT_EQ(points.GetData()[1].x, 30);
  EXPECT_EQ(points.GetData()[1].y, 40);
  EXPECT_TRUE(stopper.stopped.empty());
}

TEST_F(AcquisitionLoopTest, ATestEndsAtItsEndTimeWithOrWithoutItsAnimal) {
  file_rate = 4;
  file_exact_rate = 4.0;
  ASSERT_TRUE(loop.OpenVideoFile("/v.avi"));
  // "左" sees its animal in every frame, "右" never: both end with time 4 s.
  CTrackRecord& seen = StartTest(0, "P", 4);
  CTrackRecord& unseen = StartTest(1, "P", 4);
  detector.fixed = {CFakeDetector::Target(50, 50)};
  // The seventeenth frame is number 16, at 16 / 4 = 4 s. A time equal to the end does not end the
  // test; only a later one does.
  Ticks(17);  // frames at 0 to 4 s: nothing ends
  EXPECT_TRUE(stopper.stopped.empty());
  // Frame 17, at 4.25 s, is added to the track before the end is checked, which is why the track
  // has 18 points.
  Ticks(1);  // 4.25 s
  // The channel without an animal ends in the same tick, so the end cannot depend on a new point.
  EXPECT_EQ(stopper.stopped, (std::vector<int>{0, 1}));
  EXPECT_EQ(seen.GetPointSet()->GetCount(), 18) << "the point past the end stays";
  EXPECT_FLOAT_EQ(seen.GetPointSet()->GetData()[17].time, 4.25f);
  // The track carries its channel's name even though its animal was never found.
  EXPECT_EQ(unseen.GetChannelName(), "右");
  EXPECT_TRUE(map.IsEmpty());
}

TEST_F(AcquisitionLoopTest, TheStateBoxShowsTheChosenChannel) {
  ASSERT_TRUE(loop.OpenVideoFile("/v.avi"));
  // These ticks use up detector calls 0 and 1, so the test's first frame is call 2 and the empty
  // result comes with its second frame.
  Ticks(2);  // the test starts at 0.08 s
  StartTest(0, "Long", 25);
  loop.SetStateBoxChannel(0);
  detector.targets_of = [](int k) {
    if (k == 3) return std::vector<SR_MouseTarget>{};
    return std::vector<SR_MouseTarget>{CFakeDetector::Target(70, 80)};
  };
  Ticks(2);
  ASSERT_EQ(page.target_states.size(), 2u);
  // The first point gives no sample time yet.
  EXPECT_FLOAT_EQ(page.target_states[0].start, 0.08f);
  EXPECT_FLOAT_EQ(page.target_states[0].duration, 0.0f);
  EXPECT_EQ(page.target_states[0].x, 70);
  EXPECT_EQ(page.target_states[0].y, 80);
  // Not found: the time since the start and no position.
  EXPECT_FLOAT_EQ(page.target_states[1].duration, 0.04f);
  EXPECT_EQ(page.target_states[1].x, -1);
  EXPECT_EQ(page.target_states[1].y, -1);
  Ticks(1);
  // The third frame of the test is at 0.16 s, and 0.16 - 0.08 gives 0.08. The missed frame did not
  // reset the duration.
  EXPECT_FLOAT_EQ(page.target_states[2].duration, 0.08f);
  EXPECT_EQ(page.target_states[2].x, 70);

  loop.SetStateBoxChannel(1);  // runs no test
  // A chosen channel without a test adds no entry, so the count stays at 3.
  Ticks(1);
  EXPECT_EQ(page.target_states.size(), 3u);
}

TEST_F(AcquisitionLoopTest, WithoutADetectorFramesAreNeitherAnalysedNorShown) {
  detector.ready = false;
  ASSERT_TRUE(loop.OpenVideoFile("/v.avi"));
  CTrackRecord& track = StartTest(0, "Long", 25);
  Ticks(3);
  EXPECT_EQ(detector.calls, 0);
  EXPECT_EQ(page.frames_shown, 0);
  EXPECT_TRUE(recorder.times.empty());
  EXPECT_TRUE(track.IsTrackSetEmpty());
  // Three frames at 25 fps move the time to 0.12 s, so a file plays on while the detector is not
  // ready.
  EXPECT_FLOAT_EQ(loop.GetCurrentTime(), 0.12f) << "the frames still pass";
}

TEST_F(AcquisitionLoopTest, TicksNeverReenterTheLoop) {
  ASSERT_TRUE(loop.OpenVideoFile("/v.avi"));
  StartTest(0, "P", 25);
  {
    // While this object lives, ticks return before they take a frame; the braces end the pause.
    const CAcquisitionLoop::CPause pause(loop);
    Ticks(3);
    EXPECT_EQ(detector.calls, 0);
    EXPECT_EQ(loop.GetCurrentTime(), 0.0f) << "no frame was taken";
  }
  // A message box inside a stop runs a nested event loop whose ticks come
  // back into the loop.
  stopper.on_stop = [&] { loop.Tick(); };
  // With no frames, the first tick already finds the end of the file.
  file_frames = 0;
  ASSERT_TRUE(loop.OpenVideoFile("/empty.avi"));
  loop.Tick();  // the end of the file stops the test
  EXPECT_EQ(stopper.stopped, std::vector<int>{0});
  EXPECT_FALSE(loop.IsPlaying());
}

TEST_F(AcquisitionLoopTest, TheEndOfTheFileStopsPlaybackAndEveryTest) {
  file_frames = 5;
  ASSERT_TRUE(loop.OpenVideoFile("/v.avi"));
  StartTest(0, "Long", 25);
  StartTest(1, "Long", 25);
  // These use up all five frames, but the end is noticed only by the next grab, so playback still
  // runs until the sixth tick.
  Ticks(5);
  EXPECT_TRUE(loop.IsPlaying());
  Ticks(1);
  EXPECT_FALSE(loop.IsPlaying());
  EXPECT_FALSE(page.timer_running);
  EXPECT_FALSE(page.playing);
  EXPECT_EQ(stopper.stopped, (std::vector<int>{0, 1}));
  // The time is back at 0 once playback has stopped, so the stopper has to get the end time as an
  // argument: 5 / 25 = 0.2 s.
  EXPECT_EQ(loop.GetCurrentTime(), 0.0f);
  // The stops are told where the video ended: after its fifth frame.
  EXPECT_EQ(stopper.source_ends, std::vector<float>{0.2f});
  EXPECT_EQ(stopper.stop_all_calls, 0) << "not the operator's stop";
}

TEST_F(AcquisitionLoopTest, AFrameTakenAloneCountsInTheFileTime) {
  ASSERT_TRUE(loop.OpenVideoFile("/v.avi"));
  Ticks(2);
  CFrameImageBuffer frame(320, 240);
  // Takes the third frame, whose bytes are 2, from the same reader as the ticks. The time moves on
  // by one frame, but the detector is not asked.
  ASSERT_TRUE(loop.TakeOneFrame(frame));
  EXPECT_EQ(frame.GetPixels()[0], 2);
  EXPECT_EQ(page.last_frame[0], 2) << "the frame taken is shown";
  EXPECT_FLOAT_EQ(loop.GetCurrentTime(), 0.12f);
  EXPECT_EQ(detector.calls, 2);
  // The buffer must have the size of the source's frames, here 320 x 240; another size is refused,
  // even a larger one.
  CFrameImageBuffer wrong_size(640, 480);
  EXPECT_FALSE(loop.TakeOneFrame(wrong_size));
}

}  // namespace
