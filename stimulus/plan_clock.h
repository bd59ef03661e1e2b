#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Time for the stimulus timing code (the plan executor, the self-test, the
// control box's repeated switch-offs): the steady clock in the program, a
// virtual clock in tests.
class IPlanClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~IPlanClock() = default;
  virtual TimePoint Now() = 0;
  // Blocks on `wake` (with `lock` held on entry and exit) until `deadline`
  // has come or `stop_requested` is true; a notify of `wake` makes it look
  // at `stop_requested` again.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         TimePoint deadline, const std::function<bool()>& stop_requested) = 0;
};

// std::chrono::steady_clock and condition_variable::wait_until.
IPlanClock& SteadyPlanClock();
