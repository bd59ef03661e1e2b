#pragma once

// The tests that may run when the program closes, as the experiment
// workflow (program/experiment_workflow.h) asks about them. Given by the
// track events view once it exists.
class IRunningTestsGuard {
 public:
  virtual ~IRunningTestsGuard() = default;
  virtual bool AnyTestRunning() const = 0;
  // Ends every test, stores its track and switches every output off before
  // returning.
  virtual void StopAllTestsForClose() = 0;
};
