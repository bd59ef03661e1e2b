/*
 * Checks the geometry of a ruler and the bookkeeping of a ruler collection. A ruler is a start x,
 * an end x and one y; its two handles and its label follow from these, so the tests move, drag or
 * scale it and then compare coordinates and boxes. A change that would leave the ruler without
 * length must return false and alter nothing. The collection tests keep their own counted pointers
 * to the elements, so they can watch the selected flag from outside and see when the collection
 * lets go.
 */
#include "model/ruler_element.h"

#include <gtest/gtest.h>

#include <limits>

#include "model/ruler_collection.h"

namespace {

CCountedPtr<CRulerElement> Ruler(const std::string& name, int sx, int ex, int y) {
  return CCountedPtr<CRulerElement>(new CRulerElement(name, sx, ex, y));
}

void ExpectCoordinates(const CRulerElement& r, int sx, int ex, int y) {
  EXPECT_EQ(r.GetStartX(), sx);
  EXPECT_EQ(r.GetEndX(), ex);
  EXPECT_EQ(r.GetY(), y);
}

}  // namespace

TEST(RulerElement, BoxesFollowTheCoordinates) {
  CRulerElement r("A", 100, 150, 80);
  // Each handle reaches 5 px to every side of its end point, so (100, 80) gives 95..105 by 75..85.
  // The label begins at the start x, 2 px below the line, and is 50 wide and 30 high.
  EXPECT_EQ(r.GetStartHandle(), (ShapeRect{95, 75, 105, 85}));
  EXPECT_EQ(r.GetEndHandle(), (ShapeRect{145, 75, 155, 85}));
  EXPECT_EQ(r.GetLabelRect(), (ShapeRect{100, 82, 150, 112}));
  ASSERT_TRUE(r.Move(10, 20));
  EXPECT_EQ(r.GetStartHandle(), (ShapeRect{105, 95, 115, 105}));
  EXPECT_EQ(r.GetEndHandle(), (ShapeRect{155, 95, 165, 105}));
  EXPECT_EQ(r.GetLabelRect(), (ShapeRect{110, 102, 160, 132}));
}

