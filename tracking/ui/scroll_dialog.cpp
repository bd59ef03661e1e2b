/*
 * Scrolls a page whose window is smaller than its content by moving the child controls.
 * OnInitDialog fixes the content size. After that each resize goes through UpdateBars, which
 * recomputes pages and ranges, and each bar action goes through OnBarAction; both paths end in
 * ScrollTo, which shifts the children by the change in position. A bar's own value and
 * BarState::position are separate, so code that changes one must bring the other into line.
 */
#include "tracking/ui/scroll_dialog.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

// An action without a counterpart here becomes Other; NewPosition then decides whether the bar
// moves.
ScrollCode CodeOfAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollCode::LineUp;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollCode::LineDown;
    case QAbstractSlider::SliderPageStepSub: return ScrollCode::PageUp;
    case QAbstractSlider::SliderPageStepAdd: return ScrollCode::PageDown;
    case QAbstractSlider::SliderMove: return ScrollCode::ThumbTrack;
    case QAbstractSlider::SliderToMinimum: return ScrollCode::Top;
    case QAbstractSlider::SliderToMaximum: return ScrollCode::Bottom;
    default: return ScrollCode::Other;
  }
}

}  // namespace

CScrollDialog::CScrollDialog(QWidget* parent) : CMyModelDialog(parent) {
  // A page inside another window, not a window of its own.
  setWindowFlags(Qt::Widget);
  for (const Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
    BarState& state = State(o);
    // The bars are children of the page like its controls, so ScrollTo has to skip them when it
    // moves the children.
    state.bar = new QScrollBar(o, this);
    state.bar->setObjectName(o == Qt::Horizontal ? QStringLiteral("hscroll") : QStringLiteral("vscroll"));
    state.bar->setSingleStep(1);
    state.bar->hide();
    connect(state.bar, &QAbstractSlider::actionTriggered, this,
            [this, o](int action) { OnBarAction(o, action); });
  }
}

CScrollDialog::BarState& CScrollDialog::State(Qt::Orientation bar) {
  return bar == Qt::Horizontal ? horizontal_ : vertical_;
}

const CScrollDialog::BarState& CScrollDialog::State(Qt::Orientation bar) const {
  return bar == Qt::Horizontal ? horizontal_ : vertical_;
}

QScrollBar* CScrollDialog::Bar(Qt::Orientation bar) const { return State(bar).bar; }

int CScrollDialog::ScrollPosition(Qt::Orientation bar) const { return State(bar).position; }

// The last field is the slider's present place, which during an action already differs from the
// stored position before it.
ScrollBarInfo CScrollDialog::BarInfo(Qt::Orientation bar) const {
  const BarState& state = State(bar);
  return {1, state.maximum, state.page, state.position, state.bar->sliderPosition()};
}

void CScrollDialog::OnInitDialog() {
  // Page and maximum start equal, so both bars stay hidden until the page becomes smaller; the
  // lower bound of 1 keeps a page without size valid.
  horizontal_.maximum = horizontal_.page = std::max(1, width());
  vertical_.maximum = vertical_.page = std::max(1, height());
  horizontal_.position = vertical_.position = 1;
  initialised_ = true;
  UpdateBars();
}

void CScrollDialog::UpdateBars() {
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // Showing one bar narrows the other's client size, so settle twice.
  for (int pass = 0; pass < 2; ++pass) {
    // For content of 1000 x 300 in a page of 900 x 400 with bars 16 thick, the first pass shows
    // the horizontal bar; the second cuts the vertical page to 384, still enough for 300. The
    // horizontal range becomes 1 to 101.
    horizontal_.page = std::max(1, width() - (vertical_.shown ? extent : 0));
    vertical_.page = std::max(1, height() - (horizontal_.shown ? extent : 0));
    horizontal_.shown = horizontal_.page < horizontal_.maximum;
    vertical_.shown = vertical_.page < vertical_.maximum;
  }
  for (const Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
    BarState& state = State(o);
    const QSignalBlocker block(state.bar);
    state.bar->setRange(1, std::max(1, state.maximum - state.page + 1));
    state.bar->setPageStep(state.page);
    state.bar->setVisible(state.shown);
    state.bar->raise();
  }
  horizontal_.bar->setGeometry(0, height() - extent, horizontal_.page, extent);
  vertical_.bar->setGeometry(width() - extent, 0, extent, vertical_.page);
}

void CScrollDialog::resizeEvent(QResizeEvent* event) {
  CMyModelDialog::resizeEvent(event);
  if (!initialised_) return;
  UpdateBars();
  const bool maximized = isMaximized();
  for (const Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
    BarState& state = State(o);
    // A larger page may have pulled the bar back from its end; the content
    // follows.
    const int position = state.bar->value();
    const int last = state.maximum - state.page + 1;
    // ScrollTo returns early for an unchanged position, so this moves controls only when setRange
    // pulled the value back. With content 300 and position 101, a page growing from 200 to 250
    // ends the range at 51, and the controls move down by 50.
    if ((position != 1 && position == last) || maximized || position != state.position) {
      ScrollTo(o, position);
    }
  }
}

// Qt emits actionTriggered after it moved the slider position and before it takes that as the
// value, so the slider position set here decides the outcome. The flag stops a nested signal from
// scrolling twice.
void CScrollDialog::OnBarAction(Qt::Orientation bar, int action) {
  if (in_action_) return;
  in_action_ = true;
  BarState& state = State(bar);
  const int position = NewPosition(BarInfo(bar), CodeOfAction(action));
  if (position != -1) {
    state.bar->setSliderPosition(position);
    // Reading the slider position back gives the target clamped to the bar's range.
    ScrollTo(bar, state.bar->sliderPosition());
  } else {
    // The value is still the old one here, so this cancels the move.
    state.bar->setSliderPosition(state.bar->value());
  }
  in_action_ = false;
}

void CScrollDialog::ScrollTo(Qt::Orientation bar, int position) {
  BarState& state = State(bar);
  const int old = state.position;
  state.position = position;
  if (old == position) return;
  // Going from position 1 to 41 gives -40: the controls move 40 pixels up.
  const int delta = old - position;
  for (QObject* child : children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr || widget == horizontal_.bar || widget == vertical_.bar) continue;
    widget->move(widget->pos() + (bar == Qt::Horizontal ? QPoint(delta, 0) : QPoint(0, delta)));
  }
  update();
}

void CScrollDialog::ScrollToTop() {
  const int minimum = vertical_.bar->minimum();
  // setValue emits no actionTriggered, so the content has to be moved by an explicit ScrollTo.
  vertical_.bar->setValue(minimum);
  ScrollTo(Qt::Vertical, minimum);
}
