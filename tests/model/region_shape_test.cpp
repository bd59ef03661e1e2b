/*
 * Checks a rectangular region shape and the collection that files such shapes under a channel
 * name. A rectangle keeps its two corners as they were set next to a box of left, top, width and
 * height, and many tests turn on when the two are brought back into line. Scaled copies divide the
 * corners and AssignScaled multiplies them back. The collection shares shapes by counted pointer,
 * tells them apart by object and not by content, and remembers one selected shape.
 */
#include "model/region_shape.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "model/shape_collection.h"

namespace {

// Width and height are signed, since a drag can leave a box with a negative width.
struct Box {
  int left, top, width, height;
};

void ExpectBox(const CRectRegionShape& s, Box want) {
  EXPECT_EQ(s.GetLeft(), want.left);
  EXPECT_EQ(s.GetTop(), want.top);
  EXPECT_EQ(s.GetWidth(), want.width);
  EXPECT_EQ(s.GetHeight(), want.height);
}

CCountedPtr<CRegionShape> Rect(int x1, int y1, int x2, int y2) {
  return CCountedPtr<CRegionShape>(new CRectRegionShape(x1, y1, x2, y2));
}

}  // namespace

TEST(RectRegionShape, CornersInAnyOrderNormalise) {
  const struct {
    const char* name;
    int x1, y1, x2, y2;
  } cases[] = {{"top-left first", 100, 100, 200, 200},
               {"bottom-right first", 200, 200, 100, 100},
               {"bottom-left first", 100, 200, 200, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CRectRegionShape s(c.x1, c.y1, c.x2, c.y2);
    ExpectBox(s, {100, 100, 100, 100});
    EXPECT_EQ(s.GetPoint(0), (ShapePoint{c.x1, c.y1}));  // corners kept as set
    EXPECT_EQ(s.GetPoint(1), (ShapePoint{c.x2, c.y2}));
    EXPECT_EQ(s.GetColour(), 0xFFFFu);
    EXPECT_EQ(s.GetRole(), 1);
    EXPECT_FALSE(s.IsSelected());
  }
  // Corners 0 and 1 are the only points. The cast to void discards the result, which is never
  // produced.
  EXPECT_THROW((void)CRectRegionShape(0, 0, 1, 1).GetPoint(2), std::out_of_range);
}

TEST(RectRegionShape, HandlesClockwiseFromTopLeft) {
  CRectRegionShape s(200, 160, 101, 51);  // left 101, top 51, width 99, height 109
  s.SetSelected(true);
  // Even indexes are corners, odd ones the middles of the sides. Middles round down: x is 101 + 99
  // / 2 = 150 and y is 51 + 109 / 2 = 105.
  const ShapePoint want[8] = {{101, 51},  {150, 51},  {200, 51}, {200, 105},
                              {200, 160}, {150, 160}, {101, 160}, {101, 105}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.GetHandle(i), want[i]);
  }
  // Selecting resets the corners to the normalised rectangle.
  EXPECT_EQ(s.GetPoint(0), (ShapePoint{101, 51}));
  EXPECT_EQ(s.GetPoint(1), (ShapePoint{200, 160}));
}

TEST(RectRegionShape, ContainsEdgesButHitTestExcludesThem) {
  CRectRegionShape s(100, 100, 200, 200);
  s.SetSelected(true);
  // Contains counts the edges as inside, while the hit test looks for a handle first and then for
  // the interior without its edges, reported as -1. A handle's box runs from 3 before its centre
  // to 2 after it: around 100, 97 is a hit and 103 is not.
  const struct {
    const char* name;
    int x, y;
    bool contains, hit;
    int handle;
  } cases[] = {
      {"top edge between handles", 125, 100, true, false, 0},
      {"right edge between handles", 200, 125, true, false, 0},
      {"bottom-right corner", 200, 200, true, true, 4},
      {"handle box left/top edge", 97, 97, false, true, 0},
      {"handle box right edge is outside", 103, 100, true, false, 0},
      {"top middle handle", 151, 102, true, true, 1},
      {"left middle handle", 98, 150, false, true, 7},
      {"interior", 120, 130, true, true, -1},
      {"outside", 250, 250, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.Contains(c.x, c.y), c.contains);
    // A miss must leave the output alone, so 42 has to survive it.
    int handle = 42;
    EXPECT_EQ(s.HitTestHandle(c.x, c.y, handle), c.hit);
    EXPECT_EQ(handle, c.hit ? c.handle : 42);
  }
}

