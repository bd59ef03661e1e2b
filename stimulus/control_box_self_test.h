#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "stimulus/plan_executor.h"

class CControlBox;

// The control box's self-test at start-up, the one place where the box is
// opened: it opens the port named in config.ini and, on channel 0, switches
// each kind on for two seconds with intensity 100 (sound at 5 kHz), telling
// each step through the status callback. About 12 s when the box answers.
//
// It runs on a worker thread of its own and is cancelled cooperatively: a
// frame being written finishes (the port's lock is never abandoned), the
// pauses end at once.
class CControlBoxSelfTest {
 public:
  using StatusCallback = std::function<void(const std::string& status)>;

  explicit CControlBoxSelfTest(CControlBox& box, IPlanClock& clock = SteadyPlanClock());
  // Cancel().
  ~CControlBoxSelfTest();
  CControlBoxSelfTest(const CControlBoxSelfTest&) = delete;
  CControlBoxSelfTest& operator=(const CControlBoxSelfTest&) = delete;

  // Starts the worker; the test runs once. False when it was started before
  // or no thread could be made. `status` is called from the worker.
  bool Start(StatusCallback status);
  // Ends the worker at its next pause or frame and waits for it; when it was
  // still running, channel 0's four outputs are then switched off.
  void Cancel();
  bool IsRunning() const { return running_; }

  // The test itself on the calling thread; false when cancelled.
  bool Run(const StatusCallback& status);

 private:
  bool Pause(std::chrono::milliseconds pause);
  bool Cancelled();

  CControlBox& box_;
  IPlanClock& clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancel_ = false;
  bool started_ = false;
  std::atomic<bool> running_{false};
  std::thread worker_;
};
