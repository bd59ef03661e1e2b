#include "widgets/my_model_dialog.h"

#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>

#include <typeinfo>

#include "widgets/shared_resources.h"

namespace {

// Exactly Qt's classes: a derived class (even one without its own meta
// object) draws on white like a label.
bool KeepsSystemColours(const QWidget* widget) {
  return typeid(*widget) == typeid(QLineEdit) || typeid(*widget) == typeid(QComboBox);
}

QColor White() { return g_hbrWhite.style() == Qt::NoBrush ? QColor(Qt::white) : g_hbrWhite.color(); }

}  // namespace

CMyModelDialog::CMyModelDialog(QWidget* parent) : QDialog(parent) {
  QPalette white = palette();
  white.setColor(QPalette::Window, White());
  setPalette(white);
  setAutoFillBackground(true);
}

void CMyModelDialog::ApplyColours(QWidget* widget) {
  if (KeepsSystemColours(widget)) {
    widget->setPalette(QApplication::palette(widget));
    return;
  }
  // Everything else draws on white, also what an edit box would draw.
  QPalette white = widget->palette();
  white.setColor(QPalette::Window, White());
  white.setColor(QPalette::Base, White());
  widget->setPalette(white);
}

bool CMyModelDialog::event(QEvent* event) {
  if (event->type() == QEvent::ChildPolished) {
    auto* child = static_cast<QChildEvent*>(event)->child();
    if (child->isWidgetType()) ApplyColours(static_cast<QWidget*>(child));
  }
  return QDialog::event(event);
}

void CMyModelDialog::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), White());
  QDialog::paintEvent(event);
}
