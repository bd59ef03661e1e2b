// The control box's self-test, manual test and serial settings, read back
// byte for byte from a pseudo-terminal.

#include <gtest/gtest.h>

#include <termios.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "plans/control_box_manual_check.h"
#include "plans/control_box_self_check.h"
#include "plans/serial_settings_form.h"
#include "stimulus/control_box.h"
#include "stimulus/rs232.h"
#include "stimulus/stimulus_plan.h"
#include "tests/stimulus/box_on_terminal.h"
#include "tests/support/killed_child.h"

using namespace std::chrono_literals;

namespace {

using Texts = std::vector<std::string>;

// Puts the shared terminal set-up under each test: the box, its port and config, the clock and the
// pseudo-terminal whose frames are read back.
class BoxOnTerminal : public ::testing::Test, protected CBoxOnTerminal {};

// The frames of the self-test on channel 0, from the frame format: AA,
// command, unit 61, code, value, XOR of command to value, FD.
const Texts kSelfTestFrames = {
    "AA AC 61 03 64 AA FD",     // sound intensity 100
    "AA AE 61 03 01 F4 39 FD",  // sound frequency 500
    "AA AB 61 02 01 C9 FD",     // sound on
    "AA AB 61 02 00 C8 FD",     // sound off
    "AA AC 61 05 64 AC FD",     // light intensity 100
    "AA AB 61 04 01 CF FD",     // light on
    "AA AB 61 04 00 CE FD",     // light off
    "AA AC 61 01 00 64 A8 FD",  // electric intensity 100
    "AA AB 61 00 01 CB FD",     // electric on
    "AA AB 61 00 00 CA FD",     // electric off
    "AA AC 61 06 64 AF FD",     // white noise intensity 100
    "AA AB 61 07 01 CC FD",     // white noise on
    "AA AB 61 07 00 CD FD",     // white noise off
};

// Collects the status texts of a self-test. Start runs the test on a worker, which may report
// while the test body reads, so both sides take the mutex and Statuses hands out a copy.
class SelfTest : public BoxOnTerminal {
 protected:
  Texts Statuses() {
    std::lock_guard lock(status_mutex_);
    return statuses_;
  }
  CControlBoxSelfTest::StatusCallback Status() {
    // The callback keeps a pointer to the fixture, so a self-test must be gone before the fixture
    // is; here each one is a local of its test body.
    return [this](const std::string& text) {
      std::lock_guard lock(status_mutex_);
      statuses_.push_back(text);
    };
  }
  std::mutex status_mutex_;
  Texts statuses_;
};

}  // namespace

TEST_F(SelfTest, SendsItsThirteenFramesOnSchedule) {
  CControlBoxSelfTest test(box_, clock_);
  ASSERT_TRUE(test.Run(Status()));
  EXPECT_TRUE(box_.IsConnected());
  EXPECT_EQ(Frames(), kSelfTestFrames);
  // One second before opening, then each output on for two seconds after
  // the 100 ms pause of its switch-on frame.
  const std::vector<double> times = {1.0, 1.1, 1.2, 3.3, 3.4, 3.5, 5.6, 5.7, 5.8, 7.9, 8.0, 8.1, 10.2};
  const std::vector<TimedFrame> frames = TimedFrames();
  ASSERT_EQ(frames.size(), times.size());
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(frames[i].t_s, times[i], 1e-6) << i;
  // The last frame leaves at 10.2; its 0.1 pause and two more seconds follow before Run returns.
  EXPECT_NEAR(clock_.Seconds(), 12.3, 1e-6);
  EXPECT_EQ(Statuses(), (Texts{"控制箱开始自检", "声音刺激测试", "光刺激测试", "电刺激测试",
                               "白噪声刺激测试", "自检结束"}));
}

