/*
 * Keeps two sets of shapes and rulers in step, one in video pixels and one in display pixels, and
 * turns mouse input into edits of the display set. Sizes give the scale factors, and a changed
 * factor rebuilds every display copy from the video objects. Selecting pairs a display copy with
 * its video object; a press on the selected copy starts a drag, moves change only that copy, and
 * the release writes it back to the video object through the factors. Mouse events have no effect
 * until a frame size has been accepted.
 */
#include "arena/video_display_editor.h"

#include <map>
#include <vector>

bool CVideoDisplayEditor::SetFrameSize(int width, int height) {
  if (width < 1 || height < 1) return false;
  frame_width_ = width;
  frame_height_ = height;
  ready_ = true;
  RecomputeFactors();
  return true;
}

// May be called before the frame size is set; the factors then come from the default frame of 640
// by 480 and are computed again when the real size arrives.
bool CVideoDisplayEditor::SetDisplaySize(int width, int height) {
  if (width < 1 || height < 1) return false;
  if (width != display_width_ || height != display_height_) {
    display_width_ = width;
    display_height_ = height;
    display_size_known_ = true;
    RecomputeFactors();
  }
  display_size_known_ = true;
  return true;
}

void CVideoDisplayEditor::RecomputeFactors() {
  // The display size is 0 until it is first set, so this avoids a division by zero and leaves both
  // factors at 1.
  if (display_width_ < 1 || display_height_ < 1) return;
  // A 640 by 480 frame shown at 320 by 240 gives 2 for both factors, so display x 100 stands for
  // video x 200. The two differ when the frame is shown stretched.
  const float fx = static_cast<float>(frame_width_) / static_cast<float>(display_width_);
  const float fy = static_cast<float>(frame_height_) / static_cast<float>(display_height_);
  // Unchanged factors mean the copies still fit. Returning here also spares a drag under way,
  // which a rebuild would end.
  if (fx == factor_x_ && fy == factor_y_) return;
  factor_x_ = fx;
  factor_y_ = fy;
  // Copies made at the old scale would be drawn in the wrong place and carry
  // wrong coordinates back after a drag.
  RebuildDisplayCopies();
}

CCountedPtr<CRegionShape> CVideoDisplayEditor::MakeDisplayShape(const CRegionShape& shape) const {
  // The empty result tells callers that this shape has no display copy, so they must test it
  // before use.
  if (shape.GetKind() != CRectRegionShape::kKind) return {};
  return MakeScaledRectShape(shape, factor_x_, factor_y_);
}

void CVideoDisplayEditor::RebuildDisplayCopies() {
  // The positions stored for a drag are display pixels at the old scale, so no drag can continue
  // across a rebuild.
  ruler_dragging_ = false;
  shape_dragging_ = false;

  display_shapes_.Clear();
  CCountedPtr<CRegionShape> new_selected;
  for (const auto& [key, list] : video_shapes_.GetShapes()) {
    for (const auto& shape : list) {
      CCountedPtr<CRegionShape> copy = MakeDisplayShape(*shape);
      if (!copy) continue;
      display_shapes_.Add(key, copy);
      // The selection is carried over through the video object, which survives the rebuild, while
      // the display copies are replaced.
      if (shape == selected_video_shape_) new_selected = copy;
    }
  }
  // The old copy is already out of the collection but is kept alive by the selection pointer. Its
  // state has to be read before the next line replaces that pointer.
  const bool shape_was_selected = selected_display_shape_ && selected_display_shape_->IsSelected();
  selected_display_shape_ = new_selected;
  if (!new_selected) {
    selected_video_shape_ = {};
    shape_mode_ = false;
  } else if (shape_was_selected) {
    display_shapes_.Select(new_selected);
  }

  display_rulers_.Clear();
  for (const auto& ruler : video_rulers_.GetRulers()) {
    display_rulers_.Add(MakeDisplayRuler(*ruler, factor_x_));
  }
  if (selected_video_ruler_) {
    const bool ruler_was_selected = selected_display_ruler_ && selected_display_ruler_->IsSelected();
    CCountedPtr<CRulerElement> copy;
    // Rulers are paired by name, whereas shapes above are paired by object.
    if (display_rulers_.Find(selected_video_ruler_->GetName(), copy)) {
      selected_display_ruler_ = copy;
      if (ruler_was_selected) display_rulers_.Select(copy->GetName());
    } else {
      selected_display_ruler_ = {};
      selected_video_ruler_ = {};
      ruler_mode_ = false;
    }
  }
}

void CVideoDisplayEditor::AddShape(const std::string& channel, const CCountedPtr<CRegionShape>& shape) {
  if (!shape) return;
  video_shapes_.Add(channel, shape);
  CCountedPtr<CRegionShape> copy = MakeDisplayShape(*shape);
  if (copy) display_shapes_.Add(channel, copy);
}

void CVideoDisplayEditor::AddRuler(const CCountedPtr<CRulerElement>& ruler) {
  // The video collection decides whether the ruler is accepted; a refused one gets no display
  // copy, so the two collections stay in step.
  if (!ruler || !video_rulers_.Add(ruler)) return;
  display_rulers_.Add(MakeDisplayRuler(*ruler, factor_x_));
}

