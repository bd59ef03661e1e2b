/*
 * Makes the program folder ready for use, tests whether files can be created in a folder, and
 * sweeps up temporary files left behind. SetUpProgramFolder first creates the folder, then returns
 * early if a database is there or no template exists, and otherwise copies the template through
 * CopyWithoutReplacing. The low-level helpers pass an errno back, which is turned into text for
 * the result. The sweep goes by name alone to pick its candidates, so the name patterns must keep
 * step with the code that makes such files.
 */
#include "accounts/program_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "accounts/user_folders.h"

namespace fs = std::filesystem;

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

ProgramFolderSetUp Failed(std::string message) {
  return {ProgramFolderSetUp::Result::kFailed, std::move(message)};
}

// Creates every missing level of `folder`, each 0700. 0 on success, else
// the errno of the level that failed.
int CreateFolder(const fs::path& folder) {
  // Grows by one part at a time: for "/a/b" the levels tried are "/", "/a" and "/a/b".
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    struct stat info {};
    if (::stat(partial.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return ENOTDIR;
      continue;
    }
    // EEXIST means that something took the name after the stat above, for instance a second copy
    // of the program, so the walk goes on.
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
  // The temporary file must be in the same folder as the target, because a hard link cannot cross
  // file systems.
  std::string temp = (to.parent_path() / ".Kelvora.mdb.XXXXXX").string();
  const int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    // Saved first, since close may overwrite errno.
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
    // write may take less than it was given: after 40000 of 65536 bytes, the next round writes the
    // remaining 25536 from offset 40000. An interrupted call leaves `done` as it is and is tried
    // again.
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno != EINTR) error = errno;
      } else {
        done += put;
      }
    }
  }
  // Flushed before the link below, so that the final name is not given to data the system has yet
  // to write out.
  if (error == 0 && ::fsync(out) != 0) error = errno;
  // close can report a late write error; an earlier error is kept, as it is the cause.
  if (::close(out) != 0 && error == 0) error = errno;
  ::close(in);
  // link fails with EEXIST when `to` is there, where rename would replace it. The unlink that
  // follows drops only the temporary name; after a successful link the data lives on under `to`.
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
  // symlink_status does not follow links, so even a link with a missing target counts as a
  // database and is left in place.
  if (fs::exists(fs::symlink_status(database, ec))) return {ProgramFolderSetUp::Result::kReady, {}};
  if (!fs::is_regular_file(template_database, ec)) return {ProgramFolderSetUp::Result::kNoDatabase, {}};

  // A folder that was in use before has lost its accounts, not just been
  // made: the operator must hear of that.
  const bool in_use = fs::exists(fs::symlink_status(DatabaseFolderPath(program_folder), ec)) ||
                      fs::exists(fs::symlink_status(program_folder / "config.ini", ec));
  const int error = CopyWithoutReplacing(template_database, database);
  if (error == 0) return {ProgramFolderSetUp::Result::kReady, {}, in_use};
  // Another copy of the program may have set the folder up meanwhile.
  if (error == EEXIST) return {ProgramFolderSetUp::Result::kReady, {}};
  return Failed("无法将数据库模板" + template_database.string() + "复制到" + database.string() + ": " +
                SystemReason(error));
}

std::string FolderWriteFailure(const fs::path& folder) {
  // Really creates a file instead of reading permission bits, so a read-only file system is
  // noticed too.
  std::string probe = (folder / ".lock-probe.XXXXXX").string();
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return SystemReason(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

namespace {

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// ".save-<pid>-<n>-<n>.tmp", the workbook writer's temporary file.
bool IsWorkbookTemp(std::string_view name) {
  constexpr std::string_view kHead = ".save-", kTail = ".tmp";
  if (!name.starts_with(kHead) || !name.ends_with(kTail)) return false;
  // The subtraction cannot wrap: no name under ten characters can both start with ".save-" and end
  // with ".tmp", as the two cannot overlap.
  std::string_view middle = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  for (int part = 0; part < 3; ++part) {
    const std::size_t dash = middle.find('-');
    // The first two parts must be followed by a dash and the third must not: "412-3-1" passes,
    // "412-3" and "412-3-1-7" fail.
    if ((part < 2) == (dash == std::string_view::npos)) return false;
    if (!IsDigits(middle.substr(0, dash))) return false;
    middle = dash == std::string_view::npos ? std::string_view() : middle.substr(dash + 1);
  }
  return true;
}

// ".<name>.<kelvora|ini|mdb>.XXXXXX", a file replaced through mkstemp.
bool IsReplacementTemp(std::string_view name) {
  constexpr std::size_t kRandom = 6;
  if (name.size() < 2 + kRandom + 1 || name[0] != '.') return false;
  const std::string_view random = name.substr(name.size() - kRandom);
  for (const char c : random) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  if (name[name.size() - kRandom - 1] != '.') return false;
  // Drops the leading dot and the dot with the random part: ".run.ini.a1B2c3" has 15 characters,
  // so 7 are taken from index 1, giving "run.ini".
  const std::string_view base = name.substr(1, name.size() - kRandom - 2);
  for (const std::string_view ext : {".kelvora", ".ini", ".mdb"}) {
    // Something must stand before the extension, so a bare ".ini" is not enough.
    if (base.size() > ext.size() && base.ends_with(ext)) return true;
  }
  return false;
}

}  // namespace

int RemoveLeftoverTempFiles(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsWorkbookTemp(name) && !IsReplacementTemp(name) && name != ".temp.kelvora.new") continue;
    std::error_code type_error;
    // The link test comes first because is_regular_file follows a link and would answer for its
    // target.
    if (it->is_symlink(type_error) || !it->is_regular_file(type_error)) continue;
    std::error_code remove_error;
    if (fs::remove(it->path(), remove_error)) ++removed;
  }
  return removed;
}