TEST_F(SelfTest, ABoxThatDoesNotOpenIsNamedAndSentNothing) {
  ASSERT_TRUE(config_.WriteString("Serial", "Port", (dir_ / "no-such-port").string()));
  CControlBoxSelfTest test(box_, clock_);
  // Run returns true even though the port cannot be opened; only the status text and IsConnected
  // tell of the failure.
  ASSERT_TRUE(test.Run(Status()));
  EXPECT_FALSE(box_.IsConnected());
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(Statuses(), (Texts{"控制箱开始自检", "无法连接串口" + (dir_ / "no-such-port").string() +
                                                     ",请检查接线是否正确..."}));
  // One second passes before the attempt to open and two after it.
  EXPECT_NEAR(clock_.Seconds(), 3.0, 1e-6);
}

TEST_F(SelfTest, CancelEndsTheWorkerAndSwitchesChannelZeroOff) {
  // Held in the middle of the sound's two seconds.
  clock_.HoldAfter(2000ms);
  CControlBoxSelfTest test(box_, clock_);
  ASSERT_TRUE(test.Start(Status()));
  EXPECT_FALSE(test.Start(Status()));  // it runs once
  ASSERT_TRUE(clock_.WaitUntilHolding());
  EXPECT_TRUE(test.IsRunning());
  // Cancel returns only when the worker has ended, so the frames and texts can be compared at
  // once.
  test.Cancel();
  EXPECT_FALSE(test.IsRunning());
  // After the three frames already sent come the offs of all four outputs of channel 0, also of
  // those that were not switched on yet. The closing status text is absent because the test did
  // not reach its end.
  EXPECT_EQ(Frames(), (Texts{kSelfTestFrames[0], kSelfTestFrames[1], kSelfTestFrames[2],
                                 "AA AB 61 02 00 C8 FD", "AA AB 61 04 00 CE FD",
                                 "AA AB 61 00 00 CA FD", "AA AB 61 07 00 CD FD"}));
  EXPECT_EQ(Statuses(), (Texts{"控制箱开始自检", "声音刺激测试"}));
  // A finished test is not switched off again.
  ClearFrames();
  test.Cancel();
  EXPECT_TRUE(Frames().empty());
}

TEST_F(SelfTest, DestroyingARunningTestCancelsIt) {
  // Half a second is inside the wait of one second before the box is opened.
  clock_.HoldAfter(500ms);
  {
    // The inner scope makes the destructor run before the checks below it.
    CControlBoxSelfTest test(box_, clock_);
    ASSERT_TRUE(test.Start(Status()));
    ASSERT_TRUE(clock_.WaitUntilHolding());
  }
  // Cancelled before the box was opened: nothing could be sent.
  EXPECT_FALSE(box_.IsConnected());
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(Statuses(), Texts{"控制箱开始自检"});
}

TEST_F(SelfTest, AStallDuringTheShockLeavesItOnOnlyUntilTheLineIsBack) {
  // The line stops after the shock went on (5.8 s), over its off at 7.9 s
  // and the rest of the test, and comes back at 30 s.
  stall_ = Stall{6000ms, 30000ms};
  CControlBoxSelfTest test(box_, clock_);
  ASSERT_TRUE(test.Run(Status()));
  const std::vector<TimedFrame> frames = TimedFrames();
  // Nine frames leave by 5.8 s, the ninth being the shock's on. The white-noise frames fall into
  // the stall and are not sent later; only the off that matters is repeated.
  ASSERT_EQ(frames.size(), 10u) << testing::PrintToString(Frames());
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(frames[i].hex, kSelfTestFrames[i]) << i;
  EXPECT_EQ(frames[9].hex, "AA AB 61 00 00 CA FD") << "the shock's off, sent again";
  EXPECT_GE(frames[9].t_s, 30.0);
  EXPECT_TRUE(box_.OutputsThatMayBeOn().empty());
  const Texts statuses = Statuses();
  ASSERT_GE(statuses.size(), 2u);
  // Texts for the user count channels from 1, so channel 0 appears as 1.
  EXPECT_EQ(statuses[statuses.size() - 2], "通道1的电刺激尚未关闭, 正在重试...");
  EXPECT_EQ(statuses.back(), "自检结束, 但有命令未能通过串口" + pty_.slave_name() + "发出, 请检查接线");
}

