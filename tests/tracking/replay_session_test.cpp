/*
 * Drives a replay session by hand: ticks stand in for the dialog's timer, a fake view records what
 * would be shown, and a scripted prompt collects the messages. A case picks the track's recording,
 * opens the session, chooses a mode, plays, and then ticks until a video time or the idle state is
 * reached. Re-tests run on top of a playing recording and report a stored result through a
 * callback. Checks look at the timer state, the buttons, the view and the rows in the database.
 */
#include "tracking/replay_session.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/tracking/replay_fixture.h"

namespace {

// Keeps the latest image, buttons and timer period, but the whole sequence of target states. A
// timer_ms of -1 means no timer, both before the first start and after a stop.
class CFakeReplayView final : public IReplayView {
 public:
  void ShowImage(const cv::Mat& picture) override {
    ++images;
    // Copying a cv::Mat only shares its pixels, so without the clone later drawing into the same
    // buffer would alter the picture kept here.
    last_image = picture.clone();
  }
  void ShowTargetState(float start, float sample, int x, int y) override {
    states.push_back({start, sample, x, y});
  }
  void StartTimer(int period_ms) override { timer_ms = period_ms; }
  void StopTimer() override { timer_ms = -1; }
  void SetButtons(const ReplayButtons& b) override { buttons = b; }

  struct State {
    float start, sample;
    int x, y;
  };
  int images = 0;
  cv::Mat last_image;
  std::vector<State> states;
  int timer_ms = -1;
  ReplayButtons buttons;
};

// Members are destroyed in reverse order, so the temporary folder goes last, after the fixture
// that may still use its files. Sessions are locals of the tests and end before the members they
// work with.
class ReplaySessionTest : public testing::Test {
 protected:
  ReplaySessionTest() {
    recording = (dir / "记录.avi").string();
    // Ten seconds at 10 frames per second give 100 frames, longer than the 6 s test, so a re-test
    // can end before the file does. EXPECT is used because gtest's ASSERT macros cannot return
    // from a constructor.
    EXPECT_TRUE(CReplayFixture::WriteRecording(recording, 10));
    EXPECT_TRUE(f.StoreTestedTrack(recording));
  }

  std::unique_ptr<CReplaySession> Open() {
    CReplaySession::Services services{f.context, f.manager, prompt, &f.detector,
                                      [this](CTrackRecord&, bool stored) {
                                        stored_results.push_back(stored);
                                      }};
    auto session = std::make_unique<CReplaySession>(*f.track, services, view);
    session->Open();
    return session;
  }

  // Ticks a playing session until the video time reaches t (or it stops).
  void PlayUntil(CReplaySession& s, float t) {
    // The guard ends the loop if a session neither advances nor stops. The 1e-4 margin absorbs
    // float rounding, so a time of 1.99999 already counts as 2.0 and no extra frame is taken.
    for (int guard = 0; guard < 10000 && s.GetTimerState() != CReplaySession::kIdle &&
                        s.GetVideoTime() < t - 1e-4f;
         ++guard) {
      s.Tick();
    }
  }

  // Reads the column from the database row, not from the track in memory, so a result that was
  // computed but not saved is noticed.
  std::string Stored(const std::string& column) {
    return f.db.QueryText("SELECT \"" + column + "\" FROM \"TrackRecord\" WHERE \"TrackRecordID\" = " +
                          std::to_string(f.track->TrackRecordID));
  }

