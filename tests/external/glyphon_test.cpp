#include "external/glyphon.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Box { int left = kWidth, top = kHeight, right = -1, bottom = -1; int count = 0; };

// The bounding box of the pixels that are no longer the background grey.
Box ChangedPixels(const std::vector<unsigned char>& frame) {
  Box box;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char* p = &frame[(y * kWidth + x) * 3];
      if (p[0] == 100 && p[1] == 100 && p[2] == 100) continue;
      ++box.count;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

TEST(Glyphon, DrawsTheLabelBelowAndRightOfItsPosition) {
  std::vector<unsigned char> frame(kWidth * kHeight * 3, 100);
  GlyphonDrawText(frame.data(), kWidth, kHeight, "Fr", 10, 8, 2, 15.0f, 0.1f, 10.0f);
  const Box box = ChangedPixels(frame);
  ASSERT_GT(box.count, 20);
  EXPECT_GE(box.left, 9);
  EXPECT_GE(box.top, 7);
  EXPECT_LE(box.bottom, 8 + 15 + 2);
  // Two letters of about 10 pixels plus the gap.
  EXPECT_LE(box.right, 10 + 2 * 12 + 4);
}

TEST(Glyphon, ClipsAtTheFrameEdgeAndIgnoresBadInput) {
  std::vector<unsigned char> frame(kWidth * kHeight * 3, 100);
  // Starting near the bottom-right corner and beyond it must not write past
  // the buffer (the sanitizer build checks this).
  GlyphonDrawText(frame.data(), kWidth, kHeight, "Immobility", kWidth - 5, kHeight - 5, 2, 15.0f,
                  0.1f, 15.0f);
  GlyphonDrawText(frame.data(), kWidth, kHeight, "Freezing", -30, -30, 2, 15.0f, 0.1f, 15.0f);
  GlyphonDrawText(frame.data(), kWidth, kHeight, "x", 0, 0, 0, -1.0f, 1e30f, 0.0f);
  const std::vector<unsigned char> before = frame;
  GlyphonDrawText(frame.data(), kWidth, kHeight, nullptr, 5, 5, 2, 15.0f, 0.1f, 10.0f);
  GlyphonDrawText(frame.data(), kWidth, kHeight, "", 5, 5, 2, 15.0f, 0.1f, 10.0f);
  GlyphonDrawText(static_cast<unsigned char*>(nullptr), kWidth, kHeight, "x", 5, 5, 2, 15.0f, 0.1f,
                  10.0f);
  GlyphonDrawText(frame.data(), 0, kHeight, "x", 5, 5, 2, 15.0f, 0.1f, 10.0f);
  EXPECT_EQ(frame, before);
}

// The red pixels a label leaves in a frame of w x h, grey 100 elsewhere.
int RedPixels(const std::vector<unsigned char>& frame) {
  int count = 0;
  for (std::size_t i = 0; i + 2 < frame.size(); i += 3) {
    if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 255) ++count;
  }
  return count;
}

TEST(Glyphon, ALabelBesideAnAnimalAtTheEdgeIsMovedWhollyIntoTheFrame) {
  constexpr int w = 320;
  constexpr int h = 240;
  struct Case {
    const char* text;
    float advance;
  };
  // The track page's labels and the platform preview's.
  const Case labels[] = {{"Freezing", 10.0f}, {"Imobility", 10.0f}, {"Immobility", 15.0f}};
  // Beside an animal near each edge, as the callers place them.
  const std::pair<int, int> animals[] = {{w - 2, 120}, {160, h - 2}, {w - 1, h - 1}, {3, 3}, {-10, -10}};
  for (const Case& c : labels) {
    std::vector<unsigned char> whole(static_cast<std::size_t>(w) * h * 3, 100);
    GlyphonDrawText(whole.data(), w, h, c.text, 40, 100, 2, 15.0f, 0.1f, c.advance);
    const int expected = RedPixels(whole);
    ASSERT_GT(expected, 100) << c.text;
    for (const auto& [ax, ay] : animals) {
      SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(ax) + "," + std::to_string(ay));
      std::vector<unsigned char> frame(whole.size(), 100);
      GlyphonDrawTextInFrame(frame.data(), w, h, c.text, ax + 5, ay + 5, 2, 15.0f, 0.1f,
                             c.advance);
      EXPECT_EQ(RedPixels(frame), expected) << "nothing of it is cut";
    }
  }
  // A label that is not near an edge stays where it was put.
  int x = 100;
  int y = 50;
  GlyphonFitInFrame(w, h, "Freezing", 2, 15.0f, 0.1f, 10.0f, x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(100, 50));
}

}  // namespace
