/*
 * Drives the status bar inside a shown main window and checks what a user would see: icon pixels,
 * pane texts, the progress bar and the message. Several tests go through free functions that take
 * no bar argument, so they also check how a call finds the current bar, from the UI thread or from
 * a worker. Changes made on a worker are looked for on screen after pending events have been
 * processed.
 */
#include "app/ui/prog_status_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>

#include <thread>

#include "base/ini_file.h"
#include "program/globals.h"
#include "stimulus/control_box.h"
#include "stimulus/rs232.h"
#include "tests/stimulus/pseudo_terminal.h"
#include "tests/support/temp_dir.h"

namespace {

struct StatusBar : testing::Test {
  StatusBar() {
    window.resize(800, 200);
    // The window takes ownership in setStatusBar, so the fixture never deletes the bar.
    bar = new CProgStatusBar;
    window.setStatusBar(bar);
    window.show();
    QApplication::processEvents();
  }
  QImage IconPane() {
    // Process events first, so that updates still queued, including those from another thread, are
    // in the grabbed picture.
    QApplication::processEvents();
    return bar->IconPane()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // True when the pane shows the icon of `kind` at its place.
  bool ShowsIcon(const QImage& pane, int kind) {
    const QImage icon = bar->StimulusIcon(kind).toImage();
    const int x0 = CProgStatusBar::IconX(kind);
    // The sample comes from the last column, so that column must stay free of icons. The loop
    // counts opaque icon pixels whose place differs from this colour; it does not compare them
    // with the icon's own colours.
    const QRgb background = pane.pixel(CProgStatusBar::kIconPaneWidth - 1, 15);
    int differing = 0;
    for (int y = 0; y < 16 && y < pane.height(); ++y)
      for (int x = 0; x < 16; ++x)
        if (qAlpha(icon.pixel(x, y)) == 255 && pane.pixel(x0 + x, y) != background) ++differing;
    return differing > 10;
  }
  QMainWindow window;
  CProgStatusBar* bar;
};

TEST_F(StatusBar, TogglesTurnIconsOverAndMinusOneClearsThemAll) {
  ToggleStimulusIcon(1);
  EXPECT_EQ(bar->IconFlag(1), 1);
  ToggleStimulusIcon(1);
  EXPECT_EQ(bar->IconFlag(1), 0);
  ToggleStimulusIcon(0);
  ToggleStimulusIcon(3);
  ToggleStimulusIcon(4);  // not a kind: ignored
  ToggleStimulusIcon(-1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->IconFlag(i), 0) << i;
}

TEST_F(StatusBar, SoundAndElectricIconsStandAtTwoAndFortyTwo) {
  ToggleStimulusIcon(0);
  ToggleStimulusIcon(2);
  const QImage pane = IconPane();
  EXPECT_EQ(CProgStatusBar::IconX(0), 2);
  EXPECT_EQ(CProgStatusBar::IconX(2), 42);
  EXPECT_TRUE(ShowsIcon(pane, 0));
  EXPECT_FALSE(ShowsIcon(pane, 1));
  EXPECT_TRUE(ShowsIcon(pane, 2));
  EXPECT_FALSE(ShowsIcon(pane, 3));
  EXPECT_EQ(bar->IconPane()->width(), 80);
}

TEST_F(StatusBar, AWorkerThreadsToggleReachesThePaneOnTheUiThread) {
  // The flag is already set when the worker ends, before the test processes events. The picture
  // follows once IconPane() has processed them.
  std::thread worker([] { ToggleStimulusIcon(3); });
  worker.join();
  EXPECT_EQ(bar->IconFlag(3), 1);
  EXPECT_TRUE(ShowsIcon(IconPane(), 3));
}

TEST(StatusBarAbsent, ToggleWithoutAStatusBarDoesNothing) {
  ToggleStimulusIcon(2);
  CProgStatusBar bar;
  EXPECT_EQ(bar.IconFlag(2), 0);
  // This second bar is created and destroyed while the first still lives. The toggle after it must
  // change neither, so the older bar does not take over again.
  std::unique_ptr<CProgStatusBar> gone = std::make_unique<CProgStatusBar>();
  gone.reset();
  ToggleStimulusIcon(1);  // must not reach the deleted bar
  EXPECT_EQ(bar.IconFlag(1), 0);
}

TEST_F(StatusBar, ProgressShowsOverTheMessagePaneAndTheIdleTextComesBackAfter) {
  bar->showMessage(QStringLiteral("busy"));
  // Going from hidden to visible clears "busy"; a later call with the progress bar already visible
  // leaves the message alone.
  bar->ShowProgress(40);
  EXPECT_TRUE(bar->ProgressBar()->isVisible());
  EXPECT_EQ(bar->ProgressBar()->value(), 40);
  EXPECT_EQ(bar->ProgressBar()->geometry().left(), 0);
  EXPECT_EQ(bar->ProgressBar()->geometry().width(), 300);
  EXPECT_TRUE(bar->currentMessage().isEmpty());

  bar->showMessage(QStringLiteral("still"));
  bar->ShowProgress(70);  // already visible: the message stays
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("still"));

