#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "stimulus/plan_executor.h"

// Virtual time for the executor and the self-test. Waits return at once with
// the time moved to their deadline; past a hold time a wait blocks for real
// until it is told to stop, so a test can stop a run in the middle.
class CVirtualPlanClock final : public IPlanClock {
 public:
  TimePoint Now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void Advance(std::chrono::nanoseconds step) {
    std::lock_guard lock(mutex_);
    now_ += step;
  }
  // Moves the time forward to `since_zero`, never back.
  void AdvanceTo(std::chrono::nanoseconds since_zero) {
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, TimePoint{} + since_zero);
  }
  std::chrono::nanoseconds SinceZero() {
    std::lock_guard lock(mutex_);
    return now_ - TimePoint{};
  }
  double Seconds() {
    std::lock_guard lock(mutex_);
    return std::chrono::duration<double>(now_ - TimePoint{}).count();
  }
  void HoldAfter(std::chrono::milliseconds t) {
    std::lock_guard lock(mutex_);
    hold_ = TimePoint{} + t;
  }
  // True once a wait has reached the hold time (within 5 s of real time).
  bool WaitUntilHolding() {
    std::unique_lock lock(mutex_);
    return holding_changed_.wait_for(lock, std::chrono::seconds(5), [this] { return holding_; });
  }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 TimePoint deadline, const std::function<bool()>& stop_requested) override {
    if (stop_requested()) return;
    {
      std::lock_guard clock_lock(mutex_);
      if (!hold_ || deadline <= *hold_) {
        if (deadline > now_) now_ = deadline;
        return;
      }
      if (*hold_ > now_) now_ = *hold_;
      holding_ = true;
    }
    holding_changed_.notify_all();
    wake.wait(lock, stop_requested);
  }

 private:
  std::mutex mutex_;
  std::condition_variable holding_changed_;
  TimePoint now_{};
  std::optional<TimePoint> hold_;
  bool holding_ = false;
};
