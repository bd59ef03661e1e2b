// Detection of one 640x480 frame with 1, 4 and 16 channels tiling it, each
// holding one animal, on a grid floor with camera noise. OpenCV's own worker
// threads are switched off, so the figure is for one core.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "external/sightrel.h"

namespace {

std::vector<unsigned char> MakeFrame(int columns, int rows, int shift_px, int seed) {
  cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(200));
  const int cell_w = 640 / columns;
  const int cell_h = 480 / rows;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // At most ten targets are reported per frame; with sixteen channels
      // every other one holds an animal, so all sixteen are examined.
      if (rows * columns > 10 && (r + c) % 2 == 1) continue;
      const cv::Point centre(c * cell_w + cell_w / 2 + shift_px, r * cell_h + cell_h / 2);
      cv::ellipse(frame, centre, cv::Size(std::min(30, cell_w / 5), std::min(16, cell_h / 6)), 20,
                  0, 360, cv::Scalar::all(50), cv::FILLED);
    }
  }
  for (int x = 8; x + 2 <= 640; x += 24) frame.colRange(x, x + 2).setTo(cv::Scalar::all(50));
  cv::Mat noise(frame.size(), CV_16SC3);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(8));
  cv::Mat sum;
  frame.convertTo(sum, CV_16SC3);
  sum += noise;
  sum.convertTo(frame, CV_8UC3);
  return std::vector<unsigned char>(frame.datastart, frame.dataend);
}

void BM_DetectFrame(benchmark::State& state) {
  cv::setNumThreads(0);
  const int side = static_cast<int>(state.range(0));  // channels per row and per column
  CSightrel detector;
  detector.SetVideoSize(640, 480);
  detector.SetMouseColorType(SR_EVEN_BACKGROUND);
  detector.SetElectricBandWidth(2);
  detector.SetMouseSize(10, 100, 10, 100);
  const int cell_w = 640 / side;
  const int cell_h = 480 / side;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      const std::string name = "C" + std::to_string(r * side + c);
      detector.AddChannel(name);
      detector.SetContour(name, c * cell_w, r * cell_h, (c + 1) * cell_w - 1, (r + 1) * cell_h - 1);
      detector.SetBinaryMaxThresh(name, 100);
      detector.SetBinaryMinThresh(name, 0);
    }
  }
  // Two frames in turn, the animals a few pixels apart, so the area change
  // is computed on every frame.
  const std::vector<unsigned char> frames[2] = {MakeFrame(side, side, 0, 1),
                                                MakeFrame(side, side, 4, 2)};
  SR_MouseTarget targets[20];
  int found = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    found = detector.Sightrel(frames[i++ & 1].data(), 640, 480, targets, 20);
    benchmark::DoNotOptimize(targets);
  }
  state.counters["targets"] = found;
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectFrame)->ArgName("side")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
