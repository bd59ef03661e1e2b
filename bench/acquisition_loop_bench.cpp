// The acquisition loop's per-frame step without widgets: one tick on a
// 640x480 camera frame (the copy out of the shared buffer, the recording,
// the detection, the points and live analysis, the labels) with 1, 4 and
// 16 channels tiling the frame, each holding one animal and running a test.
// Recording on (XVID, the program's recorder) and, for comparison, off.
// OpenCV's own worker threads are switched off, so the figure is for one
// core.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "base/prompt_service.h"
#include "bench/bench_tracking_context.h"
#include "external/sightrel.h"
#include "model/platform.h"
#include "model/region_shape.h"
#include "model/track_record.h"
#include "stimulus/stimulus_plan.h"
#include "tracking/acquisition_loop.h"
#include "tracking/channel_test_map.h"
#include "tracking/track_analyzer.h"
#include "tracking/tracking_context.h"
#include "tracking/video_recorder.h"

namespace {

class CSilentPrompt final : public IPromptService {
 public:
  void ShowMessage(const std::string&, const std::string&, PromptIcon) override {}
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  std::optional<std::filesystem::path> AskOpenFile(const FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> AskSaveFile(const FileDialogRequest&) override {
    return std::nullopt;
  }
};

class CNullView final : public IAcquisitionView {
 public:
  void StartPlaybackTimer(int) override {}
  void StopPlaybackTimer() override {}
  void PrepareDisplay(const CPlatform&, int, int) override {}
  void SetFrameSize(int, int) override {}
  // Marks the pointer as used, so the optimiser may not discard it as a dead value.
  void ShowFrame(const unsigned char* pixels, int, int) override { benchmark::DoNotOptimize(pixels); }
  void ShowTargetState(float, float, int, int) override {}
  void SetVideoSourceText(const std::string&) override {}
  void ClearRecordVideo() override {}
  void ShowPlaying(bool) override {}
  void ClearPicture() override {}
};

// The shared buffer of a camera whose frames come from a short loop of
// prepared frames.
class CLoopingCamera final : public ICameraFrames {
 public:
  // Taken by value and moved on, so a caller that moves its vector in avoids copying about 27 MB
  // of pixels.
  explicit CLoopingCamera(std::vector<std::vector<unsigned char>> frames)
      : frames_(std::move(frames)) {}
  bool IsRunning() const override { return true; }
  int GetWidth() const override { return 640; }
  int GetHeight() const override { return 480; }
  // The destination must have room for a whole frame, 640 * 480 * 3 = 921600 bytes. The index
  // wraps by the modulo, so call 31 gives the first frame again; the list must not be empty.
  bool CopyFrame(unsigned char* destination) override {
    const auto& frame = frames_[next_++ % frames_.size()];
    std::memcpy(destination, frame.data(), frame.size());
    return true;
  }

 private:
  std::vector<std::vector<unsigned char>> frames_;
  std::size_t next_ = 0;
};

class CBenchDetector final : public IFrameDetector {
 public:
  bool IsReady() const override { return true; }
  int Detect(const unsigned char* frame, int width, int height, SR_MouseTarget* targets,
             int capacity) override {
    return sightrel.Sightrel(frame, width, height, targets, capacity);
  }
  void ResampleBackground(const std::string&, const unsigned char*, std::size_t) override {}
  void StartOver(int width, int height) override { sightrel.SetVideoSize(width, height); }
  CSightrel sightrel;
};

// A null recorder stands for the case without recording: AddTrack then reports success, so callers
// carry on as usual, and the other two calls do nothing. The pointer is not owned and must outlive
// this object.
class CBenchRecorder final : public IFrameRecorder {
 public:
  explicit CBenchRecorder(CVideoRecorder* recorder) : recorder_(recorder) {}
  bool AddTrack(CTrackRecord* track, const VideoRecordingSetup& setup) override {
    return recorder_ == nullptr || recorder_->AddTrack(track, setup);
  }
  void WriteFrame(const unsigned char* pixels, float t) override {
    if (recorder_ != nullptr) recorder_->WriteFrame(pixels, t);
  }
  void TrackStopped(CTrackRecord* track) override {
    if (recorder_ != nullptr) recorder_->TrackStopped(track);
  }

