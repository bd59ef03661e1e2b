/*
 * Plays a plan on a chosen channel and shows elapsed seconds, a progress bar and the executor's
 * log lines. The buttons and a one-second timer drive the rehearsal object, which does the actual
 * work. Log lines take a separate path: a global callback queues them to the application object,
 * and they reach the list if the dialog they were meant for is still the current one.
 */
#include "plans/ui/io_plan_prev_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "plans/ui/plan_dialog_buttons.h"
#include "stimulus/plan_executor.h"
#include "widgets/hover_button.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

CIoPlanPrevDlg* g_pPlanPreviewDlg = nullptr;

namespace {

// Each dialog gets its own number, so that a line queued for one never
// lands in a later one.
unsigned g_preview_serial = 0;

// Queues the line to the application object, so the list is touched on the application's thread
// whatever thread logged it. The checks run at delivery: a line queued by dialog 1 is dropped if
// that dialog is gone or dialog 2 has raised the serial to 2.
void PostPreviewLine(unsigned serial, const std::string& line) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(
      app,
      [serial, text = QString::fromStdString(line)] {
        if (g_pPlanPreviewDlg != nullptr && g_preview_serial == serial) {
          g_pPlanPreviewDlg->AppendLog(text);
        }
      },
      Qt::QueuedConnection);
}

}  // namespace

CIoPlanPrevDlg::CIoPlanPrevDlg(const CStimulusPlan& plan, CPlanRehearsal::Environment environment,
                               QWidget* parent)
    : QDialog(parent), rehearsal_(plan, Prompt(), std::move(environment)), serial_(++g_preview_serial) {
  setWindowTitle(QStringLiteral("刺激方案预演"));
  setWindowIcon(QIcon(ResourcePicture(328)));
  // Set before the callback is installed, so that the first line finds its dialog. The callback
  // captures the number instead of `this`, so a late call holds no dangling pointer.
  g_pPlanPreviewDlg = this;
  const unsigned serial = serial_;
  CPlanExecutor::SetPreviewLogCallback(
      [serial](const std::string& line) { PostPreviewLine(serial, line); });

  channel_ = new QComboBox(this);
  channel_->setObjectName(QStringLiteral("channel"));
  for (const std::string& name : rehearsal_.ChannelNames()) channel_->addItem(QString::fromStdString(name));
  if (channel_->count() > 0) channel_->setCurrentIndex(0);
  start_ = new CTexturedButton(QStringLiteral("开始"), this);
  start_->setObjectName(QStringLiteral("start"));
  stop_ = new CTexturedButton(QStringLiteral("结束"), this);
  stop_->setObjectName(QStringLiteral("stop"));
  for (CTexturedButton* button : {start_, stop_}) {
    button->setFixedSize(80, 28);
    ApplyPlanDialogTexture(*button);
  }
  // Without a platform there is no channel to play on.
  start_->setEnabled(rehearsal_.HasPlatform());
  stop_->setEnabled(false);
  seconds_ = new QLabel(QStringLiteral("0"), this);
  seconds_->setObjectName(QStringLiteral("seconds"));
  seconds_->setMinimumWidth(60);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setRange(0, rehearsal_.ProgressMaximum());
  progress_->setValue(0);
  progress_->setTextVisible(false);
  log_ = new QListWidget(this);
  log_->setObjectName(QStringLiteral("log"));
  log_->setMinimumSize(360, 200);
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  timer_->setTimerType(Qt::PreciseTimer);

  connect(start_, &QPushButton::clicked, this, &CIoPlanPrevDlg::OnStart);
  connect(stop_, &QPushButton::clicked, this, &CIoPlanPrevDlg::OnStop);
  connect(timer_, &QTimer::timeout, this, &CIoPlanPrevDlg::OnTimer);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("请选择实验通道:"), this));
  top->addWidget(channel_, 1);
  top->addWidget(start_);
  top->addWidget(stop_);
  auto* time = new QHBoxLayout;
  time->addWidget(progress_, 1);
  time->addWidget(seconds_);
  time->addWidget(new QLabel(QStringLiteral("秒"), this));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(time);
  layout->addWidget(log_, 1);
}

CIoPlanPrevDlg::~CIoPlanPrevDlg() {
  // The timer stops first so that no tick reaches a closed rehearsal. Lines still queued after
  // this body find a null pointer and are dropped.
  timer_->stop();
  rehearsal_.Close();
  CPlanExecutor::SetPreviewLogCallback({});
  if (g_pPlanPreviewDlg == this) g_pPlanPreviewDlg = nullptr;
}

void CIoPlanPrevDlg::AppendLog(const QString& line) { log_->addItem(line); }

void CIoPlanPrevDlg::OnStart() {
  // A refused start leaves the display and the buttons as they were.
  if (!rehearsal_.Start(channel_->currentIndex())) return;
  progress_->setValue(0);
  seconds_->setText(QStringLiteral("0"));
  timer_->start();
  // Log lines arrive through the event queue, so those still waiting now are added after the clear
  // and are not lost.
  log_->clear();
  start_->setEnabled(false);
  stop_->setEnabled(true);
}

void CIoPlanPrevDlg::OnStop() {
  // Stopping keeps the bar, the seconds and the log on view; the next successful start resets
  // them.
  if (!rehearsal_.HasExecutor()) return;
  rehearsal_.Stop();
  timer_->stop();
  start_->setEnabled(true);
  stop_->setEnabled(false);
}

void CIoPlanPrevDlg::OnTimer() {
  rehearsal_.Tick();
  // The bar counts ticks and stops at its maximum, while the label shows the rehearsal's own
  // seconds. With a maximum of 60, tick 61 leaves the bar at 60.
  if (progress_->value() < progress_->maximum()) progress_->setValue(progress_->value() + 1);
  seconds_->setText(QString::number(rehearsal_.Seconds()));
}

// Escape and the window's close box also end up here, so the rehearsal is closed before the dialog
// hides. The destructor calls `Close` again, so that call must tolerate being repeated.
void CIoPlanPrevDlg::reject() {
  timer_->stop();
  rehearsal_.Close();
  QDialog::reject();
}
