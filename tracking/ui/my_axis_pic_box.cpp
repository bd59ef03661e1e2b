#include "tracking/ui/my_axis_pic_box.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "widgets/color_ref.h"

namespace {

constexpr int kTipMaxWidthPx = 85;

// drawText() expects the baseline, so the ascent is added: a label at y 10 in a font with ascent
// 12 is drawn at y 22.
void DrawLabel(QPainter& painter, const ChartText& label) {
  // The label's position is the top-left corner of its text.
  painter.drawText(label.x, label.y + painter.fontMetrics().ascent(), QString::fromStdString(label.text));
}

}  // namespace

CMyAxisPicBox::CMyAxisPicBox(QWidget* parent) : QWidget(parent), tip_(new QLabel(this)) {
  setObjectName(QStringLiteral("chart"));
  // Qt no longer erases the background, so paintEvent() must cover the whole widget itself, as its
  // first fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // This flag makes the label a window of its own, though still a child for deletion. It can reach
  // beyond the chart and is placed in screen coordinates.
  tip_->setWindowFlags(Qt::ToolTip);
  tip_->setObjectName(QStringLiteral("chartTip"));
  tip_->setText(QStringLiteral("hint"));
  tip_->setWordWrap(true);
  tip_->setMaximumWidth(kTipMaxWidthPx);
  tip_->setStyleSheet(QStringLiteral("QLabel { background: rgb(255, 255, 0); color: black; "
                                     "border: 1px solid black; padding: 1px; }"));
  tip_->hide();
}

CMyAxisPicBox::~CMyAxisPicBox() = default;

void CMyAxisPicBox::Layout() {
  layout_ = AxisChartLayout::ForClient(width(), height());
  // From here on the geometry is frozen: a later resize has no effect on it until Layout() is
  // called again.
  laid_out_ = true;
}

AxisChartLayout CMyAxisPicBox::CurrentLayout() const {
  if (laid_out_) return layout_;
  return AxisChartLayout::WithMargin(width(), height(), AxisChartLayout::kInitialMargin);
}

bool CMyAxisPicBox::ShowTrack(const CTrackRecord& track, ITrackingContext& context) {
  return model_.ShowTrack(track, context);
}

void CMyAxisPicBox::Clear() { model_.Clear(); }

void CMyAxisPicBox::HideTip() { tip_->hide(); }

bool CMyAxisPicBox::IsTipVisible() const { return tip_->isVisible(); }

QString CMyAxisPicBox::TipText() const { return tip_->text(); }

void CMyAxisPicBox::paintEvent(QPaintEvent*) {
  // Qt paints widgets into a back buffer and shows it at once, so holding
  // the button down does not flicker.
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const AxisChartLayout layout = CurrentLayout();
  const QPen default_pen(Qt::black, 1);
  painter.setPen(default_pen);
  for (const ChartLine& l : ChartAxisLines(layout)) painter.drawLine(l.x1, l.y1, l.x2, l.y2);
  for (const ChartText& label : ChartRowLabels(layout)) DrawLabel(painter, label);
  for (const ChartText& label : ChartTimeLabels(layout, model_.GetSpan())) DrawLabel(painter, label);

  for (const ChartRect& r : ChartBandRects(layout, model_)) {
    // QRect's two-point constructor includes both corners, hence the minus 1: left 10 and right 15
    // fill columns 10 to 14, five pixels.
    painter.fillRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)),
                     ColorFromColorRef(r.colour));
  }

  const std::vector<ChartPoint> line = ChartSpeedLine(layout, model_);
  // Starting at 1 joins each point to the one before; with no point or a single one nothing is
  // drawn.
  for (std::size_t i = 1; i < line.size(); ++i) {
    painter.drawLine(line[i - 1].x, line[i - 1].y, line[i].x, line[i].y);
  }

  if (pressed_) {
    painter.setPen(QPen(ColorFromColorRef(kChartBlue), 2));
    painter.drawLine(cursor_x_, layout.margin, cursor_x_, layout.height - layout.margin);
  }
}

void CMyAxisPicBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  pressed_ = true;
  const auto click = ChartClickAt(CurrentLayout(), model_, at.x());
  if (click) {
    cursor_x_ = at.x();
    cursor_y_ = at.y();
    tip_->setText(QString::fromStdString(click->tip));
    // The size must follow the new text, or the tip would keep that of the previous one.
    tip_->adjustSize();
    tip_->move(mapToGlobal(at));
    tip_->show();
    update();
  } else {
    tip_->hide();
  }
  QWidget::mousePressEvent(event);
}

void CMyAxisPicBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = false;
    update();
    tip_->hide();
  }
  QWidget::mouseReleaseEvent(event);
}

void CopyWindowRectToClipboard(QWidget& window, int left, int top, int right, int bottom) {
  // Right and bottom are exclusive: 10 to 110 gives 100 pixels. grab() renders the widget itself,
  // so windows lying over it do not appear in the picture.
  const QImage picture = window.grab(QRect(left, top, right - left, bottom - top)).toImage();
  QApplication::clipboard()->setImage(picture);
}
