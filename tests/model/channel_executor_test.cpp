/*
 * Checks the plan executor that a new channel carries: it is idle and refuses to start without a
 * setup, and a running one is stopped when the last counted pointer to its channel goes. The
 * second test sends through a pseudo terminal, so the bytes that switch the outputs off can be
 * read back at the other end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "base/ini_file.h"
#include "model/channel.h"
#include "stimulus/control_box.h"
#include "stimulus/plan_executor.h"
#include "stimulus/rs232.h"
#include "stimulus/stimulus_plan.h"
#include "tests/stimulus/pseudo_terminal.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;

TEST(ChannelExecutor, NewChannelHasAnIdleExecutor) {
  CChannel channel("A");
  ASSERT_TRUE(channel.PlanExecutor);
  EXPECT_FALSE(channel.PlanExecutor->IsRunning());
  EXPECT_EQ(channel.PlanExecutor->GetControlBox(), nullptr);
  EXPECT_EQ(channel.PlanExecutor->GetChannel(), 0);
  EXPECT_TRUE(channel.PlanExecutor->GetSlots().empty());
  EXPECT_FALSE(channel.PlanExecutor->Start());
}

TEST(ChannelExecutor, LastHolderGoingStopsTheRunAndSwitchesTheOutputsOff) {
  CTempDir dir;
  CPseudoTerminal pty;
  CIniFile config;
  ASSERT_TRUE(config.SetFile(dir / "config.ini"));
  ASSERT_TRUE(config.WriteString("Serial", "Port", pty.slave_name()));
  RS232 port([](std::chrono::milliseconds) {});
  CControlBox box(port, config);
  ASSERT_TRUE(box.Open()) << port.last_error();

  CStimulusPlan plan("p");
  plan.AddSignal(CCountedPtr<CStimulusSignal>(new CLightStimulus(10, 5, 1, 1)));
  // Declared after the port and the box, so both holders are destroyed before them. If an ASSERT
  // returns early, the executor still has a live box while it shuts down.
  CCountedPtr<CChannel> first(new CChannel("B"));
  CCountedPtr<CChannel> second = first;
  CPlanExecutor& executor = *first->PlanExecutor;
  executor.SetControlBox(&box);
  executor.SetChannel(3);
  executor.Load(3600, plan);  // the first slot is an hour away
  ASSERT_TRUE(executor.Start());

  // One holder remains, so the run must go on and nothing may be sent yet.
  first.Reset();
  EXPECT_TRUE(second->PlanExecutor->IsRunning());
  EXPECT_TRUE(pty.Read(20ms).empty());

  const auto before = std::chrono::steady_clock::now();
  // Finishing within a second shows that the release breaks off the hour's wait.
  second.Reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  // Channel 3 is sub-channel 1 of unit 0x62: sound, light, electric and
  // white noise off.
  EXPECT_EQ(Hex(pty.Read()),
            "AA AB 62 03 00 CA FD AA AB 62 05 00 CC FD AA AB 62 01 00 C8 FD AA AB 62 06 00 CF FD");
}
