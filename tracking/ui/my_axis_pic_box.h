#pragma once

#include <QString>
#include <QWidget>

#include "tracking/axis_chart.h"

class QLabel;
class CTrackRecord;
class ITrackingContext;

// The speed and state chart of one track (see CAxisChartModel for what it
// shows and tracking/axis_chart.h for where). A press of the left button
// shows the time and speed under the mouse in a yellow tip and marks the
// place with a blue line until the button is released.
class CMyAxisPicBox : public QWidget {
  Q_OBJECT

 public:
  explicit CMyAxisPicBox(QWidget* parent = nullptr);
  ~CMyAxisPicBox() override;

  // Takes the geometry of the chart's present size (margin 25); the page
  // calls it once, when it is initialised.
  void Layout();
  // Shows a tested track (see CAxisChartModel::ShowTrack); the caller
  // repaints.
  bool ShowTrack(const CTrackRecord& track, ITrackingContext& context);
  void Clear();
  void HideTip();

  bool IsTipVisible() const;
  QString TipText() const;
  const CAxisChartModel& Model() const { return model_; }
  // The geometry the chart paints with.
  AxisChartLayout CurrentLayout() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CAxisChartModel model_;
  AxisChartLayout layout_;
  bool laid_out_ = false;
  bool pressed_ = false;
  int cursor_x_ = 0;
  int cursor_y_ = 0;
  QLabel* tip_;
};

// Copies the rectangle (left, top)-(right, bottom) of the window's client
// area to the clipboard as a picture.
void CopyWindowRectToClipboard(QWidget& window, int left, int top, int right, int bottom);
