/*
 * Paints the time axis and shows the second under the mouse in a tip. Both work from the current
 * width and period_s_, so they follow a resize or a new period.
 */
#include "plans/ui/axis_picture_box.h"

#include <QMouseEvent>
#include <QPainter>

#include "plans/plan_timeline.h"
#include "plans/ui/tracking_tip.h"

CAxisPictureBox::CAxisPictureBox(QWidget* parent) : QWidget(parent), tip_(new CTrackingTip(this)) {
  // Without tracking, Qt sends moves only while a button is held, and hovering would show no tip.
  setMouseTracking(true);
}

void CAxisPictureBox::HideTip() { tip_->Deactivate(); }

void CAxisPictureBox::SetPeriod(int period_s) {
  period_s_ = period_s;
  update();
}

void CAxisPictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  for (const AxisTick& tick : AxisTicks(width(), height(), period_s_)) {
    painter.drawLine(tick.x_px, 0, tick.x_px, tick.length_px);
  }
}

void CAxisPictureBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // At width 300 and period 90, x 100 gives "30S"; without a scale there is no second and the tip
  // goes away.
  const std::optional<int> second = SecondAtPixel(pos.x(), width(), period_s_);
  if (second) {
    tip_->ShowAt(QStringLiteral("%1S").arg(*second), mapToGlobal(pos + QPoint(0, 10)));
  } else {
    tip_->Deactivate();
  }
  QWidget::mouseMoveEvent(event);
}

void CAxisPictureBox::leaveEvent(QEvent* event) {
  tip_->Deactivate();
  QWidget::leaveEvent(event);
}
