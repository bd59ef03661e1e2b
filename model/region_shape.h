#pragma once

#include <cstdint>
#include <string>

#include "base/counted_ptr.h"
#include "model/shape_geometry.h"

// The region of the video picture a channel's animal lives in. Only the
// geometry lives here (corners, handles, hit tests, moves, scaling); the
// widget that shows the video paints the shapes and sets the cursors.
class CRegionShape {
 public:
  static constexpr std::uint32_t kDefaultColour = 0xFFFF;  // 0x00BBGGRR: yellow
  static constexpr std::uint32_t kHandleColour = 0xFF00;   // green
  static constexpr int kContourRole = 0;                   // a channel's contour
  static constexpr int kMaxX = 640;  // bounds of Move, whatever the frame size
  static constexpr int kMaxY = 480;

  CRegionShape(const CRegionShape&) = delete;
  CRegionShape& operator=(const CRegionShape&) = delete;
  virtual ~CRegionShape() = default;

  // Edges included.
  virtual bool Contains(int x, int y) const = 0;
  // Moves both corners; refused (false, unchanged) when the moved start would
  // leave x or y below 0 or the moved end would pass kMaxX or kMaxY.
  virtual bool Move(int dx, int dy) = 0;
  virtual void SetSelected(bool selected) = 0;
  // The handle under (x, y): 0 to 7, or -1 inside the shape (a move).
  virtual bool HitTestHandle(int x, int y, int& handle) const = 0;
  // Drags a handle to p; throws std::out_of_range for a handle outside 0-7.
  virtual void MoveHandle(ShapePoint p, int handle) = 0;
  virtual void SetStart(int x, int y) = 0;
  // Corner 0 is the start, 1 the end; throws std::out_of_range otherwise.
  virtual ShapePoint GetPoint(int index) const = 0;
  virtual void SetEnd(int x, int y) = 0;

  void SetTitle(const std::string& title) { title_ = title; }
  std::string GetTitle() const { return title_; }
  int GetRole() const { return role_; }
  void SetRole(int role) { role_ = role; }
  int GetKind() const { return kind_; }
  std::uint32_t GetColour() const { return colour_; }
  bool IsSelected() const { return selected_; }

  // Takes the other's corners times (fx, fy), truncated; carries an edited
  // display copy back into video coordinates.
  void AssignScaled(const CRegionShape& other, float fx, float fy);

 protected:
  CRegionShape(std::uint32_t colour, int kind) : colour_(colour), kind_(kind) {}

  std::uint32_t colour_;
  bool selected_ = false;
  int kind_;
  std::string title_;
  int role_ = 1;
};

// The one concrete shape: a rectangle given by two corners, normalised to
// left, top, width and height, with eight resize handles numbered clockwise
// from the top-left corner.
class CRectRegionShape final : public CRegionShape {
 public:
  static constexpr int kKind = 0;

  CRectRegionShape(int x1, int y1, int x2, int y2);
  CRectRegionShape(std::uint32_t colour, int x1, int y1, int x2, int y2);

  bool Contains(int x, int y) const override;
  bool Move(int dx, int dy) override;
  void SetSelected(bool selected) override;
  bool HitTestHandle(int x, int y, int& handle) const override;
  void MoveHandle(ShapePoint p, int handle) override;
  void SetStart(int x, int y) override;
  ShapePoint GetPoint(int index) const override;
  void SetEnd(int x, int y) override;

  // left/top = the smaller corner coordinates, width/height = their
  // distances.
  void Normalize();
  // Resets the corners to the normalised rectangle, start = (left, top) and
  // end = (left + width, top + height); a selected shape always is.
  void ComputeHandles();

  // Handle i (0-7) of the current rectangle; the middles are truncated.
  ShapePoint GetHandle(int index) const;

  int GetLeft() const { return left_; }
  int GetTop() const { return top_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }

 private:
  void AfterCornerChange();

  int start_x_;
  int start_y_;
  int end_x_;
  int end_y_;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// The cursor for a handle number of a rectangle (-1: move).
ShapeCursor CursorForHandle(int handle);

// A new, unselected rectangle with the shape's colour, title and role and its
// corners divided by (fx, fy), truncated: the display copy of a shape in
// video coordinates. Empty when a factor is zero, negative or not finite.
CCountedPtr<CRegionShape> MakeScaledRectShape(const CRegionShape& shape, float fx, float fy);