namespace {

// Adds a state file, through which a new run learns which outputs the previous one left on. The
// notices are read only after Run has returned, so unlike the statuses they have no lock.
class SelfTestAfterALostRun : public SelfTest {
 protected:
  CControlBoxSelfTest::NoticeCallback Notice() {
    return [this](const std::string& text) { notices_.push_back(text); };
  }
  std::filesystem::path state_path_ = dir_ / "ControlBox.state";
  Texts notices_;
};

}  // namespace

TEST_F(SelfTestAfterALostRun, AKillDuringAShockIsMendedBeforeTheTest) {
  // A run on the same line and state file is killed while channel 1 (the
  // second) shocks.
  ASSERT_TRUE(RunThenKill([this] {
    CIniFile config;
    RS232 port;
    if (!config.SetFile(dir_ / "config.ini")) return false;
    CControlBox box(port, config);
    return box.UseStateFile(state_path_).ok && box.Open() && box.ElectricOn(1);
  }));
  // Taking this frame off the terminal also keeps it out of the list compared after the self-test.
  EXPECT_EQ(Hex(ReadControlBoxFrame(pty_)), "AA AB 61 01 01 CA FD") << "the shock went on";

  // The next start.
  ASSERT_TRUE(box_.UseStateFile(state_path_).ok);
  // The pair is channel 1 and output 2, the shock; the notice below names it as channel 2.
  EXPECT_EQ(box_.LeftOnByLastRun(), (std::vector<BoxOutput>{{1, 2}}));
  CControlBoxSelfTest test(box_, clock_);
  ASSERT_TRUE(test.Run(Status(), Notice()));
  Texts expected = {"AA AB 61 01 00 CB FD"};  // first of all, the shock off
  expected.insert(expected.end(), kSelfTestFrames.begin(), kSelfTestFrames.end());
  EXPECT_EQ(Frames(), expected);
  EXPECT_EQ(notices_, (Texts{"上次运行没有正常结束(程序被终止或崩溃), 当时以下输出可能仍开着: "
                             "通道2的电刺激。已在自检前关闭: 通道2的电刺激。"}));
  const Texts statuses = Statuses();
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[1], "关闭上次运行未关闭的输出");
  EXPECT_EQ(statuses.back(), "自检结束");
}

