#pragma once

#include <string>

#include "base/counted_ptr.h"
#include "model/shape_geometry.h"

// A channel's ruler: a horizontal line over the video from (start x, y) to
// (end x, y) whose length in pixels stands for the channel's calibration
// length in millimetres. Only its geometry lives here; the widget that shows
// the video paints it ("Ruler" in the label box, the handles while selected).
//
// A ruler of zero length would give the channel no scale, so a drag or move
// that would leave start x equal to end x is refused.
class CRulerElement {
 public:
  static constexpr int kMinCoordinate = 5;  // start x and y never go below it

  CRulerElement(std::string name, int start_x, int end_x, int y);
  // A copy with the same name and the coordinates times factor, truncated,
  // not selected (the display copy of a video ruler).
  CRulerElement(const CRulerElement& other, float factor);
  CRulerElement(const CRulerElement&) = delete;
  CRulerElement& operator=(const CRulerElement&) = delete;

  // The coordinates become the given ones times factor, truncated; the ruler
  // is deselected (carries an edited display copy back to video pixels).
  void SetScaled(int start_x, int end_x, int y, float factor);

  // The part under (x, y): -1 the label (a move), 0 the start handle, 1 the
  // end handle, tested in that order.
  bool HitTest(int x, int y, int& part) const;
  // Moves the ruler, then raises start x and y to kMinCoordinate (end x is
  // not adjusted). Refused (false, unchanged) when it would leave the ruler
  // without length.
  bool Move(int dx, int dy);
  // Part 0 moves the start (never below kMinCoordinate), part 1 the end
  // (no limit; it may pass the start). Refused (false, unchanged) for another
  // part or when the ruler would be left without length.
  bool DragHandle(int part, int dx);

  void Select() { selected_ = true; }
  void Deselect() { selected_ = false; }
  bool IsSelected() const { return selected_; }

  const std::string& GetName() const { return name_; }
  int GetStartX() const { return start_x_; }
  int GetEndX() const { return end_x_; }
  int GetY() const { return y_; }
  // |end x - start x|: the ruler may run right to left.
  int GetLengthPx() const;

  // (start x - 5, y - 5, start x + 5, y + 5).
  ShapeRect GetStartHandle() const;
  // (end x - 5, y - 5, end x + 5, y + 5).
  ShapeRect GetEndHandle() const;
  // (start x, y + 2, start x + 50, y + 32): where "Ruler" is written.
  ShapeRect GetLabelRect() const;

 private:
  std::string name_;
  int start_x_;
  int end_x_;
  int y_;
  bool selected_ = false;
};

// The cursor for a ruler part: the four-way move for the label, west/east
// sizing for either handle.
ShapeCursor CursorForRulerPart(int part);

// The display copy of a video ruler for a window that shows
// video_per_display video pixels per display pixel: the copy with the factor
// 1 / video_per_display. Empty when that scale is zero, negative or not
// finite.
CCountedPtr<CRulerElement> MakeDisplayRuler(const CRulerElement& ruler, float video_per_display);