bool CVideoDisplayEditor::RemoveShape(const std::string& channel, const std::string& title) {
  CCountedPtr<CRegionShape> display;
  CCountedPtr<CRegionShape> video;
  const bool has_display = display_shapes_.FindByTitle(channel, title, display);
  const bool has_video = video_shapes_.FindByTitle(channel, title, video);
  if (!has_display && !has_video) return false;
  // A match on either side drops the whole selection, since the two pointers are used as a pair. A
  // shape without a display copy can still be removed from the video side.
  if ((has_display && display == selected_display_shape_) ||
      (has_video && video == selected_video_shape_)) {
    shape_mode_ = false;
    shape_dragging_ = false;
    contour_selected_ = false;
    selected_display_shape_ = {};
    selected_video_shape_ = {};
  }
  if (has_display) display_shapes_.Remove(channel, display);
  if (has_video) video_shapes_.Remove(channel, video);
  return true;
}

void CVideoDisplayEditor::RemoveRuler(const std::string& name) {
  if (selected_video_ruler_ && selected_video_ruler_->GetName() == name) {
    ruler_mode_ = false;
    ruler_dragging_ = false;
    selected_display_ruler_ = {};
    selected_video_ruler_ = {};
  }
  display_rulers_.Remove(name);
  video_rulers_.Remove(name);
}

void CVideoDisplayEditor::ClearShapes() {
  // A selection left behind would let the next drag edit a shape that is no
  // longer shown.
  display_shapes_.Select({});
  display_shapes_.Clear();
  video_shapes_.Clear();
  selected_display_shape_ = {};
  selected_video_shape_ = {};
  shape_mode_ = false;
  shape_dragging_ = false;
  contour_selected_ = false;
}

void CVideoDisplayEditor::ClearRulers() {
  display_rulers_.Select({});
  display_rulers_.Clear();
  video_rulers_.Clear();
  selected_display_ruler_ = {};
  selected_video_ruler_ = {};
  ruler_mode_ = false;
  ruler_dragging_ = false;
}

bool CVideoDisplayEditor::FindVideoContour(const std::string& channel,
                                           CCountedPtr<CRegionShape>& shape) const {
  return video_shapes_.FindContour(channel, shape);
}

void CVideoDisplayEditor::SelectShape(const std::string& channel, const std::string& title) {
  contour_selected_ = false;
  CCountedPtr<CRegionShape> display;
  if (!display_shapes_.FindByTitle(channel, title, display)) return;
  display_rulers_.DeselectCurrent();
  selected_display_ruler_ = {};
  selected_video_ruler_ = {};
  CCountedPtr<CRegionShape> video;
  video_shapes_.FindByTitle(channel, title, video);
  if (display->GetRole() != CRegionShape::kContourRole || !video) return;
  contour_selected_ = true;
  selected_display_shape_ = display;
  selected_video_shape_ = video;
  display_shapes_.Select(display);
  shape_mode_ = true;
  ruler_mode_ = false;
}

void CVideoDisplayEditor::SelectRuler(const std::string& channel) {
  CCountedPtr<CRulerElement> display;
  CCountedPtr<CRulerElement> video;
  // Both lookups come before any change, so a channel lacking either ruler leaves the current
  // selection and mode as they were.
  if (!display_rulers_.Find(channel, display) || !video_rulers_.Find(channel, video)) return;
  ruler_mode_ = true;
  shape_mode_ = false;
  display_shapes_.DeselectCurrent();
  selected_display_shape_ = {};
  selected_video_shape_ = {};
  selected_display_ruler_ = display;
  selected_video_ruler_ = video;
  display_rulers_.Select(channel);
}

void CVideoDisplayEditor::DeselectAll() {
  display_rulers_.DeselectCurrent();
  display_shapes_.DeselectCurrent();
  selected_display_ruler_ = {};
  selected_video_ruler_ = {};
  selected_display_shape_ = {};
  selected_video_shape_ = {};
  ruler_mode_ = false;
  shape_mode_ = false;
  ruler_dragging_ = false;
  shape_dragging_ = false;
}

// With a known width of 320, x 400 becomes 319 and x -5 becomes 1. The upper limit is applied
// last, so it wins on a display one pixel wide, where the result is 0.
ShapePoint CVideoDisplayEditor::ClampPoint(ShapePoint p) const {
  if (p.x < 1) p.x = 1;
  if (p.y < 1) p.y = 1;
  if (display_size_known_) {
    if (p.x >= display_width_) p.x = display_width_ - 1;
    if (p.y >= display_height_) p.y = display_height_ - 1;
  }
  return p;
}

