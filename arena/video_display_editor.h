#pragma once

#include <optional>
#include <string>

#include "base/counted_ptr.h"
#include "model/region_shape.h"
#include "model/ruler_collection.h"
#include "model/shape_collection.h"
#include "model/shape_geometry.h"

// The editing state behind the video display window: the channel regions
// and rulers kept twice, in video coordinates (the very objects the channels
// own) and in display coordinates (scaled copies made here, the only ones
// drawn and dragged), the scale between them, the selection and the mouse
// handling. When a drag ends the video object is set from the dragged copy
// and the caller is told what changed.
//
// Mouse positions are display pixels. The widget paints the display
// collections and maps the cursor it is asked for.
class CVideoDisplayEditor {
 public:
  // What a mouse event asks the window to tell its owner.
  enum class Notice { None, RulerChanged, ShapeChanged, EditRefused };
  struct MouseResult {
    Notice notice = Notice::None;
    int role = 0;                       // the moved shape's role (ShapeChanged)
    bool overlays_changed = false;      // a display shape or ruler moved: repaint
    std::optional<ShapeCursor> cursor;  // the cursor a hit asks for
  };

  CVideoDisplayEditor() = default;
  CVideoDisplayEditor(const CVideoDisplayEditor&) = delete;
  CVideoDisplayEditor& operator=(const CVideoDisplayEditor&) = delete;

  // The video frame size; the mouse does nothing until it is set. Sizes
  // below 1 are refused (false, nothing changes).
  bool SetFrameSize(int width, int height);
  // The size the frame is shown at; marks it known either way. Sizes below
  // 1 are refused.
  bool SetDisplaySize(int width, int height);
  bool IsReady() const { return ready_; }
  bool IsDisplaySizeKnown() const { return display_size_known_; }
  int FrameWidth() const { return frame_width_; }
  int FrameHeight() const { return frame_height_; }
  int DisplayWidth() const { return display_width_; }
  int DisplayHeight() const { return display_height_; }
  // Video pixels per display pixel (1 while the display size is unknown).
  float HorizontalFactor() const { return factor_x_; }
  float VerticalFactor() const { return factor_y_; }

  // Adds a shape in video coordinates under the channel name; only
  // rectangles get a display copy (corners divided by the factors).
  void AddShape(const std::string& channel, const CCountedPtr<CRegionShape>& shape);
  // Adds a ruler in video coordinates; its display copy has every
  // coordinate, y included, divided by the horizontal factor.
  void AddRuler(const CCountedPtr<CRulerElement>& ruler);
  bool RemoveShape(const std::string& channel, const std::string& title);
  void RemoveRuler(const std::string& name);
  void ClearShapes();
  void ClearRulers();
  // The channel's contour (role 0) in video coordinates.
  bool FindVideoContour(const std::string& channel, CCountedPtr<CRegionShape>& shape) const;

  // Selects the display shape of that channel and title; only a contour
  // turns shape mode on.
  void SelectShape(const std::string& channel, const std::string& title);
  // Selects the channel's ruler and turns ruler mode on; nothing without
  // such a ruler.
  void SelectRuler(const std::string& channel);
  void DeselectAll();

  void ShowShapes(bool shown) { shapes_shown_ = shown; }
  void ShowRulers(bool shown) { rulers_shown_ = shown; }
  bool ShapesShown() const { return shapes_shown_; }
  bool RulersShown() const { return rulers_shown_; }
  // While locked a press on the selected ruler or shape starts no drag and
  // is answered with EditRefused; a drag under way when the lock is set is
  // refused at its next step.
  void SetEditLocked(bool locked) { edit_locked_ = locked; }
  bool IsEditLocked() const { return edit_locked_; }

  // A coordinate below 1 becomes 1, one at or beyond the display size the
  // display size - 1.
  ShapePoint ClampPoint(ShapePoint p) const;

  // left_alone: the left button is down with no other button or modifier.
  MouseResult LeftButtonDown(ShapePoint p);
  MouseResult MouseMove(ShapePoint p, bool left_alone);
  MouseResult LeftButtonUp(ShapePoint p);

  bool InRulerMode() const { return ruler_mode_; }
  bool InShapeMode() const { return shape_mode_; }
  bool IsContourSelected() const { return contour_selected_; }
  bool IsRulerDragging() const { return ruler_dragging_; }
  bool IsShapeDragging() const { return shape_dragging_; }

  const CShapeCollection& DisplayShapes() const { return display_shapes_; }
  const CShapeCollection& VideoShapes() const { return video_shapes_; }
  const CRulerCollection& DisplayRulers() const { return display_rulers_; }
  const CRulerCollection& VideoRulers() const { return video_rulers_; }

 private:
  void RecomputeFactors();
  // Makes the display copies anew from the video objects, keeping the
  // selection, after the scale between them changed.
  void RebuildDisplayCopies();
  CCountedPtr<CRegionShape> MakeDisplayShape(const CRegionShape& shape) const;

  int frame_width_ = 640;
  int frame_height_ = 480;
  int display_width_ = 0;
  int display_height_ = 0;
  float factor_x_ = 1.0f;
  float factor_y_ = 1.0f;
  bool ready_ = false;
  bool display_size_known_ = false;
  bool shapes_shown_ = true;
  bool rulers_shown_ = true;
  bool edit_locked_ = false;

  CShapeCollection video_shapes_;
  CShapeCollection display_shapes_;
  CRulerCollection video_rulers_;
  CRulerCollection display_rulers_;

  CCountedPtr<CRulerElement> selected_display_ruler_;
  CCountedPtr<CRulerElement> selected_video_ruler_;
  CCountedPtr<CRegionShape> selected_display_shape_;
  CCountedPtr<CRegionShape> selected_video_shape_;
  bool ruler_mode_ = false;
  bool shape_mode_ = false;
  bool contour_selected_ = false;
  bool ruler_dragging_ = false;
  int ruler_part_ = 0;  // -1 body, 0 start end, 1 far end
  bool shape_dragging_ = false;
  int shape_handle_ = 0;  // -1 body, else a handle index
  ShapePoint last_;
  // A ruler drag is measured from where it began, so a step the ruler
  // refuses (one that would leave it without length) does not leave the
  // ruler behind the mouse for the rest of the drag.
  ShapePoint drag_origin_;
  int drag_start_x_ = 0;
  int drag_end_x_ = 0;
  int drag_y_ = 0;
};
