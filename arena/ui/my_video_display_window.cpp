/*
 * Turns video frames into the picture on screen in two stages. DrawFrame scales the incoming frame
 * into frame_, and Compose copies that to picture_ and draws regions, rulers and the busy text
 * over the copy; the paint event then just shows picture_. Keeping the plain frame lets an overlay
 * change be redrawn through Refresh without waiting for new video. Shapes, rulers and drags live
 * in editor_: the mouse handlers pass it positions, and Apply turns its answer into a cursor, a
 * redraw and a signal.
 */
#include "arena/ui/my_video_display_window.h"

#include <QMouseEvent>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "widgets/color_ref.h"

namespace {

Qt::CursorShape ToQtCursor(ShapeCursor cursor) {
  switch (cursor) {
    // Qt names the diagonals by their slant: SizeFDiagCursor runs from top left to bottom right,
    // SizeBDiagCursor from top right to bottom left.
    case ShapeCursor::SizeNwSe: return Qt::SizeFDiagCursor;
    case ShapeCursor::SizeNS: return Qt::SizeVerCursor;
    case ShapeCursor::SizeNeSw: return Qt::SizeBDiagCursor;
    case ShapeCursor::SizeWE: return Qt::SizeHorCursor;
    case ShapeCursor::SizeAll: return Qt::SizeAllCursor;
  }
  return Qt::ArrowCursor;
}

// Scales a blue-green-red frame onto the whole of `target` (RGB32, whose
// bytes are blue, green, red, 255 in memory): bilinear, or area averaging
// when shrinking to half or less, where bilinear would skip pixels.
void ScaleFrameInto(const cv::Mat& frame, QImage& target) {
  // `out` is a view of the image's own memory, so the conversions below write straight into
  // `target`. This holds because size and type already match what cvtColor produces; with a
  // mismatch OpenCV would allocate a new buffer and `target` would stay unchanged. The call to
  // bits() also detaches the image from copies that share its data.
  cv::Mat out(target.height(), target.width(), CV_8UC4, target.bits(),
              static_cast<size_t>(target.bytesPerLine()));
  if (frame.cols == target.width() && frame.rows == target.height()) {
    cv::cvtColor(frame, out, cv::COLOR_BGR2BGRA);
    return;
  }
  // Both directions must shrink to half or less: 1280x960 onto 640x480 is averaged, while 1280x960
  // onto 800x480 stays bilinear.
  const bool halving = frame.cols >= 2 * target.width() && frame.rows >= 2 * target.height();
  cv::Mat scaled;
  cv::resize(frame, scaled, cv::Size(target.width(), target.height()), 0, 0,
             halving ? cv::INTER_AREA : cv::INTER_LINEAR);
  cv::cvtColor(scaled, out, cv::COLOR_BGR2BGRA);
}

// Text as a plain device context writes it: black on an opaque white box,
// on one line from the rectangle's top-left corner, cut with an ellipsis.
void DrawBoxedText(QPainter& painter, const QRect& box, const QString& text) {
  const QFontMetrics metrics = painter.fontMetrics();
  const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width());
  QRect used = metrics.boundingRect(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
  // The white box is cut to the given rectangle, so a box lower than the font does not spill below
  // it.
  used = used.intersected(box);
  painter.fillRect(used, Qt::white);
  painter.setPen(Qt::black);
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

void DrawShape(QPainter& painter, const CRegionShape& shape) {
  const auto* rect = dynamic_cast<const CRectRegionShape*>(&shape);
  // Only rectangular regions are drawn; another kind of shape is passed over.
  if (rect == nullptr) return;
  const int l = rect->GetLeft();
  const int t = rect->GetTop();
  const int r = l + rect->GetWidth();
  const int b = t + rect->GetHeight();
  painter.setPen(QPen(ColorFromColorRef(shape.GetColour()), 2));
  painter.drawLine(l, t, r, t);
  painter.drawLine(r, t, r, b);
  painter.drawLine(r, b, l, b);
  painter.drawLine(l, b, l, t);
  if (!shape.IsSelected()) return;
  painter.setPen(QPen(ColorFromColorRef(CRegionShape::kHandleColour), 2));
  // Each of the eight handles gets a cross reaching 3 pixels out from its centre, and the 6x6
  // square painted afterwards inverts the cross along with the picture.
  for (int i = 0; i < 8; ++i) {
    const ShapePoint h = rect->GetHandle(i);
    painter.drawLine(h.x, h.y - 3, h.x, h.y + 3);
    painter.drawLine(h.x - 3, h.y, h.x + 3, h.y);
  }
  // The handle squares invert what lies under them.
  painter.save();
  // This mode ignores the fill colour and flips the destination pixels. The save and restore
  // around it keep the mode from reaching whatever is drawn next with the same painter.
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  for (int i = 0; i < 8; ++i) {
    const ShapePoint h = rect->GetHandle(i);
    painter.fillRect(h.x - 3, h.y - 3, 6, 6, Qt::white);
  }
  painter.restore();
}

void DrawRuler(QPainter& painter, const CRulerElement& ruler) {
  constexpr std::uint32_t kLineColour = 0xFFFF;    // yellow
  constexpr std::uint32_t kHandleColour = 0xFF00;  // green
  painter.setPen(QPen(ColorFromColorRef(kLineColour), 2));
  painter.drawLine(ruler.GetStartX(), ruler.GetY(), ruler.GetEndX(), ruler.GetY());
  const ShapeRect label = ruler.GetLabelRect();
  // The right and bottom of a ShapeRect lie just outside it, while QRect's two-point constructor
  // includes both corners, hence the -1: left 10 and right 50 give a width of 40.
  DrawBoxedText(painter, QRect(QPoint(label.left, label.top), QPoint(label.right - 1, label.bottom - 1)),
                QStringLiteral("Ruler"));
  if (!ruler.IsSelected()) return;
  painter.setPen(QPen(ColorFromColorRef(kHandleColour), 2));
  painter.setBrush(Qt::white);
  for (const ShapeRect& h : {ruler.GetStartHandle(), ruler.GetEndHandle()}) {
    // The inset of 2 leaves room for the 2-pixel pen: a handle 10 wide is drawn as a rectangle 6
    // wide plus its outline.
    painter.drawRect(h.left + 2, h.top + 2, h.right - h.left - 4, h.bottom - h.top - 4);
  }
  // The painter is shared with the other overlays, so the white brush must not stay set.
  painter.setBrush(Qt::NoBrush);
}

}  // namespace

void FillSolidRect(QPainter& painter, int x, int y, int width, int height, std::uint32_t colour) {
  painter.fillRect(x, y, width, height, ColorFromColorRef(colour));
}

CMyVideoDisplayWindow::CMyVideoDisplayWindow(QWidget* parent) : QWidget(parent) {
  // Qt does not erase the background under this attribute, so paintEvent has to cover the whole
  // window itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves without a button still reach the window, so a drag's cursor can
  // follow the handle under the mouse.
  setMouseTracking(true);
}

void CMyVideoDisplayWindow::SetFrameSize(int width, int height) { editor_.SetFrameSize(width, height); }

void CMyVideoDisplayWindow::SetDisplaySize(int width, int height) {
  editor_.SetDisplaySize(width, height);
}

void CMyVideoDisplayWindow::EnsureDisplaySize() {
  // Falls back to the widget's current size when the owner has set none; a size already known is
  // left alone.
  if (!editor_.IsDisplaySizeKnown()) editor_.SetDisplaySize(width(), height());
}

void CMyVideoDisplayWindow::DrawFrame(const unsigned char* pixels, int width, int height, int busy) {
  if (pixels == nullptr || width < 1 || height < 1) {
    DrawFrame(cv::Mat(), busy);
    return;
  }
  // The Mat only wraps the caller's buffer, without a copy. The pixels are read before this call
  // returns, so the caller may reuse the buffer afterwards.
  const cv::Mat frame(height, width, CV_8UC3, const_cast<unsigned char*>(pixels));
  DrawFrame(frame, busy);
}

void CMyVideoDisplayWindow::DrawFrame(const cv::Mat& frame, int busy) {
  EnsureDisplaySize();
  // Without a usable size the frame is dropped and the earlier picture and busy state stay as they
  // were.
  if (!editor_.IsDisplaySizeKnown()) return;
  const int w = editor_.DisplayWidth();
  const int h = editor_.DisplayHeight();
  // The image is reallocated only when the display size changes, not for each frame.
  if (frame_.width() != w || frame_.height() != h) frame_ = QImage(w, h, QImage::Format_RGB32);
  if (!frame.empty() && frame.type() == CV_8UC3) {
    ScaleFrameInto(frame, frame_);
  } else {
    // An empty frame, or one that is not 8-bit with three channels, gives a white picture that
    // still carries the overlays.
    frame_.fill(Qt::white);
  }
  busy_ = busy;
  Refresh();
}

void CMyVideoDisplayWindow::ClearFrame() {
  // With frame_ null, Compose returns at once, so later overlay changes cannot bring a picture
  // back before the next DrawFrame.
  frame_ = QImage();
  picture_ = QImage();
  busy_ = 0;
  update();
}

void CMyVideoDisplayWindow::Refresh() {
  Compose();
  update();
}

void CMyVideoDisplayWindow::Compose() {
  if (frame_.isNull()) return;
  // The assignment shares the pixels, and opening a painter on picture_ detaches it, so the
  // overlays never get into frame_.
  picture_ = frame_;
  QPainter painter(&picture_);
  DrawOverlays(painter);
  if (busy_ == 1) {
    DrawBoxedText(painter, QRect(0, 0, 180, 30), QString::fromUtf8(kBusyText));
  }
}

void CMyVideoDisplayWindow::DrawOverlays(QPainter& painter) const {
  if (editor_.ShapesShown() && !editor_.DisplayShapes().IsEmpty()) {
    for (const auto& [key, list] : editor_.DisplayShapes().GetShapes()) {
      for (const auto& shape : list) DrawShape(painter, *shape);
    }
  }
  // Rulers come after the regions and therefore lie on top where they cross.
  if (editor_.RulersShown() && !editor_.DisplayRulers().IsEmpty()) {
    for (const auto& ruler : editor_.DisplayRulers().GetRulers()) DrawRuler(painter, *ruler);
  }
}

void CMyVideoDisplayWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (picture_.isNull()) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  // The picture is drawn unscaled from the top-left corner. In an 800x600 window a 640x480 picture
  // leaves a strip 160 wide at the right and one 120 high at the bottom.
  painter.drawImage(0, 0, picture_);
  // Whatever the picture does not cover.
  const QRegion rest = QRegion(rect()) - QRegion(picture_.rect());
  for (const QRect& r : rest) painter.fillRect(r, Qt::white);
}

