#pragma once

#include <QWidget>

class CTrackingTip;

// The time axis under the plan diagram: one tick per second of the period,
// long for even seconds and short for odd ones, with a tooltip naming the
// second under the mouse.
class CAxisPictureBox final : public QWidget {
  Q_OBJECT

 public:
  explicit CAxisPictureBox(QWidget* parent = nullptr);

  void HideTip();
  CTrackingTip* Tip() const { return tip_; }

  // The period in seconds (90 at first); 0 or less draws the frame only.
  void SetPeriod(int period_s);
  int Period() const { return period_s_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  CTrackingTip* tip_;
  int period_s_ = 90;
};
