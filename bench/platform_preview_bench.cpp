// One tick of the platform page's file preview: grab the next frame of a
// 640x480 XVID video, detect the animals of 4 channels, classify them and
// draw the frame. Measured without widgets (the display is a no-op) and, in
// a second case, with the platform view and its video display window on
// Qt's offscreen platform, painting included. OpenCV's own worker threads
// are switched off, so the figures are for one core.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "arena/expr_platform_presenter.h"
#include "arena/platform_display.h"
#include "arena/ui/expr_platform.h"
#include "base/prompt_service.h"
#include "external/sightrel.h"
#include "model/channel.h"
#include "model/platform.h"
#include "model/region_shape.h"
#include "program/program_objects.h"

namespace {

// Plays a synthetic video through the platform presenter, one timer tick per benchmark iteration.
// The video is written once, on first use, and shared by both benchmarks; each builds a
// four-channel platform on it, makes that the current platform, then selects the tab and opens the
// experiment, in that order. One benchmark gives the presenter a host and do-nothing interfaces,
// the other uses the real view and the program's global objects. Both check that the file source
// is open before ticking, and both leave the rewind at the end of the video out of the timing.
constexpr int kFrames = 300;

// Four quarters, each with a dark animal walking on a lit floor with a grid
// and camera noise; the animals pause now and then, so all three states
// occur.
std::string WriteVideo(const std::filesystem::path& folder) {
  const std::string path = (folder / "four_channels.avi").string();
  cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('X', 'V', 'I', 'D'), 25,
                         cv::Size(640, 480));
  // An empty path tells the callers that the video could not be made; both benchmarks test for it
  // and skip.
  if (!writer.isOpened()) return {};
  // The fixed seed gives the same noise in every run, so figures can be compared.
  cv::RNG rng(7);
  for (int i = 0; i < kFrames; ++i) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(200));
    for (int x = 8; x + 2 <= 640; x += 24) frame.colRange(x, x + 2).setTo(cv::Scalar::all(60));
    // The animals stand at their start for 25 frames out of 75 and otherwise follow i % 40: frame
    // 10 gives step 0, frame 30 gives 30, frame 40 jumps back to 0. The largest step, 39, shifts
    // an animal by 117 pixels across and 39 down, which keeps it inside its quarter.
    const int step = (i / 25) % 3 == 0 ? 0 : i % 40;
    for (int q = 0; q < 4; ++q) {
      const cv::Point centre(80 + (q % 2) * 320 + step * 3, 120 + (q / 2) * 240 + step);
      cv::ellipse(frame, centre, cv::Size(28, 14), 20 + q * 30, 0, 360, cv::Scalar::all(40), cv::FILLED);
    }
    // Noise has negative values, so it is added in signed 16-bit; the conversion back to 8 bits
    // clamps the sum to 0 to 255 instead of wrapping round.
    cv::Mat noise(frame.size(), CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(6));
    cv::Mat sum;
    frame.convertTo(sum, CV_16SC3);
    sum += noise;
    sum.convertTo(frame, CV_8UC3);
    writer.write(frame);
  }
  // Finishes the file before anyone opens it for reading.
  writer.release();
  return path;
}

// A platform of four channels, one per quarter, playing the video; the
// animals are dark, so the grey band is 0 to 100.
std::unique_ptr<CPlatform> FourChannelPlatform(const std::string& video) {
  auto platform = std::make_unique<CPlatform>();
  platform->SetName("BENCH");
  platform->VideoSourceType = 1;
  platform->SetVideoFilePath(video);
  for (int q = 0; q < 4; ++q) {
    auto channel = MakeCounted<CChannel>("通道" + std::to_string(q + 1));
    const int left = (q % 2) * 320;
    const int top = (q / 2) * 240;
    // Leaves a margin of 4 pixels on each side of the quarter: the first runs from (4, 4) to (315,
    // 235) within 0 to 319 and 0 to 239. The raw pointer is only for setting role and title; the
    // counted pointer takes the shape over below.
    auto* rect = new CRectRegionShape(left + 4, top + 4, left + 315, top + 235);
    rect->SetRole(CRegionShape::kContourRole);
    rect->SetTitle(CChannel::kContourTitle);
    channel->SetShape(CCountedPtr<CRegionShape>(rect));
    // The animals are drawn at 40 and the floor at 200, so noise with a deviation of 6 hardly
    // moves either across this limit. The grid lines, drawn at 60, lie inside the band as well.
    channel->HighThreshold = 100;
    channel->LowThreshold = 0;
    platform->AddPlatformChannel(channel);
  }
  return platform;
}

