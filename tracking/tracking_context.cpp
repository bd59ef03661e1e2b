/*
 * Formats local time and forwards plan queries to the plan library, a null library counting as
 * empty.
 */
#include "tracking/tracking_context.h"

#include <ctime>

#include "stimulus/stimulus_plan.h"
#include "storage/plan_collection.h"

std::string ITrackingContext::FormatLocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // A four-digit year gives 19 characters; the returned length excludes the terminator.
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

// Unless overridden, this denies even a plan that LoadPlan can return.
bool ITrackingContext::HasPlan(std::string_view) { return false; }

bool CTrackingContext::HasPlan(std::string_view name) {
  return plan_library_ != nullptr && plan_library_->HasPlan(name);
}

std::unique_ptr<CStimulusPlan> CTrackingContext::LoadPlan(std::string_view name) {
  if (plan_library_ == nullptr) return nullptr;
  return plan_library_->LoadPlan(name);
}
