/*
 * Tests how mouse presses, moves and releases on a scaled-down video window edit a channel's
 * contour and ruler. The editor keeps two sets of objects: the channel's own, in video pixels, and
 * display copies, which are what a drag moves. Selecting a shape or a ruler picks the mode, a
 * press on it begins a drag, moves shift the display copy, and the release writes the copy back
 * multiplied by the factors. That is why the tests look at the display copy between steps and at
 * the channel's object after the release.
 */
#include "arena/video_display_editor.h"

#include <gtest/gtest.h>

#include "model/channel.h"

namespace {

using Notice = CVideoDisplayEditor::Notice;

// EXPECT_TRUE is used because the fatal ASSERT macros need a function that returns void. A miss is
// reported and the empty pointer returned, so callers that dereference the result must name a
// channel that has a contour.
CCountedPtr<CRegionShape> DisplayContour(const CVideoDisplayEditor& editor, const std::string& channel) {
  CCountedPtr<CRegionShape> shape;
  EXPECT_TRUE(editor.DisplayShapes().FindContour(channel, shape));
  return shape;
}

CCountedPtr<CRulerElement> DisplayRuler(const CVideoDisplayEditor& editor, const std::string& name) {
  CCountedPtr<CRulerElement> ruler;
  EXPECT_TRUE(editor.DisplayRulers().Find(name, ruler));
  return ruler;
}

// A 640 x 480 video shown at 320 x 240: two video pixels per display pixel.
struct HalfSize : testing::Test {
  // The members below are initialised before this body runs, so contour and ruler already exist
  // when they are added. The fixture keeps its own pointers to them, which is how a test sees an
  // edit arrive.
  HalfSize() {
    editor.SetDisplaySize(320, 240);
    editor.SetFrameSize(640, 480);
    editor.AddShape("通道1", contour);
    editor.AddRuler(ruler);
  }
  // Only the result of the release is returned. Tests that care about what the press or the move
  // reports, such as a refusal, call the steps one by one.
  CVideoDisplayEditor::MouseResult Drag(ShapePoint from, ShapePoint to) {
    editor.LeftButtonDown(from);
    editor.MouseMove(to, true);
    return editor.LeftButtonUp(to);
  }

