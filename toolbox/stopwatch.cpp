/*
 * Turns a tick-counted elapsed time into display text, which Tick and Reset refresh along with the
 * count.
 */
#include "toolbox/stopwatch.h"

#include <cinttypes>
#include <cstdio>

std::string FormatStopwatchTime(std::int64_t elapsed_ms) {
  if (elapsed_ms < 0) elapsed_ms = 0;
  char text[48];
  // Only the hours lack a modulo, so they can pass 99; 3661050 gives 01:01:01.050.
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d.%03d", elapsed_ms / 3600000,
                static_cast<int>(elapsed_ms / 60000 % 60), static_cast<int>(elapsed_ms / 1000 % 60),
                static_cast<int>(elapsed_ms % 1000));
  return text;
}

void CStopwatchState::Tick() {
  elapsed_ms_ += kTickMs;
  display_ = FormatStopwatchTime(elapsed_ms_);
}

bool CStopwatchState::Reset() {
  if (running_) return false;
  elapsed_ms_ = 0;
  display_ = kResetText;
  return true;
}
