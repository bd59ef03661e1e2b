#pragma once

#include <QLockFile>
#include <QString>

// Lets one copy of the program run at a time: a lock file in the program
// folder, held for the life of the process. A lock left behind by a copy
// that crashed (its process is gone) does not block; a lock of a running
// copy never goes stale, however long it runs.
class CSingleInstanceGuard {
 public:
  static constexpr const char* kLockFileName = "Peltravone SoftWare.lock";

  explicit CSingleInstanceGuard(const QString& program_folder);
  // True when this process now holds the lock.
  bool TryAcquire();

 private:
  QLockFile lock_;
};
