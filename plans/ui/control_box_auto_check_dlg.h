#pragma once

#include <QDialog>

#include "plans/control_box_self_check.h"

class QLabel;

// "控制箱自检中......": the modeless self-test the main frame opens once at
// start-up. Its worker runs the test and reports each step into the status
// text through a queued call, and the outputs a run that did not end left
// on in a message box. Cancel ends the worker (letting a frame being
// written finish), switches channel 0 off when the test had not finished,
// and hides the dialog, which lives on until the program ends.
//
// Child object names: "status", "cancel".
class CControlBoxAutoCheckDlg final : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kNoticeCaption = "控制箱";

  CControlBoxAutoCheckDlg(CControlBox& box, QWidget* parent = nullptr,
                          IPlanClock& clock = SteadyPlanClock());
  ~CControlBoxAutoCheckDlg() override;

  QString StatusText() const;
  bool IsTestRunning() const { return test_.IsRunning(); }

  void reject() override;

 private:
  CControlBoxSelfTest test_;
  QLabel* status_;
};
