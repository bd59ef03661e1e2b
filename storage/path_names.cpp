/*
 * Finds the program's folder, turns names into single file name components, and tests and creates
 * folders, reporting failure through return values.
 */
#include "storage/path_names.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

fs::path ProgramFolder() {
  if (const char* home = std::getenv("KELVORA_HOME"); home != nullptr && *home != '\0') {
    return fs::path(home);
  }
  std::error_code ec;
  // On Linux this link names the running executable; if it cannot be read, the current folder
  // serves.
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
    // Bytes from 0x80 up pass, keeping UTF-8 intact. "a/b" and "a_b" give the same result.
    const bool unsafe = ch == '/' || ch == '\\' || byte < 0x20 || byte == 0x7F;
    safe.push_back(unsafe ? '_' : ch);
  }
  return safe;
}

bool IsInsideFolder(const fs::path& folder, const fs::path& candidate) {
  const fs::path base = folder.lexically_normal();
  const fs::path inner = candidate.lexically_normal();
  // Compares text only, without resolving symlinks: "/a/c" against "/a/b" gives "../c".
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
    // mkdir also fails when another process has just created the folder, hence the second look.
    if (::mkdir(partial.c_str(), 0700) != 0 && !IsDirectory(partial)) return false;
  }
  return IsDirectory(path);
}
