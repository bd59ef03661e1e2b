// Two tests running together in a child process (the program's own
// acquisition on a generated video file, or on a simulated camera with its
// recording) are killed with SIGKILL at a given second; the experiment is
// then opened again from "temp.kelvora", as after a crash: each test must
// be back with what was stored, at most a few seconds short of where the
// kill found it, and the operator told.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <opencv2/videoio.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "model/animal_group_set.h"
#include "model/track_record.h"
#include "storage/experiment_file.h"
#include "storage/experiment_result_table.h"
#include "storage/plan_collection.h"
#include "storage/platform_manager.h"
#include "tests/support/test_database.h"
#include "tests/tracking/crash_recovery_scene.h"
#include "tracking/channel_test_controller.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace crash_scene;

struct Case {
  const char* kind;  // "file" or "camera"
  double kill_s;     // the second of the tests the kill comes at
};

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.kind) + "_" + std::to_string(static_cast<int>(info.param.kill_s)) +
         "s";
}

// The times of each track's last point, as the child last reported them.
struct Progress {
  float last[2] = {-1, -1};
  bool ended = false;
};

class CrashRecoveryTest : public testing::TestWithParam<Case> {
 protected:
  bool Camera() const { return std::string(GetParam().kind) == "camera"; }
  double Fps() const { return Camera() ? kCameraFps : kFileFps; }

  // The user folder as the program leaves it once a new experiment has its
  // platform and plan: the experiment row, "temp.kelvora" pointing at it,
  // the platform stored and bound.
  void SetUp() override {
    user = db.folder().path();
    CPlanCollection plans(db.connection());
    StoreSoundPlan(plans, kPlanName, kPeriodS, 10, 10);
    CPlatform platform;
    platform.SetName(kPlatformName);
    const int width = Camera() ? 640 : 320;
    const int height = Camera() ? 480 : 240;
    platform.VideoWidth = width;
    platform.VideoHeight = height;
    platform.VideoSourceType = Camera() ? 0 : 1;
    if (!Camera()) {
      platform.VideoFilePath = (user / "session.avi").string();
      WriteVideo(platform.VideoFilePath, width, height);
    }
    AddArenaChannel(platform, "通道1", 0, 0, width / 2 - 1, height - 1);
    AddArenaChannel(platform, "通道2", width / 2, 0, width - 1, height - 1);
    CPlatformManager platforms(db.connection());
    ASSERT_TRUE(platforms.SaveNewPlatform(platform));
    CExperimentResultTable experiments(db.connection());
    auto experiment = experiments.CreateExperiment();
    ASSERT_NE(experiment, nullptr);
    experiment_id = experiment->id;
    ASSERT_TRUE(experiments.SavePlatformName(experiment_id, kPlatformName));
    ASSERT_TRUE(CExperimentFile(user).New(experiment_id));
  }

  static void WriteVideo(const std::string& path, int width, int height) {
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), kFileFps,
                           cv::Size(width, height));
    ASSERT_TRUE(writer.isOpened());
    cv::Mat frame(height, width, CV_8UC3);
    for (int k = 0; k < kFileFps * kFileSeconds; ++k) {
      DrawArenaScene(frame, Animals(static_cast<double>(k) / kFileFps, width));
      writer.write(frame);
    }
  }

  // Runs the child until both tests are past `kill_s`, then kills it.
  Progress RunAndKill(double kill_s) {
    Progress progress;
    int out[2];
    if (::pipe(out) != 0) {
      ADD_FAILURE() << "pipe";
      return progress;
    }
    const std::string errors = (user / "child-errors.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string database = db.path().string();
    const std::string folder = user.string();
    const std::string id = std::to_string(experiment_id);
    const char* argv[] = {KELVORA_CRASH_CHILD, database.c_str(), folder.c_str(),
                          GetParam().kind,     id.c_str(),       nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, KELVORA_CRASH_CHILD, &actions, nullptr,
                                    const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      ADD_FAILURE() << "cannot start " << KELVORA_CRASH_CHILD;
      return progress;
    }
    std::FILE* lines = ::fdopen(out[0], "r");
    char line[128];
    bool killed = false;
    while (std::fgets(line, sizeof line, lines) != nullptr) {
      if (std::string(line) == "end\n") {
        progress.ended = true;
        break;
      }
      std::sscanf(line, "%f %f", &progress.last[0], &progress.last[1]);
      if (!killed && progress.last[0] >= kill_s && progress.last[1] >= kill_s) {
        ::kill(child, SIGKILL);
        killed = true;
      }
    }
    if (!killed) ::kill(child, SIGKILL);
    std::fclose(lines);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    std::ifstream told(errors);
    std::stringstream text;
    text << told.rdbuf();
    child_errors = text.str();
    return progress;
  }

  CTestDatabase db;
  fs::path user;
  int experiment_id = -1;
  std::string child_errors;
};

