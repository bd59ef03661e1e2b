#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

#include "base/counted_ptr.h"

class CStimulusSignal;
class CTrackingTip;

// One row of the plan diagram: the signals of one stimulus kind as filled
// bars over one period, with a tooltip that describes the signal under the
// mouse. The row holds its own references to the signals, shared with the
// plan, so a signal removed from the plan lives until the row drops it.
class CSignalInputPictureBox final : public QWidget {
  Q_OBJECT

 public:
  explicit CSignalInputPictureBox(QWidget* parent = nullptr);
  ~CSignalInputPictureBox() override;

  void AddSignal(const CCountedPtr<CStimulusSignal>& signal);
  // Removes the first entry holding that very object (not another with the
  // same values).
  void RemoveSignal(const CStimulusSignal* signal);
  void ClearSignals();
  const std::vector<CCountedPtr<CStimulusSignal>>& Signals() const { return signals_; }

  // True, with the signal, when one lies under x (client pixels).
  bool HitTest(int x_px, CCountedPtr<CStimulusSignal>& signal) const;
  void HideTip();
  CTrackingTip* Tip() const { return tip_; }

  // The period in seconds (90 at first); 0 or less draws no bars.
  void SetPeriod(int period_s);
  int Period() const { return period_s_; }
  // The bar colour (red at first).
  void SetBarColor(const QColor& colour);
  QColor BarColor() const { return bar_colour_; }

 Q_SIGNALS:
  // A double click at that point of the row.
  void DoubleClicked(const QPoint& pos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  CTrackingTip* tip_;
  QColor bar_colour_{255, 0, 0};
  int period_s_ = 90;
  std::vector<CCountedPtr<CStimulusSignal>> signals_;
};
