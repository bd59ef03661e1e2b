#pragma once

#include "toolbox/stopwatch.h"
#include "widgets/my_model_dialog.h"

class CBlinkLabel;
class CCaptionGroupBox;
class CTexturedButton;
class QTimer;

// The Tools menu's stopwatch: a start/stop button, a reset button and a
// large time display that counts in steps of 50 ms while running.
class CSecondWatchDlg : public CMyModelDialog {
  Q_OBJECT

 public:
  explicit CSecondWatchDlg(QWidget* parent = nullptr);

  // One timer tick (the timer calls it every 50 ms while running).
  void OnTimer();

  const CStopwatchState& State() const { return state_; }
  CTexturedButton* StartButton() const { return start_; }
  CTexturedButton* ResetButton() const { return reset_; }
  CBlinkLabel* Display() const { return display_; }
  QTimer* Timer() const { return timer_; }

 private:
  void OnStartStop();
  void OnReset();

  CTexturedButton* start_ = nullptr;
  CTexturedButton* reset_ = nullptr;
  CBlinkLabel* display_ = nullptr;
  CCaptionGroupBox* group_ = nullptr;
  QTimer* timer_ = nullptr;
  CStopwatchState state_;
};
