#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stimulus/plan_clock.h"

class CControlBox;
class CStimulusPlan;

// One switching of one output.
struct StimulusEvent {
  int time;  // seconds from the end of the adaptation time, within the first period
  int kind;  // StimulusKind
  int stop;  // 0 start, 1 stop
  int intensity;
  int interval;
  int frequency;  // sound only
  int duration = 0;  // seconds the signal lasts: a start's window ends this long after it
};

// The events due in one second of the test.
struct TimeSlot {
  int time;  // seconds from the end of the adaptation time, shifted per period
  std::vector<StimulusEvent> events;
};

// Plays a stimulus plan in real time on one channel of the control box. The
// plan becomes time slots, one per second that has events; a worker thread
// waits for each slot's due time (adaptation offset + slot time after Start,
// an absolute deadline on the monotonic clock, so that neither wake-up
// delays nor the time spent sending add up) and sends its commands. When
// the plan is done or stopped, the worker switches the channel's four
// outputs off. The worker asks for real-time scheduling; where the system
// refuses, it runs at normal priority and says so once per process.
//
// A stalled line must not switch anything on out of time: a start whose
// signal has ended by the time its frames could go out is skipped, and so
// is a switch-on whose parameter frames failed (the box may hold other
// values). During the run the worker holds its channel on the box and
// sends an off that failed again every CControlBox::kOffRetryInterval and
// at each slot until it goes out; after the run the box goes on with it.
// Each skipped, late, failed or repeated frame gets a log line.
//
// Only the executor of channel 0 drives the status-bar stimulus icons. The
// icon and log callbacks are called from the worker thread: the program's
// callbacks must hand the work to the UI thread.
//
// Start, Stop, Load and the destructor are for one controlling thread (the
// UI thread). A previous worker is always joined before a new one starts and
// before the executor goes.
class CPlanExecutor {
 public:
  // Receives the kind whose icon flips (0 to 3), or -1 to clear all four.
  using IconCallback = std::function<void(int kind)>;
  // Receives one line for the rehearsal dialog's log.
  using LogCallback = std::function<void(const std::string& line)>;

  // Asks the system for real-time scheduling of the calling thread: 0 when
  // granted, else an errno value.
  using SchedulingRequest = std::function<int()>;

  // The program's hooks, set once at start-up (empty: nothing happens).
  static void SetStimulusIconCallback(IconCallback callback);
  static void SetPreviewLogCallback(LogCallback callback);
  // How workers ask for real-time scheduling (empty: SCHED_FIFO through
  // RequestRealTimeScheduling) and where the one notice of a refusal goes
  // (empty: standard error). Setting the request lets the next refusal be
  // noticed again.
  static void SetSchedulingRequest(SchedulingRequest request);
  static void SetSchedulingNoticeCallback(LogCallback callback);

  explicit CPlanExecutor(IPlanClock& clock = SteadyPlanClock());
  // Stops the run, and waits for the worker to switch the outputs off.
  ~CPlanExecutor();
  CPlanExecutor(const CPlanExecutor&) = delete;
  CPlanExecutor& operator=(const CPlanExecutor&) = delete;

  // Null until the caller sets the program's box; a run keeps the box and
  // channel it was started with.
  void SetControlBox(CControlBox* box);
  CControlBox* GetControlBox() const;
  void SetChannel(int channel);
  int GetChannel() const;

  // Builds the slots of `plan` and keeps the offset (the adaptation time, in
  // seconds). A running worker keeps the slots it started with.
  void Load(int offset_s, const CStimulusPlan& plan);
  const std::vector<TimeSlot>& GetSlots() const { return slots_; }
  int GetOffset() const { return offset_s_; }

  // Starts the worker; a previous run is stopped and joined first. False
  // when there are no slots or no thread can be started.
  bool Start();
  // Asks the worker to end (it then switches the outputs off) and clears the
  // icons; does not wait. Always true.
  bool Stop();
  // Waits for the worker, if any, to end.
  void Join();
  // True from a successful Start until the run ends or is stopped.
  bool IsRunning() const { return running_; }

  // The log lines of the last run that tell what did not go as planned: a
  // start skipped or late, an off that failed and was (or is still to be)
  // sent again. Complete once the worker has ended.
  std::vector<std::string> GetIncidents() const;
  // The second of the last run now, counted from its Start.
  int SecondOfRun();

  // Sound, light, electric and white noise off for the channel, in this
  // order. Always true.
  bool AllOff();
  // The parameters of one start event, in the box's order: sound intensity,
  // interval, frequency; light intensity, interval; electric intensity,
  // interval; white-noise intensity.
  void SetParameters(int kind, int intensity, int interval, int frequency);

 private:
  struct Run {
    std::vector<TimeSlot> slots;
    int offset_s;
    int channel;
    CControlBox* box;
    IPlanClock::TimePoint start;
  };

  // The worker's idea of the channel's outputs, by kind.
  struct Outputs {
    std::array<bool, 4> on{};
    std::array<bool, 4> off_failed{};  // to be sent again
    IPlanClock::TimePoint next_retry{};  // of the channel's pending offs
  };
  using TimePoint = IPlanClock::TimePoint;

  void Worker(Run run);
  // Waits for a slot's due time, repeating the channel's pending offs
  // meanwhile; false when the run was stopped.
  bool WaitForSlot(const Run& run, TimePoint due, Outputs& outputs);
  void RunSlot(const Run& run, const TimeSlot& slot, TimePoint due, Outputs& outputs);
  void SwitchOn(const Run& run, int second, const StimulusEvent& event, TimePoint due,
                Outputs& outputs);
  // A log line of something that did not go as planned.
  void Incident(const std::string& line);
  void SwitchOff(const Run& run, int second, int kind, Outputs& outputs);
  // `second`: the slot's; nullopt between slots, the second each off went
  // out.
  void RepeatFailedOffs(const Run& run, std::optional<int> second, Outputs& outputs);
  void SwitchAllOffAtEnd(const Run& run, Outputs& outputs);
  bool StopRequested();
  void RequestStop();
  static void UseRealTimeScheduling();
  static bool SendOff(const Run& run, int kind);
  static void ShowOutput(const Run& run, int kind, bool on, Outputs& outputs);
  static void ToggleIcon(int channel, int kind);
  static void AppendPreviewLog(const std::string& line);
  static void SendParameters(CControlBox& box, int channel, int kind, int intensity,
                             int interval, int frequency);
  static void SendAllOff(CControlBox& box, int channel);

  IPlanClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_requested_ = false;
  std::atomic<bool> running_{false};
  std::thread worker_;
  TimePoint run_start_{};
  std::vector<std::string> incidents_;

  CControlBox* box_ = nullptr;
  int channel_ = 0;
  int offset_s_ = 0;
  std::vector<TimeSlot> slots_;
};

// The slots of `plan`: for each signal a start event at its start and a stop
// event at its end; sorted by time with, within one second, stops before
// starts (so a signal that begins as another of its kind ends leaves the
// output on) and otherwise the plan's order; grouped per second; repeated
// for every period, shifted by the period time. A signal without duration
// gives no events.
std::vector<TimeSlot> BuildTimeSlots(const CStimulusPlan& plan);
