#include "shell/program_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "shell/user_folders.h"

namespace fs = std::filesystem;

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

ProgramFolderSetUp Failed(std::string message) {
  return {ProgramFolderSetUp::Result::kFailed, std::move(message)};
}

// Creates every missing level of `folder`, each 0700. 0 on success, else
// the errno of the level that failed.
int CreateFolder(const fs::path& folder) {
  fs::path partial;
  // The path grows level by level, "/a/b" giving "/", "/a" and "/a/b". Existing levels keep their
  // permissions.
  for (const auto& part : folder) {
    partial /= part;
    struct stat info {};
    if (::stat(partial.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return ENOTDIR;
      continue;
    }
    // EEXIST is no failure here, since another process may create the level between the stat and
    // this call.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

// Copies `from` into a temporary file beside `to` and then links it to
// `to`, which never replaces a file and never leaves a half-written
// database under the final name. 0 on success, else an errno.
int CopyWithoutReplacing(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  // The temporary file must share the target's folder because a hard link cannot cross file
  // systems.
  std::string temp = (to.parent_path() / ".Kelvora.mdb.XXXXXX").string();
  const int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = ::fchmod(out, 0600) == 0 ? 0 : errno;
  char buffer[1 << 16];
  while (error == 0) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    // A write may take only part of the buffer, so the loop goes on from `done`; an interrupted
    // write is simply repeated.
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno != EINTR) error = errno;
      } else {
        done += put;
      }
    }
  }
  // The data is flushed before the link is made, so the final name is not given to content the
  // system has yet to write out.
  if (error == 0 && ::fsync(out) != 0) error = errno;
  // Closing can report a late write error, but an earlier error is kept as the cause.
  if (::close(out) != 0 && error == 0) error = errno;
  ::close(in);
  // Unlike a rename, link fails with EEXIST when the target is there. Removing the temporary name
  // afterwards leaves a successful copy reachable under its final name.
  if (error == 0 && ::link(temp.c_str(), to.c_str()) != 0) error = errno;
  ::unlink(temp.c_str());
  return error;
}

}  // namespace

ProgramFolderSetUp SetUpProgramFolder(const fs::path& program_folder,
                                      const fs::path& template_database) {
  if (const int error = CreateFolder(program_folder); error != 0)
    return Failed("无法创建程序文件夹" + program_folder.string() + ": " + SystemReason(error));

  const fs::path database = TemplateDatabasePath(program_folder);
  std::error_code ec;
  // The link itself is examined, not its target, so even a dangling link counts as an existing
  // database and is left alone.
  if (fs::exists(fs::symlink_status(database, ec))) return {ProgramFolderSetUp::Result::kReady, {}};
  if (!fs::is_regular_file(template_database, ec)) return {ProgramFolderSetUp::Result::kNoDatabase, {}};

  const int error = CopyWithoutReplacing(template_database, database);
  // Another copy of the program may have set the folder up meanwhile.
  if (error == 0 || error == EEXIST) return {ProgramFolderSetUp::Result::kReady, {}};
  return Failed("无法将数据库模板" + template_database.string() + "复制到" + database.string() + ": " +
                SystemReason(error));
}

std::string FolderWriteFailure(const fs::path& folder) {
  // Creating a real file also uncovers causes that permission bits don't show, such as a read-only
  // file system.
  std::string probe = (folder / ".lock-probe.XXXXXX").string();
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return SystemReason(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}
