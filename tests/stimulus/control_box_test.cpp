#include "stimulus/control_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "base/ini_file.h"
#include "plans/serial_settings_form.h"
#include "stimulus/control_box_frame.h"
#include "stimulus/rs232.h"
#include "tests/stimulus/box_on_terminal.h"
#include "tests/stimulus/pseudo_terminal.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// A control box on a pseudo-terminal, named in a real config.ini.
class ControlBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.NameIn(config_, dir_ / "config.ini"));
  }
  void OpenBox() { ASSERT_TRUE(box_.Open()) << port_.last_error(); }

  CTempDir dir_;
  CPseudoTerminal pty_;
  CIniFile config_;
  // The pause after each frame: counted, checked for overlap with another
  // frame's pause, and as long as a test asks.
  int pauses_ = 0;
  std::atomic<int> pausing_{0};
  std::atomic<bool> pauses_overlapped_{false};
  std::chrono::microseconds pause_time_{0};
  RS232 port_{[this](std::chrono::milliseconds) {
    if (++pausing_ > 1) pauses_overlapped_ = true;
    ++pauses_;
    if (pause_time_.count() > 0) std::this_thread::sleep_for(pause_time_);
    --pausing_;
  }};
  CControlBox box_{port_, config_};
};

}  // namespace

TEST(ControlBoxFrame, BuildsTheDocumentedExamples) {
  struct Case { const char* name; std::optional<std::vector<std::uint8_t>> frame; const char* hex; };
  const Case cases[] = {
      {"sound intensity 100, channel 0", BuildSettingFrame(BoxSetting::kVoiceIntensity, 0, 100),
       "AA AC 61 03 64 AA FD"},
      {"sound frequency 500", BuildSettingFrame(BoxSetting::kVoiceFrequency, 0, 500),
       "AA AE 61 03 01 F4 39 FD"},
      {"electric intensity 400", BuildSettingFrame(BoxSetting::kElectricIntensity, 0, 400),
       "AA AC 61 01 01 90 5D FD"},
      {"light interval 4, channel 2", BuildSettingFrame(BoxSetting::kLightInterval, 2, 4),
       "AA BE 62 05 04 04 D9 FD"},
      {"sound on, channel 0", BuildSwitchFrame(0, 0, true), "AA AB 61 02 01 C9 FD"},
      {"white noise on, channel 0", BuildSwitchFrame(3, 0, true), "AA AB 61 07 01 CC FD"},
      {"white noise off, channel 1", BuildSwitchFrame(3, 1, false), "AA AB 61 06 00 CC FD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.frame.has_value());
    EXPECT_EQ(Hex(*c.frame), c.hex);
  }
}

TEST(ControlBoxFrame, CodesPerKindUnitAndSubChannel) {
  // Frames computed by hand from the format: AA, command, unit, code,
  // value, XOR of command..value, FD.
  struct Case { const char* name; std::optional<std::vector<std::uint8_t>> frame; const char* hex; };
  const Case cases[] = {
      {"light intensity 255, channel 15", BuildSettingFrame(BoxSetting::kLightIntensity, 15, 255),
       "AA AC 68 05 FF 3E FD"},
      {"white noise intensity 0", BuildSettingFrame(BoxSetting::kWhiteNoiseIntensity, 0, 0),
       "AA AC 61 06 00 CB FD"},
      {"sound intensity 300 keeps low byte", BuildSettingFrame(BoxSetting::kVoiceIntensity, 0, 300),
       "AA AC 61 03 2C E2 FD"},
      {"sound interval 10", BuildSettingFrame(BoxSetting::kVoiceInterval, 1, 10),
       "AA BE 61 03 0A 0A DC FD"},
      {"electric interval 255, channel 4", BuildSettingFrame(BoxSetting::kElectricInterval, 4, 255),
       "AA BE 63 01 FF FF DC FD"},
      {"electric intensity 0", BuildSettingFrame(BoxSetting::kElectricIntensity, 0, 0),
       "AA AC 61 01 00 00 CC FD"},
      {"frequency 2000", BuildSettingFrame(BoxSetting::kVoiceFrequency, 0, 2000),
       "AA AE 61 03 07 D0 1B FD"},
      {"sound off, channel 1", BuildSwitchFrame(0, 1, false), "AA AB 61 03 00 C9 FD"},
      {"light on, channel 3", BuildSwitchFrame(1, 3, true), "AA AB 62 05 01 CD FD"},
      {"electric on, channel 0", BuildSwitchFrame(2, 0, true), "AA AB 61 00 01 CB FD"},
      {"electric off, channel 1", BuildSwitchFrame(2, 1, false), "AA AB 61 01 00 CB FD"},
      {"white noise on, channel 2", BuildSwitchFrame(3, 2, true), "AA AB 62 07 01 CF FD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.frame.has_value());
    EXPECT_EQ(Hex(*c.frame), c.hex);
  }
  EXPECT_FALSE(BuildSettingFrame(BoxSetting::kVoiceIntensity, 16, 1).has_value());
  EXPECT_FALSE(BuildSettingFrame(BoxSetting::kVoiceIntensity, -1, 1).has_value());
  EXPECT_FALSE(BuildSwitchFrame(0, 16, true).has_value());
  EXPECT_FALSE(BuildSwitchFrame(4, 0, true).has_value());
}

TEST_F(ControlBoxTest, SendsTheDocumentedExamplesOverTheLine) {
  OpenBox();
  struct Case { const char* name; std::function<bool()> send; const char* hex; };
  const Case cases[] = {
      {"sound intensity 100", [&] { return box_.SetVoiceIntensity(0, 100); },
       "AA AC 61 03 64 AA FD"},
      {"sound frequency 500", [&] { return box_.SetVoiceFrequency(0, 500); },
       "AA AE 61 03 01 F4 39 FD"},
      {"electric intensity 400", [&] { return box_.SetElectricIntensity(0, 400); },
       "AA AC 61 01 01 90 5D FD"},
      {"light interval 4 on channel 2", [&] { return box_.SetLightInterval(2, 4); },
       "AA BE 62 05 04 04 D9 FD"},
      {"sound on", [&] { return box_.VoiceOn(0); }, "AA AB 61 02 01 C9 FD"},
      {"white noise on", [&] { return box_.WhiteNoiseOn(0); }, "AA AB 61 07 01 CC FD"},
      {"white noise off on channel 1", [&] { return box_.WhiteNoiseOff(1); },
       "AA AB 61 06 00 CC FD"},
      // 10 (0x0A) is a line feed; it must arrive as one byte.
      {"sound intensity 10", [&] { return box_.SetVoiceIntensity(0, 10); },
       "AA AC 61 03 0A C4 FD"},
      {"light intensity 13 (carriage return)", [&] { return box_.SetLightIntensity(0, 13); },
       "AA AC 61 05 0D C5 FD"},
      {"white noise intensity 17 (XON)", [&] { return box_.SetWhiteNoiseIntensity(0, 17); },
       "AA AC 61 06 11 DA FD"},
      {"sound interval 19 (XOFF)", [&] { return box_.SetVoiceInterval(0, 19); },
       "AA BE 61 03 13 13 DC FD"},
      {"electric interval 3 (interrupt)", [&] { return box_.SetElectricInterval(0, 3); },
       "AA BE 61 01 03 03 DE FD"},
      {"light on", [&] { return box_.LightOn(0); }, "AA AB 61 04 01 CF FD"},
      {"light off", [&] { return box_.LightOff(0); }, "AA AB 61 04 00 CE FD"},
      {"electric on", [&] { return box_.ElectricOn(1); }, "AA AB 61 01 01 CA FD"},
      {"electric off", [&] { return box_.ElectricOff(1); }, "AA AB 61 01 00 CB FD"},
      {"sound off", [&] { return box_.VoiceOff(0); }, "AA AB 61 02 00 C8 FD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int pauses_before = pauses_;
    EXPECT_TRUE(c.send());
    EXPECT_EQ(Hex(pty_.Read()), c.hex);
    EXPECT_EQ(pauses_, pauses_before + 1);
  }
}

TEST_F(ControlBoxTest, RepeatedValuesStayOffTheLinePerUnit) {
  OpenBox();
  EXPECT_TRUE(box_.SetVoiceIntensity(0, 100));
  EXPECT_FALSE(box_.SetVoiceIntensity(1, 100));  // same unit 0x61
  EXPECT_TRUE(box_.SetVoiceIntensity(2, 100));   // unit 0x62
  EXPECT_EQ(Hex(pty_.Read()), "AA AC 61 03 64 AA FD AA AC 62 03 64 A9 FD");
  // Each setting has its own cache.
  EXPECT_TRUE(box_.SetLightIntensity(0, 100));
  EXPECT_TRUE(box_.SetVoiceIntensity(0, 101));
  EXPECT_TRUE(box_.SetVoiceIntensity(0, 100));
  EXPECT_EQ(pty_.Read().size(), 21u);
}

TEST_F(ControlBoxTest, FirstValueOfZeroIsSent) {
  OpenBox();
  // The box's own state is unknown after the line opens, so 0 is not taken
  // for granted.
  EXPECT_TRUE(box_.SetElectricIntensity(0, 0));
  EXPECT_FALSE(box_.SetElectricIntensity(1, 0));
  EXPECT_TRUE(box_.SetVoiceFrequency(0, 0));
  EXPECT_EQ(Hex(pty_.Read()), "AA AC 61 01 00 00 CC FD AA AE 61 03 00 00 CC FD");
}

TEST_F(ControlBoxTest, CachesAreForgottenOnEveryOpen) {
  OpenBox();
  EXPECT_TRUE(box_.SetVoiceIntensity(0, 100));
  OpenBox();
  EXPECT_TRUE(box_.SetVoiceIntensity(0, 100));
  // The serial settings dialog reopens the port itself.
  ASSERT_TRUE(port_.open(pty_.slave_name(), 9600, 0, 1, 8));
  EXPECT_TRUE(box_.SetVoiceIntensity(0, 100));
  EXPECT_FALSE(box_.SetVoiceIntensity(0, 100));
  EXPECT_EQ(pty_.Read().size(), 21u);
}

TEST_F(ControlBoxTest, SwitchesAreSentEveryTime) {
  OpenBox();
  EXPECT_TRUE(box_.VoiceOn(0));
  EXPECT_TRUE(box_.VoiceOn(0));
  EXPECT_EQ(Hex(pty_.Read()), "AA AB 61 02 01 C9 FD AA AB 61 02 01 C9 FD");
}

TEST_F(ControlBoxTest, NothingIsSentWhileNotConnected) {
  // Never opened, then an open that fails: every call is false and silent,
  // even once the port itself is opened by someone else.
  const auto try_all = [&] {
    EXPECT_FALSE(box_.SetVoiceIntensity(0, 1));
    EXPECT_FALSE(box_.SetElectricIntensity(0, 0));
    EXPECT_FALSE(box_.VoiceOn(0));
    EXPECT_FALSE(box_.WhiteNoiseOff(3));
  };
  try_all();
  ASSERT_TRUE(config_.WriteString("Serial", "Port", (dir_ / "no-such-tty").string()));
  EXPECT_FALSE(box_.Open());
  EXPECT_FALSE(box_.IsConnected());
  try_all();
  ASSERT_TRUE(port_.open(pty_.slave_name(), 9600, 0, 1, 8));
  try_all();
  EXPECT_TRUE(pty_.Read(20ms).empty());
  EXPECT_EQ(pauses_, 0);
}

TEST_F(ControlBoxTest, ChannelsOutsideTheBoxAreRefused) {
  OpenBox();
  for (const int channel : {-1, 16, 1000}) {
    SCOPED_TRACE(channel);
    EXPECT_FALSE(box_.SetVoiceIntensity(channel, 100));
    EXPECT_FALSE(box_.VoiceOn(channel));
    EXPECT_FALSE(box_.WhiteNoiseOff(channel));
  }
  EXPECT_TRUE(pty_.Read(20ms).empty());
  // The refusals touched no cache.
  EXPECT_TRUE(box_.SetVoiceIntensity(15, 100));
  EXPECT_TRUE(box_.SetVoiceIntensity(0, 100));
}

TEST_F(ControlBoxTest, FailedWriteReportsFalseAndIsNotCached) {
  OpenBox();
  port_.close();
  EXPECT_FALSE(box_.SetVoiceIntensity(0, 100));
  EXPECT_FALSE(box_.VoiceOn(0));
  EXPECT_TRUE(box_.IsConnected());
  ASSERT_TRUE(port_.open(pty_.slave_name(), 9600, 0, 1, 8));
  EXPECT_TRUE(box_.SetVoiceIntensity(0, 100));
  EXPECT_EQ(Hex(pty_.Read()), "AA AC 61 03 64 AA FD");
}

TEST_F(ControlBoxTest, SettingsComeFromTheSerialSectionWithDefaults) {
  CIniFile empty;
  CControlBox fresh(port_, empty);
  fresh.LoadSettings();
  const SerialSettings defaults = fresh.GetSettings();
  EXPECT_EQ(defaults.port, "com1");
  EXPECT_EQ(defaults.baud_rate, 9600);
  EXPECT_EQ(defaults.parity, 0);
  EXPECT_EQ(defaults.stop_bits, 1);
  EXPECT_EQ(defaults.byte_size, 8);

  ASSERT_TRUE(config_.WriteInt("Serial", "BaudRate", 115200));
  ASSERT_TRUE(config_.WriteInt("serial", "parity", 3));
  ASSERT_TRUE(config_.WriteInt("Serial", "StopBits", 3));
  ASSERT_TRUE(config_.WriteInt("Serial", "ByteSize", 7));
  OpenBox();
  const SerialSettings read = box_.GetSettings();
  EXPECT_EQ(box_.GetPortName(), pty_.slave_name());
  EXPECT_EQ(read.baud_rate, 115200);
  EXPECT_EQ(read.parity, 3);
  EXPECT_EQ(read.stop_bits, 3);
  EXPECT_EQ(read.byte_size, 7);
  termios tio{};
  ASSERT_EQ(::tcgetattr(pty_.master(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));

  ASSERT_TRUE(config_.WriteInt("Serial", "ByteSize", 9));  // refused by the line
  EXPECT_FALSE(box_.Open());
  EXPECT_FALSE(box_.VoiceOn(0));
}

TEST_F(ControlBoxTest, FramesFromManyThreadsNeverInterleave) {
  OpenBox();
  pause_time_ = 200us;
  std::vector<std::uint8_t> received;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      const auto bytes = pty_.Read(5ms);
      received.insert(received.end(), bytes.begin(), bytes.end());
    }
    const auto rest = pty_.Read(20ms);
    received.insert(received.end(), rest.begin(), rest.end());
  });
  std::vector<std::thread> senders;
  for (int channel = 0; channel < 8; ++channel) {
    senders.emplace_back([&, channel] {
      for (int i = 0; i < 50; ++i) {
        box_.SetElectricIntensity(channel, i + channel * 100);
        box_.Switch(i % 4, channel, i % 2 == 0);
      }
    });
  }
  for (auto& sender : senders) sender.join();
  done = true;
  reader.join();
  // Parse the stream back into frames; each must be whole and checked.
  size_t pos = 0;
  int frames = 0;
  while (pos < received.size()) {
    ASSERT_EQ(received[pos], kFrameStart) << "at " << pos;
    const size_t length = received[pos + 1] == 0xAC && received[pos + 3] == 0x01 ? 8 : 7;
    ASSERT_LE(pos + length, received.size());
    EXPECT_EQ(received[pos + length - 1], kFrameEnd) << "at " << pos;
    EXPECT_EQ(FrameCheck(&received[pos + 1], length - 3), received[pos + length - 2]);
    pos += length;
    ++frames;
  }
  // Channels 2k and 2k+1 share a unit, so some intensities repeat and stay
  // off the line; every switch goes out.
  EXPECT_GE(frames, 8 * 50);
  EXPECT_EQ(frames, pauses_);
  // The next frame waits for the end of the previous frame's pause.
  EXPECT_FALSE(pauses_overlapped_);
}

TEST(FrameGate, SwitchOffsGoFirstThenFirstComeFirstServed) {
  CFrameGate gate;
  ASSERT_TRUE(gate.Enter(false, std::nullopt));
  struct Arrival { const char* name; bool urgent; };
  const Arrival arrivals[] = {{"n1", false}, {"n2", false}, {"u1", true}, {"n3", false},
                              {"u2", true}};
  std::mutex order_mutex;
  std::vector<std::string> order;
  std::vector<std::thread> threads;
  int queued = 0;
  for (const Arrival& arrival : arrivals) {
    threads.emplace_back([&, arrival] {
      ASSERT_TRUE(gate.Enter(arrival.urgent, std::nullopt));
      {
        std::lock_guard lock(order_mutex);
        order.push_back(arrival.name);
      }
      gate.Leave(true);
    });
    ++queued;
    while (gate.Waiting() < queued) std::this_thread::sleep_for(100us);
  }
  gate.Leave(true);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(order, (std::vector<std::string>{"u1", "u2", "n1", "n2", "n3"}));
  EXPECT_EQ(gate.Waiting(), 0);
}

TEST(FrameGate, GivesUpAtItsDeadlineOrWhenNothingGoesOut) {
  using Clock = CFrameGate::Clock;
  CFrameGate gate;
  ASSERT_TRUE(gate.Enter(false, std::nullopt));
  EXPECT_FALSE(gate.Enter(false, Clock::now() + 20ms));
  EXPECT_FALSE(gate.Enter(true, std::nullopt, 20ms));
  EXPECT_EQ(gate.Waiting(), 0);

  // One that gives up lets the one behind it go first.
  std::atomic<bool> gave_up{false};
  std::thread impatient([&] { gave_up = !gate.Enter(true, std::nullopt, 30ms); });
  while (gate.Waiting() < 1) std::this_thread::sleep_for(100us);
  std::atomic<bool> entered{false};
  std::thread patient([&] {
    entered = gate.Enter(false, std::nullopt);
    gate.Leave(true);
  });
  impatient.join();
  EXPECT_TRUE(gave_up);
  gate.Leave(true);
  patient.join();
  EXPECT_TRUE(entered);
}

TEST(FrameGate, PatienceLastsWhileFramesKeepGoingOut) {
  // Three turns of 250 ms each go out before the last waiter's: it waits
  // 750 ms in all, longer than its patience of 600 ms, but never 600 ms
  // without a frame going out.
  CFrameGate gate;
  ASSERT_TRUE(gate.Enter(false, std::nullopt));
  std::vector<std::thread> ahead;
  for (int i = 0; i < 2; ++i) {
    ahead.emplace_back([&] {
      ASSERT_TRUE(gate.Enter(true, std::nullopt));
      std::this_thread::sleep_for(250ms);
      gate.Leave(true);
    });
    while (gate.Waiting() < i + 1) std::this_thread::sleep_for(100us);
  }
  std::atomic<bool> entered{false};
  std::thread last([&] {
    entered = gate.Enter(true, std::nullopt, 600ms);
    if (entered) gate.Leave(true);
  });
  while (gate.Waiting() < 3) std::this_thread::sleep_for(100us);
  std::this_thread::sleep_for(250ms);
  gate.Leave(true);
  for (auto& thread : ahead) thread.join();
  last.join();
  EXPECT_TRUE(entered);
}

TEST_F(ControlBoxTest, ResultsTellWhyNothingWasSent) {
  const auto limit = 1s;
  EXPECT_EQ(box_.SendSetting(BoxSetting::kVoiceIntensity, 0, 100, limit), BoxFrameResult::kNotSent);
  EXPECT_EQ(box_.SendSwitch(0, 0, true, limit), BoxFrameResult::kNotSent);
  OpenBox();
  EXPECT_EQ(box_.SendSetting(BoxSetting::kVoiceIntensity, 0, 100, limit), BoxFrameResult::kSent);
  EXPECT_EQ(box_.SendSetting(BoxSetting::kVoiceIntensity, 1, 100, limit), BoxFrameResult::kUnchanged);
  EXPECT_EQ(box_.SendSetting(BoxSetting::kVoiceIntensity, 16, 100, limit), BoxFrameResult::kNotSent);
  EXPECT_EQ(box_.SendSwitch(0, 0, true, limit), BoxFrameResult::kSent);
  EXPECT_EQ(box_.SendSwitch(4, 0, true, limit), BoxFrameResult::kNotSent);
  EXPECT_EQ(Hex(pty_.Read()), "AA AC 61 03 64 AA FD AA AB 61 02 01 C9 FD");
  // No time left: a held value needs none, anything else fails unsent.
  EXPECT_EQ(box_.SendSetting(BoxSetting::kVoiceIntensity, 0, 100, 0ms), BoxFrameResult::kUnchanged);
  EXPECT_EQ(box_.SendSetting(BoxSetting::kVoiceIntensity, 0, 90, 0ms), BoxFrameResult::kFailed);
  EXPECT_EQ(box_.SendSwitch(0, 0, false, -5ms), BoxFrameResult::kFailed);
  // A stalled line: the frames fail within their limit and never leave.
  pty_.SuspendOutput();
  EXPECT_EQ(box_.SendSetting(BoxSetting::kVoiceIntensity, 0, 90, 30ms), BoxFrameResult::kFailed);
  EXPECT_EQ(box_.SendSwitch(0, 0, true, 30ms), BoxFrameResult::kFailed);
  pty_.ResumeOutput();
  // None of them left late; only the off that failed is still wanted, and
  // the box sends it once the line takes bytes again.
  EXPECT_TRUE(box_.WaitForSwitchOffs(5s).empty());
  EXPECT_EQ(Hex(pty_.Read()), "AA AB 61 02 00 C8 FD");
  // The failed value was not cached.
  EXPECT_EQ(box_.SendSetting(BoxSetting::kVoiceIntensity, 0, 90, limit), BoxFrameResult::kSent);
  EXPECT_EQ(Hex(pty_.Read()), "AA AC 61 03 5A 94 FD");
}

TEST_F(ControlBoxTest, SwitchOffsWaitTheirTurnOnABusyLine) {
  // Five switch-offs at once, each frame taking 250 ms: the last one waits
  // about a second, and still goes out, since frames keep leaving.
  OpenBox();
  pause_time_ = 250ms;
  std::atomic<int> sent{0};
  std::vector<std::thread> threads;
  for (int channel = 0; channel < 5; ++channel) {
    threads.emplace_back([&, channel] { sent += box_.VoiceOff(channel) ? 1 : 0; });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(sent, 5);
  EXPECT_EQ(pty_.Read().size(), 5u * 7u);
}

TEST(ControlBoxStall, ASwitchOffGivesUpBehindAStuckFrame) {
  // The line hangs inside a frame (a device that never takes the bytes);
  // a switch-off from another thread must not hang with it.
  CTempDir dir;
  CPseudoTerminal pty;
  CIniFile config;
  ASSERT_TRUE(pty.NameIn(config, dir / "config.ini"));
  std::mutex mutex;
  std::condition_variable changed;
  bool stuck = true, inside = false;
  int waits = 0;
  RS232 port([](std::chrono::milliseconds) {}, [&](int, std::chrono::milliseconds) {
    std::unique_lock lock(mutex);
    ++waits;
    inside = true;
    changed.notify_all();
    changed.wait(lock, [&] { return !stuck; });
    return true;
  });
  CControlBox box(port, config);
  ASSERT_TRUE(box.Open()) << port.last_error();
  std::future<bool> setter = std::async(std::launch::async, [&] { return box.SetVoiceIntensity(0, 100); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return inside; });
  }
  std::future<bool> off = std::async(std::launch::async, [&] { return box.VoiceOff(0); });
  ASSERT_EQ(off.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(off.get());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(waits, 1);  // the switch-off never reached the line
    stuck = false;
  }
  changed.notify_all();
  // The stuck frame outlived its time: it fails and never leaves late.
  EXPECT_FALSE(setter.get());
  EXPECT_TRUE(box.VoiceOff(0));
  EXPECT_EQ(Hex(pty.Read()), "AA AB 61 02 00 C8 FD");
}

TEST(ControlBoxReopen, AValueSentAsThePortIsReopenedGoesToTheNewBoxToo) {
  // The serial settings dialog reopens the port, perhaps onto another box,
  // while a plan's intensity frame is in its pause: the new box has not had
  // that value, so it must not be taken as held.
  CTempDir dir;
  CPseudoTerminal first, second;
  CIniFile config;
  ASSERT_TRUE(first.NameIn(config, dir / "config.ini"));
  RS232* line = nullptr;
  bool reopen = false;
  RS232 port([&](std::chrono::milliseconds) {
    if (!reopen) return;
    reopen = false;
    EXPECT_TRUE(line->open(second.slave_name(), 9600, 0, 1, 8)) << line->last_error();
  });
  line = &port;
  CControlBox box(port, config);
  ASSERT_TRUE(box.Open()) << port.last_error();
  reopen = true;
  EXPECT_TRUE(box.SetElectricIntensity(0, 100));
  EXPECT_TRUE(box.SetElectricIntensity(0, 100));
  EXPECT_FALSE(box.SetElectricIntensity(0, 100));
  EXPECT_EQ(Hex(first.Read()), "AA AC 61 01 00 64 A8 FD");
  EXPECT_EQ(Hex(second.Read()), "AA AC 61 01 00 64 A8 FD");
}

TEST(ControlBoxFailedFrame, AUnitWhoseFrameFailedIsNotTakenToHoldItsOldValue) {
  // A frame can fail after its bytes have left (the drain interrupted or cut
  // off at its time limit): the unit may then hold the new value. A later
  // start with the old value must send it again, not trust the cache, or a
  // 1 mA shock would run at the 4 mA the box may hold.
  CTempDir dir;
  CPseudoTerminal pty;
  CIniFile config;
  ASSERT_TRUE(pty.NameIn(config, dir / "config.ini"));
  bool refuse = false;
  RS232 port([](std::chrono::milliseconds) {},
             [&](int fd, std::chrono::milliseconds timeout) {
               return !refuse && WaitUntilLineTakesBytes(fd, timeout);
             });
  CControlBox box(port, config);
  ASSERT_TRUE(box.Open()) << port.last_error();
  EXPECT_TRUE(box.SetElectricIntensity(0, 100));
  refuse = true;
  EXPECT_FALSE(box.SetElectricIntensity(0, 400));
  refuse = false;
  EXPECT_TRUE(box.SetElectricIntensity(0, 100));
  EXPECT_FALSE(box.SetElectricIntensity(0, 100));
  EXPECT_EQ(Hex(pty.Read()), "AA AC 61 01 00 64 A8 FD AA AC 61 01 00 64 A8 FD");
}

TEST_F(ControlBoxTest, TheLastLimitHoldsOnTheRealClock) {
  OpenBox();
  ASSERT_TRUE(box_.LightOn(9));
  pty_.SuspendOutput();
  box_.SwitchOffEverything();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(box_.WaitForSwitchOffs(300ms), (std::vector<BoxOutput>{{9, 1}}));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 1s) << "the limit, not the end of a try";
  pty_.ResumeOutput();
}

