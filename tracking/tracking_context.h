#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error_sink.h"

class CPlatform;
class CPlanCollection;
class CStimulusPlan;

// What the tracking code reads from the program's current state: the
// current platform (which the platform view replaces), the user's plan
// library, where refusals are told to the operator, and the local time.
// The program gives one context to the track manager, which hands it to
// every analyser; tests give their own.
class ITrackingContext {
 public:
  virtual ~ITrackingContext() = default;
  // Null when no platform is current.
  virtual CPlatform* GetCurrentPlatform() = 0;
  // A new plan loaded by name, or null when the library has none of it or
  // refuses it (a damaged row, which the library reports).
  virtual std::unique_ptr<CStimulusPlan> LoadPlan(std::string_view name) = 0;
  // True when the library holds a plan of that name, loadable or not.
  virtual bool HasPlan(std::string_view name);
  virtual IErrorSink& GetErrorSink() = 0;
  // The local time as "%Y-%m-%d %H:%M:%S".
  virtual std::string FormatLocalNow();
};

// The program's context: the plan library and the sink are fixed for the
// session of one user, the current platform is set by whoever replaces it.
class CTrackingContext final : public ITrackingContext {
 public:
  CTrackingContext(CPlanCollection* plan_library, IErrorSink& sink)
      : plan_library_(plan_library), sink_(sink) {}

  void SetCurrentPlatform(CPlatform* platform) { platform_ = platform; }

  CPlatform* GetCurrentPlatform() override { return platform_; }
  std::unique_ptr<CStimulusPlan> LoadPlan(std::string_view name) override;
  bool HasPlan(std::string_view name) override;
  IErrorSink& GetErrorSink() override { return sink_; }

 private:
  CPlanCollection* plan_library_;
  IErrorSink& sink_;
  CPlatform* platform_ = nullptr;
};
