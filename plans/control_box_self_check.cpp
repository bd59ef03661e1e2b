/*
 * Runs the start-up test as a chain of frames and interruptible pauses, on a worker thread through
 * Start or on the caller's thread through Run. Run opens the port, switches off what an earlier
 * run left on, claims channel 0, goes through the steps and then repeats outstanding offs until
 * none is pending. Cancel sets cancel_ under mutex_ and signals wake_, on which Pause waits, and
 * joins the worker before it sends frames of its own.
 */
#include "plans/control_box_self_check.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "stimulus/control_box.h"

using namespace std::chrono_literals;

namespace {

constexpr int kChannel = 0;

// An unchanged setting or switch counts as delivered, so it does not turn the closing message into
// a failure report.
bool Delivered(BoxFrameResult result) {
  return result == BoxFrameResult::kSent || result == BoxFrameResult::kUnchanged;
}

}  // namespace

CControlBoxSelfTest::CControlBoxSelfTest(CControlBox& box, IPlanClock& clock)
    : box_(box), clock_(clock) {}

CControlBoxSelfTest::~CControlBoxSelfTest() { Cancel(); }

bool CControlBoxSelfTest::Start(StatusCallback status, NoticeCallback notice) {
  // started_ is not reset, so a start that fails for want of a thread also uses up the single run.
  if (started_) return false;
  started_ = true;
  // Set before the thread exists; set afterwards, it could overwrite the false that a quickly
  // finished worker stores.
  running_ = true;
  try {
    worker_ = std::thread([this, status = std::move(status), notice = std::move(notice)] {
      Run(status, notice);
      running_ = false;
    });
  } catch (const std::system_error&) {
    running_ = false;
    return false;
  }
  return true;
}

void CControlBoxSelfTest::Cancel() {
  // Read before the join, because the worker clears running_ itself when Run returns.
  const bool was_running = running_;
  {
    std::lock_guard lock(mutex_);
    cancel_ = true;
  }
  wake_.notify_all();
  // The offs below must follow the join, or the worker could still switch an output on after them.
  if (worker_.joinable()) worker_.join();
  if (!was_running) return;
  box_.VoiceOff(kChannel);
  box_.LightOff(kChannel);
  box_.ElectricOff(kChannel);
  box_.WhiteNoiseOff(kChannel);
}

bool CControlBoxSelfTest::Cancelled() {
  std::lock_guard lock(mutex_);
  return cancel_;
}

bool CControlBoxSelfTest::Pause(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  const auto deadline = clock_.Now() + pause;
  // The flag is read again after the wait, so a cancel arriving right at the deadline still
  // counts.
  clock_.WaitUntil(lock, wake_, deadline, [this] { return cancel_; });
  return !cancel_;
}

std::string CControlBoxSelfTest::LeftOnNotice(const std::vector<BoxOutput>& left_on,
                                              const std::vector<BoxOutput>& still_on,
                                              bool damaged) {
  if (left_on.empty()) return {};
  std::string text;
  if (damaged) {
    text = "控制箱状态文件已损坏, 无法得知上次运行留下了哪些输出, 已在自检前关闭全部输出。";
  } else {
    // The outputs that did go off are left_on without still_on: with sound and light left on and
    // light still on, only sound is listed as closed, and light goes into the retry sentence.
    std::vector<BoxOutput> off;
    for (const BoxOutput& output : left_on) {
      if (std::find(still_on.begin(), still_on.end(), output) == still_on.end()) off.push_back(output);
    }
    text = "上次运行没有正常结束(程序被终止或崩溃), 当时以下输出可能仍开着: " +
           OutputListText(left_on) + "。";
    if (!off.empty()) text += "已在自检前关闭: " + OutputListText(off) + "。";
  }
  if (!still_on.empty()) {
    text += "以下输出未能关闭, 程序将继续重试, 请检查控制箱: " + OutputListText(still_on) + "。";
  }
  return text;
}

