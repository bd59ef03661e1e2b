/*
 * Picks a dialog's start folder by trying the folder remembered for the request's kind of file,
 * then the requested one, then home, which is returned without a check that it exists.
 */
#include "base/file_dialog_folders.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsFolder(const fs::path& folder) {
  // With the error code, an unreadable or vanished folder counts as no folder instead of throwing.
  std::error_code ec;
  return !folder.empty() && fs::is_directory(folder, ec);
}

}  // namespace

CFileDialogFolders::CFileDialogFolders(fs::path home_folder) : home_(std::move(home_folder)) {}

std::string CFileDialogFolders::KindOf(const FileDialogRequest& request) {
  return request.filter.empty() ? request.default_suffix : request.filter;
}

fs::path CFileDialogFolders::StartFolder(const FileDialogRequest& request) const {
  const auto last = last_.find(KindOf(request));
  if (last != last_.end() && IsFolder(last->second)) return last->second;
  if (IsFolder(request.initial_folder)) return request.initial_folder;
  return home_;
}

// A bare file name has no parent path and leaves the remembered folder unchanged.
void CFileDialogFolders::Remember(const FileDialogRequest& request, const fs::path& file) {
  const fs::path folder = file.parent_path();
  if (!folder.empty()) last_[KindOf(request)] = folder;
}
