#pragma once

// What the crash test and its child process share: the user folder's
// database, the platform of two channels, the plan and the two tracks tested
// together, for a video file or a camera.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tests/tracking/arena_scene.h"

namespace crash_scene {

inline constexpr char kPlatformName[] = "平台1";
inline constexpr char kPlanName[] = "方案";
inline constexpr char kExperimentName[] = "实验";
inline const std::vector<std::string> kTracks = {"A-动物 1-1", "A-动物 2-1"};
inline constexpr int kAdaptTimeS = 2;
inline constexpr int kPeriodS = 70;  // the tests end at 72 s, past every kill
inline constexpr int kFileFps = 16;
inline constexpr int kFileSeconds = 70;
inline constexpr int kCameraFps = 15;
// The child plays its video this many times faster than real time.
inline constexpr double kSpeedUp = 4.0;

// Two animals side by side, one in each half, walking 30 pixels a second
// for 3 s and then still.
inline int WalkX(double t) { return 20 + static_cast<int>(std::lround(30.0 * std::min(t, 3.0))); }
inline std::vector<cv::Point> Animals(double t, int width) {
  return {cv::Point(WalkX(t), 100), cv::Point(width / 2 + WalkX(t), 100)};
}

// Camera frames with the grain of a real sensor, so that the encoder has
// something to write (a clean synthetic picture compresses to nearly
// nothing and would stay in the encoder's buffer).
class CGrainyScene {
 public:
  CGrainyScene(int width, int height) : width_(width), height_(height) {
    cv::RNG rng(7);
    for (int i = 0; i < 8; ++i) {
      cv::Mat grain(height, width, CV_8UC3);
      rng.fill(grain, cv::RNG::UNIFORM, 0, 24);
      grains_.push_back(grain);
    }
  }
  void Draw(unsigned char* pixels, double t, int frame) const {
    cv::Mat image(height_, width_, CV_8UC3, pixels);
    DrawArenaScene(image, Animals(t, width_));
    cv::subtract(image, grains_[static_cast<std::size_t>(frame) % grains_.size()], image);
  }

 private:
  int width_, height_;
  std::vector<cv::Mat> grains_;
};

}  // namespace crash_scene
