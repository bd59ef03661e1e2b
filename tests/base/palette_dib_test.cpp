#include "base/palette_dib.h"

#include <gtest/gtest.h>

namespace {

TEST(ShiftColor, LimitsTheShiftSoNoChannelLeavesItsRange) {
  struct Case {
    const char* name;
    ColorRef colour;
    int shift;
    ColorRef expected;
  };
  const Case cases[] = {
      {"cut to the brightest channel", MakeColorRef(240, 240, 240), 30, MakeColorRef(255, 255, 255)},
      {"green limits all three", MakeColorRef(200, 250, 100), 30, MakeColorRef(205, 255, 105)},
      {"darkening limited by the darkest", MakeColorRef(10, 100, 200), -30, MakeColorRef(0, 90, 190)},
      {"no shift", MakeColorRef(1, 2, 3), 0, MakeColorRef(1, 2, 3)},
      {"full shift fits", MakeColorRef(10, 20, 30), 25, MakeColorRef(35, 45, 55)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShiftColor(c.colour, c.shift), c.expected);
  }
}

TEST(LegacyRandom, GivesTheOldRuntimeSequenceWithoutSeed) {
  // The first values of the old C runtime's rand() without srand().
  CLegacyRandom random;
  EXPECT_EQ(random.Next(), 41);
  EXPECT_EQ(random.Next(), 18467);
  EXPECT_EQ(random.Next(), 6334);
  EXPECT_EQ(random.Next(), 26500);
  EXPECT_EQ(random.Next(), 19169);
}

TEST(PaletteDib, RowStrideAndSizeFollowTheBitmapRule) {
  struct Case {
    int width, height, bits, stride, entries;
  };
  const Case cases[] = {{3, 2, 8, 4, 256}, {5, 1, 4, 4, 16}, {33, 3, 1, 8, 2}, {4, 4, 8, 4, 256},
                        {9, 2, 4, 8, 16},  {2, 2, 24, 8, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    CPaletteDib dib;
    dib.Create(c.width, c.height, c.bits);
    EXPECT_EQ(dib.Stride(), c.stride);
    EXPECT_EQ(dib.ImageSize(), c.stride * c.height);
    EXPECT_EQ(dib.PaletteEntryCount(), c.entries);
  }
}

TEST(PaletteDib, KeepsRowsBottomUpAndPacksSmallDepthsHighBitsFirst) {
  CPaletteDib dib;
  dib.Create(3, 2, 8);
  dib.SetPixelIndex(0, 0, 7);  // top-left: the first byte of the last row in memory
  EXPECT_EQ(dib.Bits()[4], 7);
  EXPECT_EQ(dib.Bits()[0], 0);
  dib.SetPixelIndex(5, 0, 9);  // outside: ignored
  EXPECT_EQ(dib.PixelIndex(0, 0), 7);

  CPaletteDib nibbles;
  nibbles.Create(2, 1, 4);
  nibbles.SetPixelIndex(0, 0, 0xA);
  nibbles.SetPixelIndex(1, 0, 0x3);
  EXPECT_EQ(nibbles.Bits()[0], 0xA3);
}

TEST(PaletteDib, BlendsThePaletteInIntegerSteps) {
  CPaletteDib dib;
  dib.Create(1, 1, 8);
  dib.SetPaletteEntry(0, 100, 0, 200);
  dib.SetPaletteEntry(300, 1, 1, 1);  // beyond the entries: ignored
  dib.BlendPalette(MakeColorRef(255, 55, 0), 5);
  // (255*5 + 100*95) / 100 = 107, (55*5) / 100 = 2, (200*95) / 100 = 190
  EXPECT_EQ(dib.PaletteEntry(0), MakeColorRef(107, 2, 190));
  EXPECT_EQ(dib.PaletteEntry(1), MakeColorRef(12, 2, 0));
}

TEST(ButtonTexture, RunsFromBrightLeftToDarkRightWithBoundedNoise) {
  const TextureColors system{MakeColorRef(0, 0, 0), MakeColorRef(128, 128, 128),
                             MakeColorRef(255, 255, 255), MakeColorRef(0, 0, 255)};
  CLegacyRandom random;
  CPaletteDib normal, highlighted;
  const int w = 40, h = 10;
  BuildButtonTextures(w, h, 8, 20, 0, 0, system, random, normal, highlighted);
  // The ramp: shadow at 0, halfway at 64, highlight at 255.
  EXPECT_EQ(normal.PaletteEntry(0), MakeColorRef(0, 0, 0));
  EXPECT_EQ(normal.PaletteEntry(64), MakeColorRef(64, 64, 64));
  EXPECT_EQ(normal.PaletteEntry(255), MakeColorRef(255, 255, 255));
  for (int x = 0; x < w; ++x) {
    const int base = (239 * w - 239 * x) / w;
    for (int y = 0; y < h; ++y) {
      const int index = normal.PixelIndex(x, y);
      ASSERT_GE(index, base) << x << "," << y;
      ASSERT_LE(index, base + 16) << x << "," << y;
    }
  }
  EXPECT_GT(normal.PixelIndex(0, 0), normal.PixelIndex(w - 1, 0));
  // The hover texture: the same pixels, palette blended 20 % toward the selection colour.
  EXPECT_EQ(highlighted.Bits(), normal.Bits());
  EXPECT_EQ(highlighted.PaletteEntry(255), MakeColorRef(204, 204, 255));

  // An unseeded generator gives the same noise every time.
  CLegacyRandom again;
  CPaletteDib second, second_highlighted;
  BuildButtonTextures(w, h, 8, 20, 0, 0, system, again, second, second_highlighted);
  EXPECT_EQ(second.Bits(), normal.Bits());
}

}  // namespace
