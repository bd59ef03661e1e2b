// How late the plan executor's frames reach the far end of the line: a short
// plan played in real time on a pseudo-terminal, on an idle machine and
// under a load of 12 busy threads that the benchmark starts and stops
// itself, with the worker at real-time priority (where the system grants
// it) and at normal priority.
//
// Each frame is due at its slot's second, or 100 ms (the pause after every
// frame) after the frame before it. A reader thread, at real-time priority
// above the worker's where granted, stamps the arrival of each frame's first
// byte. Counters: worst_ms and mean_ms of the lateness over all runs,
// frames per run, and rt (1 when the worker ran at real-time priority).
// With KELVORA_BENCH_FRAMES set, each run's lateness per frame (ms) goes to
// standard error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_box_on_terminal.h"
#include "stimulus/control_box.h"
#include "stimulus/control_box_frame.h"
#include "stimulus/plan_executor.h"
#include "stimulus/real_time_scheduling.h"
#include "stimulus/stimulus_plan.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kBusyThreads = 12;
constexpr int kOffsetS = 1;

// Light 0-1 s and shock 1-2 s in a period of 2 s, four times: a switch every
// second, a stop and a start sharing a second, parameters on the first
// starts only.
CStimulusPlan BenchPlan() {
  CStimulusPlan plan("bench");
  plan.PeriodTime = 2;
  plan.PeriodCount = 4;
  plan.AddSignal(CCountedPtr<CStimulusSignal>(new CLightStimulus(0, 1, 50, 2)));
  plan.AddSignal(CCountedPtr<CStimulusSignal>(new CElectricStimulus(1, 1, 200, 2)));
  return plan;
}

// Seconds after Start at which each frame of `plan` is due, in order, as the
// executor sends them on a working line.
std::vector<double> DueTimes(const CStimulusPlan& plan) {
  std::vector<double> due;
  bool parameters_sent[4] = {false, false, false, false};
  const int parameter_frames[4] = {3, 2, 2, 1};
  double next = 0;
  const auto frame = [&](double slot_due) {
    next = std::max(next, slot_due);
    due.push_back(next);
    next += 0.1;
  };
  for (const TimeSlot& slot : BuildTimeSlots(plan)) {
    const double slot_due = kOffsetS + slot.time;
    for (const StimulusEvent& event : slot.events) {
      if (event.stop == 0 && !parameters_sent[event.kind]) {
        for (int i = 0; i < parameter_frames[event.kind]; ++i) frame(slot_due);
        parameters_sent[event.kind] = true;
      }
      frame(slot_due);
    }
  }
  for (int kind = 0; kind < 4; ++kind) frame(0);  // everything off at the end
  return due;
}

size_t FrameLength(const std::vector<std::uint8_t>& head) {
  if (head[1] == 0xAB) return 7;
  if (head[1] == 0xAC) return head[3] == 0x01 ? 8 : 7;
  return 8;
}

// Busy threads for the length of one run, bounded in time whatever happens.
class CBusyLoad {
 public:
  CBusyLoad(int threads, std::chrono::seconds longest) {
    const auto end = Clock::now() + longest;
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this, end] {
        volatile unsigned long long sink = 0;
        while (!stop_ && Clock::now() < end) {
          for (int k = 0; k < 10000; ++k) sink = sink + static_cast<unsigned long long>(k);
        }
      });
    }
  }
  ~CBusyLoad() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

struct RunResult {
  std::vector<double> late_ms;
  bool complete;
};

RunResult PlayOnce(const CStimulusPlan& plan, const std::vector<double>& due) {
  CBenchBoxOnTerminal line;
  CPseudoTerminal& pty = line.Pty();
  CControlBox& box = line.Box();

  std::vector<Clock::time_point> arrivals;
  std::vector<std::uint8_t> pending;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    RequestRealTimeScheduling(kPlanWorkerPriority + 1);
    while (!done) {
      pollfd ready{pty.master(), POLLIN, 0};
      if (::poll(&ready, 1, 5) <= 0) continue;
      const auto at = Clock::now();
      std::uint8_t buffer[256];
      const ssize_t got = ::read(pty.master(), buffer, sizeof buffer);
      for (ssize_t i = 0; i < got; ++i) {
        if (pending.empty()) arrivals.push_back(at);
        pending.push_back(buffer[i]);
        if (pending.size() >= 4 && pending.size() == FrameLength(pending)) pending.clear();
      }
    }
  });

  CPlanExecutor executor;
  executor.SetControlBox(&box);
  executor.Load(kOffsetS, plan);
  const auto start = Clock::now();
  if (!executor.Start()) throw std::runtime_error("start");
  executor.Join();
  std::this_thread::sleep_for(50ms);
  done = true;
  reader.join();

  RunResult result{{}, arrivals.size() == due.size()};
  for (size_t i = 0; i < std::min(arrivals.size(), due.size()); ++i) {
    result.late_ms.push_back(
        std::chrono::duration<double, std::milli>(arrivals[i] - start).count() - due[i] * 1000.0);
  }
  return result;
}

// Arg 0: 1 with the busy threads running. Arg 1: 1 to ask for real-time
// scheduling, 0 to keep the worker at normal priority.
void BM_PlanExecutorLateness(benchmark::State& state) {
  const bool loaded = state.range(0) != 0;
  const bool real_time = state.range(1) != 0;
  std::atomic<bool> granted{false};
  CPlanExecutor::SetSchedulingNoticeCallback([](const std::string&) {});
  CPlanExecutor::SetSchedulingRequest([&] {
    const int error = real_time ? RequestRealTimeScheduling() : EPERM;
    granted = error == 0;
    return error;
  });
  const CStimulusPlan plan = BenchPlan();
  const std::vector<double> due = DueTimes(plan);
  double worst = 0, sum = 0;
  int count = 0;
  for (auto _ : state) {
    RunResult run;
    {
      std::unique_ptr<CBusyLoad> load;
      if (loaded) load = std::make_unique<CBusyLoad>(kBusyThreads, std::chrono::seconds(30));
      run = PlayOnce(plan, due);
    }
    if (!run.complete) {
      state.SkipWithError("frames missing at the far end");
      break;
    }
    if (std::getenv("KELVORA_BENCH_FRAMES") != nullptr) {
      for (const double late : run.late_ms) std::fprintf(stderr, "%.2f ", late);
      std::fprintf(stderr, "\n");
    }
    for (const double late : run.late_ms) {
      worst = std::max(worst, late);
      sum += late;
      ++count;
    }
  }
  CPlanExecutor::SetSchedulingRequest({});
  CPlanExecutor::SetSchedulingNoticeCallback({});
  state.counters["worst_ms"] = worst;
  state.counters["mean_ms"] = count > 0 ? sum / count : 0;
  state.counters["frames"] = static_cast<double>(due.size());
  state.counters["rt"] = granted ? 1 : 0;
}

BENCHMARK(BM_PlanExecutorLateness)
    ->ArgNames({"load", "rt"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
