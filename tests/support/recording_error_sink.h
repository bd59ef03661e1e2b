#pragma once

#include <string>
#include <vector>

#include "storage/error_sink.h"

// Records every text reported, so a test can check the exact texts and fail
// on an unexpected one.
class CRecordingErrorSink final : public IErrorSink {
 public:
  void Report(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};