  CVideoDisplayEditor editor;
  // The odd coordinates make rounding visible: 101 / 2 gives 50 and 51 / 2 gives 25 on the
  // display, so a write-back starts from 50 * 2 = 100 and not from 101.
  CCountedPtr<CRegionShape> contour = MakeChannelContour(101, 51, 301, 151);
  CCountedPtr<CRulerElement> ruler{new CRulerElement("通道1", 100, 150, 80)};
};

TEST_F(HalfSize, DisplayCopiesAreScaledAndEditsGoBackToTheChannelsObjects) {
  EXPECT_FLOAT_EQ(editor.HorizontalFactor(), 2.0f);
  EXPECT_FLOAT_EQ(editor.VerticalFactor(), 2.0f);
  const auto display = DisplayContour(editor, "通道1");
  EXPECT_NE(display, contour) << "the window drags a copy";
  EXPECT_EQ(display->GetPoint(0), (ShapePoint{50, 25}));
  EXPECT_EQ(display->GetPoint(1), (ShapePoint{150, 75}));
  EXPECT_EQ(display->GetTitle(), "平台轮廓图");
  const auto display_ruler = DisplayRuler(editor, "通道1");
  EXPECT_EQ(display_ruler->GetStartX(), 50);
  EXPECT_EQ(display_ruler->GetEndX(), 75);
  EXPECT_EQ(display_ruler->GetY(), 40) << "y is scaled with the horizontal factor";

  // Move the contour by (10, 5) display pixels: (20, 10) video pixels.
  editor.SelectShape("通道1", "平台轮廓图");
  ASSERT_TRUE(editor.InShapeMode());
  EXPECT_TRUE(editor.IsContourSelected());
  // The press is inside the contour and away from its corners, so the whole shape moves. The
  // display corner goes from (50, 25) to (60, 30), which doubled is (120, 60); adding 20 to the
  // video's 101 would have given 121.
  auto result = Drag({100, 50}, {110, 55});
  EXPECT_EQ(result.notice, Notice::ShapeChanged);
  EXPECT_EQ(result.role, 0);
  EXPECT_EQ(contour->GetPoint(0), (ShapePoint{120, 60}));
  EXPECT_EQ(contour->GetPoint(1), (ShapePoint{320, 160}));

  // Drag the bottom-right handle (160, 80) to (200, 100).
  result = Drag({160, 80}, {200, 100});
  EXPECT_EQ(result.notice, Notice::ShapeChanged);
  EXPECT_EQ(contour->GetPoint(1), (ShapePoint{400, 200}));
  EXPECT_EQ(contour->GetPoint(0), (ShapePoint{120, 60}));

  // Move the ruler by its label, (10, 10) display pixels.
  editor.SelectRuler("通道1");
  ASSERT_TRUE(editor.InRulerMode());
  EXPECT_FALSE(editor.InShapeMode());
  // The two modes exclude each other, so choosing a ruler must also clear the selected mark on the
  // contour's display copy.
  EXPECT_FALSE(DisplayContour(editor, "通道1")->IsSelected());
  // The press at y 45 is below the line at y 40. Start 50 + 10 = 60 and y 40 + 10 = 50 on the
  // display become 120 and 100 in the video.
  result = Drag({55, 45}, {65, 55});
  EXPECT_EQ(result.notice, Notice::RulerChanged);
  EXPECT_EQ(ruler->GetStartX(), 120);
  EXPECT_EQ(ruler->GetEndX(), 170);
  EXPECT_EQ(ruler->GetY(), 100);
}

TEST_F(HalfSize, ARulerDragIsMeasuredFromWhereItBegan) {
  editor.SelectRuler("通道1");
  const auto display = DisplayRuler(editor, "通道1");  // 50 to 75 at y 40
  ASSERT_TRUE(editor.LeftButtonDown({50, 40}).cursor.has_value()) << "on the start handle";
  ASSERT_TRUE(editor.IsRulerDragging());
  // Onto the far end: a ruler without length is refused, the start stays.
  editor.MouseMove({75, 40}, true);
  EXPECT_EQ(display->GetStartX(), 50);
  // Past it: the start follows the mouse, as far as it has gone in all.
  editor.MouseMove({80, 40}, true);
  EXPECT_EQ(display->GetStartX(), 80);
  EXPECT_EQ(display->GetEndX(), 75);
  EXPECT_TRUE(display->IsSelected());
  EXPECT_EQ(editor.LeftButtonUp({80, 40}).notice, Notice::RulerChanged);
  // The ends are not swapped when the start passes the end: 80 * 2 = 160 is stored before 75 * 2 =
  // 150, and the length is still reported as a positive 10.
  EXPECT_EQ(ruler->GetStartX(), 160);
  EXPECT_EQ(ruler->GetEndX(), 150);
  EXPECT_EQ(ruler->GetLengthPx(), 10);
}

TEST_F(HalfSize, ARulerMoveStopsAtItsLowerBoundAndFollowsTheMouseBack) {
  editor.SelectRuler("通道1");
  const auto display = DisplayRuler(editor, "通道1");
  editor.LeftButtonDown({60, 50});  // the label
  // The offset is (-59, -49), which would put the start at 50 - 59 = -9 and y at 40 - 49 = -9;
  // both are held at 5.
  editor.MouseMove({1, 1}, true);   // far past the bound of 5
  EXPECT_EQ(display->GetStartX(), 5);
  EXPECT_EQ(display->GetY(), 5);
  // The offset from the press is now (10, 0), applied to the ruler as it was at the press: 50 + 10
  // = 60, 75 + 10 = 85 and y 40. Having hit the bound on the way leaves no trace.
  editor.MouseMove({70, 50}, true);  // back beyond where it began
  EXPECT_EQ(display->GetStartX(), 60);
  EXPECT_EQ(display->GetEndX(), 85);
  EXPECT_EQ(display->GetY(), 40);
}

TEST_F(HalfSize, EveryReleaseInRulerModeTellsTheRulerChanged) {
  editor.SelectRuler("通道1");
  editor.LeftButtonDown({300, 200});  // nowhere near the ruler
  EXPECT_FALSE(editor.IsRulerDragging());
  EXPECT_EQ(editor.LeftButtonUp({300, 200}).notice, Notice::RulerChanged);
  // The values survive the notice unchanged because 100 and 150 halve and double without rounding.
  EXPECT_EQ(ruler->GetStartX(), 100);
  EXPECT_EQ(ruler->GetEndX(), 150);
}

TEST_F(HalfSize, APressOutsideTheShapeEndsTheDragAndTheReleaseSendsNothing) {
  editor.SelectShape("通道1", "平台轮廓图");
  EXPECT_EQ(Drag({100, 50}, {101, 51}).notice, Notice::ShapeChanged);
  EXPECT_TRUE(editor.IsShapeDragging()) << "kept until the next press";
  editor.LeftButtonDown({300, 200});
  EXPECT_FALSE(editor.IsShapeDragging());
  editor.MouseMove({310, 210}, true);
  EXPECT_EQ(editor.LeftButtonUp({310, 210}).notice, Notice::None);
  // Only the first drag counts: (51, 26) on the display, doubled. The second one, which missed the
  // shape, adds nothing.
  EXPECT_EQ(contour->GetPoint(0), (ShapePoint{102, 52}));
}

TEST_F(HalfSize, MovesNeedTheLeftButtonAloneAndAChangedPoint) {
  editor.SelectShape("通道1", "平台轮廓图");
  const auto display = DisplayContour(editor, "通道1");
  editor.LeftButtonDown({100, 50});
  EXPECT_FALSE(editor.MouseMove({120, 60}, false).overlays_changed) << "another button or a modifier";
  EXPECT_EQ(display->GetPoint(0), (ShapePoint{50, 25}));
  // The ignored move still recorded (120, 60) as the last mouse point, so the same point again is
  // a step of zero.
  EXPECT_FALSE(editor.MouseMove({120, 60}, true).overlays_changed) << "the last point was kept";
  EXPECT_TRUE(editor.MouseMove({121, 60}, true).overlays_changed);
  // A shape moves by the step since the last recorded point, here 121 - 120 = 1, and not by the 21
  // pixels since the press. A ruler drag differs: it measures from the press.
  EXPECT_EQ(display->GetPoint(0), (ShapePoint{51, 25}));
}

TEST_F(HalfSize, PointsAreClampedToTheDisplay) {
  // The lower limit is 1 and not 0; the upper limit is the display size less 1, so x 320 becomes
  // 319 and y 240 becomes 239.
  const struct {
    const char* name;
    ShapePoint in, out;
  } cases[] = {{"origin", {0, 0}, {1, 1}},
               {"negative", {-40, -1}, {1, 1}},
               {"inside", {160, 120}, {160, 120}},
               {"the display size", {320, 240}, {319, 239}},
               {"far beyond", {5000, 5000}, {319, 239}},
               {"mixed", {-3, 400}, {1, 239}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(editor.ClampPoint(c.in), c.out);
  }
  // A handle dragged beyond the window stops at its last pixel.
  editor.SelectShape("通道1", "平台轮廓图");
  Drag({150, 75}, {900, 900});
  EXPECT_EQ(DisplayContour(editor, "通道1")->GetPoint(1), (ShapePoint{319, 239}));
  // The clamped corner doubled: 319 * 2 = 638 and 239 * 2 = 478, so a drag at half size ends short
  // of the video's last pixel.
  EXPECT_EQ(contour->GetPoint(1), (ShapePoint{638, 478}));
}

TEST_F(HalfSize, LockedEditingRefusesPressesOnTheSelectionAndDragsUnderWay) {
  editor.SelectShape("通道1", "平台轮廓图");
  editor.SetEditLocked(true);
  // The lock answers with a refusal only when the press would have begun an edit; a press
  // elsewhere stays silent.
  EXPECT_EQ(editor.LeftButtonDown({300, 200}).notice, Notice::None) << "not on the shape";
  auto result = editor.LeftButtonDown({100, 50});
  EXPECT_EQ(result.notice, Notice::EditRefused);
  EXPECT_FALSE(editor.IsShapeDragging());
  EXPECT_FALSE(editor.MouseMove({120, 60}, true).overlays_changed);
  EXPECT_EQ(editor.LeftButtonUp({120, 60}).notice, Notice::None);
  EXPECT_EQ(contour->GetPoint(0), (ShapePoint{101, 51}));

  // A lock set while a drag is under way refuses its next step.
  editor.SetEditLocked(false);
  editor.LeftButtonDown({100, 50});
  // This step is allowed and moves the display copy only. The channel's contour is written at the
  // release, so the lock that follows can still keep it unchanged.
  editor.MouseMove({105, 50}, true);
  editor.SetEditLocked(true);
  // The refusal also ends the drag, which is why the release after it sends nothing.
  EXPECT_EQ(editor.MouseMove({110, 50}, true).notice, Notice::EditRefused);
  EXPECT_FALSE(editor.IsShapeDragging());
  EXPECT_EQ(editor.LeftButtonUp({110, 50}).notice, Notice::None);
  EXPECT_EQ(contour->GetPoint(0), (ShapePoint{101, 51})) << "the video shape is untouched";

  editor.SetEditLocked(false);
  editor.SelectRuler("通道1");
  editor.SetEditLocked(true);
  EXPECT_EQ(editor.LeftButtonDown({50, 40}).notice, Notice::EditRefused);
  // Without the lock a release in ruler mode reports a change even when nothing was hit; after a
  // refused press it must not.
  EXPECT_EQ(editor.LeftButtonUp({60, 40}).notice, Notice::None);
  EXPECT_EQ(ruler->GetStartX(), 100);
}

TEST_F(HalfSize, AStaleShapeDragDoesNotFollowTheMouseInRulerMode) {
  editor.SelectShape("通道1", "平台轮廓图");
  // The finished drag leaves the shape's dragging state set until the next press. Switching to the
  // ruler without a press in between is what makes that state stale.
  Drag({100, 50}, {100, 51});
  editor.SelectRuler("通道1");
  const auto display = DisplayContour(editor, "通道1");
  const ShapePoint before = display->GetPoint(0);
  editor.MouseMove({200, 200}, true);
  EXPECT_EQ(display->GetPoint(0), before);
}

TEST_F(HalfSize, ANewDisplaySizeRescalesTheCopiesAndKeepsTheSelection) {
  editor.SelectShape("通道1", "平台轮廓图");
  editor.SetDisplaySize(640, 480);
  EXPECT_FLOAT_EQ(editor.HorizontalFactor(), 1.0f);
  const auto display = DisplayContour(editor, "通道1");
  // The copies are made again from the channel's objects, so the exact 101 is back. Scaling the
  // old copy up would have given 50 * 2 = 100.
  EXPECT_EQ(display->GetPoint(0), (ShapePoint{101, 51}));
  EXPECT_EQ(display->GetPoint(1), (ShapePoint{301, 151}));
  EXPECT_TRUE(display->IsSelected());
  EXPECT_EQ(DisplayRuler(editor, "通道1")->GetStartX(), 100);
  auto result = Drag({200, 100}, {210, 100});
  EXPECT_EQ(result.notice, Notice::ShapeChanged);
  EXPECT_EQ(contour->GetPoint(0), (ShapePoint{111, 51}));
}

TEST(VideoDisplayEditor, TheMouseDoesNothingBeforeTheFrameSizeIsSet) {
  CVideoDisplayEditor editor;
  editor.SetDisplaySize(640, 480);
  auto contour = MakeChannelContour(100, 100, 200, 200);
  editor.AddShape("a", contour);
  editor.SelectShape("a", "平台轮廓图");
  // A display size alone is not enough: without the frame size there are no factors to convert a
  // drag with, so the press must not begin one.
  EXPECT_FALSE(editor.IsReady());
  editor.LeftButtonDown({150, 150});
  EXPECT_FALSE(editor.IsShapeDragging());
  editor.MouseMove({160, 160}, true);
  EXPECT_EQ(editor.LeftButtonUp({160, 160}).notice, Notice::None);
  EXPECT_EQ(contour->GetPoint(0), (ShapePoint{100, 100}));
}

TEST(VideoDisplayEditor, EqualSizesKeepEqualCoordinates) {
  CVideoDisplayEditor editor;
  editor.SetDisplaySize(640, 480);
  editor.SetFrameSize(640, 480);
  auto contour = MakeChannelContour(10, 20, 630, 470);
  editor.AddShape("a", contour);
  editor.SelectShape("a", "平台轮廓图");
  editor.LeftButtonDown({100, 100});
  editor.MouseMove({103, 102}, true);
  editor.LeftButtonUp({103, 102});
  const auto display = DisplayContour(editor, "a");
  // With both factors at 1 nothing is rounded, so the copy and the channel's contour agree exactly
  // after the write-back.
  EXPECT_EQ(display->GetPoint(0), contour->GetPoint(0));
  EXPECT_EQ(display->GetPoint(1), contour->GetPoint(1));
  EXPECT_EQ(contour->GetPoint(0), (ShapePoint{13, 22}));
}

TEST(VideoDisplayEditor, SelectionFindsOnlyWhatExists) {
  CVideoDisplayEditor editor;
  editor.SetDisplaySize(640, 480);
  editor.SetFrameSize(640, 480);
  auto other = CCountedPtr<CRegionShape>(new CRectRegionShape(0, 0, 10, 10));
  other->SetTitle("标记");  // role 1: shown, never edited
  editor.AddShape("a", other);
  editor.AddShape("a", MakeChannelContour(100, 100, 200, 200));
  editor.AddRuler(CCountedPtr<CRulerElement>(new CRulerElement("a", 100, 150, 80)));

  editor.SelectRuler("b");
  EXPECT_FALSE(editor.InRulerMode());
  // The title exists in this channel, yet selecting it does not enter shape mode, since only the
  // contour can be edited.
  editor.SelectShape("a", "标记");
  EXPECT_FALSE(editor.InShapeMode());
  EXPECT_FALSE(editor.IsContourSelected());
  editor.SelectShape("a", "平台轮廓图");
  EXPECT_TRUE(editor.InShapeMode());
  editor.DeselectAll();
  EXPECT_FALSE(editor.InShapeMode());
  EXPECT_FALSE(editor.InRulerMode());
  EXPECT_FALSE(DisplayContour(editor, "a")->IsSelected());

  // Removing the selected contour leaves nothing to drag.
  editor.SelectShape("a", "平台轮廓图");
  // A title that is not there is reported as false and must leave the selected contour alone, so
  // that the next call still finds it.
  EXPECT_FALSE(editor.RemoveShape("a", "没有"));
  EXPECT_TRUE(editor.RemoveShape("a", "平台轮廓图"));
  EXPECT_FALSE(editor.InShapeMode());
  CCountedPtr<CRegionShape> found;
  EXPECT_FALSE(editor.FindVideoContour("a", found));
  EXPECT_TRUE(editor.RemoveShape("a", "标记"));
  EXPECT_TRUE(editor.DisplayShapes().IsEmpty());
  EXPECT_TRUE(editor.VideoShapes().IsEmpty());

  editor.SelectRuler("a");
  editor.RemoveRuler("a");
  EXPECT_FALSE(editor.InRulerMode());
  EXPECT_TRUE(editor.DisplayRulers().IsEmpty());
  // Removing the ruler also left ruler mode, so the release has nothing to report.
  EXPECT_EQ(editor.LeftButtonUp({1, 1}).notice, Notice::None);
}

TEST(VideoDisplayEditor, SizesBelowOneAreRefused) {
  CVideoDisplayEditor editor;
  // One side below 1 is enough to refuse the pair; the valid 480 is not taken over on its own.
  EXPECT_FALSE(editor.SetFrameSize(0, 480));
  EXPECT_FALSE(editor.IsReady());
  EXPECT_FALSE(editor.SetDisplaySize(640, -1));
  EXPECT_FALSE(editor.IsDisplaySizeKnown());
  EXPECT_TRUE(editor.SetFrameSize(320, 240));
  EXPECT_FLOAT_EQ(editor.HorizontalFactor(), 1.0f) << "no display size yet";
}

}  // namespace
