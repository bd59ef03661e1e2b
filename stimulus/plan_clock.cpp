/*
 * Provides one shared steady clock, created on first use, whose predicate wait ends at the
 * deadline or when stop_requested holds, ignoring spurious wakeups.
 */
#include "stimulus/plan_clock.h"

namespace {

class CSteadyPlanClock final : public IPlanClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 TimePoint deadline, const std::function<bool()>& stop_requested) override {
    wake.wait_until(lock, deadline, stop_requested);
  }
};

}  // namespace

IPlanClock& SteadyPlanClock() {
  static CSteadyPlanClock clock;
  return clock;
}
