/*
 * Decides which user names may serve as folder names, builds the paths that depend on them, and
 * creates or deletes a user's folder. The path functions only join text and check nothing, so the
 * functions here that change the disk call CheckUserName before they build a user's path. Creation
 * fills the folder from the template database. Deletion walks the tree itself and removes links
 * without following them.
 */
#include "accounts/user_folders.h"

#include <string>
#include <system_error>

#include "base/legacy_text.h"
#include "base/path_names.h"
#include "storage/database_schema.h"

namespace fs = std::filesystem;

namespace {

// True when the name holds nothing but blanks: spaces, no-break spaces and
// the full-width space of Chinese input. Such a name shows as nothing in
// the user list and makes a folder that cannot be told apart.
bool OnlyBlanks(std::string_view name) {
  // Each kind of blank is cut by its UTF-8 length: a space followed by a full-width space loses 1
  // byte, then 3, and ends empty.
  while (!name.empty()) {
    if (name.starts_with(" ")) {
      name.remove_prefix(1);
    } else if (name.starts_with("\xC2\xA0")) {
      name.remove_prefix(2);
    } else if (name.starts_with("\xE3\x80\x80")) {
      name.remove_prefix(3);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

UserNameCheck CheckUserName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || OnlyBlanks(name)) {
    return UserNameCheck::kNotAFolderName;
  }
  for (const char ch : name) {
    // char may be signed: the first byte of "用", 0xE7, would then be -25 and fall under the 0x20
    // test, refusing Chinese names.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) return UserNameCheck::kNotAFolderName;
    if (std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos)
      return UserNameCheck::kNotAFolderName;
  }
  // The limit is not measured with name.size(): the refusal text counts a Chinese character as two
  // bytes, so twelve of them make 24, where UTF-8 takes 36.
  if (LegacyByteLength(name) > kMaxUserNameBytes) return UserNameCheck::kTooLong;
  return UserNameCheck::kOk;
}

fs::path TemplateDatabasePath(const fs::path& program_folder) { return program_folder / "Kelvora.mdb"; }

fs::path DatabaseFolderPath(const fs::path& program_folder) { return program_folder / "Database"; }

fs::path UserFolderPath(const fs::path& program_folder, std::string_view name) {
  // Joining an absolute path would discard the part on the left, which is one reason CheckUserName
  // refuses slashes.
  return DatabaseFolderPath(program_folder) / std::string(name);
}

fs::path UserDatabasePath(const fs::path& program_folder, std::string_view name) {
  // User "li" gets Database/li/li.mdb.
  return UserFolderPath(program_folder, name) / (std::string(name) + ".mdb");
}

UserFoldersResult CreateUserFolders(const fs::path& program_folder, std::string_view name,
                                    IErrorSink& sink) {
  const fs::path template_path = TemplateDatabasePath(program_folder);
  std::error_code ec;
  // Tested before any folder is made, so a missing template leaves the disk unchanged.
  if (!fs::exists(template_path, ec)) return UserFoldersResult::kTemplateMissing;
  if (CheckUserName(name) != UserNameCheck::kOk) return UserFoldersResult::kFailed;
  const fs::path folder = UserFolderPath(program_folder, name);
  if (!IsDirectory(folder)) MakeDirectoryPath(folder);
  if (!IsDirectory(folder / "Video")) MakeDirectoryPath(folder / "Video");
  // Looks at the disk for the outcome, so folders that were there before count as well.
  bool ok = IsDirectory(folder) && IsDirectory(folder / "Video");
  for (const fs::path& target : {UserDatabasePath(program_folder, name), folder / "temp.mdb"}) {
    const auto result = CreateDatabaseFromTemplate(template_path, target, sink);
    if (result == DatabaseCopyResult::kTemplateMissing) return UserFoldersResult::kTemplateMissing;
    // Only noted, so the second file is still tried when the first one fails.
    if (result == DatabaseCopyResult::kFailed) ok = false;
  }
  return ok ? UserFoldersResult::kReady : UserFoldersResult::kFailed;
}

bool DeleteDirectoryTree(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // False means only that the folder could not be opened; entries that resist removal do not
  // change the result, so DeleteUserFolder looks for itself whether the folder is gone.
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path entry = it->path();
    // Does not follow links; with the plain status, a link to a folder would look like a folder
    // and its target would be emptied.
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (ec) continue;
    if (fs::is_directory(status)) {
      DeleteDirectoryTree(entry);  // a real folder, never a link to one
    } else {
      fs::remove(entry, ec);  // files and links alike; a link's target stays
    }
  }
  // Removes an empty folder only, so it stays if an entry inside could not be deleted.
  fs::remove(folder, ec);
  return true;
}

bool DeleteUserFolder(const fs::path& program_folder, std::string_view name) {
  if (CheckUserName(name) != UserNameCheck::kOk) return false;
  const fs::path folder = UserFolderPath(program_folder, name);
  // The folder must be a direct child of Database, so the recursive deletion cannot start at
  // Database itself or above it.
  if (!IsInsideFolder(DatabaseFolderPath(program_folder), folder) ||
      folder.parent_path() != DatabaseFolderPath(program_folder))
    return false;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (ec || !fs::exists(status)) return !fs::exists(status);
  // A link must not reach DeleteDirectoryTree, whose directory_iterator would open the target and
  // delete what is in it.
  if (fs::is_symlink(status) || !fs::is_directory(status)) {
    fs::remove(folder, ec);  // a link (or file) in the folder's place goes alone
    return !ec;
  }
  DeleteDirectoryTree(folder);
  return !fs::exists(fs::symlink_status(folder, ec));
}
