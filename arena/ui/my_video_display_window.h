#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <string>

#include "arena/video_display_editor.h"

namespace cv {
class Mat;
}

class QPainter;

// Fills a rectangle with one colour (a COLORREF, 0x00BBGGRR).
void FillSolidRect(QPainter& painter, int x, int y, int width, int height, std::uint32_t colour);

// Shows video frames scaled to the display size with the channel regions and
// rulers drawn on top, and lets the operator drag the selected region or
// ruler. A frame appears only through DrawFrame; the paint event repaints
// the last picture drawn (with the overlays as they are now) until
// ClearFrame.
//
// The owner places the window, gives it its placed size (SetDisplaySize) and
// the video size when a source opens (SetFrameSize), and adds the channels'
// contours and rulers. The objects handed in are the channels' own, in video
// coordinates; the window edits scaled copies and writes the result back
// when the mouse is released, then emits WM_RULER_CHANGED or
// WM_SHAPE_CHANGED.
class CMyVideoDisplayWindow : public QWidget {
  Q_OBJECT

 public:
  // Written over the frame while a stored track is being analysed.
  static constexpr const char* kBusyText = "正在分析运动轨迹数据....";

  explicit CMyVideoDisplayWindow(QWidget* parent = nullptr);

  void SetFrameSize(int width, int height);
  void SetDisplaySize(int width, int height);

  // Draws a frame of 24-bit pixels, blue-green-red, top row first, rows of
  // width * 3 bytes, scaled to the display size; busy 1 writes kBusyText
  // over it. A null buffer or a size below 1 draws a white picture.
  void DrawFrame(const unsigned char* pixels, int width, int height, int busy);
  // The same for an 8-bit three-channel image of any size and stride.
  void DrawFrame(const cv::Mat& frame, int busy);
  // Forgets the last frame: the window is white until the next one.
  void ClearFrame();

  void AddShape(const std::string& channel, const CCountedPtr<CRegionShape>& shape);
  void AddRuler(const CCountedPtr<CRulerElement>& ruler);
  void SelectShape(const std::string& channel, const std::string& title);
  void SelectRuler(const std::string& channel);
  void DeselectAll();
  bool RemoveShape(const std::string& channel, const std::string& title);
  void RemoveRuler(const std::string& name);
  void ClearShapes();
  void ClearRulers();
  bool FindVideoContour(const std::string& channel, CCountedPtr<CRegionShape>& shape) const;

  void ShowShapes(bool shown);
  void ShowRulers(bool shown);
  // While locked, a press on the selected ruler or region sends
  // WM_EDIT_REFUSED instead of starting a drag.
  void SetEditLocked(bool locked) { editor_.SetEditLocked(locked); }
  bool IsEditLocked() const { return editor_.IsEditLocked(); }

  const CVideoDisplayEditor& Editor() const { return editor_; }
  // The last picture drawn: the frame with its overlays and busy text.
  const QImage& Picture() const { return picture_; }

 Q_SIGNALS:
  // A ruler was released after a press in ruler mode.
  void WM_RULER_CHANGED();
  // A region was dragged; role 0 is a channel's contour.
  void WM_SHAPE_CHANGED(int role);
  // An edit was tried while editing is locked.
  void WM_EDIT_REFUSED();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void EnsureDisplaySize();
  // Draws the scaled frame, the overlays and the busy text into picture_.
  void Compose();
  // Compose, then repaint.
  void Refresh();
  void DrawOverlays(QPainter& painter) const;
  void Apply(const CVideoDisplayEditor::MouseResult& result);

  CVideoDisplayEditor editor_;
  QImage frame_;    // the last frame scaled to the display size
  QImage picture_;  // frame_ with the overlays
  int busy_ = 0;
};
