/*
 * Keeps a ruler's geometry: it scales the coordinates, derives the handle and label boxes from
 * them and applies drags. HitTest yields the part number that DragHandle and CursorForRulerPart
 * take; the label's -1 belongs to Move, as DragHandle refuses it. Sums are widened to long long
 * and clamped back, so coordinates near the int limits saturate instead of overflowing.
 */
#include "model/ruler_element.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Clamps a widened coordinate back into the int range.
int ToCoordinate(long long value) { return TruncateToInt(static_cast<double>(value)); }

}  // namespace

CRulerElement::CRulerElement(std::string name, int start_x, int end_x, int y)
    : name_(std::move(name)), start_x_(start_x), end_x_(end_x), y_(y) {}

CRulerElement::CRulerElement(const CRulerElement& other, float factor)
    : name_(other.name_),
      start_x_(ScaleBy(other.start_x_, factor)),
      end_x_(ScaleBy(other.end_x_, factor)),
      y_(ScaleBy(other.y_, factor)) {}

void CRulerElement::SetScaled(int start_x, int end_x, int y, float factor) {
  start_x_ = ScaleBy(start_x, factor);
  end_x_ = ScaleBy(end_x, factor);
  y_ = ScaleBy(y, factor);
  selected_ = false;
}

int CRulerElement::GetLengthPx() const {
  // Widened before subtracting: from -2000000000 to 2000000000 the distance does not fit an int
  // and comes back as INT_MAX.
  return ToCoordinate(std::llabs(static_cast<long long>(end_x_) - start_x_));
}

ShapeRect CRulerElement::GetStartHandle() const {
  // The right and bottom edges lie outside, so a start x of 100 gives a handle from 95 to 104.
  return {ToCoordinate(start_x_ - 5LL), ToCoordinate(y_ - 5LL), ToCoordinate(start_x_ + 5LL),
          ToCoordinate(y_ + 5LL)};
}

ShapeRect CRulerElement::GetEndHandle() const {
  return {ToCoordinate(end_x_ - 5LL), ToCoordinate(y_ - 5LL), ToCoordinate(end_x_ + 5LL),
          ToCoordinate(y_ + 5LL)};
}

ShapeRect CRulerElement::GetLabelRect() const {
  return {start_x_, ToCoordinate(y_ + 2LL), ToCoordinate(start_x_ + 50LL), ToCoordinate(y_ + 32LL)};
}

bool CRulerElement::HitTest(int x, int y, int& part) const {
  // The label overlaps the lower right of the start handle, so the order decides: with start x 100
  // and y 50, the point (102, 53) is in both and counts as the label.
  if (GetLabelRect().Contains(x, y)) {
    part = -1;
  } else if (GetStartHandle().Contains(x, y)) {
    part = 0;
  } else if (GetEndHandle().Contains(x, y)) {
    part = 1;
  } else {
    return false;
  }
  return true;
}

bool CRulerElement::Move(int dx, int dy) {
  const int start_x = std::max(ToCoordinate(static_cast<long long>(start_x_) + dx), kMinCoordinate);
  const int end_x = ToCoordinate(static_cast<long long>(end_x_) + dx);
  const int y = std::max(ToCoordinate(static_cast<long long>(y_) + dy), kMinCoordinate);
  // The new values are compared before any is stored, so a refused move changes nothing. The clamp
  // can alter the length: start 10 and end 60 moved by -20 become 5 and 40.
  if (start_x == end_x) return false;
  start_x_ = start_x;
  end_x_ = end_x;
  y_ = y;
  return true;
}

bool CRulerElement::DragHandle(int part, int dx) {
  if (part == 0) {
    const int start_x = std::max(ToCoordinate(static_cast<long long>(start_x_) + dx), kMinCoordinate);
    if (start_x == end_x_) return false;
    start_x_ = start_x;
    return true;
  }
  if (part == 1) {
    const int end_x = ToCoordinate(static_cast<long long>(end_x_) + dx);
    if (end_x == start_x_) return false;
    end_x_ = end_x;
    return true;
  }
  return false;
}

ShapeCursor CursorForRulerPart(int part) {
  return part == -1 ? ShapeCursor::SizeAll : ShapeCursor::SizeWE;
}

CCountedPtr<CRulerElement> MakeDisplayRuler(const CRulerElement& ruler, float video_per_display) {
  // Checked before the division below, which would turn a zero scale into an infinite factor. At a
  // scale of 2, an x of 301 becomes 150.
  if (!IsUsableScale(video_per_display)) return {};
  return CCountedPtr<CRulerElement>(new CRulerElement(ruler, 1.0f / video_per_display));
}
