/*
 * Checks a buffer of width x height x 3 bytes: it starts at zero, a copy that fits reports the
 * bytes it took, and a refused copy reports 0 and leaves the first byte as it was.
 */
#include "camera/frame_image_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(FrameImageBuffer, StartsZeroFilledAndCopiesTheSizePassed) {
  CFrameImageBuffer buffer(4, 3);
  ASSERT_EQ(buffer.GetByteCount(), 4u * 3u * 3u);
  EXPECT_TRUE(std::all_of(buffer.GetPixels(), buffer.GetPixels() + 36, [](auto b) { return b == 0; }));

  std::vector<unsigned char> frame(36);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i + 1);
  EXPECT_EQ(buffer.CopyFrom(frame.data(), 4, 3), 36u);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.GetPixels()));

  // A smaller copy fills the front and leaves the rest as it was.
  const std::vector<unsigned char> small(2 * 3 * 3, 0xEE);
  EXPECT_EQ(buffer.CopyFrom(small.data(), 2, 3), 18u);
  EXPECT_EQ(buffer.GetPixels()[17], 0xEE);
  // The small copy ends at byte 17 (2 x 3 x 3 = 18 bytes), so byte 18 still holds the first
  // frame's 18 + 1.
  EXPECT_EQ(buffer.GetPixels()[18], 19);
}

TEST(FrameImageBuffer, RefusesCopiesThatWouldOverrun) {
  CFrameImageBuffer buffer(4, 3);
  // 192 bytes cover the largest case, 8 x 8 x 3, so the source is never the shorter side; 4 x 4 x
  // 3 = 48 already exceeds the buffer's 36.
  const std::vector<unsigned char> big(8 * 8 * 3, 0x55);
  struct Case { const char* name; const void* source; int width; int height; };
  const Case cases[] = {
      {"larger frame", big.data(), 8, 8},
      {"one row more", big.data(), 4, 4},
      {"negative width", big.data(), -4, 3},
      {"negative height", big.data(), 4, -3},
      {"null source", nullptr, 4, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buffer.CopyFrom(c.source, c.width, c.height), 0u);
    EXPECT_EQ(buffer.GetPixels()[0], 0);
  }
  CFrameImageBuffer empty(-2, 5);
  EXPECT_EQ(empty.GetByteCount(), 0u);
}

}  // namespace
