/*
 * Computes the position a scroll request leads to, working in long long so that sums near the int
 * limits cannot overflow before ToInt clamps them.
 */
#include "tracking/scroll_position.h"

#include <algorithm>
#include <climits>

namespace {

int ToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

}  // namespace

int NewPosition(const ScrollBarInfo& bar, ScrollCode code) {
  const long long minimum = bar.minimum;
  const long long position = bar.position;
  const long long page = bar.page;
  // A range of 0 to 99 with page 10 ends at 90; with page 200 the result is negative and the
  // minimum replaces it.
  const long long last = std::max(minimum, static_cast<long long>(bar.maximum) - page + 1);
  switch (code) {
    case ScrollCode::LineUp: return ToInt(std::max(minimum, position - 1));
    case ScrollCode::LineDown: return ToInt(std::min(position + 1, last));
    case ScrollCode::PageUp: return ToInt(std::max(minimum, position - page));
    case ScrollCode::PageDown: return ToInt(std::min(position + page, last));
    case ScrollCode::ThumbTrack: return bar.track_position;
    case ScrollCode::Top: return bar.minimum;
    case ScrollCode::Bottom: return ToInt(last);
    case ScrollCode::Other: return -1;
  }
  return -1;
}