void CControlBoxSelfTest::SwitchOffWhatTheLastRunLeft(const StatusCallback& tell,
                                                      const NoticeCallback& notice) {
  // Copied before the offs go out, since the notice has to name the outputs as they were found.
  const std::vector<BoxOutput> left_on = box_.LeftOnByLastRun();
  if (left_on.empty()) return;
  tell("关闭上次运行未关闭的输出");
  box_.SendPendingOffs();
  std::vector<BoxOutput> still_on;
  for (const BoxOutput& output : left_on) {
    // Only a confirmed kOff counts as closed; any other state is reported as still on.
    if (box_.GetOutputState(output.channel, output.kind) != OutputState::kOff) still_on.push_back(output);
  }
  if (notice) notice(LeftOnNotice(left_on, still_on, box_.StateFileWasDamaged()));
}

// False means cancelled and nothing else. A frame that fails only clears all_sent, and the
// remaining steps still run.
bool CControlBoxSelfTest::RunSteps(const StatusCallback& tell, bool& all_sent) {
  struct Step {
    const char* status;
    std::vector<std::pair<BoxSetting, int>> settings;
    int kind;
  };
  const Step steps[] = {
      {"声音刺激测试", {{BoxSetting::kVoiceIntensity, 100}, {BoxSetting::kVoiceFrequency, 500}}, 0},
      {"光刺激测试", {{BoxSetting::kLightIntensity, 100}}, 1},
      {"电刺激测试", {{BoxSetting::kElectricIntensity, 100}}, 2},
      {"白噪声刺激测试", {{BoxSetting::kWhiteNoiseIntensity, 100}}, 3},
  };
  const auto note = [&all_sent](BoxFrameResult result) {
    if (!Delivered(result)) all_sent = false;
  };
  for (const Step& step : steps) {
    tell(step.status);
    for (const auto& [setting, value] : step.settings) {
      if (Cancelled()) return false;
      note(box_.SendSetting(setting, kChannel, value));
    }
    if (Cancelled()) return false;
    note(box_.SendSwitch(step.kind, kChannel, true));
    // A worker cancelled during this pause leaves the output on; Cancel switches it off after the
    // join.
    if (!Pause(2000ms)) return false;
    note(box_.SendSwitch(step.kind, kChannel, false));
  }
  return true;
}

bool CControlBoxSelfTest::Run(const StatusCallback& status, const NoticeCallback& notice) {
  const auto tell = [&status](const std::string& text) {
    if (status) status(text);
  };
  tell("控制箱开始自检");
  if (!Pause(1000ms)) return false;
  if (!box_.Open()) {
    tell("无法连接串口" + box_.GetPortName() + ",请检查接线是否正确...");
    // A port that cannot be opened is no cancellation: the result is true unless the pause is cut
    // short.
    return Pause(2000ms);
  }
  SwitchOffWhatTheLastRunLeft(tell, notice);
  // Channel 0 is the test's while it runs: an off of it that did not go out
  // is repeated here, and the test is not over while an output of it may
  // still be on. Once it lets go, the box repeats what is left.
  struct Claim {
    CControlBox& box;
    explicit Claim(CControlBox& b) : box(b) { box.ClaimChannel(kChannel); }
    // Released by the destructor, so the early returns on cancellation give the channel back too.
    ~Claim() { box.ReleaseChannel(kChannel); }
  } claim(box_);
  bool all_sent = true;
  if (!RunSteps(tell, all_sent)) return false;
  std::vector<BoxOutput> pending = box_.PendingOffs(kChannel);
  if (!pending.empty()) tell(OutputListText(pending) + "尚未关闭, 正在重试...");
  while (!pending.empty()) {
    if (!Pause(CControlBox::kOffRetryInterval)) return false;
    for (const BoxOutput& output : pending) box_.SendSwitch(output.kind, kChannel, false);
    pending = box_.PendingOffs(kChannel);
  }
  // Offs that succeed on a retry do not set all_sent again, so one failed frame is enough for the
  // failure text.
  tell(all_sent ? std::string(kDoneText)
                : "自检结束, 但有命令未能通过串口" + box_.GetPortName() + "发出, 请检查接线");
  return Pause(2000ms);
}
