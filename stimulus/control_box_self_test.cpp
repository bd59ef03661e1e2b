/*
 * Exercises four outputs of the box on channel 0 from a fixed table of steps, on a worker thread
 * that Start creates. Run looks at cancel_ before each frame, and a cancelled run returns without
 * the switch-off of its current step. Cancel therefore joins the worker first and, if the test was
 * still running, then sends the four offs itself, so no frame of the test can follow them.
 */
#include "stimulus/control_box_self_test.h"

#include <system_error>
#include <utility>

#include "stimulus/control_box.h"

using namespace std::chrono_literals;

CControlBoxSelfTest::CControlBoxSelfTest(CControlBox& box, IPlanClock& clock)
    : box_(box), clock_(clock) {}

CControlBoxSelfTest::~CControlBoxSelfTest() { Cancel(); }

bool CControlBoxSelfTest::Start(StatusCallback status) {
  if (started_) return false;
  started_ = true;
  running_ = true;
  try {
    worker_ = std::thread([this, status = std::move(status)] {
      Run(status);
      running_ = false;
    });
  } catch (const std::system_error&) {
    running_ = false;
    return false;
  }
  return true;
}

void CControlBoxSelfTest::Cancel() {
  // Read before the flag is set: the worker clears running_ on its way out, so after the join it
  // would read false and the offs would be skipped.
  const bool was_running = running_;
  {
    // Under mutex_, so the change cannot fall between a pause's test of cancel_ and its going to
    // sleep, which would lose the wake.
    std::lock_guard lock(mutex_);
    cancel_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (!was_running) return;
  box_.VoiceOff(0);
  box_.LightOff(0);
  box_.ElectricOff(0);
  box_.WhiteNoiseOff(0);
}

bool CControlBoxSelfTest::Cancelled() {
  std::lock_guard lock(mutex_);
  return cancel_;
}

bool CControlBoxSelfTest::Pause(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  const auto deadline = clock_.Now() + pause;
  clock_.WaitUntil(lock, wake_, deadline, [this] { return cancel_; });
  return !cancel_;
}

bool CControlBoxSelfTest::Run(const StatusCallback& status) {
  const auto tell = [&status](const std::string& text) {
    if (status) status(text);
  };
  tell("控制箱开始自检");
  if (!Pause(1000ms)) return false;
  if (!box_.Open()) {
    tell("无法连接串口" + box_.GetPortName() + ",请检查接线是否正确...");
  } else {
    constexpr int kChannel = 0;
    struct Step {
      const char* status;
      std::function<void()> set;
      int kind;
    };
    const Step steps[] = {
        {"声音刺激测试",
         [this] {
           if (!Cancelled()) box_.SetVoiceIntensity(kChannel, 100);
           if (!Cancelled()) box_.SetVoiceFrequency(kChannel, 500);
         },
         0},
        {"光刺激测试", [this] { box_.SetLightIntensity(kChannel, 100); }, 1},
        {"电刺激测试", [this] { box_.SetElectricIntensity(kChannel, 100); }, 2},
        {"白噪声刺激测试", [this] { box_.SetWhiteNoiseIntensity(kChannel, 100); }, 3},
    };
    for (const Step& step : steps) {
      tell(step.status);
      if (Cancelled()) return false;
      step.set();
      if (Cancelled()) return false;
      box_.Switch(step.kind, kChannel, true);
      if (!Pause(2000ms)) return false;
      box_.Switch(step.kind, kChannel, false);
    }
    tell("自检结束");
  }
  // Also reached when the port did not open, so that case returns true too unless cancelled.
  return Pause(2000ms);
}