TEST(RectRegionShape, NarrowShapeReportsTheLowerHandle) {
  CRectRegionShape s(100, 100, 104, 140);
  s.SetSelected(true);
  int handle = -5;
  // Handles 0, 1 and 2 sit at x 100, 102 and 104, so their boxes overlap. The lowest index wins,
  // which keeps the answer the same however narrow the shape is.
  ASSERT_TRUE(s.HitTestHandle(102, 100, handle));  // in the boxes of 0, 1 and 2
  EXPECT_EQ(handle, 0);
  ASSERT_TRUE(s.HitTestHandle(104, 101, handle));  // boxes of 1 and 2
  EXPECT_EQ(handle, 1);
}

// Corners come from stored rows and may be any int.
TEST(RectRegionShape, HitTestAtTheEndsOfTheIntRange) {
  // A handle's box reaches 3 beyond its centre, and INT_MIN - 3 or INT_MAX + 3 overflows an int,
  // which is undefined in C++. The bounds need a wider type or a comparison that avoids the sum.
  const struct {
    const char* name;
    int x1, y1, x2, y2;
    int x, y;
    int handle;
  } cases[] = {
      {"top-left handle at INT_MIN", INT_MIN, INT_MIN, 0, 0, INT_MIN, INT_MIN, 0},
      {"top-right handle at INT_MAX", 0, 0, INT_MAX, 10, INT_MAX, 0, 2},
      {"bottom-right handle at INT_MAX", 0, 0, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CRectRegionShape s(c.x1, c.y1, c.x2, c.y2);
    int handle = 42;
    ASSERT_TRUE(s.HitTestHandle(c.x, c.y, handle));
    EXPECT_EQ(handle, c.handle);
  }
}

TEST(RectRegionShape, CursorsFollowTheHandles) {
  // The table begins with handle -1, the interior, hence the index h + 1. Handles 4 apart lie
  // opposite each other and share a cursor, such as 0 and 4.
  const ShapeCursor want[9] = {ShapeCursor::SizeAll,  ShapeCursor::SizeNwSe, ShapeCursor::SizeNS,
                               ShapeCursor::SizeNeSw, ShapeCursor::SizeWE,   ShapeCursor::SizeNwSe,
                               ShapeCursor::SizeNS,   ShapeCursor::SizeNeSw, ShapeCursor::SizeWE};
  for (int h = -1; h < 8; ++h) EXPECT_EQ(CursorForHandle(h), want[h + 1]) << h;
}

TEST(RectRegionShape, MoveStaysInsideTheVideo) {
  // For corners given top-left first, touching the border is allowed and passing it is not: 600 +
  // 40 = 640 moves, 600 + 41 = 641 is refused. A refused move changes nothing, and it is not
  // shortened to fit.
  const struct {
    const char* name;
    int x1, y1, x2, y2, dx, dy;
    bool moved;
    Box want;
  } cases[] = {
      {"start would go left of 0", 100, 100, 200, 200, -150, 0, false, {100, 100, 100, 100}},
      {"start reaches 0", 100, 100, 200, 200, -100, 0, true, {0, 100, 100, 100}},
      {"end reaches 640", 500, 10, 600, 20, 40, 0, true, {540, 10, 100, 10}},
      {"end would pass 640", 500, 10, 600, 20, 41, 0, false, {500, 10, 100, 10}},
      {"end would pass 480", 10, 400, 20, 470, 0, 11, false, {10, 400, 10, 70}},
      {"tests the corners as set", 200, 200, 100, 100, -150, 0, true, {-50, 100, 100, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRectRegionShape s(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(s.Move(c.dx, c.dy), c.moved);
    ExpectBox(s, c.want);
  }
}

TEST(RectRegionShape, DraggingEachHandleKeepsTheOppositeSides) {
  // Corner handles move two sides, middle handles only one and ignore the other coordinate. Handle
  // 0 dragged to (90, 80) gives a width of 200 - 90 = 110 and a height of 200 - 80 = 120; handle 1
  // takes just the y of 80 and leaves x alone.
  const struct {
    int handle;
    ShapePoint p;
    Box want;
  } cases[] = {
      {0, {90, 80}, {90, 80, 110, 120}},   {1, {0, 80}, {100, 80, 100, 120}},
      {2, {250, 80}, {100, 80, 150, 120}}, {3, {250, 0}, {100, 100, 150, 100}},
      {4, {250, 260}, {100, 100, 150, 160}}, {5, {0, 260}, {100, 100, 100, 160}},
      {6, {90, 260}, {90, 100, 110, 160}}, {7, {90, 0}, {90, 100, 110, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handle);
    // A new rectangle for each row, so one drag does not build on the last.
    CRectRegionShape s(100, 100, 200, 200);
    s.SetSelected(true);
    s.MoveHandle(c.p, c.handle);
    ExpectBox(s, c.want);
  }
  CRectRegionShape s(100, 100, 200, 200);
  EXPECT_THROW(s.MoveHandle({1, 1}, 8), std::out_of_range);
  EXPECT_THROW(s.MoveHandle({1, 1}, -1), std::out_of_range);
  // The bad index is rejected before any side moves.
  ExpectBox(s, {100, 100, 100, 100});
}

TEST(RectRegionShape, HandleDraggedPastTheOppositeSideNormalisesOnMove) {
  CRectRegionShape s(100, 100, 200, 200);
  s.SetSelected(true);
  // The right side lands left of the left side, so the width is 50 - 100 = -50 and Contains finds
  // no point inside. The box stays like this during the drag; even a move by (0, 0) then swaps the
  // sides and gives left 50, width 50.
  s.MoveHandle({50, 150}, 3);
  ExpectBox(s, {100, 100, -50, 100});
  EXPECT_EQ(s.GetPoint(0), (ShapePoint{100, 100}));
  EXPECT_EQ(s.GetPoint(1), (ShapePoint{50, 200}));
  EXPECT_FALSE(s.Contains(75, 150));
  ASSERT_TRUE(s.Move(0, 0));
  ExpectBox(s, {50, 100, 50, 100});
}

TEST(RectRegionShape, ScaledCopiesRoundTrip) {
  CRectRegionShape video(0x123456, 101, 51, 301, 151);
  video.SetTitle("平台轮廓图");
  video.SetRole(0);
  // Dividing by the factor drops the fraction: 101 / 2 becomes 50 and 301 / 2 becomes 150. Title,
  // role and colour come along, the selection does not.
  const CCountedPtr<CRegionShape> display = MakeScaledRectShape(video, 2.0f, 2.0f);
  ASSERT_TRUE(display);
  EXPECT_EQ(display->GetPoint(0), (ShapePoint{50, 25}));
  EXPECT_EQ(display->GetPoint(1), (ShapePoint{150, 75}));
  EXPECT_EQ(display->GetTitle(), "平台轮廓图");
  EXPECT_EQ(display->GetRole(), 0);
  EXPECT_EQ(display->GetColour(), 0x123456u);
  EXPECT_FALSE(display->IsSelected());

  // Multiplying back gives 100 where 101 stood before, so the pixel lost in the division does not
  // return.
  video.AssignScaled(*display, 2.0f, 2.0f);
  EXPECT_EQ(video.GetPoint(0), (ShapePoint{100, 50}));
  EXPECT_EQ(video.GetPoint(1), (ShapePoint{300, 150}));
}

// A selected target resets its corners after each one is set; both must be
// taken before that happens.
TEST(RectRegionShape, AssignScaledIntoASelectedShapeTakesBothCorners) {
  CRectRegionShape target(0, 0, 10, 10);
  target.SetSelected(true);
  const CRectRegionShape source(50, 50, 150, 75);
  // Setting (100, 100) first would normalise against the old (10, 10) and turn corner 0 into (10,
  // 10). The second corner would then complete a box starting at 10 and not at 100.
  target.AssignScaled(source, 2.0f, 2.0f);
  ExpectBox(target, {100, 100, 200, 50});
  EXPECT_TRUE(target.IsSelected());
}

TEST(RectRegionShape, ZeroOrBrokenFactorsNeverDivide) {
  const CRectRegionShape s(10, 10, 20, 20);
  // A divisor has to be finite and above 0. NaN fails all ordered comparisons, so a check for "not
  // above 0" catches it where "0 or below" would let it through. One bad factor of the two is
  // enough to get a null shape.
  const float bad[] = {0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};
  for (float f : bad) {
    SCOPED_TRACE(f);
    EXPECT_FALSE(MakeScaledRectShape(s, f, 1.0f));
    EXPECT_FALSE(MakeScaledRectShape(s, 1.0f, f));
  }
  CRectRegionShape target(1, 1, 2, 2);
  target.AssignScaled(s, 0.0f, 0.0f);  // multiplies only
  EXPECT_EQ(target.GetPoint(1), (ShapePoint{0, 0}));
}

TEST(ShapeCollection, KeysListsAndRemoval) {
  CShapeCollection c;
  EXPECT_TRUE(c.IsEmpty());
  const auto contour = Rect(0, 0, 10, 10);
  contour->SetRole(0);
  contour->SetTitle("平台轮廓图");
  const auto other = Rect(5, 5, 6, 6);
  const auto same_title = Rect(7, 7, 8, 8);
  same_title->SetTitle("平台轮廓图");
  // Added ahead of the contour, so FindContour has to go by role 0 and not by position. The third
  // shape repeats the contour's title, and the title lookup must return the earlier one.
  c.Add("A", other);
  c.Add("A", contour);
  c.Add("A", same_title);
  c.Add("B", Rect(1, 1, 2, 2));

  CCountedPtr<CRegionShape> found;
  ASSERT_TRUE(c.FindContour("A", found));
  EXPECT_TRUE(found == contour);
  ASSERT_TRUE(c.FindByTitle("A", "平台轮廓图", found));
  EXPECT_TRUE(found == contour);
  ASSERT_TRUE(c.FindByRole("A", found, 1));
  EXPECT_TRUE(found == other);
  // Starts out non-null to show that a failed lookup keeps the caller's pointer: "B" has no shape
  // of role 0, "C" is no key, and part of a title does not match.
  CCountedPtr<CRegionShape> untouched = other;
  EXPECT_FALSE(c.FindContour("B", untouched));
  EXPECT_FALSE(c.FindContour("C", untouched));
  EXPECT_FALSE(c.FindByTitle("A", "平台", untouched));
  EXPECT_TRUE(untouched == other);

  c.Remove("A", Rect(0, 0, 10, 10));  // an equal shape is not the same object
  EXPECT_EQ(c.GetShapes().at("A").size(), 3u);
  c.Remove("A", contour);
  EXPECT_EQ(c.GetShapes().at("A").size(), 2u);
  EXPECT_EQ(contour.UseCount(), 1);
  // The argument is taken from the very entry being erased. Losing its last shape removes the key
  // too, so IsEmpty can go by keys and at("B") would now throw.
  c.Remove("B", c.GetShapes().at("B").front());
  EXPECT_EQ(c.GetShapes().count("B"), 0u);
  EXPECT_FALSE(c.IsEmpty());
  c.Remove("A", other);
  c.Remove("A", same_title);
  EXPECT_TRUE(c.IsEmpty());
}

TEST(ShapeCollection, SelectMarksExactlyOneShape) {
  CShapeCollection c;
  const auto a = Rect(0, 0, 10, 10);
  const auto b = Rect(20, 20, 30, 30);
  c.Add("A", a);
  c.Add("B", b);
  // The two shapes sit under different keys, yet there is one selection for the whole collection:
  // selecting one clears the mark on the other.
  c.Select(b);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  c.Select(a);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  // Clears the mark but still remembers the shape, so a result from GetSelected does not mean that
  // the shape is marked as selected.
  c.DeselectCurrent();
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(c.GetSelected() == a);
  // Empties the lists but not the remembered selection, which goes on holding a reference to its
  // shape. The other one is left with just the reference held here.
  c.Clear();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_TRUE(c.GetSelected() == a);
  EXPECT_EQ(b.UseCount(), 1);
}