TEST(SelfTestNotice, SaysWhatWasLeftOnWhatWentOffAndWhatStaysOn) {
  struct Case {
    const char* name;
    std::vector<BoxOutput> left_on, still_on;
    bool damaged;
    const char* text;
  };
  // Outputs are numbered 0 for sound and 2 for shock, and channels are shown one higher. An output
  // that is still on moves from the list of closed ones to the warning. With a damaged file the
  // lists are not trusted, so the text names no output, although two are passed in.
  const Case cases[] = {
      {"nothing left", {}, {}, false, ""},
      {"all off", {{0, 0}, {5, 2}}, {}, false,
       "上次运行没有正常结束(程序被终止或崩溃), 当时以下输出可能仍开着: 通道1的声音刺激、通道6的电刺激。"
       "已在自检前关闭: 通道1的声音刺激、通道6的电刺激。"},
      {"one stays on", {{0, 0}, {5, 2}}, {{5, 2}}, false,
       "上次运行没有正常结束(程序被终止或崩溃), 当时以下输出可能仍开着: 通道1的声音刺激、通道6的电刺激。"
       "已在自检前关闭: 通道1的声音刺激。以下输出未能关闭, 程序将继续重试, 请检查控制箱: 通道6的电刺激。"},
      {"damaged file", {{0, 0}, {0, 1}}, {}, true,
       "控制箱状态文件已损坏, 无法得知上次运行留下了哪些输出, 已在自检前关闭全部输出。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CControlBoxSelfTest::LeftOnNotice(c.left_on, c.still_on, c.damaged), c.text);
  }
}

TEST_F(BoxOnTerminal, ManualTestSendsThePickedPositions) {
  ASSERT_TRUE(box_.Open());
  struct Case {
    const char* name;
    bool start;
    int kind;
    int channel;
    int intensity;
    int frequency;
    std::optional<std::string> refusal;
    Texts frames;
  };
  // The rows share one open box, so their order counts: the box remembers the intensity it last
  // sent, and the second row with 400 expects only the switch because the row before it set the
  // same value. A position of -1 means nothing was picked, and a refused row must send nothing.
  // Two channels share a unit: channel 15 gives 0x61 + 15 / 2 = 0x68. The intensity 400 is sent as
  // 01 90.
  const Case cases[] = {
      {"no channel", true, kStimulusVoice, -1, 10, 0, "请选择相应的通道", {}},
      {"no sound intensity", true, kStimulusVoice, 0, -1, 0, "请设置声音刺激强度", {}},
      {"no sound frequency", true, kStimulusVoice, 0, 10, -1, "请设置声音刺激频率", {}},
      {"no light intensity", true, kStimulusLight, 0, -1, -1, "请设置光刺激强度", {}},
      {"no electric intensity", true, kStimulusElectric, 0, -1, -1, "请设置电刺激强度", {}},
      {"no white-noise intensity", true, kStimulusWhiteNoise, 0, -1, -1, "请设置白噪声刺激强度", {}},
      {"stop without a channel", false, kStimulusLight, -1, -1, -1, "请选择相应的通道", {}},
      {"sound with frequency 0 on a fresh box", true, kStimulusVoice, 0, 10, 0, std::nullopt,
       {"AA AC 61 03 0A C4 FD", "AA AE 61 03 00 00 CC FD", "AA AB 61 02 01 C9 FD"}},
      {"white noise on the channel shown as 3", true, kStimulusWhiteNoise, 2, 5, -1, std::nullopt,
       {"AA AC 62 06 05 CD FD", "AA AB 62 07 01 CF FD"}},
      {"electric 400 on the channel shown as 16", true, kStimulusElectric, 15, 400, -1,
       std::nullopt, {"AA AC 68 01 01 90 54 FD", "AA AB 68 01 01 C3 FD"}},
      {"the same intensity again: the switch only", true, kStimulusElectric, 15, 400, -1,
       std::nullopt, {"AA AB 68 01 01 C3 FD"}},
      {"light off on the channel shown as 2", false, kStimulusLight, 1, -1, -1, std::nullopt,
       {"AA AB 61 05 00 CF FD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves only this row's frames to compare; what the box remembers is kept.
    ClearFrames();
    const std::optional<std::string> refusal =
        c.start ? StartManualStimulus(box_, c.kind, c.channel, c.intensity, c.frequency)
                : StopManualStimulus(box_, c.kind, c.channel);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(Frames(), c.frames);
  }
}

TEST(SerialSettingsForm, StoredSettingsPickTheirEntries) {
  const std::vector<std::string> ports = {"/dev/ttyS0", "/dev/ttyUSB0"};
  struct Case {
    const char* name;
    SerialSettings settings;
    int port, baud, parity, byte_size, stop_bits;
  };
  // SerialSettings lists stop bits before byte size, while the choice and the expected columns
  // have them the other way round. The byte size 5 is entry 0 and 8 is entry 3; stored stop bits
  // 1, 2 and 3 are entries 0, 1 and 2. A value without an entry gives -1, which leaves that field
  // unpicked.
  const Case cases[] = {
      {"the defaults: com1 is no listed device", {}, -1, 6, 0, 3, 0},
      {"a listed device, 256000 odd 5 bits 1.5", {"/dev/ttyUSB0", 256000, 1, 2, 5}, 1, 14, 1, 0, 1},
      {"values without entries", {"/dev/ttyS0", 9601, 5, 4, 9}, 0, -1, -1, -1, -1},
      {"two stop bits, space", {"/dev/ttyS0", 110, 4, 3, 8}, 0, 0, 4, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SerialChoice choice = ChoiceFromSettings(c.settings, ports);
    EXPECT_EQ(choice.port, c.port);
    EXPECT_EQ(choice.baud_rate, c.baud);
    EXPECT_EQ(choice.parity, c.parity);
    EXPECT_EQ(choice.byte_size, c.byte_size);
    EXPECT_EQ(choice.stop_bits, c.stop_bits);
  }
}

TEST(SerialSettingsForm, OkNeedsEveryChoiceAndAPossibleLine) {
  struct Case {
    const char* name;
    SerialChoice choice;
    std::optional<std::string> refusal;
  };
  // Each row holds list positions, not values: data bits 0 mean 5 bits and 1 means 6, while stop
  // bits 1 mean 1.5 and 2 mean 2.
  const Case cases[] = {
      {"all chosen", {0, 6, 0, 3, 0}, std::nullopt},
      {"no port", {-1, 6, 0, 3, 0}, "请选择串口号"},
      {"a port beyond the list", {2, 6, 0, 3, 0}, "请选择串口号"},
      {"no rate", {0, -1, 0, 3, 0}, "请选择波特率"},
      {"no parity", {0, 6, -1, 3, 0}, "请选择校验位"},
      {"no data bits", {0, 6, 0, -1, 0}, "请选择数据位"},
      {"no stop bits", {0, 6, 0, 3, -1}, "请选择停止位"},
      {"1.5 with 5 data bits", {0, 6, 0, 0, 1}, std::nullopt},
      {"1.5 with 8 data bits", {0, 6, 0, 3, 1}, "1.5位停止位只能用于5位数据位, 2位停止位只能用于6到8位数据位"},
      {"2 with 5 data bits", {0, 6, 0, 0, 2}, "1.5位停止位只能用于5位数据位, 2位停止位只能用于6到8位数据位"},
      {"2 with 6 data bits", {0, 6, 0, 1, 2}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With two ports in the list the valid positions are 0 and 1, so position 2 is refused like a
    // missing choice.
    EXPECT_EQ(RefuseChoice(c.choice, 2), c.refusal);
  }
}

TEST_F(BoxOnTerminal, OkOpensTheLineAndStoresTheKeysInOrder) {
  // "1.5位" with "5位": stored as 2 and set as CSTOPB on a 5-bit word.
  const std::vector<std::string> ports = {pty_.slave_name()};
  const SerialChoice choice{0, 8, 2, 0, 1};  // 19200, EVEN
  ASSERT_FALSE(RefuseChoice(choice, 1));
  const SerialSettings settings = SettingsFromChoice(choice, ports);
  EXPECT_EQ(settings.stop_bits, 2);
  EXPECT_EQ(settings.byte_size, 5);
  ASSERT_TRUE(ApplySerialSettings(port_, config_, settings));
  ASSERT_TRUE(port_.is_open()) << port_.last_error();
  termios tio{};
  // On Linux the master side reports the settings of the terminal's other side, so this reads the
  // speed that the port was given.
  ASSERT_EQ(::tcgetattr(pty_.master(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
  // A pseudo-terminal keeps 8 bits without parity whatever it is told, so
  // the word the line is given is checked on its own.
  termios line{};
  bool custom_speed = false;
  ASSERT_TRUE(ConfigureControlBoxLine(line, settings.baud_rate, settings.parity,
                                      settings.stop_bits, settings.byte_size, custom_speed));
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS5));
  EXPECT_NE(line.c_cflag & CSTOPB, 0u);
  // Even parity is PARENB without PARODD; with both bits set the line would use odd parity.
  EXPECT_NE(line.c_cflag & PARENB, 0u);
  EXPECT_EQ(line.c_cflag & PARODD, 0u);

  std::ifstream file(dir_ / "config.ini");
  std::stringstream text;
  text << file.rdbuf();
  // The whole file is compared, so the order of the keys and the absence of further ones are part
  // of the check.
  EXPECT_EQ(text.str(), "[Serial]\nPort=" + pty_.slave_name() +
                            "\nBaudRate=19200\nParity=2\nStopBits=2\nByteSize=5\n");
  const SerialSettings read = ReadSerialSettings(config_);
  EXPECT_EQ(read.port, pty_.slave_name());
  EXPECT_EQ(read.baud_rate, 19200);

  // "2位" stores 3.
  EXPECT_EQ(SettingsFromChoice({0, 6, 0, 3, 2}, ports).stop_bits, 3);
}
