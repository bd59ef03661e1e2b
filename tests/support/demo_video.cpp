/*
 * Builds a behaviour script for each of two animals, renders both and joins the pictures side by
 * side in one MJPG file. Write gives both halves the same duration and rate, so frame k shows the
 * same moment in each.
 */
#include "tests/support/demo_video.h"

#include <algorithm>
#include <vector>

#include <opencv2/videoio.hpp>

SAnimalVideoSpec SDemoVideo::AnimalSpec(int side, double seconds, double fps) {
  SAnimalVideoSpec spec;
  spec.fps = fps;
  spec.width = kHalfWidth;
  spec.height = kHeight;
  spec.light_animal = true;
  spec.seed = side == 0 ? 11 : 23;
  // Different habits, so the two rows of results differ: the left animal
  // walks more, the right one freezes more.
  const std::vector<SBout> cycle =
      side == 0 ? std::vector<SBout>{{EBehaviour::kWalk, 5}, {EBehaviour::kGroom, 2}, {EBehaviour::kFreeze, 3}}
                : std::vector<SBout>{{EBehaviour::kFreeze, 4}, {EBehaviour::kWalk, 3}, {EBehaviour::kGroom, 1},
                                     {EBehaviour::kFreeze, 2}};
  double total = 0;
  while (total < seconds) {
    for (const SBout& bout : cycle) {
      if (total >= seconds) break;
      // Cuts the last bout to fit: 12 s on the left gives walk 5, groom 2, freeze 3, walk 2.
      const double length = std::min(bout.duration_s, seconds - total);
      spec.script.push_back({bout.behaviour, length});
      total += length;
    }
  }
  return spec;
}

bool SDemoVideo::Write(const std::string& path, double seconds, double fps) {
  const CAnimalVideo left(AnimalSpec(0, seconds, fps));
  const CAnimalVideo right(AnimalSpec(1, seconds, fps));
  cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                         cv::Size(kWidth, kHeight));
  if (!writer.isOpened()) return false;
  cv::Mat frame(kHeight, kWidth, CV_8UC3);
  const int frames = std::min(left.FrameCount(), right.FrameCount());
  for (int k = 0; k < frames; ++k) {
    // copyTo fills the half in place only while size and type match the column range; otherwise it
    // would allocate a new matrix and leave frame unchanged.
    left.RenderFrame(k).copyTo(frame.colRange(0, kHalfWidth));
    right.RenderFrame(k).copyTo(frame.colRange(kHalfWidth, kWidth));
    writer.write(frame);
  }
  writer.release();
  return true;
}