// Owns the platform and the two detectors, which are null until CreateDetectors runs. The index is
// not checked and must be 0 or 1. The managers, tables and camera are reported as null, so the
// presenter runs without a database or a live source.
class CBenchHost final : public IPlatformViewHost {
 public:
  CPlatform* GetCurrentPlatform() override { return platform.get(); }
  void SetCurrentPlatform(std::unique_ptr<CPlatform> p) override { platform = std::move(p); }
  CSightrel* GetDetector(int index) override { return detectors[index].get(); }
  void CreateDetectors() override {
    for (auto& d : detectors) d = std::make_unique<CSightrel>();
  }
  void DeleteDetectors() override {
    for (auto& d : detectors) d.reset();
  }
  int GetExperimentMode() override { return 1; }
  bool IsExperimentStarted() override { return false; }
  int& PlatformModifiedFlags() override { return bits; }
  void AddModifiedFlags(int) override {}
  CExperimentInfo* GetCurrentExperiment() override { return nullptr; }
  CPlatformManager* GetPlatformManager() override { return nullptr; }
  CTrackManager* GetTrackManager() override { return nullptr; }
  CExperimentResultTable* GetExperimentTable() override { return nullptr; }
  CPlatformChangeFlags* GetChangeFlags() override { return nullptr; }
  CCameraFrameSource* GetCamera() override { return nullptr; }
  void FieldColumnsChanged(int) override {}
  void AnimalFieldsChanged() override {}
  void StateThresholdsChanged() override {}

  std::unique_ptr<CPlatform> platform;
  std::unique_ptr<CSightrel> detectors[2];
  int bits = 0;
};

// Ignores StartTimer, so ticks come only from the benchmark's own calls to OnTimer. Counting the
// distance values gives the benchmark a figure that shows whether results got as far as the
// charts.
class CNoView final : public IExprPlatformView {
 public:
  void ShowDefaultPage() override {}
  void DeleteTree() override {}
  void BuildTree(const CPlatform&) override {}
  void ShowRootPage() override {}
  void SetRootName(const std::string&) override {}
  void AddChannelPages(const CChannel&, int) override {}
  void RemoveChannelPages(const std::string&) override {}
  void SetChannelChecked(const std::string&, bool) override {}
  void LockChannelChecks() override {}
  void AddAnimalFieldItem(const CAnimalField&) override {}
  void RemoveAnimalFieldItem(const std::string&) override {}
  void ShowContour(const std::string&, int, int, int, int) override {}
  void SetThreshPagesAlgorithm(int) override {}
  void ClearCharts() override {}
  void AddDistanceValue(int) override { ++chart_values; }
  void AddAreaValue(int) override {}
  void StartTimer(int, int) override {}
  void KillTimer(int) override {}
  int chart_values = 0;
};

class CNoDisplay final : public IPlatformDisplay {
 public:
  void SetFrameSize(int, int) override {}
  void DrawFrame(const unsigned char*, int, int, int) override { ++frames; }
  void ClearFrame() override {}
  void AddShape(const std::string&, const CCountedPtr<CRegionShape>&) override {}
  void AddRuler(const CCountedPtr<CRulerElement>&) override {}
  bool RemoveShape(const std::string&, const std::string&) override { return true; }
  void RemoveRuler(const std::string&) override {}
  void ClearShapes() override {}
  void ClearRulers() override {}
  void SelectShape(const std::string&, const std::string&) override {}
  void SelectRuler(const std::string&) override {}
  void DeselectAll() override {}
  bool FindVideoContour(const std::string&, CCountedPtr<CRegionShape>&) override { return false; }
  void SetEditingLocked(bool) override {}
  void Repaint() override {}
  int frames = 0;
};

// Answers with no value at once, so a run cannot stall waiting for a user.
class CNoDialogs final : public IPlatformDialogs {
 public:
  std::optional<std::string> AskNewPlatformName(bool) override { return std::nullopt; }
  std::optional<std::string> AskPlatformToLoad() override { return std::nullopt; }
  std::optional<AnimalFieldInput> AskAnimalField() override { return std::nullopt; }
};

