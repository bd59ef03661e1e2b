#pragma once

#include <QFrame>

#include <deque>

// A short history of live values drawn as bars against a threshold line:
// black background, a dotted blue grid, green bars below the threshold and
// red ones at or above it, and the threshold line in red.
class CMyPicBox : public QFrame {
  Q_OBJECT

 public:
  explicit CMyPicBox(QWidget* parent = nullptr);

  // Recomputes scale, step and line from the client size.
  void Recalc();
  void SetThreshold(int value);
  void SetFullScale(int value);
  // Values above the full scale are kept as full scale - 1; the oldest value
  // goes once 40 are held.
  void AddValue(int value);
  void Clear();

  const std::deque<int>& Values() const { return values_; }
  int ThresholdLineY() const { return line_y_; }
  float VerticalScale() const { return vertical_scale_; }
  float HorizontalStep() const { return horizontal_step_; }

  static constexpr int kCapacity = 40;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::deque<int> values_;
  int threshold_ = 10;
  int full_scale_ = 100;
  float vertical_scale_ = 0;
  float horizontal_step_ = 0;
  int line_y_ = 0;
};
