#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error_sink.h"

// Records every text reported, so a test can check the exact texts and fail
// on an unexpected one.
class CRecordingErrorSink final : public IErrorSink {
 public:
  void Report(const std::string& text) override {
    texts.push_back(text);
    if (on_report) on_report(text);
  }
  std::vector<std::string> texts;
  // Runs while a report is being shown, as the program's message box runs
  // its own event loop (timers keep ticking inside it).
  std::function<void(const std::string&)> on_report;
};
