/*
 * Plays a stimulus plan on an executor borrowed from a platform channel. Start finds the channel,
 * prepares and starts its executor, and remembers both; Stop only signals the executor, while
 * Close also waits for its worker and lets both go.
 */
#include "plans/plan_rehearsal.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "base/prompt_service.h"
#include "model/channel.h"
#include "model/platform.h"
#include "stimulus/plan_executor.h"
#include "stimulus/stimulus_plan.h"

CPlanRehearsal::CPlanRehearsal(const CStimulusPlan& plan, IPromptService& prompt,
                               Environment environment)
    : plan_(plan), prompt_(prompt), environment_(std::move(environment)) {}

CPlanRehearsal::~CPlanRehearsal() { Close(); }

std::vector<std::string> CPlanRehearsal::ChannelNames() const {
  std::vector<std::string> names;
  if (environment_.platform == nullptr) return names;
  for (int i = 0; i < environment_.platform->GetChannelCount(); ++i) {
    std::string name;
    if (environment_.platform->GetChannelName(i, name)) names.push_back(name);
  }
  return names;
}

int CPlanRehearsal::ProgressMaximum() const {
  const long long total = plan_.TotalSeconds();
  // Clamped before the cast because an int cannot hold every total: 3,000,000,000 s becomes
  // INT_MAX, 2,147,483,647.
  return static_cast<int>(std::clamp<long long>(total, 0, INT_MAX));
}

bool CPlanRehearsal::Start(int channel_index) {
  if (environment_.acquisition_running && environment_.acquisition_running()) {
    prompt_.ShowMessage("刺激方案预演", "正在采集数据, 不能进行刺激方案预演", PromptIcon::Warning);
    return false;
  }
  if (environment_.platform == nullptr) return false;
  CCountedPtr<CChannel> channel;
  if (!environment_.platform->GetChannel(channel_index, channel) || !channel ||
      !channel->PlanExecutor) {
    return false;
  }
  // Every refusal has returned by here, so a refused Start leaves an earlier rehearsal and its
  // seconds untouched.
  CPlanExecutor& executor = *channel->PlanExecutor;
  // A rehearsal that ran on another channel ends before this one starts.
  if (executor_ != nullptr && executor_ != &executor) Close();
  executor.SetChannel(channel_index);
  executor.SetControlBox(environment_.box);
  executor.Load(0, plan_);
  executor.Start();  // a plan without signals has nothing to play; the seconds still count
  channel_ = channel;
  executor_ = &executor;
  seconds_ = 0;
  return true;
}

void CPlanRehearsal::Stop() {
  // executor_ stays set, so a later Close still joins the worker.
  if (executor_ != nullptr) executor_->Stop();
}

void CPlanRehearsal::Close() {
  if (executor_ == nullptr) return;
  executor_->Stop();
  executor_->Join();
  // Let go only after Join, since releasing channel_ may free the executor's owner. The null
  // pointer makes a second Close, such as the destructor's, do nothing.
  executor_ = nullptr;
  channel_ = CCountedPtr<CChannel>();
}