TEST_F(ControlBoxTest, EachOutputIsKnownToBeOffOrToMaybeBeOn) {
  EXPECT_FALSE(box_.ElectricOn(1)) << "not connected";
  EXPECT_TRUE(box_.OutputsThatMayBeOn().empty());
  OpenBox();
  ASSERT_TRUE(box_.ElectricOn(1));
  ASSERT_TRUE(box_.VoiceOn(4));
  EXPECT_EQ(box_.GetOutputState(1, 2), OutputState::kOn);
  EXPECT_EQ(box_.OutputsThatMayBeOn(), (std::vector<BoxOutput>{{1, 2}, {4, 0}}));
  ASSERT_TRUE(box_.ElectricOff(1));
  EXPECT_EQ(box_.GetOutputState(1, 2), OutputState::kOff);
  // A switch-on that never reached the line leaves the output as it was; an
  // off of an output that was off is not wanted again.
  EXPECT_EQ(box_.SendSwitch(2, 3, true, 0ms), BoxFrameResult::kFailed);
  EXPECT_EQ(box_.SendSwitch(1, 5, false, 0ms), BoxFrameResult::kFailed);
  EXPECT_EQ(box_.OutputsThatMayBeOn(), (std::vector<BoxOutput>{{4, 0}}));
  EXPECT_TRUE(box_.PendingOffs().empty());
  EXPECT_EQ(OutputListText({{1, 2}, {15, 3}}), "通道2的电刺激、通道16的白噪声刺激");
}

