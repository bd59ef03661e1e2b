#include "shell/ui/single_instance.h"

#include <QDir>

CSingleInstanceGuard::CSingleInstanceGuard(const QString& program_folder)
    : lock_(QDir(program_folder).filePath(QString::fromLatin1(kLockFileName))) {
  // 0: never stale by age; a lock is stale only when its process is gone.
  lock_.setStaleLockTime(0);
}

bool CSingleInstanceGuard::TryAcquire() { return lock_.isLocked() || lock_.tryLock(0); }
