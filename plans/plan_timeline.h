#pragma once

#include <optional>
#include <vector>

#include "base/counted_ptr.h"

class CStimulusSignal;

// The geometry of the plan view's timelines: one row per stimulus kind
// showing its signals as bars over one period, and the time axis below them
// with a tick per second. Pixels run from 0 at the left of the row; the
// width is the row's client width. Every conversion truncates, computed in
// integers so that a bar edge and a hit test agree to the pixel. A period of
// 0 or less has no scale: no bars, no ticks, no hits.

// The pixels a signal's bar fills: from start x width / period to
// (start + duration) x width / period.
struct BarSpan {
  int x0_px;
  int x1_px;
};
std::optional<BarSpan> SignalBarSpan(const CStimulusSignal& signal, int width_px, int period_s);

// The second under pixel x: x / width x period, truncated.
std::optional<int> SecondAtPixel(int x_px, int width_px, int period_s);

// The first signal, in list order, whose span holds the second under x
// (start < t < start + duration: a bar's first second never hits, its last
// one does).
CCountedPtr<CStimulusSignal> HitTestSignals(const std::vector<CCountedPtr<CStimulusSignal>>& signals,
                                            int x_px, int width_px, int period_s);

// One line of the axis, from the top down to `length_px`.
struct AxisTick {
  int x_px;
  int length_px;
};
// The ticks of seconds 0 to period - 1 at x = i x width / period: half the
// height for even seconds, a quarter for odd ones. Seconds that fall on the
// same pixel give one tick, the longest of them, so a long period over a
// narrow row draws at most one line per pixel.
std::vector<AxisTick> AxisTicks(int width_px, int height_px, int period_s);
