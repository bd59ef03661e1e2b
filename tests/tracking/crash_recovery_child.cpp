// The program's acquisition in a process of its own, for the test that kills
// it in the middle of its tests: the user's database, the platform and the
// experiment the test prepared, the two tracks started together on a video
// file or a simulated camera (recorded), played faster than real time. After
// every frame it writes the time of each track's last point to its standard
// output; the test reads them and kills it with SIGKILL.
//
//   crash_recovery_child <database> <user folder> file|camera <experiment id>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "external/sightrel.h"
#include "model/animal_group_set.h"
#include "model/experiment_info.h"
#include "model/track_record.h"
#include "storage/experiment_result_table.h"
#include "storage/plan_collection.h"
#include "storage/platform_manager.h"
#include "tests/support/scripted_prompt.h"
#include "tests/tracking/acquisition_fixture.h"
#include "tests/tracking/crash_recovery_scene.h"
#include "tracking/channel_test_map.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"
#include "tracking/video_recorder.h"

namespace {

using namespace crash_scene;

// Whatever the program would show goes to standard error, where the test
// looks for it.
class CStandardErrorSink final : public IErrorSink {
 public:
  void Report(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

float LastPointTime(const CTrackRecord& track) {
  const CTrackPointArray* points = track.GetPointSet();
  if (points == nullptr || points->GetCount() == 0) return -1;
  return points->GetData()[points->GetCount() - 1].time;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::filesystem::path database = argv[1];
  const std::filesystem::path user_folder = argv[2];
  const bool camera_test = std::string(argv[3]) == "camera";
  const int experiment_id = std::atoi(argv[4]);
  cv::setNumThreads(0);

  CStandardErrorSink sink;
  CAdoConnection connection(database, sink);
  CPlanCollection plans(connection);
  CTrackingContext context(&plans, sink);
  CPlatformManager platforms(connection);
  std::unique_ptr<CPlatform> platform = platforms.LoadPlatform(kPlatformName);
  if (!platform) return 3;
  context.SetCurrentPlatform(platform.get());
  CAnimalGroupSet groups;
  groups.SetGroup(0, "A", 2, {});
  CTrackManager tracks(connection, context);
  for (const std::string& name : kTracks) {
    auto track = std::make_unique<CTrackRecord>(name.substr(0, name.rfind('-')));
    track->SetTrackName(name);
    tracks.AddTrack(std::move(track), &groups);
  }
  CExperimentResultTable experiments(connection);
  CExperimentInfo experiment(experiment_id);

  CSightrel sightrel;
  ConfigureArenaDetector(sightrel, *platform);
  CSightrelDetector detector([&sightrel] { return &sightrel; });
  CVideoRecorder video_recorder(sink, [&tracks](CTrackRecord& track, const std::string& path) {
    tracks.UpdateVideoRecordFileName(track, path);
  });
  CVideoRecorderFrames recorder(video_recorder);
  CChannelTestMap map(context);
  CFakeTrackPage page;
  CScriptedPrompt prompt;
  CFakeSteadyClock clock;
  const std::chrono::steady_clock::time_point start = clock.now;
  CFakeCamera camera;
  const CGrainyScene scene(platform->VideoWidth, platform->VideoHeight);
  camera.fill = [&](unsigned char* pixels, int copy) {
    scene.Draw(pixels, std::chrono::duration<double>(clock.now - start).count(), copy);
  };
  CAcquisitionLoop loop(context, map, recorder, detector, page, prompt, clock.AsFunction());
  if (camera_test) loop.SetCamera(&camera);
  CChannelTestController controller(loop, tracks, context, prompt, page);
  controller.SetExperimentStore(&experiments, [&experiment] { return &experiment; });
  page.settings.plan_name = kPlanName;
  page.settings.adapt_time_s = kAdaptTimeS;
  page.settings.record_video = true;
  page.settings.user_folder = user_folder;
  page.settings.experiment_name = kExperimentName;

  loop.Play();
  if (!loop.IsPlaying()) return 4;
  if (!controller.StartAllChannelTests(kTracks)) return 5;

  const double fps = camera_test ? kCameraFps : kFileFps;
  const auto frame_period = std::chrono::duration<double>(1.0 / fps / kSpeedUp);
  const auto wall_start = std::chrono::steady_clock::now();
  for (long frame = 1;; ++frame) {
    if (camera_test) clock.Advance(std::chrono::nanoseconds(static_cast<long long>(1e9 / fps)));
    loop.Tick();
    // What the event loop runs once the tick is done: the stores.
    page.RunImmediateCalls();
    if (map.IsEmpty()) {
      std::printf("end\n");
      std::fflush(stdout);
      ::pause();
    }
    std::printf("%.4f %.4f\n", LastPointTime(*tracks.FindTrack(kTracks[0])),
                LastPointTime(*tracks.FindTrack(kTracks[1])));
    std::fflush(stdout);
    std::this_thread::sleep_until(
        wall_start +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame * frame_period));
  }
}