 private:
  CVideoRecorder* recorder_;
};

// Animal k of a side x side grid in frame f: walking back and forth in its
// cell, still every other second.
std::vector<unsigned char> MakeFrame(int side, int f) {
  cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(200));
  const int cell_w = 640 / side;
  const int cell_h = 480 / side;
  // With sides 1, 2 and 4 a quarter of the cell width is 160, 80 and 40, so the square is 40
  // pixels in every case and the animals do not shrink as the grid gets finer.
  const int size = std::min(40, cell_w / 4);
  const int phase = f % 30;
  // A triangle wave: 0 at phase 0, 28 at 14, 30 at 15, back to 2 at 29 and 0 again at frame 30.
  // Replaying the 30 frames in a circle therefore shows no jump at the seam.
  const int shift = phase < 15 ? phase * 2 : (30 - phase) * 2;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      // In the smallest cell, 160 x 120, the square reaches at most 40 + 30 + 40 = 110 across and
      // 40 + 40 = 80 down, so it never crosses into a neighbour's channel.
      cv::rectangle(frame, cv::Rect(c * cell_w + cell_w / 4 + shift, r * cell_h + cell_h / 3, size, size),
                    cv::Scalar::all(40), cv::FILLED);
    }
  }
  // A freshly allocated Mat is continuous, so this range is the packed pixels without row padding,
  // as CopyFrame's single memcpy hands them on.
  return std::vector<unsigned char>(frame.datastart, frame.dataend);
}

void BM_AcquisitionStep(benchmark::State& state) {
  cv::setNumThreads(0);
  const int side = static_cast<int>(state.range(0));
  const bool record = state.range(1) != 0;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("kelvora_bench_" + std::to_string(side) + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);

  CBenchTrackingContext context(3600, 1, 10, 20);
  context.platform.SetName("bench");
  CBenchDetector detector;
  CSightrel& sightrel = detector.sightrel;
  sightrel.SetVideoSize(640, 480);
  sightrel.SetMouseColorType(SR_EVEN_BACKGROUND);
  sightrel.SetElectricBandWidth(2);
  sightrel.SetMouseSize(10, 100, 10, 100);
  const int cell_w = 640 / side;
  const int cell_h = 480 / side;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      const std::string name = "C" + std::to_string(r * side + c);
      CCountedPtr<CChannel> channel(new CChannel(name));
      const int x1 = c * cell_w, y1 = r * cell_h, x2 = (c + 1) * cell_w - 1, y2 = (r + 1) * cell_h - 1;
      channel->SetShape(CCountedPtr<CRegionShape>(new CRectRegionShape(x1, y1, x2, y2)));
      context.platform.AddPlatformChannel(channel);
      sightrel.AddChannel(name);
      sightrel.SetContour(name, x1, y1, x2, y2);
      sightrel.SetBinaryMaxThresh(name, 100);
      sightrel.SetBinaryMinThresh(name, 0);
    }
  }

  std::vector<std::vector<unsigned char>> frames;
  for (int f = 0; f < 30; ++f) frames.push_back(MakeFrame(side, f));
  CLoopingCamera camera(std::move(frames));

  CNullErrorSink sink;
  CVideoRecorder video_recorder(sink);
  CBenchRecorder recorder(record ? &video_recorder : nullptr);
  CChannelTestMap map(context);
  CNullView view;
  CSilentPrompt prompt;
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  CAcquisitionLoop loop(context, map, recorder, detector, view, prompt, [&now] { return now; });
  loop.SetCamera(&camera);
  if (!loop.OpenCamera()) {
    state.SkipWithError("camera did not open");
    return;
  }

  std::vector<std::unique_ptr<CTrackRecord>> tracks;
  std::vector<std::unique_ptr<CTrackAnalyzer>> analysers;
  for (int i = 0; i < side * side; ++i) {
    tracks.push_back(std::make_unique<CTrackRecord>("A-动物 " + std::to_string(i + 1)));
    analysers.push_back(std::make_unique<CTrackAnalyzer>(context));
    CTrackRecord& track = *tracks.back();
    track.SetTrackName(track.GetMouseName() + "-1");
    track.SetIOPlanName("P");
    track.FrameRate = 15;
    track.VideoRecord = 1;
    if (!map.Insert(i, &track, analysers.back().get(), 0.0f)) {
      state.SkipWithError("test did not start");
      return;
    }
    VideoRecordingSetup setup{folder, "bench", 640, 480};
    recorder.AddTrack(&track, setup);
  }

  for (auto _ : state) {
    now += std::chrono::nanoseconds(66'666'667);
    loop.Tick();
  }
  state.counters["points"] = tracks.front()->GetPointSet()->GetCount();
  for (auto& track : tracks) recorder.TrackStopped(track.get());
  std::filesystem::remove_all(folder);
}

// Three sides times two recording settings give six cases. The fixed count gives each case the
// same test time and 50 rounds of the 30 frames, so point lists that grow with time stay
// comparable.
BENCHMARK(BM_AcquisitionStep)
    ->ArgsProduct({{1, 2, 4}, {1, 0}})
    ->ArgNames({"side", "record"})
    ->Iterations(1500)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
