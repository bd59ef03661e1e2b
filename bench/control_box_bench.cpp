// How long a switch-off that a stalled line refused takes to reach the far
// end once the line takes bytes again, on the real clock: a shock is
// switched on, the line's output is stopped (tcflow), the off fails, and the
// box goes on trying it. The line is resumed at offsets spread over one
// cycle of those tries (a second of waiting for the line, then the retry
// interval), and the time from the resume to the first byte of the off at
// the far end is measured. Counters: worst_ms and mean_ms over all runs.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "bench/bench_box_on_terminal.h"
#include "stimulus/control_box.h"
#include "stimulus/rs232.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The time from `from` until a byte arrives at the far end; -1 when none
// comes within 5 s.
double MillisecondsUntilAByteArrives(CPseudoTerminal& pty, Clock::time_point from) {
  pollfd ready{pty.master(), POLLIN, 0};
  if (::poll(&ready, 1, 5000) != 1) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void BM_SwitchOffAfterTheLineReturns(benchmark::State& state) {
  CBenchBoxOnTerminal line;
  CPseudoTerminal& pty = line.Pty();
  CControlBox& box = line.Box();

  // One cycle of tries: a second of waiting for the line, then the interval.
  const auto cycle = RS232::kFrameTimeout + CControlBox::kOffRetryInterval;
  constexpr int kOffsets = 12;
  double worst = 0, sum = 0;
  int count = 0, run = 0;
  for (auto _ : state) {
    if (!box.ElectricOn(0)) {
      state.SkipWithError("the shock did not go on");
      break;
    }
    pty.Read(20ms);
    pty.SuspendOutput();
    if (box.ElectricOff(0)) {
      state.SkipWithError("the off went out on a stopped line");
      break;
    }
    std::this_thread::sleep_for(cycle * (run++ % kOffsets) / kOffsets);
    pty.ResumeOutput();
    const double late_ms = MillisecondsUntilAByteArrives(pty, Clock::now());
    if (late_ms < 0 || !box.WaitForSwitchOffs(5s).empty()) {
      state.SkipWithError("the off never arrived");
      break;
    }
    pty.Read(20ms);
    worst = std::max(worst, late_ms);
    sum += late_ms;
    ++count;
  }
  state.counters["worst_ms"] = worst;
  state.counters["mean_ms"] = count > 0 ? sum / count : 0;
}

BENCHMARK(BM_SwitchOffAfterTheLineReturns)->Iterations(24)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
