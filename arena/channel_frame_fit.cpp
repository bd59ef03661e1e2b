/*
 * Brings a channel's rectangular contour and its ruler inside a frame and reports which of the two
 * had to change. Each coordinate is clipped to the frame's columns or rows, and an element is
 * written back in place only when that moved something, so a channel that already fits is left
 * untouched.
 */
#include "arena/channel_frame_fit.h"

#include <algorithm>

#include "model/channel.h"
#include "model/region_shape.h"
#include "model/ruler_element.h"

namespace {

// size must be at least 1, because std::clamp needs a lower bound no greater than the upper one;
// FitChannelToFrame turns smaller frames away.
int Clip(long long value, int size) {
  return static_cast<int>(std::clamp<long long>(value, 0, size - 1));
}

bool FitContour(CRegionShape& contour, int width, int height) {
  auto* rect = dynamic_cast<CRectRegionShape*>(&contour);
  if (rect == nullptr) return false;
  rect->Normalize();
  const long long left = rect->GetLeft();
  const long long top = rect->GetTop();
  // Summed as long long, so a rectangle far outside the frame cannot overflow int.
  const long long right = left + rect->GetWidth();
  const long long bottom = top + rect->GetHeight();
  const CRectRegionShape fitted(Clip(left, width), Clip(top, height), Clip(right, width),
                                Clip(bottom, height));
  if (fitted.GetLeft() == left && fitted.GetTop() == top &&
      fitted.GetLeft() + fitted.GetWidth() == right &&
      fitted.GetTop() + fitted.GetHeight() == bottom) {
    return false;
  }
  contour.AssignScaled(fitted, 1.0f, 1.0f);
  return true;
}

bool FitRuler(CRulerElement& ruler, int width, int height) {
  const long long start = ruler.GetStartX();
  const long long end = ruler.GetEndX();
  int fitted_start = Clip(start, width);
  int fitted_end = Clip(end, width);
  const int fitted_y = Clip(ruler.GetY(), height);
  if (fitted_start == fitted_end && start != end) {
    // Wholly beside the frame: moved in against the edge it lay beyond,
    // running the way it ran.
    const int length = static_cast<int>(std::min<long long>(ruler.GetLengthPx(), width - 1));
    const bool beyond_right = std::min(start, end) > width - 1;
    // In a frame 640 wide, a ruler 100 long from 700 to 800 gives near 539 and far 639; one
    // running from 800 to 700 becomes 639 to 539.
    const int near = beyond_right ? width - 1 - length : 0;
    const int far = near + length;
    const bool rightwards = end > start;
    fitted_start = rightwards ? near : far;
    fitted_end = rightwards ? far : near;
  }
  if (fitted_start == start && fitted_end == end && fitted_y == ruler.GetY()) return false;
  ruler.SetScaled(fitted_start, fitted_end, fitted_y, 1.0f);
  return true;
}

}  // namespace

SChannelFit FitChannelToFrame(CChannel& channel, int width, int height) {
  SChannelFit fit;
  if (width < 1 || height < 1) return fit;
  if (const CCountedPtr<CRegionShape> contour = channel.GetShape()) {
    fit.contour_changed = FitContour(*contour, width, height);
  }
  if (const CCountedPtr<CRulerElement> ruler = channel.GetRuler()) {
    fit.ruler_changed = FitRuler(*ruler, width, height);
  }
  return fit;
}
