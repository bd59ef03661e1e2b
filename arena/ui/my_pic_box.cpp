/*
 * Draws a bar chart of the latest kCapacity values, oldest at the left, with a threshold line
 * across it. AddValue fills the queue that paintEvent turns into bars. Both rely on the full
 * scale, and Recalc must follow a change of size, full scale or threshold.
 */
#include "arena/ui/my_pic_box.h"

#include <QPainter>

CMyPicBox::CMyPicBox(QWidget* parent) : QFrame(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  Recalc();
}

void CMyPicBox::Recalc() {
  const int h = height();
  // A zero full scale would divide by zero; scale 0 flattens the bars instead.
  vertical_scale_ = full_scale_ != 0 ? static_cast<float>(h) / static_cast<float>(full_scale_) : 0.0f;
  horizontal_step_ = static_cast<float>(width()) / static_cast<float>(kCapacity);
  line_y_ = static_cast<int>(static_cast<float>(h) - static_cast<float>(threshold_) * vertical_scale_);
}

void CMyPicBox::SetThreshold(int value) {
  threshold_ = value;
  Recalc();
  update();
}

void CMyPicBox::SetFullScale(int value) {
  full_scale_ = value;
  Recalc();
}

void CMyPicBox::AddValue(int value) {
  // A value equal to the full scale passes unchanged; with 50, 51 becomes 49.
  if (value > full_scale_) value = full_scale_ - 1;
  values_.push_back(value);
  if (static_cast<int>(values_.size()) > kCapacity) values_.pop_front();
  update();
}

void CMyPicBox::Clear() {
  values_.clear();
  update();
}

void CMyPicBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Recalc();
}

void CMyPicBox::paintEvent(QPaintEvent*) {
  Recalc();
  QPainter painter(this);
  const int w = width(), h = height();
  painter.fillRect(rect(), Qt::black);
  painter.setPen(QPen(QColor(0, 0, 255), 1, Qt::DotLine));
  for (int i = 1; i <= 4; ++i) painter.drawLine(0, i * h / 5, w, i * h / 5);
  for (int j = 1; j <= 9; ++j) painter.drawLine(j * w / 10, 0, j * w / 10, h);

  const QPen green(QColor(0, 255, 0), 1);
  const QPen red(QColor(255, 0, 0), 1);
  painter.setBrush(Qt::white);  // the device context's default brush
  int i = 0;
  for (const int value : values_) {
    const int left = static_cast<int>(static_cast<float>(i) * horizontal_step_);
    const int right = static_cast<int>(static_cast<float>(i + 1) * horizontal_step_);
    const int top = static_cast<int>(static_cast<float>(h) - vertical_scale_ * static_cast<float>(value));
    // A value equal to the threshold is red.
    painter.setPen(value < threshold_ ? green : red);
    // The outline adds one pixel to each dimension, so subtracting 1 keeps neighbouring bars from
    // overlapping.
    painter.drawRect(left, top, right - left - 1, h - top - 1);
    ++i;
  }
  painter.setPen(red);
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(0, line_y_, w, line_y_);
}
