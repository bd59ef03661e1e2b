/*
 * A yellow label in a tooltip window that starts hidden and appears where its owner places it.
 */
#include "plans/ui/tracking_tip.h"

CTrackingTip::CTrackingTip(QWidget* owner, int max_width_px)
    : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
  setText(QStringLiteral("hint"));
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(255, 255, 0));
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
  setMargin(2);
  setFrameShape(QFrame::Box);
  if (max_width_px > 0) {
    setMaximumWidth(max_width_px);
    setWordWrap(true);
  }
  hide();
}

void CTrackingTip::ShowAt(const QString& text, const QPoint& global_pos) {
  // Skips setting an unchanged text, as happens while the mouse moves along one bar; the tip is
  // still moved.
  if (text != this->text()) setText(text);
  adjustSize();
  move(global_pos);
  show();
}
