/*
 * Checks the position a scroll bar moves to for each kind of request, from a table of bar states
 * and expected results. A result is held between the minimum and the last position that still
 * fills the page, max - page + 1, here 300 - 100 + 1 = 201. The extreme bars check the same limits
 * when the page exceeds the content and when the sums come close to the int range.
 */
#include "tracking/scroll_position.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(NewPosition, EveryScrollRequest) {
  // A content of 300 pixels seen 100 at a time: positions 1 to 201.
  const ScrollBarInfo middle{1, 300, 100, 50, 120};
  // A page up gives 150 - 100 = 50. A page down would reach 250 and is cut to 201.
  const ScrollBarInfo near_end{1, 300, 100, 150, 0};
  const ScrollBarInfo at_top{1, 300, 100, 1, 0};
  const ScrollBarInfo at_end{1, 300, 100, 201, 0};
  // More page than content: nowhere to go but the minimum.
  const ScrollBarInfo all_shown{1, 100, 200, 1, 1};
  // The last position is INT_MAX itself, one step ahead, so a sum formed carelessly would
  // overflow.
  const ScrollBarInfo huge{1, INT_MAX, 1, INT_MAX - 1, 0};
  const struct {
    const char* name;
    ScrollBarInfo bar;
    ScrollCode code;
    int expected;
  } cases[] = {
      {"line up", middle, ScrollCode::LineUp, 49},
      {"line up at the top", at_top, ScrollCode::LineUp, 1},
      {"line down", middle, ScrollCode::LineDown, 51},
      {"line down at the end", at_end, ScrollCode::LineDown, 201},
      {"page up", near_end, ScrollCode::PageUp, 50},
      {"page up past the top", middle, ScrollCode::PageUp, 1},
      {"page down", middle, ScrollCode::PageDown, 150},
      {"page down past the end", near_end, ScrollCode::PageDown, 201},
      {"thumb track", middle, ScrollCode::ThumbTrack, 120},
      {"top", middle, ScrollCode::Top, 1},
      {"bottom", middle, ScrollCode::Bottom, 201},
      {"any other request", middle, ScrollCode::Other, -1},
      {"line down with everything shown", all_shown, ScrollCode::LineDown, 1},
      {"page down with everything shown", all_shown, ScrollCode::PageDown, 1},
      {"bottom with everything shown", all_shown, ScrollCode::Bottom, 1},
      {"line down at the end of the int range", huge, ScrollCode::LineDown, INT_MAX},
      {"page down at the end of the int range", huge, ScrollCode::PageDown, INT_MAX},
  };
  // The -1 expected for other requests lies below each minimum here, so it can't be mistaken for a
  // position.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NewPosition(c.bar, c.code), c.expected);
  }
}

}  // namespace
