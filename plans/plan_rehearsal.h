#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/counted_ptr.h"

class CChannel;
class CControlBox;
class CPlanExecutor;
class CPlatform;
class CStimulusPlan;
class IPromptService;

// The rehearsal of a plan: it plays the plan from its first second on one
// channel of the current platform through that channel's executor, while
// the dialog counts the seconds. Not while a test is acquiring: the
// executors and the box belong to the tests then.
class CPlanRehearsal {
 public:
  struct Environment {
    CPlatform* platform = nullptr;  // the current platform; none disables the start
    CControlBox* box = nullptr;
    std::function<bool()> acquisition_running;
  };

  CPlanRehearsal(const CStimulusPlan& plan, IPromptService& prompt, Environment environment);
  // Close().
  ~CPlanRehearsal();
  CPlanRehearsal(const CPlanRehearsal&) = delete;
  CPlanRehearsal& operator=(const CPlanRehearsal&) = delete;

  // The channel names of the platform, in channel order.
  std::vector<std::string> ChannelNames() const;
  bool HasPlatform() const { return environment_.platform != nullptr; }
  // The progress bar's range: PeriodCount x PeriodTime seconds (0 when that
  // is negative).
  int ProgressMaximum() const;

  // "开始" on the channel at that index: loads the plan into the channel's
  // executor with no offset and starts it. False, and nothing started, while
  // a test is acquiring (after telling the operator) or when the platform
  // has no channel there.
  bool Start(int channel_index);
  // "结束": tells the executor to end; its worker switches the channel's
  // outputs off.
  void Stop();
  // Cancel or closing: stops the executor and waits until its worker has
  // switched the outputs off and ended, so that no log line follows.
  void Close();
  bool HasExecutor() const { return executor_ != nullptr; }

  // The dialog's one-second timer.
  void Tick() { ++seconds_; }
  int Seconds() const { return seconds_; }

 private:
  const CStimulusPlan& plan_;
  IPromptService& prompt_;
  Environment environment_;
  CCountedPtr<CChannel> channel_;  // keeps the executor's owner alive
  CPlanExecutor* executor_ = nullptr;
  int seconds_ = 0;
};
