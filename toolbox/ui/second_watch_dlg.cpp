/*
 * Connects a repeating timer to the stopwatch state and mirrors that state in the label and the
 * buttons. The start button switches state and timer together, each timeout adds one tick, and the
 * label then receives the state's new text. The time shown is therefore a count of timeouts, and
 * the timer has to run exactly while the state does.
 */
#include "toolbox/ui/second_watch_dlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "toolbox/ui/blink_label.h"
#include "widgets/caption_group_box.h"
#include "widgets/hover_button.h"
#include "widgets/shared_resources.h"

CSecondWatchDlg::CSecondWatchDlg(QWidget* parent) : CMyModelDialog(parent) {
  setWindowTitle(QStringLiteral("                 秒表"));
  QFont font = QApplication::font();
  font.setFamilies({QStringLiteral("MS Shell Dlg"), QApplication::font().family()});
  font.setPointSize(8);
  setFont(font);
  setWindowIcon(QIcon(ResourcePicture(265)));

  group_ = new CCaptionGroupBox(this);
  ApplyToolsFrameStyle(*group_);

  display_ = new CBlinkLabel(group_);
  display_->setObjectName(QStringLiteral("display"));
  display_->setMinimumSize(200, 44);
  display_->SetText(QString::fromStdString(state_.DisplayText()));
  start_ = new CTexturedButton(QStringLiteral("开始"), this);
  start_->setObjectName(QStringLiteral("start"));
  reset_ = new CTexturedButton(QStringLiteral("清零"), this);
  reset_->setObjectName(QStringLiteral("reset"));
  for (CTexturedButton* button : {start_, reset_}) {
    button->setMinimumSize(80, 26);
    button->ApplyStandardTexture();
  }

  timer_ = new QTimer(this);
  // A coarse timer may drift by some percent, and each timeout counts as a full tick however long
  // it really took.
  timer_->setTimerType(Qt::PreciseTimer);
  // The interval has to equal the amount Tick adds: 20 timeouts make 1000 ms.
  timer_->setInterval(CStopwatchState::kTickMs);
  connect(timer_, &QTimer::timeout, this, &CSecondWatchDlg::OnTimer);
  connect(start_, &QPushButton::clicked, this, &CSecondWatchDlg::OnStartStop);
  connect(reset_, &QPushButton::clicked, this, &CSecondWatchDlg::OnReset);

  auto* inside = new QVBoxLayout(group_);
  inside->setContentsMargins(14, 18, 14, 14);
  inside->addWidget(display_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(start_);
  buttons->addWidget(reset_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group_);
  layout->addLayout(buttons);
}

void CSecondWatchDlg::OnStartStop() {
  // Switched first, so the test below sees the new state and the button offers the opposite
  // action.
  state_.StartStop();
  if (state_.IsRunning()) {
    timer_->start();
    start_->setText(QStringLiteral("停止"));
    // Matches the state's own rule, which refuses a reset while running.
    reset_->setEnabled(false);
  } else {
    timer_->stop();
    start_->setText(QStringLiteral("开始"));
    reset_->setEnabled(true);
  }
}

void CSecondWatchDlg::OnTimer() {
  state_.Tick();
  display_->SetText(QString::fromStdString(state_.DisplayText()));
  // SetText does not redraw, and repaint draws at once where update would only queue a paint
  // event.
  display_->repaint();
}

void CSecondWatchDlg::OnReset() {
  if (!state_.Reset()) return;
  display_->SetText(QString::fromStdString(state_.DisplayText()));
  repaint();
}
