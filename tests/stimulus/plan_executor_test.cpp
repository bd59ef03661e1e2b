/*
 * Plays stimulus plans through CPlanExecutor and checks which frames reach the control box, when
 * they do, and what the log, icons and incident list say about it. BuildTimeSlots turns a plan
 * into slots of start and stop events, and the executor's worker walks through them, sending
 * parameters and switches and ending with a switch-off of all four kinds. Most runs use a virtual
 * clock and a pseudo-terminal, where a frame costs 100 ms, so whole timelines can be compared
 * exactly; one test repeats this on the real clock. The callbacks are static and shared by all
 * executors, so a test that sets them has to clear them again. Results are mostly read after Join,
 * when the worker can no longer add to them.
 */
#include "stimulus/plan_executor.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/ini_file.h"
#include "stimulus/control_box.h"
#include "stimulus/control_box_frame.h"
#include "stimulus/output_state_file.h"
#include "stimulus/real_time_scheduling.h"
#include "stimulus/rs232.h"
#include "stimulus/stimulus_plan.h"
#include "tests/stimulus/box_on_terminal.h"
#include "tests/stimulus/pseudo_terminal.h"
#include "tests/stimulus/virtual_plan_clock.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

using CVirtualClock = CVirtualPlanClock;

// A frame or log line with the virtual second at which it appeared. Equality allows a microsecond,
// because times such as 40.3 are sums of doubles and need not match a literal bit for bit.
struct TimedText {
  double t_s;
  std::string text;
  bool operator==(const TimedText& other) const {
    return std::abs(t_s - other.t_s) < 1e-6 && text == other.text;
  }
};

std::ostream& operator<<(std::ostream& out, const TimedText& timed) {
  return out << timed.t_s << " " << timed.text;
}

// The status bar's four icon flags, driven by the executor's callback.
struct IconBar {
  // Records the call, then applies it: -1 clears all four flags and 0 to 3 flip one. As a switch
  // only flips, an on and its off must come in pairs; a call too many would leave the icon
  // inverted.
  void Toggle(int kind) {
    std::lock_guard lock(mutex);
    calls.push_back(kind);
    if (kind == -1) flags = {0, 0, 0, 0};
    if (kind >= 0 && kind < 4) flags[kind] ^= 1;
  }
  // The worker may still be flipping while the test looks.
  std::array<int, 4> Flags() {
    std::lock_guard lock(mutex);
    return flags;
  }
  std::mutex mutex;
  std::vector<int> calls;
  std::array<int, 4> flags{0, 0, 0, 0};
};

// An executor on a control box on a pseudo-terminal, in virtual time (see
// CBoxOnTerminal), with the status-bar icons and the rehearsal log the
// executor drives recorded.
class PlanExecutorTest : public ::testing::Test, protected CBoxOnTerminal {
 protected:
  // Opens the box and installs the static callbacks, which capture this fixture. The scheduling
  // request answers 0, meaning granted, so that no notice arises.
  void SetUp() override {
    ASSERT_TRUE(box_.Open()) << port_.last_error();
    // Virtual time needs no real-time worker.
    CPlanExecutor::SetSchedulingRequest([] { return 0; });
    CPlanExecutor::SetStimulusIconCallback([this](int kind) { icons_.Toggle(kind); });
    CPlanExecutor::SetPreviewLogCallback([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      logs_.push_back({clock_.Seconds(), line});
    });
    executor_.SetControlBox(&box_);
  }
  // The callbacks outlive the fixture because they belong to the class, not to executor_. Left in
  // place, they would let an executor in a later test call into a destroyed object.
  void TearDown() override {
    CPlanExecutor::SetStimulusIconCallback({});
    CPlanExecutor::SetPreviewLogCallback({});
    CPlanExecutor::SetSchedulingRequest({});
    CPlanExecutor::SetSchedulingNoticeCallback({});
  }
  // Returns a copy taken under the lock, since the worker may append a line while a test looks.
  // Tests that have joined the worker may read logs_ directly.
  std::vector<TimedText> Logs() {
    std::lock_guard lock(mutex_);
    return logs_;
  }
  std::vector<TimedText> Frames() {
    std::vector<TimedText> frames;
    for (const TimedFrame& frame : TimedFrames()) frames.push_back({frame.t_s, frame.hex});
    return frames;
  }

  std::mutex mutex_;
  std::vector<TimedText> logs_;
  IconBar icons_;
  // Declared last and therefore destroyed first: its destructor stops and joins the worker, which
  // may still use the clock, the box and the members above until then.
  CPlanExecutor executor_{clock_};
};

CStimulusPlan SoundPlan() {
  // Sound from 10 s for 20 s in a period of 60 s, played twice.
  CStimulusPlan plan("声音");
  // With the delay of 30 s that most tests pass to Load, the sound starts at 30 + 10 = 40 s and
  // stops at 60 s; the second period adds 60 s, giving 100 s and 120 s.
  plan.PeriodTime = 60;
  plan.PeriodCount = 2;
  plan.AddSignal(CCountedPtr<CStimulusSignal>(new CVoiceStimulus(10, 20, 100, 4, 500)));
  return plan;
}

