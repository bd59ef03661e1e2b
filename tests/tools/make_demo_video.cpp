// Writes the demo video of two animals side by side, on which the program
// can be tried without a camera or a control box:
//   make_demo_video FILE.avi [SECONDS [FPS]]   (defaults: 120 s at 15 fps)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/demo_video.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s FILE.avi [SECONDS [FPS]]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 120.0;
  const double fps = argc > 3 ? std::atof(argv[3]) : 15.0;
  if (!(seconds >= 1 && seconds <= 3600) || !(fps >= 1 && fps <= 60)) {
    std::fprintf(stderr, "%s: SECONDS must lie in 1..3600 and FPS in 1..60\n", argv[0]);
    return 2;
  }
  if (!SDemoVideo::Write(argv[1], seconds, fps)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  std::printf("%s: %.0f s at %.0f frames per second, 640 x 480\n", argv[1], seconds, fps);
  return 0;
}
