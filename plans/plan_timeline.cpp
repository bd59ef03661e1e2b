#include "plans/plan_timeline.h"

#include <algorithm>
#include <climits>

#include "stimulus/stimulus_plan.h"

namespace {

// x x numerator / denominator, truncated, kept inside the int range.
int Scale(long long x, long long numerator, long long denominator) {
  const long long value = x * numerator / denominator;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

std::optional<BarSpan> SignalBarSpan(const CStimulusSignal& signal, int width_px, int period_s) {
  if (period_s <= 0 || width_px <= 0) return std::nullopt;
  return BarSpan{Scale(signal.start, width_px, period_s), Scale(signal.GetEnd(), width_px, period_s)};
}

std::optional<int> SecondAtPixel(int x_px, int width_px, int period_s) {
  if (period_s <= 0 || width_px <= 0) return std::nullopt;
  return Scale(x_px, period_s, width_px);
}

CCountedPtr<CStimulusSignal> HitTestSignals(const std::vector<CCountedPtr<CStimulusSignal>>& signals,
                                            int x_px, int width_px, int period_s) {
  const std::optional<int> t = SecondAtPixel(x_px, width_px, period_s);
  if (!t) return {};
  for (const auto& signal : signals) {
    if (signal && signal->Contains(*t)) return signal;
  }
  return {};
}

std::vector<AxisTick> AxisTicks(int width_px, int height_px, int period_s) {
  std::vector<AxisTick> ticks;
  if (period_s <= 0 || width_px <= 0) return ticks;
  const int long_px = height_px / 2;
  const int short_px = height_px / 4;
  // Second i lies at pixel floor(i x width / period); the seconds of pixel
  // p are those from ceil(p x period / width) up to ceil((p + 1) x period /
  // width) - 1, so each pixel is visited once whatever the period.
  const long long period = period_s;
  const long long width = width_px;
  for (long long p = 0; p < width; ++p) {
    const long long first = (p * period + width - 1) / width;
    if (first >= period) break;
    const long long next = std::min(((p + 1) * period + width - 1) / width, period);
    const bool has_even = first % 2 == 0 || next - first >= 2;
    if (next > first) ticks.push_back({static_cast<int>(p), has_even ? long_px : short_px});
  }
  return ticks;
}