// These frames are spelled out rather than built with BuildSwitchFrame, as On and Off further down
// are, so a fault in the frame builder cannot cancel itself out in the tests that use them.
const char kSoundIntensity100[] = "AA AC 61 03 64 AA FD";
const char kSoundInterval4[] = "AA BE 61 03 04 04 DC FD";
const char kSoundFrequency500[] = "AA AE 61 03 01 F4 39 FD";
const char kSoundOn[] = "AA AB 61 02 01 C9 FD";
const char kSoundOff[] = "AA AB 61 02 00 C8 FD";
const char kLightOff[] = "AA AB 61 04 00 CE FD";
const char kElectricOff[] = "AA AB 61 00 00 CA FD";
const char kWhiteNoiseOff[] = "AA AB 61 07 00 CD FD";

// Writes the slots as one line so that a case can hold its expectation as text. The number before
// the colon is the second in the whole plan, the one after @ the second within the period: in "70:
// +0@10" the start at 10 s falls in the second period of 60 s.
std::string Describe(const std::vector<TimeSlot>& slots) {
  std::string text;
  for (const TimeSlot& slot : slots) {
    if (!text.empty()) text += " | ";
    text += std::to_string(slot.time) + ":";
    for (const StimulusEvent& event : slot.events) {
      text += " " + std::string(event.stop ? "-" : "+") + std::to_string(event.kind) + "@" +
              std::to_string(event.time);
    }
  }
  return text;
}

}  // namespace

