// The dialogs around the control box offscreen: serial settings, the
// manual test, the start-up self-test and the rehearsal, with the box on a
// pseudo-terminal.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/ui/kelvora_app.h"
#include "base/ini_file.h"
#include "model/channel.h"
#include "model/platform.h"
#include "plans/ui/control_box_auto_check_dlg.h"
#include "plans/ui/control_box_check_dlg.h"
#include "plans/ui/io_plan_prev_dlg.h"
#include "plans/ui/serial_comm_dlg.h"
#include "stimulus/control_box.h"
#include "stimulus/plan_executor.h"
#include "stimulus/rs232.h"
#include "stimulus/stimulus_plan.h"
#include "tests/stimulus/box_on_terminal.h"
#include "tests/support/scripted_ui_prompt.h"

using namespace std::chrono_literals;

namespace {

using Texts = std::vector<std::string>;

template <typename T>
T* Child(QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

void Click(QWidget& parent, const char* name) {
  if (auto* button = Child<QPushButton>(parent, name)) button->click();
}

// Picks an entry as the operator does.
void Pick(QWidget& parent, const char* name, int index) {
  auto* combo = Child<QComboBox>(parent, name);
  if (combo == nullptr) return;
  combo->setCurrentIndex(index);
  Q_EMIT combo->activated(index);
}

// Processes events until `done` or a real second has passed.
template <typename Done>
bool Await(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + 1s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    QApplication::processEvents();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class BoxDialogs : public ::testing::Test, protected CBoxOnTerminal {
 protected:
  BoxDialogs() : installer_(prompt_) { ChooseProgramFont(); }
  Texts Messages() { return prompt_.TakeMessages(); }
  std::string ConfigText() {
    std::ifstream file(dir_ / "config.ini");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  CScriptedUiPrompt prompt_;
  CPromptInstaller installer_;
};

}  // namespace

TEST_F(BoxDialogs, SerialSettingsShowTheStoredValuesAndStoreTheChosenOnes) {
  ASSERT_TRUE(config_.WriteInt("Serial", "BaudRate", 19200));
  ASSERT_TRUE(config_.WriteInt("Serial", "Parity", 2));
  CSerialCommDlg dialog(port_, config_, {"/dev/ttyS0", pty_.slave_name()});
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("串口设置"));
  EXPECT_EQ(Child<QComboBox>(dialog, "port")->currentText(), QString::fromStdString(pty_.slave_name()));
  EXPECT_EQ(Child<QComboBox>(dialog, "baud_rate")->count(), 15);
  EXPECT_EQ(Child<QComboBox>(dialog, "baud_rate")->currentText(), QStringLiteral("19200"));
  EXPECT_EQ(Child<QComboBox>(dialog, "parity")->currentText(), QStringLiteral("EVEN"));
  EXPECT_EQ(Child<QComboBox>(dialog, "byte_size")->currentText(), QStringLiteral("8位"));
  EXPECT_EQ(Child<QComboBox>(dialog, "stop_bits")->currentText(), QStringLiteral("1位"));
  ASSERT_TRUE(dialog.grab().save(QStringLiteral(KELVORA_BUILD_DIR "/serial_dialog.png")));

  // With 8 data bits there is no "1.5位"; with 5 there is no "2位".
  auto* stop_model = qobject_cast<QStandardItemModel*>(Child<QComboBox>(dialog, "stop_bits")->model());
  ASSERT_NE(stop_model, nullptr);
  EXPECT_FALSE(stop_model->item(1)->isEnabled());
  EXPECT_TRUE(stop_model->item(2)->isEnabled());
  Pick(dialog, "byte_size", 0);
  EXPECT_TRUE(stop_model->item(1)->isEnabled());
  EXPECT_FALSE(stop_model->item(2)->isEnabled());
  Pick(dialog, "stop_bits", 1);
  Pick(dialog, "baud_rate", 7);  // 14400
  Click(dialog, "ok");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(port_.is_open()) << port_.last_error();
  EXPECT_EQ(ConfigText(), "[Serial]\nPort=" + pty_.slave_name() +
                              "\nBaudRate=14400\nParity=2\nStopBits=2\nByteSize=5\n");
  // The box was not opened by the dialog.
  EXPECT_FALSE(box_.IsConnected());
}

TEST_F(BoxDialogs, SerialSettingsRefuseAnOkWithoutEveryChoice) {
  ASSERT_TRUE(config_.WriteString("Serial", "Port", "com1"));
  ASSERT_TRUE(config_.WriteInt("Serial", "StopBits", 2));  // 1.5 with 8 data bits
  CSerialCommDlg dialog(port_, config_, {"/dev/ttyS0"});
  EXPECT_EQ(Child<QComboBox>(dialog, "port")->currentIndex(), -1);  // "com1" is no device name
  Click(dialog, "ok");
  Pick(dialog, "port", 0);
  Click(dialog, "ok");
  EXPECT_EQ(Messages(), (Texts{"串口设置|请选择串口号",
                               "串口设置|1.5位停止位只能用于5位数据位, 2位停止位只能用于6到8位数据位"}));
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(port_.is_open());
}

TEST_F(BoxDialogs, WithoutAnySerialPortOnlyOkIsDisabled) {
  CSerialCommDlg dialog(port_, config_, {});
  dialog.show();
  ASSERT_TRUE(Await([this] { return !prompt_.log.empty(); }));
  EXPECT_EQ(Messages(), Texts{"串口|无可用串口..."});
  EXPECT_TRUE(dialog.isEnabled());
  EXPECT_FALSE(Child<QPushButton>(dialog, "ok")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(dialog, "cancel")->isEnabled());
  Click(dialog, "cancel");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(BoxDialogs, TheManualTestSendsThePickedChannelAndValue) {
  ASSERT_TRUE(box_.Open());
  CControlBoxCheckDlg dialog(box_);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("控制箱测试"));
  EXPECT_EQ(Child<QComboBox>(dialog, "channel3")->count(), 16);
  EXPECT_EQ(Child<QComboBox>(dialog, "intensity2")->count(), 401);
  EXPECT_EQ(Child<QComboBox>(dialog, "frequency0")->count(), 2001);
  Click(dialog, "start3");
  Pick(dialog, "channel3", 2);  // shown as "3"
  Click(dialog, "start3");
  EXPECT_EQ(Messages(), (Texts{"控制箱测试|请选择相应的通道", "控制箱测试|请设置白噪声刺激强度"}));
  EXPECT_TRUE(Frames().empty());
  Pick(dialog, "intensity3", 5);
  Click(dialog, "start3");
  Click(dialog, "stop3");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Frames(), (Texts{"AA AC 62 06 05 CD FD", "AA AB 62 07 01 CF FD", "AA AB 62 07 00 CE FD"}));
}

TEST_F(BoxDialogs, TheSelfTestReportsEachStepAndCancelSwitchesChannelZeroOff) {
  {
    CControlBoxAutoCheckDlg dialog(box_, nullptr, clock_);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("控制箱自检中......"));
    ASSERT_TRUE(Await([&] { return dialog.StatusText() == QStringLiteral("自检结束"); }));
    EXPECT_EQ(Frames().size(), 13u);
    EXPECT_TRUE(box_.IsConnected());
  }
  ClearFrames();
  // Held in the middle of the second run's sound.
  clock_.HoldAfter(std::chrono::milliseconds(std::lround(clock_.Seconds() * 1000)) + 2000ms);
  CControlBoxAutoCheckDlg dialog(box_, nullptr, clock_);
  dialog.show();
  ASSERT_TRUE(clock_.WaitUntilHolding());
  ASSERT_TRUE(Await([&] { return dialog.StatusText() == QStringLiteral("声音刺激测试"); }));
  Click(dialog, "cancel");
  EXPECT_FALSE(dialog.IsTestRunning());
  EXPECT_FALSE(dialog.isVisible());
  // Opening again forgot the values sent before, so the sound's parameters
  // go out again; then channel 0 is switched off.
  EXPECT_EQ(Frames(), (Texts{"AA AC 61 03 64 AA FD", "AA AE 61 03 01 F4 39 FD",
                             "AA AB 61 02 01 C9 FD", "AA AB 61 02 00 C8 FD", "AA AB 61 04 00 CE FD",
                             "AA AB 61 00 00 CA FD", "AA AB 61 07 00 CD FD"}));
}

