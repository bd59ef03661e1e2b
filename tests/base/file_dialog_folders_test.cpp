// Where file dialogs start, over real folders of a temporary tree.

#include "base/file_dialog_folders.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// An empty initial_folder, the default, stands for a request that names no folder.
FileDialogRequest Request(const char* filter, const fs::path& folder = {}) {
  FileDialogRequest request;
  request.filter = filter;
  request.initial_folder = folder;
  return request;
}

TEST(FileDialogFolders, TheLastFolderOfTheSameKindElseTheRequestsElseHome) {
  CTempDir tree;
  const fs::path home = tree.path() / "home";
  const fs::path videos = tree.path() / "videos";
  const fs::path user = tree.path() / "user";
  const fs::path gone = tree.path() / "gone";
  for (const fs::path& folder : {home, videos, user, gone}) fs::create_directories(folder);
  CFileDialogFolders folders(home);
  const char* const avi = "avi file(*.avi)";
  const char* const xls = "excel file(*.xls)";

  EXPECT_EQ(folders.StartFolder(Request(avi)), home) << "no folder named, none used yet";
  EXPECT_EQ(folders.StartFolder(Request(xls, user)), user);
  // The folder named here was never created, so the request's choice is passed over and home is
  // used.
  EXPECT_EQ(folders.StartFolder(Request(avi, tree.path() / "missing")), home);

  // Remember is given the chosen file and keeps the folder it is in, under the request's filter.
  // The file itself need not exist: neither of these two is ever created.
  folders.Remember(Request(avi), videos / "demo.avi");
  folders.Remember(Request(xls, user), gone / "table.xls");
  EXPECT_EQ(folders.StartFolder(Request(avi)), videos);
  EXPECT_EQ(folders.StartFolder(Request(avi, user)), videos) << "the last used comes first";
  // fs::remove deletes a folder only when it is empty, which holds because table.xls was never
  // written.
  fs::remove(gone);
  EXPECT_EQ(folders.StartFolder(Request(xls, user)), user) << "a folder that is gone is passed over";
  EXPECT_EQ(folders.StartFolder(Request("Kelvora File(*.kelvora)")), home) << "another kind";
}

}  // namespace