void CMyVideoDisplayWindow::AddShape(const std::string& channel, const CCountedPtr<CRegionShape>& shape) {
  editor_.AddShape(channel, shape);
  Refresh();
}

void CMyVideoDisplayWindow::AddRuler(const CCountedPtr<CRulerElement>& ruler) {
  editor_.AddRuler(ruler);
  Refresh();
}

void CMyVideoDisplayWindow::SelectShape(const std::string& channel, const std::string& title) {
  editor_.SelectShape(channel, title);
  Refresh();
}

void CMyVideoDisplayWindow::SelectRuler(const std::string& channel) {
  editor_.SelectRuler(channel);
  Refresh();
}

void CMyVideoDisplayWindow::DeselectAll() {
  editor_.DeselectAll();
  unsetCursor();
  Refresh();
}

bool CMyVideoDisplayWindow::RemoveShape(const std::string& channel, const std::string& title) {
  const bool removed = editor_.RemoveShape(channel, title);
  Refresh();
  return removed;
}

void CMyVideoDisplayWindow::RemoveRuler(const std::string& name) {
  editor_.RemoveRuler(name);
  Refresh();
}

void CMyVideoDisplayWindow::ClearShapes() {
  editor_.ClearShapes();
  Refresh();
}

void CMyVideoDisplayWindow::ClearRulers() {
  editor_.ClearRulers();
  Refresh();
}

