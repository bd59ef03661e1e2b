/*
 * Keeps a rectangle in two forms: the two corners as set, and the left, top, width and height
 * derived from them. SetStart, SetEnd and Move write the corners and refresh the derived form
 * through AfterCornerChange; MoveHandle works the other way, from the derived form back to the
 * corners. Hit tests and handle positions read the derived form, GetPoint reads the corners, so a
 * change to one form must reach the other. The free functions pick a cursor for a handle and make
 * scaled copies.
 */
#include "model/region_shape.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

void CRegionShape::AssignScaled(const CRegionShape& other, float fx, float fy) {
  const ShapePoint start = other.GetPoint(0);
  const ShapePoint end = other.GetPoint(1);
  // Both corners are set before a selected shape resets its corners to the
  // normalised rectangle; otherwise a new start beyond the old end would be
  // mixed with the old end.
  const bool was_selected = selected_;
  selected_ = false;
  SetStart(ScaleBy(start.x, fx),
           ScaleBy(start.y, fy));
  SetEnd(ScaleBy(end.x, fx),
         ScaleBy(end.y, fy));
  // Goes through SetSelected instead of setting the flag, so that the new corners are put in order
  // as a selected shape requires.
  if (was_selected) SetSelected(true);
}

CRectRegionShape::CRectRegionShape(int x1, int y1, int x2, int y2)
    : CRectRegionShape(kDefaultColour, x1, y1, x2, y2) {}

CRectRegionShape::CRectRegionShape(std::uint32_t colour, int x1, int y1, int x2, int y2)
    : CRegionShape(colour, kKind), start_x_(x1), start_y_(y1), end_x_(x2), end_y_(y2) {
  Normalize();
}

void CRectRegionShape::Normalize() {
  left_ = std::min(start_x_, end_x_);
  top_ = std::min(start_y_, end_y_);
  // Subtracted as double because the distance between two ints can exceed the int range: from
  // -2000000000 to 2000000000 it is 4000000000.
  width_ = TruncateToInt(std::abs(static_cast<double>(start_x_) - end_x_));
  height_ = TruncateToInt(std::abs(static_cast<double>(start_y_) - end_y_));
}

void CRectRegionShape::ComputeHandles() {
  // Corners set as (200, 150)-(100, 50) have left 100, top 50 and size 100 x 100, and become (100,
  // 50)-(200, 150) here.
  start_x_ = left_;
  start_y_ = top_;
  end_x_ = TruncateToInt(static_cast<double>(left_) + width_);
  end_y_ = TruncateToInt(static_cast<double>(top_) + height_);
}

ShapePoint CRectRegionShape::GetHandle(int index) const {
  const double l = left_;
  const double t = top_;
  const double r = l + width_;
  const double b = t + height_;
  // With left 10 and width 25 the middle is 22.5, truncated to 22.
  const int mid_x = TruncateToInt(width_ * 0.5 + l);
  const int mid_y = TruncateToInt(height_ * 0.5 + t);
  switch (index) {
    case 0: return {left_, top_};
    case 1: return {mid_x, top_};
    case 2: return {TruncateToInt(r), top_};
    case 3: return {TruncateToInt(r), mid_y};
    case 4: return {TruncateToInt(r), TruncateToInt(b)};
    case 5: return {mid_x, TruncateToInt(b)};
    case 6: return {left_, TruncateToInt(b)};
    case 7: return {left_, mid_y};
    default: throw std::out_of_range("a rectangle has handles 0 to 7");
  }
}

bool CRectRegionShape::Contains(int x, int y) const {
  const long long right = static_cast<long long>(left_) + width_;
  const long long bottom = static_cast<long long>(top_) + height_;
  return left_ <= x && x <= right && top_ <= y && y <= bottom;
}

void CRectRegionShape::AfterCornerChange() {
  // Normalize has to run first, since ComputeHandles builds the corners from its results. An
  // unselected shape keeps its corners as set, even in reverse order.
  Normalize();
  if (selected_) ComputeHandles();
}

bool CRectRegionShape::Move(int dx, int dy) {
  // Summed in 64 bits so that a large step cannot wrap around and slip past the bounds test.
  const long long sx = static_cast<long long>(start_x_) + dx;
  const long long sy = static_cast<long long>(start_y_) + dy;
  const long long ex = static_cast<long long>(end_x_) + dx;
  const long long ey = static_cast<long long>(end_y_) + dy;
  // The bounds test the corners as set, not the normalised rectangle.
  if (sx < 0 || sy < 0 || ex > kMaxX || ey > kMaxY) return false;
  start_x_ = static_cast<int>(sx);
  start_y_ = static_cast<int>(sy);
  end_x_ = static_cast<int>(ex);
  end_y_ = static_cast<int>(ey);
  AfterCornerChange();
  return true;
}

