/*
 * Shows messages, progress, user, clock, stimulus icons and line faults, and lets other threads
 * change the last two. Widgets are touched on the UI thread only: the free functions at the end
 * find the bar through g_icon_bar under a mutex and queue the visible work to it. Icon states are
 * atomics, flipped by the caller at once and read when CIconPane next paints.
 */
#include "app/ui/prog_status_bar.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <mutex>

#include "program/globals.h"
#include "widgets/shared_resources.h"

namespace {

// The one status bar the executor threads and the control box may reach;
// guarded so that a toggle never meets a bar being destroyed.
std::mutex g_icon_bar_mutex;
CProgStatusBar* g_icon_bar = nullptr;

// Holds no icon state of its own: each paint reads the bar's flags, so several toggles before a
// repaint show just the final state.
class CIconPane final : public QWidget {
 public:
  CIconPane(CProgStatusBar* bar) : QWidget(bar), bar_(bar) {
    setFixedWidth(CProgStatusBar::kIconPaneWidth);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (int i = 0; i < 4; ++i) {
      // An icon that is off is simply not drawn. The last one ends at 62 + 16 = 78, inside the
      // pane's 80 pixels.
      if (bar_->IconFlag(i) == 1) painter.drawPixmap(CProgStatusBar::IconX(i), 0, bar_->StimulusIcon(i));
    }
  }

 private:
  CProgStatusBar* bar_;
};

QLabel* MakePane(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

CProgStatusBar::CProgStatusBar(QWidget* parent) : QStatusBar(parent) {
  // Not added to the bar's layout: it is a plain child that resizeEvent places over the message
  // area.
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  progress_->hide();

  caps_pane_ = MakePane(this, QStringLiteral("CAP"));
  num_pane_ = MakePane(this, QStringLiteral("NUM"));
  caps_pane_->setEnabled(false);
  num_pane_->setEnabled(false);
  user_pane_ = MakePane(this, QStringLiteral("------"));
  clock_pane_ = MakePane(this, QStringLiteral("-----"));
  // The user and clock panes are 2.5 times the width of their default texts.
  const QFontMetrics metrics(font());
  // If the dashes measure 30 pixels, the pane becomes 75 wide. The fixed width keeps the
  // neighbours still when the text changes.
  user_pane_->setFixedWidth(static_cast<int>(metrics.horizontalAdvance(QStringLiteral("------")) * 2.5));
  clock_pane_->setFixedWidth(static_cast<int>(metrics.horizontalAdvance(QStringLiteral("-----")) * 2.5));
  icon_pane_ = new CIconPane(this);
  line_fault_pane_ = new QLabel(this);
  line_fault_pane_->setObjectName(QStringLiteral("line_fault"));
  line_fault_pane_->setStyleSheet(QStringLiteral("QLabel { color: rgb(200, 0, 0); font-weight: bold; }"));
  line_fault_pane_->hide();
  // Permanent: the message pane's texts (menu tips, "就绪") must not hide it.
  addPermanentWidget(line_fault_pane_);
  addPermanentWidget(caps_pane_);
  addPermanentWidget(num_pane_);
  addPermanentWidget(user_pane_);
  addPermanentWidget(clock_pane_);
  addPermanentWidget(icon_pane_);
  icon_strip_ = ResourcePicture(320);

  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &CProgStatusBar::UpdatePanes);
  timer_->start();
  // The timer first fires after a second; this call fills the panes at once.
  UpdatePanes();

  // Published last, because from here on other threads may toggle icons and need icon_pane_ to
  // exist.
  std::lock_guard lock(g_icon_bar_mutex);
  g_icon_bar = this;
}

CProgStatusBar::~CProgStatusBar() {
  timer_->stop();
  // Waits for a toggle in progress; later callers find null. Calls already queued to the bar are
  // dropped by Qt when it is destroyed.
  std::lock_guard lock(g_icon_bar_mutex);
  if (g_icon_bar == this) g_icon_bar = nullptr;
}

QPixmap CProgStatusBar::StimulusIcon(int kind) const {
  // Without the strip picture the result is a null pixmap. Otherwise kind 2, for example, is cut
  // from x = 32 to 47.
  if (icon_strip_.isNull()) return {};
  return icon_strip_.copy(16 * kind, 0, 16, 16);
}

QString CProgStatusBar::ClockText(const QTime& time) { return time.toString(QStringLiteral("HH:mm:ss")); }

void CProgStatusBar::UpdatePanes() {
  clock_pane_->setText(ClockText(QTime::currentTime()));
  // Read anew each second, so a changed user name appears without a notification.
  user_pane_->setText(QString::fromStdString(g_strUserName));
  icon_pane_->update();
}

void CProgStatusBar::ShowProgress(int n) {
  const bool was_visible = progress_->isVisible();
  if (n > 0) {
    // Values above 100 are capped, so 250 shows a full bar.
    progress_->setValue(std::min(n, 100));
    progress_->show();
    // Paints immediately, since a caller busy on the UI thread may not return to the event loop
    // for a while.
    progress_->repaint();
  } else {
    // Keeps the last value in view for half a second before the bar goes; negative values take
    // this branch too.
    QThread::msleep(500);
    repaint();
    progress_->setValue(0);
    progress_->hide();
  }
  // The bar's visibility is changed before the message is cleared, because the frame's
  // messageChanged handler looks at it to decide whether to restore the idle text.
  if (was_visible != progress_->isVisible()) {
    clearMessage();
    // Clearing an empty message announces nothing, so the idle text is put
    // back here once the bar is gone.
    if (!progress_->isVisible()) showMessage(QString::fromUtf8(kIdleText));
  }
}

void CProgStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  // Over pane 0, from its left edge to x = 300.
  const int top = 2;
  // A height of 24 gives a bar 20 high; the max keeps a height below 4 from going negative.
  progress_->setGeometry(0, top, 300, std::max(0, height() - 2 * top));
}

// n indexes the flags unchecked; ToggleStimulusIcon admits only -1 to 3.
void CProgStatusBar::ToggleIcon(int n) {
  if (n == -1) {
    for (auto& flag : icon_flags_) flag.store(0, std::memory_order_relaxed);
  } else {
    // An atomic flip between 0 and 1, so a simultaneous read while painting sees one or the other.
    icon_flags_[n].fetch_xor(1, std::memory_order_relaxed);
  }
  // Queued, because the caller may be a worker thread and widgets may only be updated on the UI
  // thread.
  QMetaObject::invokeMethod(icon_pane_, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CProgStatusBar::ShowLineFault(bool fault, const QString& port) {
  // The port matters only when a fault is shown; hiding leaves the old text in place.
  if (fault) line_fault_pane_->setText(QString::fromUtf8(kLineFaultText).replace(QStringLiteral("%s"), port));
  line_fault_pane_->setVisible(fault);
}

void ShowControlBoxLineFault(bool fault, const std::string& port) {
  // Held until the call is queued, so the bar cannot be destroyed between the null check and the
  // posting. The port name is copied into the lambda, which runs later.
  std::lock_guard lock(g_icon_bar_mutex);
  if (g_icon_bar == nullptr) return;
  CProgStatusBar* bar = g_icon_bar;
  QMetaObject::invokeMethod(
      bar, [bar, fault, name = QString::fromStdString(port)] { bar->ShowLineFault(fault, name); },
      Qt::QueuedConnection);
}

void ToggleStimulusIcon(int n) {
  if (n < -1 || n > 3) return;
  std::lock_guard lock(g_icon_bar_mutex);
  if (g_icon_bar != nullptr) g_icon_bar->ToggleIcon(n);
}
