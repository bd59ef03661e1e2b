#pragma once

#include <string>
#include <utility>

#include "base/error_sink.h"
#include "base/prompt_service.h"

// The program's error sink: every failure text of the core is shown to the
// operator as a message box (OK) through the prompt service.
class CPromptErrorSink final : public IErrorSink {
 public:
  explicit CPromptErrorSink(IPromptService& prompt, std::string caption = "Kelvora")
      : prompt_(prompt), caption_(std::move(caption)) {}

  void Report(const std::string& text) override {
    prompt_.ShowMessage(caption_, text, PromptIcon::Warning);
  }

 private:
  IPromptService& prompt_;
  std::string caption_;
};
