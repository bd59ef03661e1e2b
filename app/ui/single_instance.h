#pragma once

#include <QLockFile>
#include <QString>

#include <string>

// Lets one copy of the program run at a time: a lock file in the program
// folder, held for the life of the process. A lock left behind by a copy
// that crashed (its process is gone) does not block; a lock of a running
// copy never goes stale, however long it runs.
class CSingleInstanceGuard {
 public:
  static constexpr const char* kLockFileName = "Peltravone SoftWare.lock";

  enum class Result { kAcquired, kHeldByAnother, kFailed };

  explicit CSingleInstanceGuard(const QString& program_folder);
  // kAcquired when this process now holds the lock; kHeldByAnother when a
  // running copy does; kFailed when the lock file could not be made or
  // read (FailureReason() says why).
  Result Acquire();
  bool TryAcquire() { return Acquire() == Result::kAcquired; }
  // The system's reason after kFailed.
  const std::string& FailureReason() const { return reason_; }

 private:
  QString folder_;
  QLockFile lock_;
  std::string reason_;
};