TEST_F(BoxDialogs, TheRehearsalLogsThroughTheUiThreadAndStopsWhenClosed) {
  ASSERT_TRUE(box_.Open());
  CPlatform platform;
  CCountedPtr<CChannel> channel(new CChannel("通道1"));
  channel->PlanExecutor = std::make_unique<CPlanExecutor>(clock_);
  platform.AddPlatformChannel(channel);
  CStimulusPlan plan("P");
  plan.PeriodTime = 60;
  plan.PeriodCount = 2;
  plan.AddSignal(CCountedPtr<CStimulusSignal>(new CLightStimulus(0, 10, 5, 0)));
  bool acquiring = true;
  clock_.HoldAfter(30s);
  {
    CIoPlanPrevDlg dialog(plan, {&platform, &box_, [&] { return acquiring; }});
    EXPECT_EQ(g_pPlanPreviewDlg, &dialog);
    EXPECT_EQ(Child<QProgressBar>(dialog, "progress")->maximum(), 120);
    EXPECT_EQ(Child<QComboBox>(dialog, "channel")->currentText(), QStringLiteral("通道1"));
    Click(dialog, "start");
    EXPECT_EQ(Messages(), Texts{"刺激方案预演|正在采集数据, 不能进行刺激方案预演"});
    acquiring = false;
    Click(dialog, "start");
    EXPECT_FALSE(Child<QPushButton>(dialog, "start")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(dialog, "stop")->isEnabled());
    ASSERT_TRUE(clock_.WaitUntilHolding());
    auto* log = Child<QListWidget>(dialog, "log");
    ASSERT_TRUE(Await([&] { return log->count() == 2; }));
    EXPECT_EQ(log->item(0)->text(), QStringLiteral("0秒===>开始光刺激"));
    EXPECT_EQ(log->item(1)->text(), QStringLiteral("10秒===>停止光刺激"));
    dialog.reject();
    EXPECT_FALSE(channel->PlanExecutor->IsRunning());
  }
  EXPECT_EQ(g_pPlanPreviewDlg, nullptr);
  // Lines written after the dialog went are dropped, not delivered.
  CPlanExecutor::SetPreviewLogCallback({});
  QApplication::processEvents();
  const Texts frames = Frames();
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames.back(), "AA AB 61 07 00 CD FD");

  CIoPlanPrevDlg without(plan, {nullptr, &box_, [] { return false; }});
  EXPECT_FALSE(Child<QPushButton>(without, "start")->isEnabled());
  EXPECT_EQ(Child<QComboBox>(without, "channel")->count(), 0);
}
