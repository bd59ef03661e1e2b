#pragma once

#include <string>

#include "tests/support/animal_video.h"

// The demo arena: two generated animals side by side in one 640 x 480
// video, each in a 320 x 480 half of its own (light animals on a dark
// floor, so a channel's default grey thresholds find them). Each animal
// walks, grooms and freezes in a script of its own, repeated for as long as
// the video lasts. The first experiment of the README and the end-to-end
// test both run on it, with one channel over each half.
struct SDemoVideo {
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr int kHalfWidth = kWidth / 2;

  // The spec of the animal in half `side` (0 left, 1 right) for a video of
  // `seconds` at `fps`.
  static SAnimalVideoSpec AnimalSpec(int side, double seconds, double fps);
  // Writes the video as an MJPG AVI; false when it cannot be written.
  static bool Write(const std::string& path, double seconds, double fps);
};
