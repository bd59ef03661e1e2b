#pragma once

#include <cstdint>
#include <string>

// "HH:MM:SS.mmm" of an elapsed time in milliseconds; hours take as many
// digits as they need (100 hours and more show three or more).
std::string FormatStopwatchTime(std::int64_t elapsed_ms);

// The stopwatch's state: it counts timer ticks of 50 ms while running (it
// reads no clock, so late ticks make it fall behind). Reset works only while
// stopped and shows two decimals until the next tick.
class CStopwatchState {
 public:
  static constexpr int kTickMs = 50;
  static constexpr const char* kResetText = "00:00:00.00";

  // Starts when stopped, stops when running.
  void StartStop() { running_ = !running_; }
  void Tick();
  // False (nothing changes) while running.
  bool Reset();

  bool IsRunning() const { return running_; }
  std::int64_t ElapsedMs() const { return elapsed_ms_; }
  const std::string& DisplayText() const { return display_; }

 private:
  bool running_ = false;
  std::int64_t elapsed_ms_ = 0;
  std::string display_ = "00:00:00.000";
};
