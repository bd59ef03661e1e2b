#pragma once

#include <QDialog>

// The base of the dialogs that sit on a white page (the platform view's
// description and settings pages, the calculator, the stopwatch): the whole
// client area is white, and labels, group boxes, check boxes and the like
// draw on white. Edit boxes and combo boxes of exactly Qt's own classes
// keep the system's colours; a class derived from them is treated like a
// label.
class CMyModelDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CMyModelDialog(QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyColours(QWidget* widget);
};
