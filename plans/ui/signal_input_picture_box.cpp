/*
 * Draws signals as bars along a time axis and finds the one under the mouse. Painting and hit
 * testing both work from signals_, the current width and period_s_, so a bar and its tooltip agree
 * after a resize or a change of period. Methods that change what is drawn call update(), which
 * schedules a repaint.
 */
#include "plans/ui/signal_input_picture_box.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "plans/plan_timeline.h"
#include "plans/ui/tracking_tip.h"
#include "stimulus/stimulus_plan.h"

CSignalInputPictureBox::CSignalInputPictureBox(QWidget* parent)
    : QWidget(parent), tip_(new CTrackingTip(this, 85)) {
  // Without tracking, move events come only while a button is held, and the tip would not follow a
  // plain hover.
  setMouseTracking(true);
}

// Defined here, where CStimulusSignal is a complete type, since the header just declares it and
// signals_ releases its references.
CSignalInputPictureBox::~CSignalInputPictureBox() = default;

void CSignalInputPictureBox::AddSignal(const CCountedPtr<CStimulusSignal>& signal) {
  signals_.push_back(signal);
  update();
}

void CSignalInputPictureBox::RemoveSignal(const CStimulusSignal* signal) {
  const auto found = std::find_if(signals_.begin(), signals_.end(),
                                  [signal](const auto& s) { return s.Get() == signal; });
  if (found == signals_.end()) return;
  signals_.erase(found);
  update();
}

void CSignalInputPictureBox::ClearSignals() {
  signals_.clear();
  update();
}

bool CSignalInputPictureBox::HitTest(int x_px, CCountedPtr<CStimulusSignal>& signal) const {
  // On a miss the caller's pointer is left as it was.
  CCountedPtr<CStimulusSignal> hit = HitTestSignals(signals_, x_px, width(), period_s_);
  if (!hit) return false;
  signal = hit;
  return true;
}

void CSignalInputPictureBox::HideTip() { tip_->Deactivate(); }

void CSignalInputPictureBox::SetPeriod(int period_s) {
  period_s_ = period_s;
  update();
}

void CSignalInputPictureBox::SetBarColor(const QColor& colour) {
  bar_colour_ = colour;
  update();
}

void CSignalInputPictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  // A one-pixel outline is drawn one pixel beyond the rectangle's size, so a width of 200 is
  // passed as 199 to keep the right edge visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  for (const auto& signal : signals_) {
    if (!signal) continue;
    const std::optional<BarSpan> bar = SignalBarSpan(*signal, width(), period_s_);
    if (!bar || bar->x1_px <= bar->x0_px) continue;
    // x1_px is exclusive: a bar from 20 to 50 fills 30 columns, 20 to 49.
    painter.fillRect(QRect(bar->x0_px, 0, bar->x1_px - bar->x0_px, height()), bar_colour_);
  }
}

void CSignalInputPictureBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  CCountedPtr<CStimulusSignal> signal;
  if (HitTest(pos.x(), signal)) {
    tip_->ShowAt(QString::fromStdString(signal->Describe()), mapToGlobal(pos + QPoint(0, 10)));
  } else {
    tip_->Deactivate();
  }
  QWidget::mouseMoveEvent(event);
}

void CSignalInputPictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Q_EMIT DoubleClicked(event->position().toPoint());
  QWidget::mouseDoubleClickEvent(event);
}

void CSignalInputPictureBox::leaveEvent(QEvent* event) {
  tip_->Deactivate();
  QWidget::leaveEvent(event);
}