namespace {

// A box on a pseudo-terminal in virtual time, opened, with a state file.
class BoxOutputs : public ::testing::Test, protected CBoxOnTerminal {
 protected:
  void SetUp() override {
    const COutputStateFile::Opened opened = box_.UseStateFile(state_path_);
    ASSERT_TRUE(opened.ok) << opened.error;
    ASSERT_TRUE(box_.Open()) << port_.last_error();
  }
  std::string StateFileText() { return ReadFile(state_path_); }
  const std::filesystem::path state_path_ = dir_ / "ControlBox.state";
};

const std::string kShockOn1 = Hex(*BuildSwitchFrame(2, 1, true));
const std::string kShockOff1 = Hex(*BuildSwitchFrame(2, 1, false));

}  // namespace

TEST_F(BoxOutputs, AnOffThatFailedIsSentAgainUntilTheLineTakesIt) {
  ASSERT_TRUE(box_.ElectricOn(1));
  EXPECT_EQ(StateFileText(), COutputStateFile::StateText({{1, 2}}));
  std::vector<bool> faults;
  box_.SetLineFaultCallback([&](bool fault) { faults.push_back(fault); });
  // The line stalls for 25 s from 1 s: the off fails, and the box tries it
  // again every 200 ms (after each try's second of waiting). Its worker runs
  // on in virtual time as the test looks on, so only the end is certain.
  stall_ = Stall{std::chrono::milliseconds(1000), std::chrono::milliseconds(26000)};
  clock_.AdvanceTo(1s);
  EXPECT_FALSE(box_.ElectricOff(1));
  EXPECT_TRUE(box_.WaitForSwitchOffs(60s).empty());
  const auto frames = TimedFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].hex, kShockOff1);
  // The line came back at 26 s; the off left within one try's interval.
  EXPECT_GE(frames[1].t_s, 26.0);
  EXPECT_LE(frames[1].t_s, 26.0 + 0.2 + 1e-6);
  EXPECT_EQ(box_.GetOutputState(1, 2), OutputState::kOff);
  EXPECT_EQ(StateFileText(), COutputStateFile::StateText({}));
  EXPECT_EQ(faults, (std::vector<bool>{true, false})) << "the fault shown once, then cleared";
}

