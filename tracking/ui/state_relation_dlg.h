#pragma once

#include "tracking/ui/scroll_dialog.h"

class CMyAxisPicBox;
class CTrackRecord;
class ITrackingContext;

// The state relation page of the result panel: the speed and state chart of
// one track. The chart's tip goes when the mouse leaves the chart or the
// page is hidden.
class CStateRelationDlg : public CScrollDialog {
  Q_OBJECT

 public:
  // The size of the page's content and the chart's place on it.
  static constexpr int kPageWidth = 838;
  static constexpr int kPageHeight = 334;
  static constexpr int kChartX = 11;
  static constexpr int kChartY = 11;
  static constexpr int kChartWidth = 816;
  static constexpr int kChartHeight = 312;

  // The plans come from `context` (the program's tracking context when
  // null).
  explicit CStateRelationDlg(QWidget* parent = nullptr, ITrackingContext* context = nullptr);

  // The base's initialisation, then the chart takes its geometry.
  void OnInitDialog() override;

  // A tested track's chart; an untested track leaves the chart as it is.
  void ShowTrackChart(const CTrackRecord& track);
  void ClearChart();

  CMyAxisPicBox* Chart() const { return chart_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Hides the tip unless the point (page coordinates) lies strictly inside
  // the chart.
  void HideTipOutsideChart(const QPoint& at);

  ITrackingContext* context_;
  CMyAxisPicBox* chart_;
};
