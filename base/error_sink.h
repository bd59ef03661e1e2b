#pragma once

#include <string>

// Receives the texts the operator must see when an operation fails (a
// database write, a refused file). The program shows them in a message box;
// tests record them. Core classes are handed a sink and never show anything
// themselves; the caller still learns of the failure from the return value.
class IErrorSink {
 public:
  virtual ~IErrorSink() = default;
  virtual void Report(const std::string& text) = 0;
};

// A sink that drops every text, for callers that have nobody to tell.
class CNullErrorSink final : public IErrorSink {
 public:
  void Report(const std::string&) override {}
};
