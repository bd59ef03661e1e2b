#include "toolbox/stopwatch.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatStopwatchTime, HoursMinutesSecondsAndMilliseconds) {
  const struct {
    std::int64_t ms;
    const char* shown;
  } cases[] = {{0, "00:00:00.000"},
               {50, "00:00:00.050"},
               {1250, "00:00:01.250"},
               {59999, "00:00:59.999"},
               {60000, "00:01:00.000"},
               {3599950, "00:59:59.950"},
               {3600000, "01:00:00.000"},
               {359999950, "99:59:59.950"},
               {360000000, "100:00:00.000"},
               // Past what 32 bits of milliseconds hold (about 596 hours).
               {5000LL * 3600000 + 61001, "5000:01:01.001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(FormatStopwatchTime(c.ms), c.shown);
  }
}

TEST(StopwatchState, CountsTicksWhileRunningAndResetsOnlyWhenStopped) {
  CStopwatchState watch;
  EXPECT_EQ(watch.DisplayText(), "00:00:00.000");
  watch.StartStop();
  for (int i = 0; i < 25; ++i) watch.Tick();
  EXPECT_EQ(watch.DisplayText(), "00:00:01.250");
  EXPECT_FALSE(watch.Reset()) << "running";
  EXPECT_EQ(watch.ElapsedMs(), 1250);
  watch.StartStop();
  EXPECT_FALSE(watch.IsRunning());
  ASSERT_TRUE(watch.Reset());
  EXPECT_EQ(watch.DisplayText(), "00:00:00.00");
  watch.StartStop();
  watch.Tick();
  EXPECT_EQ(watch.DisplayText(), "00:00:00.050");
}

}  // namespace
