#pragma once

#include <QLabel>

// The tracking tooltip of the plan timelines: a yellow tip that follows the
// mouse, shown and hidden by its owner rather than by hover timing.
class CTrackingTip final : public QLabel {
  Q_OBJECT

 public:
  // `max_width_px` 0 leaves the width to the text.
  explicit CTrackingTip(QWidget* owner, int max_width_px = 0);

  // Shows `text` with its top-left corner at `global_pos`.
  void ShowAt(const QString& text, const QPoint& global_pos);
  void Deactivate() { hide(); }
};