TEST(RulerElement, HitTestOrderAndEdges) {
  const CRulerElement r("A", 100, 150, 80);
  // Boxes contain their left and top edges but not their right and bottom ones. The label has part
  // -1, the start handle 0 and the end handle 1.
  const struct {
    const char* name;
    int x, y;
    bool hit;
    int part;
  } cases[] = {
      {"label and start handle: the label wins", 102, 83, true, -1},
      {"start handle", 95, 75, true, 0},
      {"start handle right edge is outside", 105, 78, false, 0},
      {"end handle", 154, 84, true, 1},
      {"end handle bottom edge is outside", 150, 85, false, 0},
      {"label bottom-right inside", 149, 111, true, -1},
      {"label right edge is outside", 150, 100, false, 0},
      {"on the line between handles", 125, 80, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 42 is no part number, so it shows that a miss leaves the caller's variable alone.
    int part = 42;
    EXPECT_EQ(r.HitTest(c.x, c.y, part), c.hit);
    EXPECT_EQ(part, c.hit ? c.part : 42);
  }
  EXPECT_EQ(CursorForRulerPart(-1), ShapeCursor::SizeAll);
  EXPECT_EQ(CursorForRulerPart(0), ShapeCursor::SizeWE);
  EXPECT_EQ(CursorForRulerPart(1), ShapeCursor::SizeWE);
}

TEST(RulerElement, MoveRaisesStartAndYToFive) {
  CRulerElement r("A", 10, 110, 50);
  // The start, 10 - 120 = -110, is raised to 5, but the end goes to -10 without a limit. The
  // length is the distance between them, 15, so the raise shortens a ruler that was 100 long.
  ASSERT_TRUE(r.Move(-120, 0));
  ExpectCoordinates(r, 5, -10, 50);
  EXPECT_EQ(r.GetLengthPx(), 15);

  CRulerElement up("A", 100, 150, 50);
  ASSERT_TRUE(up.Move(0, -60));
  ExpectCoordinates(up, 100, 150, 5);
}

TEST(RulerElement, DragHandles) {
  CRulerElement r("A", 100, 150, 80);
  ASSERT_TRUE(r.DragHandle(1, -80));  // the end may pass the start
  ExpectCoordinates(r, 100, 70, 80);
  EXPECT_EQ(r.GetLengthPx(), 30);
  EXPECT_EQ(r.GetEndHandle(), (ShapeRect{65, 75, 75, 85}));
  ASSERT_TRUE(r.DragHandle(0, -200));
  ExpectCoordinates(r, 5, 70, 80);
  // The label hangs on the start handle and keeps its width of 50, even though the ruler now spans
  // 65.
  EXPECT_EQ(r.GetLabelRect(), (ShapeRect{5, 82, 55, 112}));
  EXPECT_FALSE(r.DragHandle(2, 10));
  ExpectCoordinates(r, 5, 70, 80);
}

// A ruler without length would leave its channel without a scale.
TEST(RulerElement, ZeroLengthIsRefused) {
  const struct {
    const char* name;
    int part, dx;
  } drags[] = {{"end onto start", 1, -50}, {"start onto end", 0, 50}};
  for (const auto& c : drags) {
    SCOPED_TRACE(c.name);
    CRulerElement r("A", 100, 150, 80);
    EXPECT_FALSE(r.DragHandle(c.part, c.dx));
    ExpectCoordinates(r, 100, 150, 80);
  }
  CRulerElement r("A", 8, 10, 80);
  // The refusal covers the whole move, so y stays 80 and does not become 83.
  EXPECT_FALSE(r.Move(-5, 3));  // start 3 is raised to 5, onto the end
  ExpectCoordinates(r, 8, 10, 80);
}

TEST(RulerElement, ScaledCopies) {
  const CRulerElement video("A", 101, 151, 81);
  const CRulerElement half(video, 0.5f);
  EXPECT_EQ(half.GetName(), "A");
  // Halving gives 50.5, 75.5 and 40.5; the fractions are dropped, not rounded.
  ExpectCoordinates(half, 50, 75, 40);

  CRulerElement target("A", 1, 2, 3);
  target.Select();
  target.SetScaled(50, 75, 40, 2.0f);
  ExpectCoordinates(target, 100, 150, 80);
  EXPECT_FALSE(target.IsSelected());
  EXPECT_EQ(target.GetLabelRect(), (ShapeRect{100, 82, 150, 112}));

  // The display scale divides where SetScaled multiplies: 101 / 2 gives 50. A scale of zero or NaN
  // yields an empty pointer, which callers have to test for.
  const CCountedPtr<CRulerElement> display = MakeDisplayRuler(video, 2.0f);
  ASSERT_TRUE(display);
  ExpectCoordinates(*display, 50, 75, 40);
  EXPECT_FALSE(MakeDisplayRuler(video, 0.0f));
  EXPECT_FALSE(MakeDisplayRuler(video, std::numeric_limits<float>::quiet_NaN()));
}

TEST(RulerCollection, NamesAreUnique) {
  CRulerCollection c;
  const auto a = Ruler("通道1", 100, 150, 80);
  EXPECT_TRUE(c.Add(a));
  EXPECT_FALSE(c.Add(Ruler("通道1", 1, 2, 3)));
  EXPECT_TRUE(c.Add(Ruler("通道2", 1, 2, 3)));
  EXPECT_FALSE(c.Add(CCountedPtr<CRulerElement>()));
  ASSERT_EQ(c.GetRulers().size(), 2u);
  CCountedPtr<CRulerElement> found;
  ASSERT_TRUE(c.Find("通道1", found));
  EXPECT_TRUE(found == a);
  EXPECT_FALSE(c.Find("通道", found));
  EXPECT_TRUE(c.Contains("通道2"));
  c.Remove("通道2");
  EXPECT_FALSE(c.Contains("通道2"));
  c.Remove("missing");
  EXPECT_EQ(c.GetRulers().size(), 1u);
}

TEST(RulerCollection, SelectionMovesAndStaysRecorded) {
  CRulerCollection c;
  const auto a = Ruler("A", 10, 20, 30);
  const auto b = Ruler("B", 10, 20, 30);
  c.Add(a);
  c.Add(b);
  c.Select("A");
  EXPECT_TRUE(a->IsSelected());
  c.Select("B");
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  // An unknown name still clears the flag of the current ruler, yet GetSelected goes on returning
  // that ruler.
  c.Select("none");
  EXPECT_FALSE(b->IsSelected());
  EXPECT_TRUE(c.GetSelected() == b);
  c.Select("A");
  c.DeselectCurrent();
  EXPECT_FALSE(a->IsSelected());
  c.Clear();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_TRUE(c.GetSelected() == a);
  // Only the test's own pointer to b is left, so neither the list nor the recorded selection holds
  // it any more.
  EXPECT_EQ(b.UseCount(), 1);
}
