/*
 * Plays a stimulus plan on a chosen channel and checks the frames that reach the control box, the
 * log lines and the refusals. The fixture gives each channel its own executor, all driven by one
 * virtual clock, which a test sets to hold at a given time before it starts the rehearsal. Closing
 * or destroying the rehearsal must then switch the outputs off, and the frames are read after
 * that. The log callback is shared by all executors, so it is set before each test and cleared
 * after it.
 */
#include "plans/plan_rehearsal.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "model/channel.h"
#include "model/platform.h"
#include "stimulus/control_box.h"
#include "stimulus/plan_executor.h"
#include "stimulus/rs232.h"
#include "stimulus/stimulus_plan.h"
#include "tests/stimulus/box_on_terminal.h"
#include "tests/support/scripted_prompt.h"

using namespace std::chrono_literals;

namespace {

using Texts = std::vector<std::string>;

// A platform of two channels whose executors run in virtual time, with the
// box on a pseudo-terminal.
class Rehearsal : public ::testing::Test, protected CBoxOnTerminal {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box_.Open());
    for (const char* name : {"通道1", "通道2"}) {
      CCountedPtr<CChannel> channel(new CChannel(name));
      // The executors use the fixture's clock, so seconds of the plan pass without real waiting.
      channel->PlanExecutor = std::make_unique<CPlanExecutor>(clock_);
      platform_.AddPlatformChannel(channel);
    }
    plan_.PeriodTime = 60;
    plan_.PeriodCount = 2;
    plan_.AddSignal(CCountedPtr<CStimulusSignal>(new CVoiceStimulus(0, 10, 100, 0, 500)));
    CPlanExecutor::SetPreviewLogCallback([this](const std::string& line) {
      // The line may come from the thread that plays the plan, so the callback and Log() take the
      // same lock.
      std::lock_guard lock(mutex_);
      log_.push_back(line);
    });
  }
  // The callback holds this fixture's address and is static, so it would outlive the test if left
  // set.
  void TearDown() override { CPlanExecutor::SetPreviewLogCallback({}); }

  CPlanRehearsal::Environment Environment(CPlatform* platform) {
    // Passes a function, not the value, so acquiring_ is read when the rehearsal asks.
    return {platform, &box_, [this] { return acquiring_; }};
  }
  Texts Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  std::mutex mutex_;
  Texts log_;
  CPlatform platform_;
  CStimulusPlan plan_{"P"};
  CScriptedPrompt prompt_;
  bool acquiring_ = false;
};

}  // namespace

TEST_F(Rehearsal, PlaysOnTheChosenChannelAndClosingSwitchesItOff) {
  CPlanRehearsal rehearsal(plan_, prompt_, Environment(&platform_));
  EXPECT_TRUE(rehearsal.HasPlatform());
  EXPECT_EQ(rehearsal.ChannelNames(), (Texts{"通道1", "通道2"}));
  // Two periods of 60 seconds each.
  EXPECT_EQ(rehearsal.ProgressMaximum(), 120);
  EXPECT_FALSE(rehearsal.Start(2));  // no such channel
  EXPECT_FALSE(rehearsal.HasExecutor());

  // Must be set before the start. Five seconds is inside the sound of ten, so the sound is still
  // on when the rehearsal closes.
  clock_.HoldAfter(5s);
  ASSERT_TRUE(rehearsal.Start(1));
  ASSERT_TRUE(clock_.WaitUntilHolding());
  CCountedPtr<CChannel> channel;
  ASSERT_TRUE(platform_.GetChannel(1, channel));
  EXPECT_EQ(channel->PlanExecutor->GetChannel(), 1);
  EXPECT_EQ(channel->PlanExecutor->GetControlBox(), &box_);
  EXPECT_EQ(channel->PlanExecutor->GetOffset(), 0);
  // The shown seconds count the ticks, here two, and not the virtual clock, which is held further
  // on.
  rehearsal.Tick();
  rehearsal.Tick();
  EXPECT_EQ(rehearsal.Seconds(), 2);

  rehearsal.Close();
  EXPECT_FALSE(rehearsal.HasExecutor());
  EXPECT_FALSE(channel->PlanExecutor->IsRunning());
  // Channel 2 is the odd channel of unit 0x61: sound on as output 0x03,
  // then everything off when the rehearsal closes (sound 03, light 05,
  // electric 01, white noise 06).
  EXPECT_EQ(Frames(), (Texts{"AA AC 61 03 64 AA FD", "AA BE 61 03 00 00 DC FD",
                             "AA AE 61 03 01 F4 39 FD", "AA AB 61 03 01 C8 FD",
                             "AA AB 61 03 00 C9 FD", "AA AB 61 05 00 CF FD",
                             "AA AB 61 01 00 CB FD", "AA AB 61 06 00 CC FD"}));
  EXPECT_EQ(Log(), Texts{"0秒===>开始声音刺激"});
}

TEST_F(Rehearsal, RefusedWhileATestAcquires) {
  acquiring_ = true;
  CPlanRehearsal rehearsal(plan_, prompt_, Environment(&platform_));
  EXPECT_FALSE(rehearsal.Start(0));
  EXPECT_EQ(prompt_.Transcript(), Texts{"刺激方案预演|正在采集数据, 不能进行刺激方案预演"});
  EXPECT_FALSE(rehearsal.HasExecutor());
  EXPECT_TRUE(Frames().empty());
}

TEST_F(Rehearsal, WithoutAPlatformThereIsNothingToStart) {
  CPlanRehearsal rehearsal(plan_, prompt_, Environment(nullptr));
  EXPECT_FALSE(rehearsal.HasPlatform());
  EXPECT_TRUE(rehearsal.ChannelNames().empty());
  EXPECT_FALSE(rehearsal.Start(0));
  EXPECT_TRUE(prompt_.log.empty());
  CStimulusPlan backwards("B");
  backwards.PeriodTime = -60;
  CPlanRehearsal negative(backwards, prompt_, Environment(nullptr));
  // A negative total is shown as 0, so a progress bar never gets a maximum below its start.
  EXPECT_EQ(negative.ProgressMaximum(), 0);
}

TEST_F(Rehearsal, DestroyingARunningRehearsalWaitsForTheSwitchOff) {
  clock_.HoldAfter(5s);
  {
    CPlanRehearsal rehearsal(plan_, prompt_, Environment(&platform_));
    ASSERT_TRUE(rehearsal.Start(0));
    ASSERT_TRUE(clock_.WaitUntilHolding());
  }
  const Texts frames = Frames();
  // Four frames start the sound and four switch the outputs off, as in the test that calls
  // Close().
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(frames.back(), "AA AB 61 07 00 CD FD");  // channel 1's white noise off, last
}
