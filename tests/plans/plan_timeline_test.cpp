#include "plans/plan_timeline.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

#include "stimulus/stimulus_plan.h"

namespace {

CCountedPtr<CStimulusSignal> Sound(int start, int duration) {
  return CCountedPtr<CStimulusSignal>(new CVoiceStimulus(start, duration, 3, 0, 300));
}

}  // namespace

TEST(PlanTimeline, WorkedExampleOfBarAndHits) {
  // Period 90 over 450 pixels: 5 pixels a second.
  const auto signal = Sound(10, 10);
  const std::optional<BarSpan> bar = SignalBarSpan(*signal, 450, 90);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->x0_px, 50);
  EXPECT_EQ(bar->x1_px, 100);
  struct Case {
    int x_px;
    int second;
    bool hit;
  };
  // A bar's first second never hits (t must exceed the start), its last does.
  const Case cases[] = {{49, 9, false}, {52, 10, false}, {54, 10, false}, {55, 11, true},
                        {57, 11, true},  {99, 19, true},  {100, 20, false}, {101, 20, false}};
  const std::vector<CCountedPtr<CStimulusSignal>> signals = {signal};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x_px);
    EXPECT_EQ(SecondAtPixel(c.x_px, 450, 90), c.second);
    EXPECT_EQ(HitTestSignals(signals, c.x_px, 450, 90).Get(), c.hit ? signal.Get() : nullptr);
  }
}

TEST(PlanTimeline, TruncatesExactlyWhereFloatsWouldNot) {
  // 7 x 100 / 70 is exactly 10: the pixel of second 10 starts there and the
  // second at that pixel is 10, where a float scale could give 9.999.
  const auto signal = Sound(7, 3);
  const std::optional<BarSpan> bar = SignalBarSpan(*signal, 100, 70);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->x0_px, 10);
  EXPECT_EQ(bar->x1_px, 14);  // 10 x 100 / 70 = 14.28
  EXPECT_EQ(SecondAtPixel(10, 100, 70), 7);
  EXPECT_EQ(SecondAtPixel(13, 100, 70), 9);  // 9.1
  // A long period over a narrow row keeps its arithmetic in range.
  const auto late = Sound(INT_MAX - 10, 10);
  const std::optional<BarSpan> far = SignalBarSpan(*late, 1000, INT_MAX);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->x0_px, 999);
  EXPECT_EQ(far->x1_px, 1000);
}

TEST(PlanTimeline, WithoutAPeriodOrWidthNothingIsScaled) {
  const auto signal = Sound(0, 10);
  const std::vector<CCountedPtr<CStimulusSignal>> signals = {signal};
  for (const int period : {0, -1, INT_MIN}) {
    SCOPED_TRACE(period);
    EXPECT_FALSE(SignalBarSpan(*signal, 450, period));
    EXPECT_FALSE(SecondAtPixel(5, 450, period));
    EXPECT_FALSE(HitTestSignals(signals, 5, 450, period));
    EXPECT_TRUE(AxisTicks(450, 60, period).empty());
  }
  EXPECT_FALSE(SignalBarSpan(*signal, 0, 90));
  EXPECT_FALSE(HitTestSignals(signals, 0, 0, 90));
  EXPECT_TRUE(AxisTicks(0, 60, 90).empty());
}

TEST(PlanTimeline, HitTakesTheFirstSignalInListOrder) {
  // Two equal signals held as two objects: the first hits; once it is gone
  // the other still does.
  auto first = Sound(10, 10);
  auto second = Sound(10, 10);
  std::vector<CCountedPtr<CStimulusSignal>> signals = {first, second};
  EXPECT_EQ(HitTestSignals(signals, 60, 450, 90).Get(), first.Get());
  signals.erase(signals.begin());
  EXPECT_EQ(HitTestSignals(signals, 60, 450, 90).Get(), second.Get());
}

TEST(PlanTimeline, AxisHasOneTickPerSecondAlternatingLongAndShort) {
  const std::vector<AxisTick> ticks = AxisTicks(450, 60, 90);
  ASSERT_EQ(ticks.size(), 90u);
  for (int i = 0; i < 90; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ticks[static_cast<std::size_t>(i)].x_px, i * 5);
    EXPECT_EQ(ticks[static_cast<std::size_t>(i)].length_px, i % 2 == 0 ? 30 : 15);
  }
  // Uneven scale: 7 seconds over 10 pixels.
  const std::vector<AxisTick> uneven = AxisTicks(10, 8, 7);
  std::vector<int> xs;
  for (const AxisTick& t : uneven) xs.push_back(t.x_px);
  EXPECT_EQ(xs, (std::vector<int>{0, 1, 2, 4, 5, 7, 8}));
}

TEST(PlanTimeline, SecondsSharingAPixelDrawOneLongTick) {
  // 3 seconds on 2 pixels: seconds 0 and 1 share pixel 0, second 2 (even)
  // is alone on pixel 1.
  const std::vector<AxisTick> ticks = AxisTicks(2, 40, 3);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0].x_px, 0);
  EXPECT_EQ(ticks[0].length_px, 20);
  EXPECT_EQ(ticks[1].x_px, 1);
  EXPECT_EQ(ticks[1].length_px, 20);
  // An odd second alone on its pixel stays short: 4 seconds on 4 pixels.
  const std::vector<AxisTick> even = AxisTicks(4, 40, 4);
  ASSERT_EQ(even.size(), 4u);
  EXPECT_EQ(even[3].length_px, 10);
  // The largest period over a row draws one tick per pixel, not a line per
  // second.
  const std::vector<AxisTick> huge = AxisTicks(300, 40, INT_MAX);
  ASSERT_EQ(huge.size(), 300u);
  for (const AxisTick& t : huge) EXPECT_EQ(t.length_px, 20);
}
