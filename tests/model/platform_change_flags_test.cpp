/*
 * Checks the change bits kept per channel name: added bits are ORed together, and separate queries
 * tell whether anything changed and whether the scale is affected.
 */
#include "model/platform_change_flags.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformChangeFlags, BitsAreOredPerChannel) {
  CPlatformChangeFlags flags;
  EXPECT_EQ(flags.GetFlags("never"), 0);
  EXPECT_FALSE(flags.AnyChanged());
  flags.AddFlags("A", CHANNEL_MOD_RECT);
  flags.AddFlags("A", CHANNEL_MOD_THRESHOLDS);
  // Both bits together, so the second call added to the first and did not replace it.
  EXPECT_EQ(flags.GetFlags("A"), 0x402);
  EXPECT_EQ(flags.GetFlags("a"), 0);  // names compare exactly
  EXPECT_TRUE(flags.AnyChanged());
  EXPECT_FALSE(flags.AnyScaleChanged());
  flags.Clear();
  EXPECT_FALSE(flags.AnyChanged());
  EXPECT_EQ(flags.GetFlags("A"), 0);
}

TEST(PlatformChangeFlags, ScaleChangesAreTheRulerAndItsLength) {
  for (int bit : {CHANNEL_MOD_RULER, CHANNEL_MOD_CALIBRATION}) {
    SCOPED_TRACE(bit);
    // A new object for each bit shows that either one is enough alone.
    CPlatformChangeFlags flags;
    flags.AddFlags("B", bit);
    EXPECT_TRUE(flags.AnyScaleChanged());
  }
  CPlatformChangeFlags flags;
  flags.AddFlags("C", 0);
  EXPECT_FALSE(flags.AnyChanged());  // an entry of 0 is no change
}

}  // namespace