bool CMyVideoDisplayWindow::FindVideoContour(const std::string& channel,
                                             CCountedPtr<CRegionShape>& shape) const {
  return editor_.FindVideoContour(channel, shape);
}

void CMyVideoDisplayWindow::ShowShapes(bool shown) {
  editor_.ShowShapes(shown);
  Refresh();
}

void CMyVideoDisplayWindow::ShowRulers(bool shown) {
  editor_.ShowRulers(shown);
  Refresh();
}

void CMyVideoDisplayWindow::Apply(const CVideoDisplayEditor::MouseResult& result) {
  if (result.cursor) setCursor(ToQtCursor(*result.cursor));
  // The redraw comes before the signal, so a slot that reads Picture() already sees the new
  // overlays.
  if (result.overlays_changed) Refresh();
  switch (result.notice) {
    case CVideoDisplayEditor::Notice::None: break;
    case CVideoDisplayEditor::Notice::RulerChanged: Q_EMIT WM_RULER_CHANGED(); break;
    case CVideoDisplayEditor::Notice::ShapeChanged: Q_EMIT WM_SHAPE_CHANGED(result.role); break;
    case CVideoDisplayEditor::Notice::EditRefused: Q_EMIT WM_EDIT_REFUSED(); break;
  }
}

void CMyVideoDisplayWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A press can arrive before any frame has set the display size.
  EnsureDisplaySize();
  const QPoint p = event->position().toPoint();
  Apply(editor_.LeftButtonDown({p.x(), p.y()}));
}

void CMyVideoDisplayWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // True when the left button is the only one held and neither Shift nor Ctrl is down. Other moves
  // are passed on as well, with false.
  const bool left_alone = event->buttons() == Qt::LeftButton &&
                          (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == 0;
  Apply(editor_.MouseMove({p.x(), p.y()}, left_alone));
}

void CMyVideoDisplayWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  const CVideoDisplayEditor::MouseResult result = editor_.LeftButtonUp({p.x(), p.y()});
  // The drag cursor is dropped before the result is applied, so a cursor named in the result still
  // takes effect.
  unsetCursor();
  Apply(result);
}
