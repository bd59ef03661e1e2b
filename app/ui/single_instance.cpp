#include "app/ui/single_instance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <cerrno>
#include <cstring>

#include "accounts/program_folder.h"

namespace {

// Why an existing lock file cannot be read, or an empty text when it can.
std::string LockReadFailure(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info {};
  std::string reason;
  if (::fstat(fd, &info) != 0) reason = std::strerror(errno);
  else if (S_ISDIR(info.st_mode)) reason = std::strerror(EISDIR);
  else if (!S_ISREG(info.st_mode)) reason = std::strerror(EINVAL);
  ::close(fd);
  return reason;
}

}  // namespace

CSingleInstanceGuard::CSingleInstanceGuard(const QString& program_folder)
    : folder_(program_folder), lock_(QDir(program_folder).filePath(QString::fromLatin1(kLockFileName))) {
  // 0: never stale by age; a lock is stale only when its process is gone.
  lock_.setStaleLockTime(0);
}

CSingleInstanceGuard::Result CSingleInstanceGuard::Acquire() {
  if (lock_.isLocked() || lock_.tryLock(0)) return Result::kAcquired;
  if (lock_.error() == QLockFile::LockFailedError) {
    // Only a lock that names a live process is another copy; a lock file
    // that cannot even be read is a failure of its own.
    qint64 pid = 0;
    QString host, application;
    if (lock_.getLockInfo(&pid, &host, &application)) return Result::kHeldByAnother;
    reason_ = LockReadFailure(QDir(folder_).filePath(QString::fromLatin1(kLockFileName)));
  } else {
    reason_ = FolderWriteFailure(QFile::encodeName(folder_).toStdString());
  }
  if (reason_.empty()) reason_ = "未知原因";
  return Result::kFailed;
}
