#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "base/palette_dib.h"

// A large text centred in a white box with a thin black frame: the
// stopwatch's time display. SetText only stores; the caller repaints.
class CBlinkLabel : public QWidget {
  Q_OBJECT

 public:
  explicit CBlinkLabel(QWidget* parent = nullptr);

  void SetText(const QString& text) { text_ = text; }
  const QString& Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorRef background_ = 0xFFFFFF;
  ColorRef text_colour_ = 0;
  QString text_;
  QFont font_;
};