  // Hiding the bar clears "still" and puts the idle text back.
  bar->ShowProgress(0);
  EXPECT_FALSE(bar->ProgressBar()->isVisible());
  EXPECT_EQ(bar->ProgressBar()->value(), 0);
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("就绪"));
}

TEST_F(StatusBar, ZeroWhileHiddenStillWaitsAndLeavesTheMessageAlone) {
  bar->showMessage(QStringLiteral("ready"));
  QElapsedTimer clock;
  clock.start();
  // The wait takes place inside the call, so a caller passing 0 is held for about half a second
  // even when there is nothing to hide.
  bar->ShowProgress(0);
  EXPECT_GE(clock.elapsed(), 490);
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("ready"));
}

TEST_F(StatusBar, ShowsTheUserAndATwoDigitClock) {
  g_strUserName = "张三";
  bar->UpdatePanes();
  EXPECT_EQ(bar->UserPane()->text(), QStringLiteral("张三"));
  // The name is a global, so it is emptied again for the tests that follow.
  g_strUserName.clear();
  EXPECT_EQ(CProgStatusBar::ClockText(QTime(9, 5, 7)), QStringLiteral("09:05:07"));
  EXPECT_EQ(CProgStatusBar::ClockText(QTime(23, 59, 0)), QStringLiteral("23:59:00"));
  const QFontMetrics metrics(bar->font());
  // The cast drops the fraction: if six dashes are 31 pixels wide, 77.5 gives a pane of 77.
  EXPECT_EQ(bar->UserPane()->width(),
            static_cast<int>(metrics.horizontalAdvance(QStringLiteral("------")) * 2.5));
}

}  // namespace

TEST_F(StatusBar, ALineThatFailsIsShownWithItsPortUntilAFrameGoesOutAgain) {
  CTempDir dir;
  CPseudoTerminal pty;
  CIniFile config;
  ASSERT_TRUE(pty.NameIn(config, dir / "config.ini"));
  // The delay function returns at once, so waits passed to it cost the test no time.
  RS232 port([](std::chrono::milliseconds) {});
  CControlBox box(port, config);
  // The callback holds a reference to the box and asks it for the port name only when a fault is
  // reported.
  box.SetLineFaultCallback([&box](bool fault) { ShowControlBoxLineFault(fault, box.GetPortName()); });
  ASSERT_TRUE(box.Open()) << port.last_error();
  bar->showMessage(QString::fromUtf8(CProgStatusBar::kIdleText));
  EXPECT_FALSE(bar->LineFaultPane()->isVisible());

  pty.SuspendOutput();
  // A switch-on on a worker thread, as the plan executors send them.
  std::thread worker([&] { EXPECT_FALSE(box.ElectricOn(0)); });
  worker.join();
  QApplication::processEvents();
  EXPECT_TRUE(bar->LineFaultPane()->isVisible());
  EXPECT_EQ(bar->LineFaultPane()->text().toStdString(),
            "控制箱串口" + pty.slave_name() + "无法发送命令, 请检查接线");
  EXPECT_EQ(bar->currentMessage(), QString::fromUtf8(CProgStatusBar::kIdleText)) << "beside the message";
  window.grab().save(QStringLiteral(KELVORA_BUILD_DIR "/status_bar_line_fault.png"));

  pty.ResumeOutput();
  // A different command from the one that failed clears the fault, since what counts is that a
  // frame went out.
  EXPECT_TRUE(box.LightOff(0));
  QApplication::processEvents();
  EXPECT_FALSE(bar->LineFaultPane()->isVisible());
}