TEST_F(BoxOutputs, AnOffGoesOutOnTheLineThatIsOpenedAfterAnUnplug) {
  ASSERT_TRUE(box_.ElectricOn(1));
  pty_.Unplug();
  clock_.HoldAfter(30s);
  EXPECT_FALSE(box_.ElectricOff(1));
  EXPECT_TRUE(box_.HasLineFault());
  // The box keeps trying on the dead line until the hold, then waits.
  ASSERT_TRUE(clock_.WaitUntilHolding());
  EXPECT_EQ(box_.PendingOffs(), (std::vector<BoxOutput>{{1, 2}}));
  // The operator plugs in again and reopens through the serial settings.
  CPseudoTerminal replugged;
  far_end_ = &replugged;
  SerialSettings settings = box_.GetSettings();
  settings.port = replugged.slave_name();
  ASSERT_TRUE(ApplySerialSettings(port_, config_, settings)) << port_.last_error();
  EXPECT_TRUE(box_.WaitForSwitchOffs(5s).empty());
  EXPECT_EQ(Frames(), (std::vector<std::string>{kShockOn1, kShockOff1}));
  EXPECT_FALSE(box_.HasLineFault());
}

TEST_F(BoxOutputs, WhatStaysOnAfterTheLastLimitIsLeftInTheStateFile) {
  ASSERT_TRUE(box_.ElectricOn(1));
  ASSERT_TRUE(box_.VoiceOn(6));
  ASSERT_TRUE(box_.VoiceOff(6));
  ASSERT_TRUE(box_.LightOn(9));
  // A line that never comes back.
  stall_ = Stall{std::chrono::milliseconds(0), std::chrono::hours(100000)};
  box_.SwitchOffEverything();
  const auto start = clock_.SinceZero();
  EXPECT_EQ(box_.WaitForSwitchOffs(10s), (std::vector<BoxOutput>{{1, 2}, {9, 1}}));
  EXPECT_GE(clock_.SinceZero() - start, 10s) << "tried for the whole limit";
  EXPECT_EQ(StateFileText(), COutputStateFile::StateText({{1, 2}, {9, 1}}));
}

TEST_F(BoxOutputs, AClaimedChannelIsLeftToItsClaimer) {
  ASSERT_TRUE(box_.ElectricOn(1));
  ASSERT_TRUE(box_.ElectricOn(3));
  box_.ClaimChannel(1);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.SinceZero());
  stall_ = Stall{now, now + 5000ms};
  EXPECT_FALSE(box_.ElectricOff(1));
  EXPECT_FALSE(box_.ElectricOff(3));
  // Channel 3 is the box's to repeat; channel 1 waits for its claimer.
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (box_.GetOutputState(3, 2) != OutputState::kOff && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(box_.PendingOffs(), (std::vector<BoxOutput>{{1, 2}}));
  box_.ReleaseChannel(1);
  EXPECT_TRUE(box_.WaitForSwitchOffs(3s).empty());
  const auto frames = Frames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames.back(), kShockOff1);
}
