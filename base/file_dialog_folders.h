#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "base/prompt_service.h"

// Where the program's file dialogs start: in the folder of the file last
// chosen for the same kind of file (the same filter) in this run, else in
// the folder the request names, else in the home folder; never in the
// program's working folder. A folder that no longer exists is passed over.
class CFileDialogFolders {
 public:
  explicit CFileDialogFolders(std::filesystem::path home_folder);

  std::filesystem::path StartFolder(const FileDialogRequest& request) const;
  // The operator chose `file` in a dialog made for `request`.
  void Remember(const FileDialogRequest& request, const std::filesystem::path& file);

 private:
  static std::string KindOf(const FileDialogRequest& request);

  std::filesystem::path home_;
  std::map<std::string, std::filesystem::path> last_;  // by kind of file
};
