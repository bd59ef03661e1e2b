#include "tracking/ui/state_relation_dlg.h"

#include <QMouseEvent>

#include "model/track_record.h"
#include "program/program_objects.h"
#include "tracking/tracking_context.h"
#include "tracking/ui/my_axis_pic_box.h"

CStateRelationDlg::CStateRelationDlg(QWidget* parent, ITrackingContext* context)
    : CScrollDialog(parent), context_(context), chart_(new CMyAxisPicBox(this)) {
  setObjectName(QStringLiteral("stateRelationPage"));
  // The size must be set before OnInitDialog, because the base takes it as the content size.
  resize(kPageWidth, kPageHeight);
  chart_->setGeometry(kChartX, kChartY, kChartWidth, kChartHeight);
  chart_->installEventFilter(this);
  // Without tracking, Qt sends move events to the page only while a button is held.
  setMouseTracking(true);
}

void CStateRelationDlg::OnInitDialog() {
  CScrollDialog::OnInitDialog();
  chart_->Layout();
}

void CStateRelationDlg::ShowTrackChart(const CTrackRecord& track) {
  if (!track.HasData) return;
  // A null context is resolved at each call, so the page may be built before the program's context
  // exists.
  ITrackingContext* context = context_ ? context_ : g_pTrackingContext;
  if (context == nullptr) return;
  chart_->ShowTrack(track, *context);
  chart_->update();
}

void CStateRelationDlg::ClearChart() {
  chart_->Clear();
  chart_->update();
}

void CStateRelationDlg::HideTipOutsideChart(const QPoint& at) {
  const QRect chart = chart_->geometry();
  const int dx = at.x() - chart.left();
  const int dy = at.y() - chart.top();
  // The edges count as outside: with the chart at x 11 and 816 wide, 12 to 826 is inside, while 11
  // and 827 hide the tip.
  if (dx <= 0 || dx >= chart.width() || dy <= 0 || dy >= chart.height()) chart_->HideTip();
}

bool CStateRelationDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chart_) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
        type == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The event carries chart coordinates, so they are mapped first. The event is not consumed
      // here and goes on to the base.
      HideTipOutsideChart(chart_->mapToParent(mouse->position().toPoint()));
    }
  }
  return CScrollDialog::eventFilter(watched, event);
}

void CStateRelationDlg::mouseMoveEvent(QMouseEvent* event) {
  HideTipOutsideChart(event->position().toPoint());
  CScrollDialog::mouseMoveEvent(event);
}

void CStateRelationDlg::mousePressEvent(QMouseEvent* event) {
  HideTipOutsideChart(event->position().toPoint());
  CScrollDialog::mousePressEvent(event);
}

void CStateRelationDlg::mouseReleaseEvent(QMouseEvent* event) {
  HideTipOutsideChart(event->position().toPoint());
  CScrollDialog::mouseReleaseEvent(event);
}

void CStateRelationDlg::hideEvent(QHideEvent* event) {
  CScrollDialog::hideEvent(event);
  chart_->HideTip();
}
