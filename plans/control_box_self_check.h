#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stimulus/output_state_file.h"
#include "stimulus/plan_clock.h"

class CControlBox;

// The control box's self-test at start-up, the one place where the box is
// opened: it opens the port named in config.ini and, on channel 0, switches
// each kind on for two seconds with intensity 100 (sound at 5 kHz), telling
// each step through the status callback. About 12 s when the box answers.
//
// Before the first step, whatever a run that did not end (a kill, a crash)
// may have left on is switched off, and the operator is told which outputs
// and why through the notice callback. When a frame of the test could not
// be sent, the end says so instead of "自检结束", once every off of channel
// 0 has gone out: the test holds channel 0 on the box and repeats its offs
// itself.
//
// It runs on a worker thread of its own and is cancelled cooperatively: a
// frame being written finishes (the port's lock is never abandoned), the
// pauses end at once.
class CControlBoxSelfTest {
 public:
  using StatusCallback = std::function<void(const std::string& status)>;
  // A message for the operator.
  using NoticeCallback = std::function<void(const std::string& text)>;

  static constexpr const char* kDoneText = "自检结束";

  explicit CControlBoxSelfTest(CControlBox& box, IPlanClock& clock = SteadyPlanClock());
  // Cancel().
  ~CControlBoxSelfTest();
  CControlBoxSelfTest(const CControlBoxSelfTest&) = delete;
  CControlBoxSelfTest& operator=(const CControlBoxSelfTest&) = delete;

  // Starts the worker; the test runs once. False when it was started before
  // or no thread could be made. `status` and `notice` are called from the
  // worker.
  bool Start(StatusCallback status, NoticeCallback notice = {});
  // Ends the worker at its next pause or frame and waits for it; when it was
  // still running, channel 0's four outputs are then switched off.
  void Cancel();
  bool IsRunning() const { return running_; }

  // The test itself on the calling thread; false when cancelled.
  bool Run(const StatusCallback& status, const NoticeCallback& notice = {});

  // The operator's message about what the last run left on, from the
  // outputs listed and those whose off is still pending; empty when none
  // were listed.
  static std::string LeftOnNotice(const std::vector<BoxOutput>& left_on,
                                  const std::vector<BoxOutput>& still_on, bool damaged);

 private:
  bool Pause(std::chrono::milliseconds pause);
  bool Cancelled();
  void SwitchOffWhatTheLastRunLeft(const StatusCallback& tell, const NoticeCallback& notice);
  bool RunSteps(const StatusCallback& tell, bool& all_sent);

  CControlBox& box_;
  IPlanClock& clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancel_ = false;
  bool started_ = false;
  std::atomic<bool> running_{false};
  std::thread worker_;
};
