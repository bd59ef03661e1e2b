#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "stimulus/control_box.h"
#include "stimulus/rs232.h"
#include "storage/ini_file.h"
#include "tests/stimulus/pseudo_terminal.h"
#include "tests/stimulus/virtual_plan_clock.h"
#include "tests/support/temp_dir.h"

// A control box on a pseudo-terminal in virtual time: config.ini names the
// terminal, each frame is read back when it has been written, with the
// virtual time of the write, and its 100 ms pause moves the clock on. The
// box is not opened.
class CBoxOnTerminal {
 public:
  struct TimedFrame {
    double t_s;
    std::string hex;
  };

  CBoxOnTerminal() {
    EXPECT_TRUE(config_.SetFile(dir_ / "config.ini"));
    EXPECT_TRUE(config_.WriteString("Serial", "Port", pty_.slave_name()));
  }

  std::vector<TimedFrame> TimedFrames() {
    std::lock_guard lock(frames_mutex_);
    return frames_;
  }
  // The frames written so far, as hex texts.
  std::vector<std::string> Frames() {
    std::vector<std::string> texts;
    for (const TimedFrame& frame : TimedFrames()) texts.push_back(frame.hex);
    return texts;
  }
  void ClearFrames() {
    std::lock_guard lock(frames_mutex_);
    frames_.clear();
  }

 protected:
  CTempDir dir_;
  CPseudoTerminal pty_;
  CIniFile config_;
  CVirtualPlanClock clock_;
  RS232 port_{[this](std::chrono::milliseconds pause) {
    const std::string hex = Hex(ReadControlBoxFrame(pty_));
    {
      std::lock_guard lock(frames_mutex_);
      frames_.push_back({clock_.Seconds(), hex});
    }
    clock_.Advance(pause);
  }};
  CControlBox box_{port_, config_};

 private:
  std::mutex frames_mutex_;
  std::vector<TimedFrame> frames_;
};