void CRectRegionShape::SetSelected(bool selected) {
  selected_ = selected;
  // Deselecting leaves the corners alone; they do not return to the order they had before
  // selection.
  if (selected) ComputeHandles();
}

bool CRectRegionShape::HitTestHandle(int x, int y, int& handle) const {
  // Handles come before the inside, and the lowest number wins where boxes overlap on a small
  // rectangle.
  for (int i = 0; i < 8; ++i) {
    const ShapePoint h = GetHandle(i);
    // Corners read from a stored channel may lie at the ends of the int
    // range, so the box is computed in 64 bits.
    const long long hx = h.x;
    const long long hy = h.y;
    // The box is half open, 6 pixels wide: a handle at x 100 is hit from 97 to 102.
    if (hx - 3 <= x && x < hx + 3 && hy - 3 <= y && y < hy + 3) {
      handle = i;
      return true;
    }
  }
  const long long right = static_cast<long long>(left_) + width_;
  const long long bottom = static_cast<long long>(top_) + height_;
  // Strict on all four sides, unlike Contains: a point on an edge but outside the handle boxes
  // hits nothing.
  if (left_ < x && x < right && top_ < y && y < bottom) {
    handle = -1;
    return true;
  }
  return false;
}

void CRectRegionShape::MoveHandle(ShapePoint p, int handle) {
  // Checked before any member changes, so a bad number leaves the rectangle as it was.
  if (handle < 0 || handle > 7) throw std::out_of_range("a rectangle has handles 0 to 7");
  long long left = left_;
  long long top = top_;
  long long right = static_cast<long long>(left_) + width_;
  long long bottom = static_cast<long long>(top_) + height_;
  // Each handle moves only the sides it lies on: 0 moves left and top, 3 only the right side, 5
  // only the bottom.
  if (handle == 0 || handle == 6 || handle == 7) left = p.x;
  if (handle == 0 || handle == 1 || handle == 2) top = p.y;
  if (handle == 2 || handle == 3 || handle == 4) right = p.x;
  if (handle == 4 || handle == 5 || handle == 6) bottom = p.y;
  // A handle dragged past the opposite side leaves a negative size until the
  // next normalisation.
  left_ = static_cast<int>(left);
  top_ = static_cast<int>(top);
  width_ = TruncateToInt(static_cast<double>(right - left));
  height_ = TruncateToInt(static_cast<double>(bottom - top));
  // Carries the drag over to the corners, so GetPoint and a later Move start from the new
  // rectangle.
  ComputeHandles();
}

void CRectRegionShape::SetStart(int x, int y) {
  start_x_ = x;
  start_y_ = y;
  AfterCornerChange();
}

void CRectRegionShape::SetEnd(int x, int y) {
  end_x_ = x;
  end_y_ = y;
  AfterCornerChange();
}

ShapePoint CRectRegionShape::GetPoint(int index) const {
  if (index == 0) return {start_x_, start_y_};
  if (index == 1) return {end_x_, end_y_};
  throw std::out_of_range("a rectangle has corners 0 and 1");
}

ShapeCursor CursorForHandle(int handle) {
  // Opposite handles share a cursor because they resize along the same line, such as 0 (top left)
  // and 4 (bottom right).
  switch (handle) {
    case 0:
    case 4: return ShapeCursor::SizeNwSe;
    case 1:
    case 5: return ShapeCursor::SizeNS;
    case 2:
    case 6: return ShapeCursor::SizeNeSw;
    case 3:
    case 7: return ShapeCursor::SizeWE;
    default: return ShapeCursor::SizeAll;
  }
}

CCountedPtr<CRegionShape> MakeScaledRectShape(const CRegionShape& shape, float fx, float fy) {
  if (!IsUsableScale(fx) || !IsUsableScale(fy)) return {};
  const ShapePoint start = shape.GetPoint(0);
  const ShapePoint end = shape.GetPoint(1);
  // Division here is undone by the multiplication in AssignScaled, apart from truncation: at
  // factor 2, 101 becomes 50 and comes back as 100.
  auto* copy = new CRectRegionShape(shape.GetColour(), DivideBy(start.x, fx),
                                    DivideBy(start.y, fy),
                                    DivideBy(end.x, fx),
                                    DivideBy(end.y, fy));
  CCountedPtr<CRegionShape> result(copy);
  copy->SetTitle(shape.GetTitle());
  copy->SetRole(shape.GetRole());
  return result;
}