// Collects the texts so that the benchmark can give them as the reason when the video source does
// not open.
class CSilentPrompt final : public IPromptService {
 public:
  void ShowMessage(const std::string&, const std::string& text, PromptIcon) override { messages += text; }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  std::optional<std::filesystem::path> AskOpenFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::filesystem::path> AskSaveFile(const FileDialogRequest&) override { return std::nullopt; }
  std::string messages;
};

struct Video {
  // Must come before path, whose initialiser writes into this folder. The folder is deleted with
  // the object.
  QTemporaryDir folder;
  std::string path = WriteVideo(folder.path().toStdString());
};

Video& TheVideo() {
  // Lives until the program ends, so the file stays in place for all runs of both benchmarks.
  static Video video;
  return video;
}

// Runs ticks; the tick that rewinds at the end of the file is not counted.
template <typename Tick, typename Counter>
void RunTicks(benchmark::State& state, Tick tick, Counter frame_counter) {
  for (auto _ : state) {
    // With 300 frames this holds when the counter stands at 299. The two extra ticks run with the
    // clock stopped, and each iteration still times exactly one tick. The test is for equality, so
    // the counter has to pass through 299 rather than skip it.
    if (frame_counter() == kFrames - 1) {
      state.PauseTiming();
      tick();  // the last frame
      tick();  // the end: rewinds
      state.ResumeTiming();
    }
    tick();
  }
}

void BM_PreviewTickWithoutWidgets(benchmark::State& state) {
  cv::setNumThreads(0);
  // The first call writes the video, well before the timed loop.
  if (TheVideo().path.empty()) {
    state.SkipWithError("this OpenCV cannot write XVID");
    return;
  }
  CBenchHost host;
  CNoView view;
  CNoDisplay display;
  CNoDialogs dialogs;
  CSilentPrompt prompt;
  // Declared after the five objects it is given, so it is destroyed before them.
  CExprPlatformPresenter presenter(host, view, display, dialogs, prompt);
  // The platform has to be in place before the experiment is opened, since it names the video to
  // play.
  host.SetCurrentPlatform(FourChannelPlatform(TheVideo().path));
  presenter.OnTabChanged(1);
  presenter.OnExperimentOpened();
  if (presenter.GetSourceKind() != CExprPlatformPresenter::kFileSource) {
    state.SkipWithError(prompt.messages.c_str());
    return;
  }
  RunTicks(state, [&] { presenter.OnTimer(0); }, [&] { return presenter.GetFrameCounter(); });
  // Covers the whole run, the untimed ticks at each rewind included.
  state.counters["chart_values"] = view.chart_values;
}
BENCHMARK(BM_PreviewTickWithoutWidgets)->Unit(benchmark::kMillisecond);

void BM_PreviewTickWithDisplay(benchmark::State& state) {
  cv::setNumThreads(0);
  if (TheVideo().path.empty()) {
    state.SkipWithError("this OpenCV cannot write XVID");
    return;
  }
  CExprPlatform view;
  view.resize(1280, 900);
  view.show();
  // release() gives up ownership, because the current platform is kept as a raw pointer outside
  // this function.
  ReplaceCurrentPlatform(FourChannelPlatform(TheVideo().path).release());
  view.Presenter().OnTabChanged(1);
  view.Presenter().OnExperimentOpened();
  // The view's own timer would tick as well; the benchmark ticks by hand.
  view.Timer(0)->stop();
  if (view.Presenter().GetSourceKind() != CExprPlatformPresenter::kFileSource) {
    state.SkipWithError("the video did not open");
    return;
  }
  RunTicks(
      state,
      [&] {
        // Nothing else runs the event loop here, so without processEvents the paint requests would
        // stay queued and the painting would be missing from the figure.
        view.Presenter().OnTimer(0);
        QApplication::processEvents();  // the display's paint
      },
      [&] { return view.Presenter().GetFrameCounter(); });
  // The source is stopped first, while the platform and the detectors it works with still exist.
  // The view itself lives until the function returns.
  view.Presenter().StopVideoSource();
  ReplaceCurrentPlatform(nullptr);
  delete g_pDetector1;
  delete g_pDetector2;
  // The library may call this function again to settle the iteration count; null pointers keep
  // that call from meeting deleted detectors.
  g_pDetector1 = g_pDetector2 = nullptr;
}
BENCHMARK(BM_PreviewTickWithDisplay)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out because widgets need a QApplication that exists before the first benchmark and
// outlives the last. The variable is set before it, as Qt picks its platform during construction;
// the final 0 keeps a value already in the environment, so the run can be put on a real screen.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
