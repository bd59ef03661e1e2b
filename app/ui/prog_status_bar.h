#pragma once

#include <QPixmap>
#include <QStatusBar>
#include <QString>
#include <QTime>

#include <atomic>
#include <string>

class QLabel;
class QProgressBar;
class QTimer;

// The main frame's status bar. Panes, left to right: the message text (with
// a progress bar over its first 300 pixels while one is shown), CAP, NUM,
// the user's name, the clock ("%H:%M:%S", refreshed every second) and the
// four stimulus icons (sound, light, electric, white noise) that channel 0's
// plan switches on and off. While the control box's line fails, a red text
// before the CAP pane names its port.
class CProgStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  // The message pane's text while nothing else is said.
  static constexpr const char* kIdleText = "就绪";
  // While a frame cannot be written or leave the line; %s the port.
  static constexpr const char* kLineFaultText = "控制箱串口%s无法发送命令, 请检查接线";

  explicit CProgStatusBar(QWidget* parent = nullptr);
  ~CProgStatusBar() override;

  // n above 0 shows the progress bar at n; 0 first waits 500 ms (on the
  // calling thread, the UI thread), repaints and hides the bar. The message
  // text is cleared whenever the bar's visibility changes; once the bar is
  // hidden the idle text comes back.
  void ShowProgress(int n);

  // The clock text of a time of day, e.g. "09:05:07".
  static QString ClockText(const QTime& time);
  // Refreshes the clock and the user's name now (the one-second timer does
  // it otherwise).
  void UpdatePanes();

  int IconFlag(int kind) const { return icon_flags_[kind].load(std::memory_order_relaxed); }
  QProgressBar* ProgressBar() const { return progress_; }
  QWidget* IconPane() const { return icon_pane_; }
  QLabel* UserPane() const { return user_pane_; }
  QLabel* ClockPane() const { return clock_pane_; }
  QLabel* LineFaultPane() const { return line_fault_pane_; }

  // Shows the line fault of `port`, or hides it when `fault` is false.
  void ShowLineFault(bool fault, const QString& port);
  // Image i of the stimulus icon strip (16 x 16).
  QPixmap StimulusIcon(int kind) const;

  // Width of the icon pane and the x of icon i inside it.
  static constexpr int kIconPaneWidth = 80;
  static constexpr int IconX(int kind) { return 2 + 20 * kind; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend void ToggleStimulusIcon(int n);
  void ToggleIcon(int n);

  QProgressBar* progress_;
  QLabel* caps_pane_;
  QLabel* num_pane_;
  QLabel* user_pane_;
  QLabel* clock_pane_;
  QLabel* line_fault_pane_;
  QWidget* icon_pane_;
  QTimer* timer_;
  QPixmap icon_strip_;
  std::atomic<int> icon_flags_[4] = {0, 0, 0, 0};
};

// Called by the plan executors' worker threads: -1 switches all four icons
// off, 0 to 3 turns that icon over; the bar repaints on the UI thread. Does
// nothing while no status bar exists; other values are ignored.
void ToggleStimulusIcon(int n);

// Called from whichever thread found the control box's line failing or
// working again; the bar shows it on the UI thread. Nothing without a bar.
void ShowControlBoxLineFault(bool fault, const std::string& port);
