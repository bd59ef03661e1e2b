/*
 * Paints one stored line of text, centred in a filled box with a black frame, using a font built
 * once in the constructor.
 */
#include "toolbox/ui/blink_label.h"

#include <QApplication>
#include <QPainter>

#include "widgets/color_ref.h"

CBlinkLabel::CBlinkLabel(QWidget* parent) : QWidget(parent) {
  // "黑体" where it exists, else the program's font, 20 pixels high.
  font_.setFamilies({QStringLiteral("黑体"), QApplication::font().family()});
  font_.setPixelSize(20);
  font_.setWeight(QFont::Normal);
  font_.setStyleHint(QFont::Serif, QFont::PreferQuality);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBlinkLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::black);
  painter.setBrush(ColorFromColorRef(background_));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so without the -1
  // the right and bottom edges would be clipped.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setFont(font_);
  painter.setPen(ColorFromColorRef(text_colour_));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}