TEST_P(CrashRecoveryTest, AKilledTestComesBackWithWhatWasStoredAndTheOperatorIsTold) {
  const double kill_s = GetParam().kill_s;
  const Progress progress = RunAndKill(kill_s);
  ASSERT_FALSE(progress.ended) << "the tests ended before the kill";
  EXPECT_EQ(child_errors, "") << "the child told something";
  for (const float last : progress.last) ASSERT_GE(last, kill_s);

  // The next start: the experiment of "temp.kelvora" is opened.
  CExperimentFile temp(user, user / CExperimentFile::kTempFileName);
  ASSERT_TRUE(temp.Open());
  ASSERT_EQ(temp.GetKey(), experiment_id);
  CPlanCollection plans(db.connection());
  CTrackingContext context(&plans, db.sink);
  CPlatformManager platforms(db.connection());
  CTrackManager tracks(db.connection(), context);
  CExperimentResultTable experiments(db.connection());
  CPlatform* current = nullptr;
  const OpenedExperiment opened =
      experiments.OpenExperiment(temp.GetKey(), platforms, tracks, [&](CPlatform* platform) {
        current = platform;
        context.SetCurrentPlatform(platform);
      });
  ASSERT_NE(opened.info, nullptr);
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(db.sink.texts.empty()) << testing::PrintToString(db.sink.texts);

  // Both tests are back, told together.
  const auto& interrupted = tracks.GetInterruptedTests();
  ASSERT_EQ(interrupted.size(), 2u);
  ASSERT_EQ(tracks.GetTrackCount(), 2);
  const std::string notice = InterruptedTestsText(interrupted);
  const double frame = 1.0 / Fps();
  for (std::size_t i = 0; i < kTracks.size(); ++i) {
    SCOPED_TRACE(kTracks[i]);
    CTrackRecord* track = tracks.FindTrack(kTracks[i]);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(interrupted[i].track_name, kTracks[i]);
    EXPECT_EQ(interrupted[i].planned_s, kAdaptTimeS + kPeriodS);
    EXPECT_NE(notice.find(kTracks[i] + ": 在第"), std::string::npos) << notice;
    EXPECT_TRUE(track->HasData) << "marked tested";
    // At most one store interval short of where the kill found the test
    // (the kill may come one frame after the last report).
    const double stored = track->TrackDuration;
    const double last = progress.last[i];
    EXPECT_LE(stored, last + frame + 1e-3);
    EXPECT_GE(stored, last - CChannelTestController::kRunningStoreIntervalS - frame - 1e-3);
    EXPECT_GT(stored, last - 5.0) << "the goal: at most the last 5 s lost";
    std::printf("[ figures  ] %s kill at %.2f s: %s stored up to %.2f s, %.2f s lost\n",
                GetParam().kind, last, kTracks[i].c_str(), stored, last - stored);

    // One point per frame up to that time, each at its own frame's time.
    ASSERT_TRUE(tracks.LoadTrackSet(*track));
    const CTrackPointArray& points = *track->GetPointSet();
    ASSERT_GT(points.GetCount(), 0);
    const double first = points.GetData()[0].time;
    EXPECT_NEAR(first, Camera() ? frame : 0.0, 1e-4) << "a camera's first frame comes a tick in";
    ASSERT_EQ(points.GetCount(), static_cast<int>(std::lround((stored - first) * Fps())) + 1);
    EXPECT_FLOAT_EQ(points.GetData()[points.GetCount() - 1].time, static_cast<float>(stored));
    if (!Camera()) {
      for (int k = 0; k < points.GetCount(); ++k) {
        ASSERT_EQ(points.GetData()[k].time, static_cast<float>(k / Fps())) << k;
      }
    }
    // States once a window has closed.
    ASSERT_TRUE(tracks.LoadMouseStateSet(*track) || stored < 1.0);
    if (stored >= 1.0) {
      EXPECT_GT(track->GetStateSet()->GetCount(), 0);
    }
    track->ClearTrackSet();

    // A camera test names its recording, which holds what the encoder had
    // handed to the disk by then.
    if (Camera()) {
      EXPECT_EQ(track->VideoRecord, 1);
      const fs::path recording = track->GetVideoRecordFileName();
      ASSERT_FALSE(recording.empty());
      EXPECT_TRUE(fs::exists(recording)) << recording;
      cv::VideoCapture capture(recording.string(), cv::CAP_FFMPEG);
      int frames = 0;
      cv::Mat image;
      while (capture.isOpened() && capture.read(image)) ++frames;
      std::printf("[ figures  ] camera kill at %.2f s: recording %s holds %d frames (%.1f s)\n",
                  last, recording.filename().c_str(), frames, frames / Fps());
      EXPECT_GE(frames, static_cast<int>((last - 5.0) * Fps()));
    }
  }
  // The platform's channels were bound again.
  EXPECT_EQ(tracks.FindTrack(kTracks[1])->GetChannelName(), "通道2");
}

INSTANTIATE_TEST_SUITE_P(Kills, CrashRecoveryTest,
                         testing::Values(Case{"file", 1}, Case{"file", 8}, Case{"file", 60},
                                         Case{"camera", 1}, Case{"camera", 8}, Case{"camera", 60}),
                         CaseName);

}  // namespace
