#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "stimulus/control_box.h"
#include "stimulus/rs232.h"
#include "tests/stimulus/pseudo_terminal.h"
#include "tests/stimulus/virtual_plan_clock.h"
#include "tests/support/temp_dir.h"

// A time during which the line takes no bytes, in virtual time.
struct Stall {
  std::chrono::milliseconds from, until;
};

// A control box on a pseudo-terminal in virtual time: config.ini names the
// terminal, each frame is read back when it has been written, with the
// virtual time of the write, and its 100 ms pause moves the clock on. The
// box times its repeated switch-offs on the same clock. It is not opened.
//
// A stall suspends the line's output (tcflow) when a frame is due inside it
// and resumes it when the virtual time reaches its end; a frame waiting for
// the line moves the virtual clock by the time it waits.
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
  static bool LineTakesBytesNow(int fd) {
    pollfd ready{fd, POLLOUT, 0};
    return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0;
  }

  bool WaitForLine(int fd, std::chrono::milliseconds timeout) {
    std::lock_guard lock(line_mutex_);
    const auto now = clock_.SinceZero();
    if (stall_ && !suspended_ && now >= stall_->from && now < stall_->until) {
      far_end_.load()->SuspendOutput();
      suspended_ = true;
    }
    if (LineTakesBytesNow(fd)) return true;
    // Limits arrive measured on the real clock, a little short of what the
    // caller asked for; the virtual line waits them rounded to 10 ms.
    const auto give_up = now + (timeout + std::chrono::milliseconds(5)) /
                                   std::chrono::milliseconds(10) * std::chrono::milliseconds(10);
    if (suspended_ && stall_->until <= give_up) {
      clock_.AdvanceTo(stall_->until);
      far_end_.load()->ResumeOutput();
      suspended_ = false;
      return LineTakesBytesNow(fd);
    }
    clock_.AdvanceTo(give_up);
    return false;
  }

  CTempDir dir_;
  CPseudoTerminal pty_;
  // Where the frames are read: the terminal, or another one plugged in
  // later.
  std::atomic<CPseudoTerminal*> far_end_{&pty_};
  CIniFile config_;
  CVirtualPlanClock clock_;
  std::optional<Stall> stall_;
  // Called with each frame as it leaves, on the thread that sent it.
  std::function<void(const std::string&)> on_frame_;
  RS232 port_{[this](std::chrono::milliseconds pause) {
                const std::string hex = Hex(ReadControlBoxFrame(*far_end_.load()));
                {
                  std::lock_guard lock(frames_mutex_);
                  frames_.push_back({clock_.Seconds(), hex});
                }
                if (on_frame_) on_frame_(hex);
                clock_.Advance(pause);
              },
              [this](int fd, std::chrono::milliseconds timeout) { return WaitForLine(fd, timeout); }};
  CControlBox box_{port_, config_, clock_};

 private:
  std::mutex frames_mutex_;
  std::vector<TimedFrame> frames_;
  std::mutex line_mutex_;
  bool suspended_ = false;
};
