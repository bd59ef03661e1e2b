#pragma once

// For GUI tests (needs Qt): typing any text into a widget.

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

// Keys that carry text, one press and release per character, as a keyboard
// with an input method sends them (QTest's own typing takes Latin-1 only).
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}