TEST(TimeSlots, FollowThePlanPerSecondAndPeriod) {
  struct SignalSpec { int kind, start, duration; };
  struct Case {
    const char* name;
    int period, count;
    std::vector<SignalSpec> signals;
    const char* slots;  // time: +kind@event time (start) or -kind@event time (stop)
  };
  // Slots are formed per period: where a stop at the end of one period and a start of the next
  // both fall on second 20, they stay two slots in that order. Within one slot, stops come before
  // starts, so a signal that follows another of its own kind directly is not switched off by its
  // predecessor's stop.
  const Case cases[] = {
      {"sound 10-30, period 60, twice", 60, 2, {{0, 10, 20}}, "10: +0@10 | 30: -0@30 | 70: +0@10 | 90: -0@30"},
      {"two starts in one second", 30, 1, {{0, 0, 10}, {1, 0, 5}},
       "0: +0@0 +1@0 | 5: -1@5 | 10: -0@10"},
      {"end of period and start of the next stay two slots", 20, 2, {{0, 10, 10}, {1, 0, 5}},
       "0: +1@0 | 5: -1@5 | 10: +0@10 | 20: -0@20 | 20: +1@0 | 25: -1@5 | 30: +0@10 | 40: -0@20"},
      {"a stop goes before a start of the same second", 30, 1, {{0, 10, 10}, {0, 0, 10}},
       "0: +0@0 | 10: -0@10 +0@10 | 20: -0@20"},
      {"stops before starts of other kinds too", 30, 1, {{1, 5, 5}, {2, 0, 5}},
       "0: +2@0 | 5: -2@5 +1@5 | 10: -1@10"},
      {"signal without duration gives nothing", 30, 1, {{0, 5, 0}, {1, 1, 2}},
       "1: +1@1 | 3: -1@3"},
      {"no periods", 30, 0, {{0, 1, 2}}, ""},
      {"no signals", 30, 2, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CStimulusPlan plan("p");
    plan.PeriodTime = c.period;
    plan.PeriodCount = c.count;
    for (const SignalSpec& s : c.signals) {
      // The intensity, interval and frequency values below are arbitrary, because Describe does
      // not print them.
      CStimulusSignal* signal = nullptr;
      switch (s.kind) {
        case 0: signal = new CVoiceStimulus(s.start, s.duration, 1, 2, 3); break;
        case 1: signal = new CLightStimulus(s.start, s.duration, 1, 2); break;
        case 2: signal = new CElectricStimulus(s.start, s.duration, 1, 2); break;
        default: signal = new CWhiteNoiseStimulus(s.start, s.duration, 1, 2); break;
      }
      plan.AddSignal(CCountedPtr<CStimulusSignal>(signal));
    }
    EXPECT_EQ(Describe(BuildTimeSlots(plan)), c.slots);
  }
}

TEST(TimeSlots, EventsCarryTheSignalValues) {
  const auto slots = BuildTimeSlots(SoundPlan());
  ASSERT_EQ(slots.size(), 4u);
  const StimulusEvent& start = slots[0].events.at(0);
  EXPECT_EQ(start.intensity, 100);
  EXPECT_EQ(start.interval, 4);
  EXPECT_EQ(start.frequency, 500);
  // The last slot is the stop of the second period, so stop events carry the signal's values as
  // well.
  EXPECT_EQ(slots[3].events.at(0).frequency, 500);
}

TEST_F(PlanExecutorTest, PlaysThePlanOnScheduleThenSwitchesEverythingOff) {
  executor_.Load(30, SoundPlan());
  ASSERT_TRUE(executor_.Start());
  EXPECT_TRUE(executor_.IsRunning());
  executor_.Join();
  EXPECT_FALSE(executor_.IsRunning());
  // Switches at 40, 60, 100 and 120 s; every frame costs 100 ms; parameters
  // go out once, the second start finds them cached.
  const std::vector<TimedText> expected = {
      {40.0, kSoundIntensity100}, {40.1, kSoundInterval4}, {40.2, kSoundFrequency500},
      {40.3, kSoundOn},           {60.0, kSoundOff},       {100.0, kSoundOn},
      {120.0, kSoundOff},         {120.1, kSoundOff},      {120.2, kLightOff},
      {120.3, kElectricOff},      {120.4, kWhiteNoiseOff},
  };
  EXPECT_EQ(Frames(), expected);
  // A line is logged after its switch has gone out: the switch-on sent at 40.3 s takes 100 ms and
  // is logged at 40.4 s. The text still names the slot's second, 40. The closing switch-off of all
  // kinds logs nothing.
  const std::vector<TimedText> logs = {
      {40.4, "40秒===>开始声音刺激"},
      {60.1, "60秒===>停止声音刺激"},
      {100.1, "100秒===>开始声音刺激"},
      {120.1, "120秒===>停止声音刺激"},
  };
  EXPECT_EQ(logs_, logs);
  // Start clears the icons, each switch flips the sound icon, the end
  // clears them again.
  EXPECT_EQ(icons_.calls, (std::vector<int>{-1, 0, 0, 0, 0, -1}));
  EXPECT_EQ(icons_.Flags(), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(PlanExecutorTest, StopSwitchesTheOutputsOffAndClearsTheIcons) {
  // Holds the virtual clock at 50 s, between the sound's start at 40 s and its stop at 60 s, so
  // that Stop meets a run whose output is on.
  clock_.HoldAfter(50s);
  executor_.Load(30, SoundPlan());
  ASSERT_TRUE(executor_.Start());
  ASSERT_TRUE(clock_.WaitUntilHolding());
  EXPECT_EQ(icons_.Flags(), (std::array<int, 4>{1, 0, 0, 0}));  // sound is on
  EXPECT_TRUE(executor_.Stop());
  EXPECT_FALSE(executor_.IsRunning());
  EXPECT_EQ(icons_.Flags(), (std::array<int, 4>{0, 0, 0, 0}));
  // Stop has already cleared the icons and the running state; Join makes sure the worker is
  // through with its switch-offs before the frames are compared.
  executor_.Join();
  const std::vector<TimedText> expected = {
      {40.0, kSoundIntensity100}, {40.1, kSoundInterval4}, {40.2, kSoundFrequency500},
      {40.3, kSoundOn},           {50.0, kSoundOff},       {50.1, kLightOff},
      {50.2, kElectricOff},       {50.3, kWhiteNoiseOff},
  };
  EXPECT_EQ(Frames(), expected);
  EXPECT_EQ(icons_.Flags(), (std::array<int, 4>{0, 0, 0, 0}));
  // Only the start was logged. A switch-off caused by Stop is not a planned event and adds no
  // line.
  EXPECT_EQ(logs_.size(), 1u);
}

TEST_F(PlanExecutorTest, StopWhileAStartSendsItsParametersKeepsTheSwitchOnBack) {
  // The operator ends the test just as the sound's intensity goes out: the
  // rest of the start must not follow, least of all its switch-on.
  on_frame_ = [this](const std::string& frame) {
    if (frame == kSoundIntensity100) executor_.Stop();
  };
  executor_.Load(30, SoundPlan());
  ASSERT_TRUE(executor_.Start());
  executor_.Join();
  const std::vector<TimedText> expected = {
      {40.0, kSoundIntensity100}, {40.1, kSoundOff},     {40.2, kLightOff},
      {40.3, kElectricOff},       {40.4, kWhiteNoiseOff},
  };
  EXPECT_EQ(Frames(), expected);
  EXPECT_TRUE(Logs().empty());
  EXPECT_EQ(icons_.Flags(), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(PlanExecutorTest, OnlyChannelZeroTouchesTheIcons) {
  executor_.SetChannel(1);
  executor_.Load(0, SoundPlan());
  ASSERT_TRUE(executor_.Start());
  executor_.Join();
  // Stopping a run that has already ended must not touch the icons either; on channel 0 both the
  // start and the end of a run send -1.
  executor_.Stop();
  EXPECT_TRUE(icons_.calls.empty());
  // Channel 1 is sub-channel 1 of unit 0x61.
  const auto frames = Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().text, "AA AB 61 06 00 CC FD");
  // Log lines are not tied to channel 0: two starts and two stops are reported as usual.
  EXPECT_EQ(logs_.size(), 4u);
}

TEST_F(PlanExecutorTest, StartingAgainEndsTheOldRunFirst) {
  clock_.HoldAfter(50s);
  executor_.Load(30, SoundPlan());
  ASSERT_TRUE(executor_.Start());
  ASSERT_TRUE(clock_.WaitUntilHolding());
  // The new run starts once the old worker has switched everything off; the
  // hold still applies, so stop it there too.
  ASSERT_TRUE(executor_.Start());
  const auto frames = Frames();
  // The first run sent three parameters and a switch-on, frames 0 to 3, so its closing switch-offs
  // are frames 4 to 7. That they are present as soon as Start returns shows that it waited for the
  // old worker. More frames may follow from the new run.
  ASSERT_GE(frames.size(), 8u);
  EXPECT_EQ(frames[4].text, kSoundOff);
  EXPECT_EQ(frames[7].text, kWhiteNoiseOff);
  executor_.Stop();
  executor_.Join();
  EXPECT_EQ(Frames().back().text, kWhiteNoiseOff);
}

TEST_F(PlanExecutorTest, DestroyingARunningExecutorStopsAndJoinsIt) {
  clock_.HoldAfter(50s);
  {
    CPlanExecutor executor(clock_);
    executor.SetControlBox(&box_);
    executor.Load(30, SoundPlan());
    ASSERT_TRUE(executor.Start());
    ASSERT_TRUE(clock_.WaitUntilHolding());
  }
  const auto frames = Frames();
  // Four frames for the start of the sound and four switch-offs. They are complete once the scope
  // has closed, because the destructor waits for the worker.
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(frames.back().text, kWhiteNoiseOff);
}

TEST_F(PlanExecutorTest, NoSlotsNoStart) {
  // A plan without signals yields no slots, so Start refuses it and sends nothing, not even the
  // closing switch-offs.
  CStimulusPlan empty("空");
  executor_.Load(30, empty);
  EXPECT_FALSE(executor_.Start());
  EXPECT_FALSE(executor_.IsRunning());
  EXPECT_TRUE(Frames().empty());
}

TEST_F(PlanExecutorTest, WithoutABoxTheScheduleAndLogGoOn) {
  // A separate executor that is never given a box; the fixture's callbacks still receive its log
  // lines because they are static.
  CPlanExecutor executor(clock_);
  executor.Load(30, SoundPlan());
  ASSERT_TRUE(executor.Start());
  executor.Join();
  EXPECT_TRUE(Frames().empty());
  ASSERT_EQ(logs_.size(), 4u);
  // Logged at exactly 40.0 s, not 40.4 s as with a box: no frames are sent, so none take up time.
  EXPECT_EQ(logs_[0], (TimedText{40.0, "40秒===>开始声音刺激"}));
  EXPECT_EQ(logs_[3], (TimedText{120.0, "120秒===>停止声音刺激"}));
}

TEST_F(PlanExecutorTest, AllOffAndSetParametersUseTheChannel) {
  executor_.SetChannel(2);
  EXPECT_TRUE(executor_.AllOff());
  executor_.SetParameters(kStimulusLight, 50, 2, 0);
  // White noise gets an intensity frame only. The interval of 9 passed here appears in no expected
  // frame, whereas the light above gets one frame for each value.
  executor_.SetParameters(kStimulusWhiteNoise, 60, 9, 0);
  std::vector<std::string> texts;
  for (const auto& frame : Frames()) texts.push_back(frame.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "AA AB 62 02 00 CB FD", "AA AB 62 04 00 CD FD", "AA AB 62 00 00 C9 FD",
                       "AA AB 62 07 00 CE FD", "AA AC 62 05 32 F9 FD", "AA BE 62 05 02 02 D9 FD",
                       "AA AC 62 06 3C F4 FD"}));
}

namespace {

// Frames for channel 0. The builder's result is dereferenced unchecked, so these helpers may only
// be given kinds and settings for which a frame exists.
std::string On(int kind) { return Hex(*BuildSwitchFrame(kind, 0, true)); }
std::string Off(int kind) { return Hex(*BuildSwitchFrame(kind, 0, false)); }
std::string Param(BoxSetting setting, int value) {
  return Hex(*BuildSettingFrame(setting, 0, value));
}

// Times are in seconds, counted from the start of the period. Tables fill this by position, and
// kinds without a frequency pass 0 there.
struct SignalSpec {
  int kind, start, duration, intensity, interval, frequency;
};

// Builds a plan from plain rows. Any kind other than 0, 1 or 2 becomes white noise, and the
// frequency is used for sound alone.
CStimulusPlan PlanOf(int period_s, int count, const std::vector<SignalSpec>& signals) {
  CStimulusPlan plan("p");
  plan.PeriodTime = period_s;
  plan.PeriodCount = count;
  for (const SignalSpec& s : signals) {
    CStimulusSignal* signal = nullptr;
    switch (s.kind) {
      case 0: signal = new CVoiceStimulus(s.start, s.duration, s.intensity, s.interval, s.frequency); break;
      case 1: signal = new CLightStimulus(s.start, s.duration, s.intensity, s.interval); break;
      case 2: signal = new CElectricStimulus(s.start, s.duration, s.intensity, s.interval); break;
      default: signal = new CWhiteNoiseStimulus(s.start, s.duration, s.intensity, s.interval); break;
    }
    plan.AddSignal(CCountedPtr<CStimulusSignal>(signal));
  }
  return plan;
}

// Virtual times of frames waiting for a stalled line come from real-time
// limits, so they may fall a millisecond short.
void ExpectTimeline(const std::vector<TimedText>& actual, const std::vector<TimedText>& expected) {
  // Expects rather than asserts, so that after a wrong count the common part is still compared and
  // shows where the timelines part.
  EXPECT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    EXPECT_EQ(actual[i].text, expected[i].text) << "#" << i << " at " << actual[i].t_s;
    // The tolerance of 5 ms is far below the 100 ms a frame costs, so a frame that is missing or
    // out of place still shows.
    EXPECT_NEAR(actual[i].t_s, expected[i].t_s, 0.005) << "#" << i << " " << actual[i].text;
  }
}

// One run against a line that takes nothing for a while, with everything the run must leave
// behind. In logs, the time is when the line was written, while the second inside the text can be
// earlier: a start due at 4 s that fails after waiting a second is logged at 5.0 s as second 4.
struct StallCase {
  const char* name;
  int period_s, count;
  std::vector<SignalSpec> signals;
  Stall stall;
  std::vector<TimedText> frames;  // virtual second written, frame
  std::vector<TimedText> logs;    // virtual second logged, line
  std::vector<int> icons;
  // The lines that tell what did not go as planned.
  std::vector<std::string> incidents;
};

const SignalSpec kShock{2, 4, 2, 200, 2, 0};  // electric 4-6 s, 2 mA, 100 ms
const SignalSpec kShortShock{2, 4, 1, 200, 2, 0};
// These strings are built at run time and copied into kStallCases, so they must stay above it:
// objects in one file are initialised from top to bottom.
const std::string kShockIntensity = Param(BoxSetting::kElectricIntensity, 200);
const std::string kShockInterval = Param(BoxSetting::kElectricInterval, 2);

const StallCase kStallCases[] = {
    {"a stall over the start skips the switch-on, not the switch-off", 10, 1, {kShock},
     {3500ms, 6500ms},
     // The intensity waits its second and fails; the stop waits for the line.
     {{6.5, Off(2)}, {6.6, Off(0)}, {6.7, Off(1)}, {6.8, Off(2)}, {6.9, Off(3)}},
     {{5.0, "4秒===>电刺激强度设置失败, 未开始电刺激"}, {6.6, "6秒===>停止电刺激"}},
     {-1, -1},
     {"4秒===>电刺激强度设置失败, 未开始电刺激"}},
    {"a stall that ends inside the window lets the start go late", 10, 1, {kShock},
     {3500ms, 4600ms},
     {{4.6, kShockIntensity}, {4.7, kShockInterval}, {4.8, On(2)}, {6.0, Off(2)},
      {6.1, Off(0)}, {6.2, Off(1)}, {6.3, Off(2)}, {6.4, Off(3)}},
     {{4.9, "4秒===>开始电刺激"}, {6.1, "6秒===>停止电刺激"}},
     {-1, 2, 2, -1},
     {}},
    {"a failed stop is sent again, and a start after it finds its window gone", 10, 1,
     {{1, 0, 4, 50, 2, 0}, kShortShock}, {3900ms, 5300ms},
     {{0.0, Param(BoxSetting::kLightIntensity, 50)}, {0.1, Param(BoxSetting::kLightInterval, 2)},
      {0.2, On(1)}, {5.3, Off(1)}, {5.4, Off(2)},
      {5.5, Off(0)}, {5.6, Off(1)}, {5.7, Off(2)}, {5.8, Off(3)}},
     {{0.3, "0秒===>开始光刺激"},
      {5.0, "4秒===>停止光刺激失败, 稍后重试"},
      {5.0, "4秒===>已过电刺激结束时间, 未开始电刺激"},
      {5.4, "5秒===>重试停止光刺激"},
      {5.5, "5秒===>停止电刺激"}},
     {-1, 1, 1, -1},
     {"4秒===>停止光刺激失败, 稍后重试", "4秒===>已过电刺激结束时间, 未开始电刺激",
      "5秒===>重试停止光刺激"}},
    {"a switch-on waits no longer than its window", 10, 1, {kShortShock}, {4200ms, 5900ms},
     {{4.0, kShockIntensity}, {4.1, kShockInterval}, {5.9, Off(2)},
      {6.0, Off(0)}, {6.1, Off(1)}, {6.2, Off(2)}, {6.3, Off(3)}},
     {{5.0, "4秒===>开始电刺激失败"}, {6.0, "5秒===>停止电刺激"}},
     {-1, -1},
     {"4秒===>开始电刺激失败"}},
    {"a failed stop with no slot after it is sent again at the end", 10, 1, {{1, 0, 3, 50, 2, 0}},
     {2900ms, 4500ms},
     {{0.0, Param(BoxSetting::kLightIntensity, 50)}, {0.1, Param(BoxSetting::kLightInterval, 2)},
      {0.2, On(1)}, {4.5, Off(0)}, {4.6, Off(1)}, {4.7, Off(2)}, {4.8, Off(3)}},
     {{0.3, "0秒===>开始光刺激"}, {4.0, "3秒===>停止光刺激失败, 稍后重试"},
      {4.7, "4秒===>重试停止光刺激"}},
     {-1, 1, -1},
     {"3秒===>停止光刺激失败, 稍后重试", "4秒===>重试停止光刺激"}},
    {"a failed parameter keeps the switch-on back and goes out at the next start", 10, 2,
     {{0, 4, 4, 100, 4, 500}}, {4150ms, 8000ms},
     {{4.0, kSoundIntensity100}, {4.1, kSoundInterval4}, {8.0, kSoundOff},
      {14.0, kSoundFrequency500}, {14.1, kSoundOn}, {18.0, kSoundOff},
      {18.1, Off(0)}, {18.2, Off(1)}, {18.3, Off(2)}, {18.4, Off(3)}},
     {{5.2, "4秒===>声音刺激频率设置失败, 未开始声音刺激"}, {8.1, "8秒===>停止声音刺激"},
      {14.2, "14秒===>开始声音刺激"}, {18.1, "18秒===>停止声音刺激"}},
     {-1, 0, 0, -1},
     {"4秒===>声音刺激频率设置失败, 未开始声音刺激"}},
    {"a start at least a second late says by how much", 10, 1, {{2, 4, 3, 200, 2, 0}},
     {3500ms, 4900ms},
     {{4.9, kShockIntensity}, {5.0, kShockInterval}, {5.1, On(2)}, {7.0, Off(2)},
      {7.1, Off(0)}, {7.2, Off(1)}, {7.3, Off(2)}, {7.4, Off(3)}},
     {{5.2, "4秒===>开始电刺激, 晚了1.1秒"}, {7.1, "7秒===>停止电刺激"}},
     {-1, 2, 2, -1},
     {"4秒===>开始电刺激, 晚了1.1秒"}},
    {"an off that fails between far slots is tried again every little while", 100, 2,
     {{2, 10, 10, 200, 2, 0}}, {19500ms, 25000ms},
     // Tries at 21.2, 22.4, 23.6 and 24.8; the last meets the line's return.
     {{10.0, kShockIntensity}, {10.1, kShockInterval}, {10.2, On(2)}, {25.0, Off(2)},
      {110.0, On(2)}, {120.0, Off(2)},
      {120.1, Off(0)}, {120.2, Off(1)}, {120.3, Off(2)}, {120.4, Off(3)}},
     {{10.3, "10秒===>开始电刺激"}, {21.0, "20秒===>停止电刺激失败, 稍后重试"},
      {25.1, "25秒===>重试停止电刺激"}, {110.1, "110秒===>开始电刺激"},
      {120.1, "120秒===>停止电刺激"}},
     {-1, 2, 2, 2, 2, -1},
     {"20秒===>停止电刺激失败, 稍后重试", "25秒===>重试停止电刺激"}},
    // The line stalls from 18 s to 43 s over the off at 20 s and the whole
    // end of the run: the run ends with the shock possibly on, and the box
    // goes on sending its off until the line takes it.
    {"a shock whose off stalls past the end of the run goes off when the line is back", 30, 1,
     {{2, 10, 10, 200, 2, 0}}, {18000ms, 43000ms},
     {{10.0, kShockIntensity}, {10.1, kShockInterval}, {10.2, On(2)}, {43.0, Off(2)}},
     {{10.3, "10秒===>开始电刺激"}, {21.0, "20秒===>停止电刺激失败, 稍后重试"},
      {24.0, "21秒===>停止电刺激失败, 稍后重试"}},
     {-1, 2, -1},
     {"20秒===>停止电刺激失败, 稍后重试", "21秒===>停止电刺激失败, 稍后重试"}},
    {"a sound whose off stalls past the end of the run goes off when the line is back", 30, 1,
     {{0, 10, 10, 100, 4, 500}}, {18000ms, 43000ms},
     {{10.0, kSoundIntensity100}, {10.1, kSoundInterval4}, {10.2, kSoundFrequency500},
      {10.3, kSoundOn}, {43.0, kSoundOff}},
     {{10.4, "10秒===>开始声音刺激"}, {21.0, "20秒===>停止声音刺激失败, 稍后重试"},
      {22.0, "21秒===>停止声音刺激失败, 稍后重试"}},
     {-1, 0, -1},
     {"20秒===>停止声音刺激失败, 稍后重试", "21秒===>停止声音刺激失败, 稍后重试"}},
};

// GoogleTest finds this overload through the argument's type and prints the row's name on a
// failure instead of a dump of its bytes.
void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

// Runs the fixture once for each row of kStallCases.
class StalledLineTest : public PlanExecutorTest,
                        public ::testing::WithParamInterface<StallCase> {};

}  // namespace

TEST_P(StalledLineTest, SwitchesNothingOnOutOfTimeAndRepeatsFailedOffsUntilTheyGoOut) {
  const StallCase& c = GetParam();
  // Set before Start, since the stall is measured in the run's own virtual time.
  stall_ = c.stall;
  executor_.Load(0, PlanOf(c.period_s, c.count, c.signals));
  ASSERT_TRUE(executor_.Start());
  executor_.Join();
  // What the run left for the box to switch off goes out too.
  EXPECT_TRUE(box_.WaitForSwitchOffs(60s).empty());
  // The box's own list must be empty too. In the rows where the line returns at 43 s, the run is
  // over long before that and the box sends the remaining off by itself, so the wait above has to
  // come before the frames are compared.
  EXPECT_TRUE(box_.OutputsThatMayBeOn().empty());
  {
    SCOPED_TRACE("frames");
    ExpectTimeline(Frames(), c.frames);
  }
  {
    SCOPED_TRACE("log");
    ExpectTimeline(Logs(), c.logs);
  }
  EXPECT_EQ(icons_.calls, c.icons);
  EXPECT_EQ(icons_.Flags(), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(executor_.GetIncidents(), c.incidents);
}

INSTANTIATE_TEST_SUITE_P(PlanExecutor, StalledLineTest, ::testing::ValuesIn(kStallCases),
                         [](const ::testing::TestParamInfo<StallCase>& info) {
                           // Test names may hold only letters, digits and underscores, which rules
                           // out the descriptive row names. The index is used instead, so
                           // inserting a row renumbers those after it.
                           return "case" + std::to_string(info.index);
                         });

TEST_F(PlanExecutorTest, HowLateAStartWasIsWrittenWithAPointUnderACommaLocale) {
  // The program runs under the operator's locale; a German one must not
  // make the log read "晚了1,1秒".
  stall_ = Stall{3500ms, 4900ms};
  executor_.Load(0, PlanOf(10, 1, {{2, 4, 3, 200, 2, 0}}));
  {
    // Has to live until after Join, because the worker formats the lateness while the run is going
    // on.
    const CCommaLocale comma;
    ASSERT_TRUE(executor_.Start());
    executor_.Join();
    // Without a comma locale the run would pass whatever the formatting does, so the test reports
    // itself as skipped.
    if (!comma.Active()) GTEST_SKIP() << "no comma locale could be made here";
  }
  EXPECT_EQ(executor_.GetIncidents(), (std::vector<std::string>{"4秒===>开始电刺激, 晚了1.1秒"}));
}

namespace {

// Uses the box without opening it, unlike PlanExecutorTest, and sets no callbacks; a test here
// installs and clears its own.
class NotConnectedBox : public ::testing::Test, protected CBoxOnTerminal {};

}  // namespace

TEST_F(NotConnectedBox, AnOffLeftByALostRunIsNotTakenForSentWhileNothingCanBeSent) {
  // The last run left channel 0's shock on, and the box did not open (the
  // self-test failed): a run on the channel sends nothing and must not
  // claim to have switched the shock off, or try to without end.
  {
    // Stands in for what an earlier process left: channel 0, kind 2 still marked as on. The inner
    // scope closes the stream, so the text is on disk before UseStateFile reads it.
    std::ofstream(dir_ / "ControlBox.state", std::ios::binary) << COutputStateFile::StateText({{0, 2}});
  }
  ASSERT_TRUE(box_.UseStateFile(dir_ / "ControlBox.state").ok);
  std::vector<std::string> logs;
  CPlanExecutor::SetSchedulingRequest([] { return 0; });
  CPlanExecutor::SetPreviewLogCallback([&](const std::string& line) { logs.push_back(line); });
  CPlanExecutor executor(clock_);
  executor.SetControlBox(&box_);
  executor.Load(0, PlanOf(10, 1, {{1, 2, 2, 50, 2, 0}}));
  ASSERT_TRUE(executor.Start());
  executor.Join();
  // The callback refers to the local logs, so it must be gone before this function returns.
  CPlanExecutor::SetPreviewLogCallback({});
  CPlanExecutor::SetSchedulingRequest({});
  // The plan's own events are logged at their seconds as if a box were there, but no line may
  // speak of the shock.
  EXPECT_EQ(logs, (std::vector<std::string>{"2秒===>开始光刺激", "4秒===>停止光刺激"}));
  EXPECT_TRUE(executor.GetIncidents().empty());
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(box_.PendingOffs(), (std::vector<BoxOutput>{{0, 2}})) << "still for the next start";
  // The last slot is at 4 s and nothing is sent, so the virtual clock has no reason to pass 5 s.
  // Waiting between repeated attempts at the old off would have moved it on.
  EXPECT_LT(clock_.Seconds(), 5.0) << "no tries while the run waited";
}

TEST_F(PlanExecutorTest, RefusedRealTimeSchedulingIsNoticedOnceAndTheRunGoesOn) {
  int requests = 0;
  std::vector<std::string> notices;
  CPlanExecutor::SetSchedulingRequest([&] {
    // Counted for each worker that starts: two runs of executor_ and one of another executor make
    // the 3 requests expected below.
    ++requests;
    return EPERM;
  });
  CPlanExecutor::SetSchedulingNoticeCallback(
      [&](const std::string& text) { notices.push_back(text); });
  executor_.Load(0, PlanOf(10, 1, {{1, 1, 1, 50, 2, 0}}));
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(executor_.Start());
    executor_.Join();
  }
  CPlanExecutor other(clock_);
  other.Load(0, PlanOf(10, 1, {{1, 1, 1, 50, 2, 0}}));
  ASSERT_TRUE(other.Start());
  other.Join();
  EXPECT_EQ(requests, 3);
  // One notice for three refusals, so the memory of having told it is shared between runs and
  // between executors.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("normal priority"), std::string::npos) << notices[0];
  // The runs played: on and off, three times, and nothing of it in the log.
  EXPECT_EQ(Logs().size(), 6u);
  for (const TimedText& line : Logs()) EXPECT_EQ(line.text.find("priority"), std::string::npos);

  // Granted: nothing to say.
  notices.clear();
  CPlanExecutor::SetSchedulingRequest([] { return 0; });
  ASSERT_TRUE(executor_.Start());
  executor_.Join();
  EXPECT_TRUE(notices.empty());
}

TEST(RealTimeScheduling, GrantedOrRefusedLeavesTheThreadConsistent) {
  // Where the system grants it (a capability or RLIMIT_RTPRIO), the thread
  // runs SCHED_FIFO; where not, the answer is EPERM and the thread keeps
  // its class.
  std::thread thread([] {
    const int error = RequestRealTimeScheduling();
    sched_param param{};
    int policy = -1;
    ASSERT_EQ(::pthread_getschedparam(::pthread_self(), &policy, &param), 0);
    // Linux can report this flag combined with the policy, and the comparisons below would then
    // fail although the class is right.
    policy &= ~SCHED_RESET_ON_FORK;
    if (error == 0) {
      EXPECT_EQ(policy, SCHED_FIFO);
      EXPECT_GE(param.sched_priority, 1);
      // The priority may be lower than the one wanted, since the system's limit can allow less.
      EXPECT_LE(param.sched_priority, kPlanWorkerPriority);
    } else {
      EXPECT_EQ(error, EPERM);
      EXPECT_EQ(policy, SCHED_OTHER);
    }
  });
  thread.join();
}

// One short plan on the real clock: every frame is timed as it reaches the
// far end of the line and compared with its due time (the slot's second plus
// 100 ms for each frame before it in the slot).
TEST(PlanExecutorRealTime, SwitchesArriveWithin50Milliseconds) {
  CTempDir dir;
  CPseudoTerminal pty;
  CIniFile config;
  // Writes the terminal's name into the configuration, which the box must have before Open looks
  // for its port.
  ASSERT_TRUE(pty.NameIn(config, dir / "config.ini"));
  RS232 port;
  CControlBox box(port, config);
  ASSERT_TRUE(box.Open()) << port.last_error();

  struct Arrival {
    std::chrono::steady_clock::time_point at;
    std::vector<std::uint8_t> bytes;
  };
  // Filled by the reader thread without a lock; this thread touches it only after reader.join().
  std::vector<Arrival> arrivals;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      pollfd ready{pty.master(), POLLIN, 0};
      // The short timeout lets the loop notice done within about 5 ms even when no bytes arrive.
      if (::poll(&ready, 1, 5) <= 0) continue;
      std::uint8_t buffer[256];
      const ssize_t got = ::read(pty.master(), buffer, sizeof buffer);
      if (got > 0) {
        arrivals.push_back({std::chrono::steady_clock::now(), {buffer, buffer + got}});
      }
    }
  });

  // Light from 0 s for 1 s in a period of 1 s, twice, after 1 s: the stop
  // of the first period and the start of the second share second 2.
  CStimulusPlan plan("短");
  plan.PeriodTime = 1;
  plan.PeriodCount = 2;
  plan.AddSignal(CCountedPtr<CStimulusSignal>(new CLightStimulus(0, 1, 50, 2)));
  CPlanExecutor executor;
  executor.SetControlBox(&box);
  executor.Load(1, plan);
  // Taken just before Start, so the time Start itself needs counts as lateness.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(executor.Start());
  executor.Join();
  // Gives the reader time to collect the last bytes of the final switch-off before it is told to
  // end.
  std::this_thread::sleep_for(50ms);
  done = true;
  reader.join();

  struct Expected { double due_s; const char* hex; };
  // Due times follow from the delay of 1 s and 100 ms a frame. Second 2 holds the stop at 2.0 s
  // and the next start at 2.1 s, which sends no parameters because they have not changed. The stop
  // at 3.0 s is followed by the four closing switch-offs.
  const Expected expected[] = {
      {1.0, "AA AC 61 05 32 FA FD"}, {1.1, "AA BE 61 05 02 02 DA FD"},
      {1.2, "AA AB 61 04 01 CF FD"}, {2.0, kLightOff},
      {2.1, "AA AB 61 04 01 CF FD"}, {3.0, kLightOff},
      {3.1, kSoundOff},              {3.2, kLightOff},
      {3.3, kElectricOff},           {3.4, kWhiteNoiseOff},
  };
  // Split the arrivals into frames, each stamped with the arrival of its
  // first byte.
  std::vector<Arrival> frames;
  std::vector<std::uint8_t> pending;
  std::chrono::steady_clock::time_point pending_at{};
  for (const Arrival& arrival : arrivals) {
    for (const std::uint8_t byte : arrival.bytes) {
      if (pending.empty()) pending_at = arrival.at;
      pending.push_back(byte);
      // A read may return part of a frame or several at once, so bytes are gathered until the
      // length worked out from the frame itself is reached. At least four must be there before
      // that length is asked for.
      if (pending.size() >= 4 && pending.size() == ControlBoxFrameLength(pending)) {
        frames.push_back({pending_at, pending});
        pending.clear();
      }
    }
  }
  // Asserted, not just expected, because the loop below uses the same index for expected.
  ASSERT_EQ(frames.size(), std::size(expected));
  double worst_ms = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(expected[i].hex);
    EXPECT_EQ(Hex(frames[i].bytes), expected[i].hex);
    const double late_ms =
        std::chrono::duration<double, std::milli>(frames[i].at - start).count() -
        expected[i].due_s * 1000.0;
    // A frame may seem a little early, as the due times and the stamps do not share one exact
    // origin; more than 5 ms would mean a switch sent ahead of its time.
    EXPECT_GT(late_ms, -5.0);
    EXPECT_LT(late_ms, 50.0);
    worst_ms = std::max(worst_ms, late_ms);
  }
  std::cout << "worst lateness of a frame: " << worst_ms << " ms\n";
  ::testing::Test::RecordProperty("worst_lateness_us", static_cast<int>(worst_ms * 1000));
}
