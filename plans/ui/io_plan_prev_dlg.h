#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "plans/plan_rehearsal.h"

class CTexturedButton;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QTimer;

// "刺激方案预演": plays the current plan on a chosen channel of the current
// platform through that channel's executor, counts the seconds and lists
// what the executor switches. Closing it during a run stops the executor
// and waits for its worker, so no log line arrives afterwards.
//
// The executors' log lines come from their worker threads; they reach the
// dialog through a queued call on the UI thread, which drops them when the
// dialog that started the run is gone.
//
// Child object names: "channel", "start", "stop", "seconds", "progress",
// "log".
class CIoPlanPrevDlg final : public QDialog {
  Q_OBJECT

 public:
  CIoPlanPrevDlg(const CStimulusPlan& plan, CPlanRehearsal::Environment environment,
                 QWidget* parent = nullptr);
  ~CIoPlanPrevDlg() override;

  // Adds one line at the end of the log.
  void AppendLog(const QString& line);
  const CPlanRehearsal& Rehearsal() const { return rehearsal_; }

  void reject() override;

 private:
  void OnStart();
  void OnStop();
  void OnTimer();

  CPlanRehearsal rehearsal_;
  unsigned serial_;
  QComboBox* channel_;
  CTexturedButton* start_;
  CTexturedButton* stop_;
  QLabel* seconds_;
  QProgressBar* progress_;
  QListWidget* log_;
  QTimer* timer_;
};

// The rehearsal dialog while it exists, otherwise null; read on the UI
// thread only.
extern CIoPlanPrevDlg* g_pPlanPreviewDlg;