CVideoDisplayEditor::MouseResult CVideoDisplayEditor::LeftButtonDown(ShapePoint p) {
  MouseResult result;
  if (!ready_) return result;
  p = ClampPoint(p);
  // Every press ends what an earlier press started, in either mode.
  ruler_dragging_ = false;
  shape_dragging_ = false;
  // While locked, the hit tests only decide whether the press deserves a refusal; a press
  // elsewhere is ignored without a notice.
  if (edit_locked_) {
    int part = 0;
    const bool on_ruler = ruler_mode_ && selected_display_ruler_ &&
                          selected_display_ruler_->HitTest(p.x, p.y, part);
    const bool on_shape = shape_mode_ && selected_display_shape_ &&
                          selected_display_shape_->HitTestHandle(p.x, p.y, part);
    if (on_ruler || on_shape) result.notice = Notice::EditRefused;
    return result;
  }
  last_ = p;
  if (ruler_mode_ && selected_display_ruler_) {
    int part = 0;
    if (selected_display_ruler_->HitTest(p.x, p.y, part)) {
      ruler_dragging_ = true;
      ruler_part_ = part;
      selected_display_ruler_->Select();
      display_shapes_.DeselectCurrent();
      // These values stay fixed for the whole drag; MouseMove rebuilds the ruler from them at each
      // step.
      drag_origin_ = p;
      drag_start_x_ = selected_display_ruler_->GetStartX();
      drag_end_x_ = selected_display_ruler_->GetEndX();
      drag_y_ = selected_display_ruler_->GetY();
      result.cursor = CursorForRulerPart(part);
      result.overlays_changed = true;
    }
  } else if (shape_mode_ && selected_display_shape_) {
    int handle = 0;
    if (selected_display_shape_->HitTestHandle(p.x, p.y, handle)) {
      shape_dragging_ = true;
      shape_handle_ = handle;
      result.cursor = CursorForHandle(handle);
    }
  }
  return result;
}

CVideoDisplayEditor::MouseResult CVideoDisplayEditor::MouseMove(ShapePoint p, bool left_alone) {
  MouseResult result;
  if (!ready_) return result;
  p = ClampPoint(p);
  if (ruler_mode_ && ruler_dragging_ && selected_display_ruler_) {
    if (left_alone && p != last_) {
      if (edit_locked_) {
        ruler_dragging_ = false;
        result.notice = Notice::EditRefused;
        return result;
      }
      // The ruler as it was at the press, moved by the whole way the mouse
      // has gone since; a refused position keeps the last accepted one.
      CRulerElement moved(selected_display_ruler_->GetName(), drag_start_x_, drag_end_x_, drag_y_);
      const int dx = p.x - drag_origin_.x;
      const int dy = p.y - drag_origin_.y;
      // After a press at (100, 40), a move to (130, 45) gives dx 30 and dy 5, and a further move
      // to x 135 gives dx 35, not 5. Dragging an end passes only dx.
      const bool accepted = ruler_part_ == -1 ? moved.Move(dx, dy) : moved.DragHandle(ruler_part_, dx);
      if (accepted) {
        // Both rulers are in display pixels, hence the factor 1. Copying the coordinates keeps the
        // object that the display collection holds.
        selected_display_ruler_->SetScaled(moved.GetStartX(), moved.GetEndX(), moved.GetY(), 1.0f);
        selected_display_ruler_->Select();
        result.overlays_changed = true;
      }
    }
  } else if (shape_mode_ && shape_dragging_ && selected_display_shape_) {
    int handle = 0;
    if (selected_display_shape_->HitTestHandle(p.x, p.y, handle)) result.cursor = CursorForHandle(handle);
    if (left_alone && p != last_) {
      if (edit_locked_) {
        shape_dragging_ = false;
        result.notice = Notice::EditRefused;
        return result;
      }
      if (shape_handle_ == -1) {
        // The body moves by the step since the last event: from x 100 to 104 to 110 it gets 4,
        // then 6. A handle is given the mouse position itself instead.
        selected_display_shape_->Move(p.x - last_.x, p.y - last_.y);
      } else {
        selected_display_shape_->MoveHandle(p, shape_handle_);
      }
      result.overlays_changed = true;
    }
  }
  // Updated even when nothing is dragged, so that the next step is measured from the latest
  // position.
  last_ = p;
  return result;
}

CVideoDisplayEditor::MouseResult CVideoDisplayEditor::LeftButtonUp(ShapePoint) {
  MouseResult result;
  if (!ready_ || edit_locked_) return result;
  if (ruler_mode_ && selected_display_ruler_ && selected_video_ruler_) {
    const CRulerElement& d = *selected_display_ruler_;
    // One factor serves all three coordinates, y included, because the display copy was made with
    // the horizontal factor alone.
    selected_video_ruler_->SetScaled(d.GetStartX(), d.GetEndX(), d.GetY(), factor_x_);
    result.notice = Notice::RulerChanged;
  } else if (shape_mode_ && shape_dragging_ && selected_display_shape_ && selected_video_shape_) {
    // The video shape is changed in place, so other holders of the same object see the new region.
    // Unlike rulers, shapes use a separate factor for each axis.
    selected_video_shape_->AssignScaled(*selected_display_shape_, factor_x_, factor_y_);
    result.notice = Notice::ShapeChanged;
    result.role = selected_video_shape_->GetRole();
  }
  return result;
}
