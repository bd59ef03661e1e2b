/*
 * Places a region and a ruler on a channel, fits them to a frame and compares the resulting
 * geometry and the two change flags with a table. Region edges are clipped one by one, while a
 * ruler lying wholly outside is moved in, so that it keeps a length to measure with.
 */
#include "arena/channel_frame_fit.h"

#include <gtest/gtest.h>

#include <array>

#include "model/channel.h"
#include "model/region_shape.h"
#include "model/ruler_element.h"

namespace {

// A region's left, top, right and bottom, then its ruler's start x, end x
// and y.
using Geometry = std::array<int, 7>;

// Right and bottom are rebuilt as left plus width and top plus height, so edges 10 and 300 stand
// for a width of 290. The shape must be a CRectRegionShape.
Geometry GeometryOf(const CChannel& channel) {
  auto* rect = dynamic_cast<CRectRegionShape*>(channel.GetShape().Get());
  const CCountedPtr<CRulerElement> ruler = channel.GetRuler();
  return {rect->GetLeft(),  rect->GetTop(),     rect->GetLeft() + rect->GetWidth(),
          rect->GetTop() + rect->GetHeight(), ruler->GetStartX(), ruler->GetEndX(),
          ruler->GetY()};
}

// Into a frame of 320 x 240: columns 0 to 319, rows 0 to 239.
TEST(ChannelFrameFit, KeepsWhatFitsAndClipsWhatDoesNot) {
  struct Case {
    const char* name;
    Geometry placed;
    Geometry fitted;
    bool contour_changed, ruler_changed;
  };
  // Clipping alone would turn the ruler 500 to 400 into 319 to 319, with no length. It is shifted
  // by 181 instead, giving 319 to 219, still pointing left. One of length 500 cannot fit and
  // becomes 0 to 319. A region at 400 to 600 does collapse to 319 to 319.
  const Case cases[] = {
      {"inside", {10, 10, 300, 200, 20, 120, 30}, {10, 10, 300, 200, 20, 120, 30}, false, false},
      {"on the last column and row", {0, 0, 319, 239, 0, 319, 239}, {0, 0, 319, 239, 0, 319, 239},
       false, false},
      {"one past the edges", {0, 0, 320, 240, 5, 320, 240}, {0, 0, 319, 239, 5, 319, 239}, true, true},
      {"above and left of the frame (a damaged row)",
       {-10, -5, 50, 60, -20, 30, -3},
       {0, 0, 50, 60, 0, 30, 0},
       true,
       true},
      {"a region wholly beside the frame keeps its column on the edge",
       {400, 10, 600, 200, 20, 120, 30},
       {319, 10, 319, 200, 20, 120, 30},
       true,
       false},
      {"a ruler wholly to the right moves in with its length and direction",
       {10, 10, 100, 100, 500, 400, 50},
       {10, 10, 100, 100, 319, 219, 50},
       false,
       true},
      {"a ruler wholly to the left", {10, 10, 100, 100, -200, -100, 50}, {10, 10, 100, 100, 0, 100, 50},
       false, true},
      {"a ruler longer than the frame is as long as the frame allows",
       {10, 10, 100, 100, 400, 900, 50},
       {10, 10, 100, 100, 0, 319, 50},
       false,
       true},
      {"a ruler below the frame", {10, 10, 100, 100, 20, 120, 300}, {10, 10, 100, 100, 20, 120, 239},
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChannel channel("通道1");
    const Geometry& p = c.placed;
    channel.SetShape(MakeChannelContour(p[0], p[1], p[2], p[3]));
    channel.SetRuler(CCountedPtr<CRulerElement>(new CRulerElement("通道1", p[4], p[5], p[6])));
    // The fit changes the channel in place and reports contour and ruler separately; moving only
    // the ruler's y, as from 300 to 239, also counts as a change.
    const SChannelFit fit = FitChannelToFrame(channel, 320, 240);
    EXPECT_EQ(GeometryOf(channel), c.fitted);
    EXPECT_EQ(fit.contour_changed, c.contour_changed);
    EXPECT_EQ(fit.ruler_changed, c.ruler_changed);
    // Holds for rulers drawn right to left too, so the length does not carry the direction.
    EXPECT_GT(channel.GetRuler()->GetLengthPx(), 0) << "the channel keeps a scale";
    // Role and title must survive the fit, also when the contour was clipped.
    EXPECT_EQ(channel.GetShape()->GetRole(), CRegionShape::kContourRole);
    EXPECT_EQ(channel.GetShape()->GetTitle(), CChannel::kContourTitle);
  }
}

}  // namespace