  CTempDir dir;
  std::string recording;
  CReplayFixture f;
  CScriptedPrompt prompt;
  CFakeReplayView view;
  std::vector<bool> stored_results;
};

TEST_F(ReplaySessionTest, ReTestStartsAtTheVideoTimeAndStopsItselfAtTheEnd) {
  auto s = Open();
  s->SetMode(CReplaySession::kPlayRecording);
  s->Play();
  ASSERT_EQ(s->GetTimerState(), CReplaySession::kPlaying) << testing::PrintToString(prompt.MessageTexts());
  // One tick per frame: 1000 ms / 10 frames per second = 100 ms.
  EXPECT_EQ(view.timer_ms, 100);
  // The third flag is on while a recording plays without a re-test, the fourth while a re-test
  // runs; path replay leaves both off.
  EXPECT_EQ(view.buttons, (ReplayButtons{false, true, true, false}));

  PlayUntil(*s, 2.0f);
  EXPECT_FLOAT_EQ(s->GetVideoTime(), 2.0f);
  s->StartRetest();
  ASSERT_TRUE(s->IsRetestRunning());
  EXPECT_EQ(view.buttons, (ReplayButtons{false, true, false, true}));
  EXPECT_FLOAT_EQ(f.track->StartTime, 2.0f);

  PlayUntil(*s, 9.0f);
  EXPECT_FALSE(s->IsRetestRunning()) << "the test time of 6 s is up at 8 s";
  EXPECT_EQ(s->GetTimerState(), CReplaySession::kPlaying) << "the recording plays on";
  EXPECT_EQ(view.buttons, (ReplayButtons{false, true, true, false}));
  ASSERT_EQ(stored_results, std::vector<bool>{true});
  // The streamed front() is evaluated only when the expectation fails, so it is not called on an
  // empty list.
  EXPECT_TRUE(f.db.sink.texts.empty()) << f.db.sink.texts.front();

  // Frames 20 to 81 of the recording: 8.1 s crossed the end and ended it.
  ASSERT_TRUE(f.manager.LoadTrackSet(*f.track));
  // The set has just been loaded again, so these checks see the stored points. Their times count
  // from the start of the re-test: index 10 is frame 30, at 3.0 s of video and 1.0 s of test.
  const CTrackPointArray& points = *f.track->GetPointSet();
  ASSERT_EQ(points.GetCount(), 62);
  EXPECT_FLOAT_EQ(points.GetAt(0)->time, 0.0f);
  EXPECT_NEAR(points.GetAt(10)->time, 1.0f, 1e-5);
  EXPECT_NEAR(points.GetAt(61)->time, 6.1f, 1e-5);
  // At frame 20 the square's left edge is at 60 + 20 * 4 = 140, and half its width of 30 puts the
  // centre at 155.
  EXPECT_EQ(points.GetAt(0)->x, 60 + 20 * 4 + 15);
  EXPECT_NEAR(std::stof(Stored("TrackDuration")), 6.1f, 1e-4);
  EXPECT_GT(f.db.CountRows("SELECT 1 FROM \"TrackRecord\" WHERE length(\"MouseStateSet\") > 4"), 0);
  // One row per segment of the analyzer; rows left over from the fixture's first test would make
  // the count too high.
  EXPECT_EQ(f.db.CountRows("SELECT 1 FROM \"TrackAnalyze\" WHERE \"TrackRecordID\" = " +
                           std::to_string(f.track->TrackRecordID)),
            f.manager.FindAnalyzer(CReplayFixture::kTrackName)->GetSegmentCount());
  EXPECT_FALSE(view.states.empty());
  EXPECT_FLOAT_EQ(view.states.back().start, 2.0f);
}

TEST_F(ReplaySessionTest, ReTestWithoutTheAnimalStillEndsAtItsTime) {
  const std::string vanishing = (dir / "vanishing.avi").string();
  ASSERT_TRUE(CReplayFixture::WriteRecording(vanishing, 10, [](int k) { return k < 30; }));
  f.track->SetVideoRecordFileName(vanishing);
  auto s = Open();
  s->SetMode(CReplaySession::kPlayRecording);
  s->Play();
  s->StartRetest();
  // The limits 6.05 and 6.15 lie one frame apart, so the re-test must end within that step even
  // though no animal has been seen since frame 29.
  PlayUntil(*s, 6.05f);
  EXPECT_TRUE(s->IsRetestRunning());
  PlayUntil(*s, 6.15f);
  EXPECT_FALSE(s->IsRetestRunning());
  ASSERT_EQ(stored_results, std::vector<bool>{true});
  // Frame 29, at 2.9 s, is the last one with the animal. Frames without it add no point, so the
  // duration is shorter than the 6 s test.
  EXPECT_NEAR(std::stof(Stored("TrackDuration")), 2.9f, 1e-4) << "the last point found";
}

TEST_F(ReplaySessionTest, TimerTicksWhileAReTestStopIsBeingToldAreSkipped) {
  // The animal is never found: the re-test ends at its time with the
  // empty-track message, whose box keeps the dialog's timer ticking.
  const std::string empty = (dir / "nothing.avi").string();
  ASSERT_TRUE(CReplayFixture::WriteRecording(empty, 8, [](int) { return false; }));
  f.track->SetVideoRecordFileName(empty);
  auto s = Open();
  s->SetMode(CReplaySession::kPlayRecording);
  s->Play();
  s->StartRetest();
  // Both start values fail the checks below, so the test cannot pass if the message is never
  // reported.
  float time_inside = -1;
  CReplaySession::TimerState state_inside = CReplaySession::kIdle;
  // The 80-frame file has about 20 frames left at 6 s, so 50 ticks that were not skipped would run
  // it out and leave the session idle.
  f.context.sink.on_report = [&](const std::string&) {
    // More ticks than the rest of the file has frames.
    for (int i = 0; i < 50; ++i) s->Tick();
    time_inside = s->GetVideoTime();
    state_inside = s->GetTimerState();
  };
  PlayUntil(*s, 6.5f);
  // The callback refers to locals of this test while the sink belongs to the fixture, so it is
  // removed before they go.
  f.context.sink.on_report = nullptr;
  EXPECT_EQ(f.context.sink.texts, std::vector<std::string>{CChannelTestMap::kEmptyTrackText});
  EXPECT_EQ(state_inside, CReplaySession::kPlaying) << "the file did not run out inside the box";
  EXPECT_NEAR(time_inside, 6.0f, 0.11f) << "no frame was taken inside the box";
  EXPECT_EQ(s->GetTimerState(), CReplaySession::kPlaying);
  EXPECT_TRUE(stored_results.empty());
}

TEST_F(ReplaySessionTest, StoppingThePlaybackOrReachingTheFileEndStoresTheReTest) {
  struct Case {
    const char* name;
    bool stop_button;
  };
  for (const Case c : {Case{"stop button", true}, Case{"end of the recording", false}}) {
    SCOPED_TRACE(c.name);
    // Both cases share one fixture, so the first case's result would otherwise be counted in the
    // second.
    stored_results.clear();
    const std::string short_one = (dir / "short.avi").string();
    ASSERT_TRUE(CReplayFixture::WriteRecording(short_one, 3));
    f.track->SetVideoRecordFileName(short_one);
    auto s = Open();
    s->SetMode(CReplaySession::kPlayRecording);
    s->Play();
    s->StartRetest();
    PlayUntil(*s, 1.5f);
    if (c.stop_button) {
      s->Stop();
    } else {
      // The file lasts 3 s, so a time of 100 is never reached and the loop ends when the session
      // goes idle.
      PlayUntil(*s, 100);
    }
    EXPECT_EQ(s->GetTimerState(), CReplaySession::kIdle);
    EXPECT_FALSE(s->IsRetestRunning());
    EXPECT_EQ(stored_results, std::vector<bool>{true});
    EXPECT_EQ(view.buttons, (ReplayButtons{true, false, false, false}));
    // The picture shown is the re-tested path, read back after storing.
    EXPECT_GT(f.track->GetPointSet()->GetCount(), 10);
    ASSERT_FALSE(view.last_image.empty());
    // at() takes row, then column: this is x 300, y 115, right of the channel's edge at 280. A
    // recording frame has grey 200 there, while the track picture is white.
    EXPECT_EQ(view.last_image.at<cv::Vec3b>(115, 300), cv::Vec3b(255, 255, 255));
    // countNonZero needs a single channel, so reshape(1) lays the three colours side by side. One
    // value other than 255 proves that something was drawn.
    EXPECT_EQ(cv::countNonZero(view.last_image.reshape(1) != 255) > 0, true);
  }
}

TEST_F(ReplaySessionTest, RecordingsThatCannotBePlayedAreRefused) {
  const std::string small = (dir / "small.avi").string();
  ASSERT_TRUE(CReplayFixture::WriteRecording(small, 1, nullptr, 160, 120));
  const std::string not_video = (dir / "text.avi").string();
  { std::ofstream(not_video) << "no video"; }
  struct Case {
    const char* name;
    int video_record;
    std::string file;
    const char* caption;
    const char* text;
  };
  // A folder exists on disk but gets the same message as a missing file. The last two cases get
  // past that check and fail on opening; the small file is 160 x 120 against the platform's 320 x
  // 240.
  const Case cases[] = {
      {"not recorded", 0, recording, "开始", "该轨迹事件未录像"},
      {"moved", 1, (dir / "gone.avi").string(), "开始", "录像文件已经移动,不在原目录下"},
      {"a folder", 1, dir.path().string(), "开始", "录像文件已经移动,不在原目录下"},
      {"another frame size", 1, small, "打开视频", "打开视频失败"},
      {"not a video", 1, not_video, "打开视频", "打开视频失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompt.log.clear();
    f.track->VideoRecord = c.video_record;
    f.track->SetVideoRecordFileName(c.file);
    auto s = Open();
    s->SetMode(CReplaySession::kPlayRecording);
    s->Play();
    EXPECT_EQ(s->GetTimerState(), CReplaySession::kIdle);
    ASSERT_EQ(prompt.log.size(), 1u);
    EXPECT_EQ(prompt.log[0].caption, c.caption);
    EXPECT_EQ(prompt.log[0].text, c.text);
    EXPECT_EQ(prompt.log[0].icon, PromptIcon::Warning);
    EXPECT_EQ(view.buttons, (ReplayButtons{true, false, false, false}));
  }
}

TEST_F(ReplaySessionTest, PathReplayDrawsTheStoredWalkAndEndsOnTheTrackPicture) {
  auto s = Open();
  ASSERT_EQ(f.track->GetPointSet()->GetCount(), 61);
  // No mode was set, so this also shows that a new session starts in path replay.
  s->Play();
  ASSERT_EQ(s->GetTimerState(), CReplaySession::kReplaying);
  EXPECT_EQ(view.timer_ms, 40);
  EXPECT_EQ(view.buttons, (ReplayButtons{false, true, false, false}));
  const int path_points =
      static_cast<int>(BuildTrackPolyline(f.track->GetPointSet()).size());
  int ticks = 0;
  while (s->GetTimerState() != CReplaySession::kIdle && ticks < 1000) {
    s->Tick();
    ++ticks;
  }
  // A tick advances 25 points and the division rounds up: 51 points leave 50 steps and take 2
  // ticks, 52 points take 3.
  EXPECT_EQ(ticks, (path_points - 1 + 24) / 25);
  EXPECT_EQ(view.buttons, (ReplayButtons{true, false, false, false}));
  // The end shows the whole track picture; the canvas holds the same path.
  cv::Mat expected(CReplayFixture::kHeight, CReplayFixture::kWidth, CV_8UC3);
  ASSERT_TRUE(DrawTrajectory(*f.track, expected, f.platform.get()));
  // NORM_INF is the largest difference of any value, so 0 means the pictures are identical.
  EXPECT_EQ(cv::norm(view.last_image, expected, cv::NORM_INF), 0);
  // The circle closes at angle 2 pi, at x 160 + 70 = 230 and y 120. Colours are in blue, green,
  // red order, so the disc is blue.
  EXPECT_EQ(s->GetCanvas().at<cv::Vec3b>(120, 230), cv::Vec3b(255, 0, 0)) << "end disc at (230, 120)";

  SCOPED_TRACE("no stored path");
  f.track->ClearTrackSet();
  prompt.log.clear();
  s->Play();
  EXPECT_EQ(s->GetTimerState(), CReplaySession::kIdle);
  ASSERT_EQ(prompt.Transcript(),
            std::vector<std::string>{std::string("回放轨迹|") + CReplaySession::kNoPathText});
}

TEST_F(ReplaySessionTest, APlatformRowWithANegativeFrameSizeReplaysWithoutPictures) {
  // The session takes its frame size from the platform when opened, so the values are changed
  // first. Negative sizes count as 0, and the replay must still run down to idle without an OpenCV
  // exception.
  f.platform->VideoWidth = -1;
  f.platform->VideoHeight = -480;
  auto s = Open();
  EXPECT_EQ(s->GetFrameWidth(), 0);
  EXPECT_EQ(s->GetFrameHeight(), 0);
  EXPECT_NO_THROW({
    s->Play();
    for (int i = 0; i < 1000 && s->GetTimerState() != CReplaySession::kIdle; ++i) s->Tick();
  });
  EXPECT_EQ(s->GetTimerState(), CReplaySession::kIdle) << "the replay still ends " << s->GetReplayPosition() << " " << BuildTrackPolyline(f.track->GetPointSet()).size() << " " << view.images;
  s->SetMode(CReplaySession::kPlayRecording);
  EXPECT_NO_THROW(s->Play());
  EXPECT_EQ(s->GetTimerState(), CReplaySession::kIdle) << "no recording has that size";
}

TEST_F(ReplaySessionTest, ClosingIsRefusedWhilePlayingAndEmptiesThePointSetWhenIdle) {
  auto s = Open();
  // Stop at the end of each round brings the session back to idle, which the next mode and the
  // final Close need. A refused Close leaves the points in place.
  for (const auto mode : {CReplaySession::kReplayPath, CReplaySession::kPlayRecording}) {
    SCOPED_TRACE(mode);
    prompt.log.clear();
    s->SetMode(mode);
    s->Play();
    ASSERT_NE(s->GetTimerState(), CReplaySession::kIdle);
    EXPECT_FALSE(s->Close());
    EXPECT_EQ(prompt.Transcript(),
              std::vector<std::string>{"退出|正在回放轨迹或播放录像,请停止后再退出"});
    EXPECT_GT(f.track->GetPointSet()->GetCount(), 0);
    s->Stop();
  }
  EXPECT_TRUE(s->Close());
  EXPECT_EQ(f.track->GetPointSet()->GetCount(), 0);
}

TEST_F(ReplaySessionTest, ReTestThatFoundNothingStoresNothing) {
  const std::string empty = (dir / "empty.avi").string();
  ASSERT_TRUE(CReplayFixture::WriteRecording(empty, 2, [](int) { return false; }));
  f.track->SetVideoRecordFileName(empty);
  auto s = Open();
  s->SetMode(CReplaySession::kPlayRecording);
  s->Play();
  s->StartRetest();
  s->StopRetest();
  EXPECT_TRUE(stored_results.empty());
  EXPECT_EQ(f.context.sink.texts, std::vector<std::string>{CChannelTestMap::kEmptyTrackText});
  // The stored walk ends with point 60 at 6.0 s; the failed re-test must not overwrite that
  // duration.
  EXPECT_NEAR(std::stof(Stored("TrackDuration")), 6.0f, 1e-4) << "the stored track stays";
}

}  // namespace
