#include "base/path_names.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* NonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

fs::path ProgramFolder() {
  if (const char* home = NonEmptyEnvironment("KELVORA_HOME")) return fs::path(home);
  // Relative values are ignored, as the XDG base directory rules say.
  if (const char* data = NonEmptyEnvironment("XDG_DATA_HOME"); data != nullptr && *data == '/')
    return fs::path(data) / "kelvora";
  const char* home = NonEmptyEnvironment("HOME");
  if (home == nullptr) {
    // No HOME in the environment: the account's home folder.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
      home = entry->pw_dir;
  }
  return fs::path(home != nullptr ? home : "/") / ".local/share/kelvora";
}

fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

std::optional<std::string> MakeSafeFileComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string safe;
  safe.reserve(name.size());
  for (const char ch : name) {
    const auto byte = static_cast<unsigned char>(ch);
    const bool unsafe = ch == '/' || ch == '\\' || byte < 0x20 || byte == 0x7F;
    safe.push_back(unsafe ? '_' : ch);
  }
  return safe;
}

bool IsInsideFolder(const fs::path& folder, const fs::path& candidate) {
  const fs::path base = folder.lexically_normal();
  const fs::path inner = candidate.lexically_normal();
  const fs::path rel = inner.lexically_relative(base);
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

bool IsDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool MakeDirectoryPath(const fs::path& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  fs::path partial;
  for (const auto& part : path) {
    partial /= part;
    if (IsDirectory(partial)) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && !IsDirectory(partial)) return false;
  }
  return IsDirectory(path);
}
