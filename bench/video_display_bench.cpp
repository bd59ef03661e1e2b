// One 640 x 480 camera frame with 16 channel regions and their rulers drawn
// into the video display window, as every tick of a running test does, at
// the track events view's 480 x 360 and the platform view's 640 x 480. At 25
// frames per second a frame must take well under 40 ms of the UI thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <string>

#include "arena/ui/my_video_display_window.h"
#include "model/channel.h"

namespace {

void AddSixteenChannels(CMyVideoDisplayWindow& window) {
  for (int i = 0; i < 16; ++i) {
    const int x = (i % 4) * 160;
    const int y = (i / 4) * 120;
    const std::string name = "通道" + std::to_string(i + 1);
    window.AddShape(name, MakeChannelContour(x + 4, y + 4, x + 156, y + 116));
    window.AddRuler(CCountedPtr<CRulerElement>(new CRulerElement(name, x + 20, x + 120, y + 40)));
  }
  window.SelectShape("通道1", "平台轮廓图");
}

void BM_DrawFrameWith16Channels(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = width * 3 / 4;
  CMyVideoDisplayWindow window;
  window.resize(width, height);
  window.SetDisplaySize(width, height);
  window.SetFrameSize(640, 480);
  AddSixteenChannels(window);
  cv::Mat frame(480, 640, CV_8UC3);
  cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
  for (auto _ : state) {
    window.DrawFrame(frame.data, frame.cols, frame.rows, 0);
    benchmark::DoNotOptimize(window.Picture().constBits());
  }
}
BENCHMARK(BM_DrawFrameWith16Channels)->Arg(480)->Arg(640)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Widgets without a screen; Qt wants a private runtime folder there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QString runtime = QDir::temp().filePath(QStringLiteral("kelvora-bench-runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
  }
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
