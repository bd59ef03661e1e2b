#pragma once

#include <filesystem>
#include <string>

// Prepares the program folder (see ProgramFolder()) before anything reads
// it. A folder that does not exist yet is created (0700); a folder without
// "Kelvora.mdb" gets a copy of the template database that the build or the
// install put beside the executable (0600). An existing file is never
// replaced, so the accounts and experiments in it survive every rebuild.
struct ProgramFolderSetUp {
  enum class Result {
    kReady,       // the folder holds Kelvora.mdb
    kNoDatabase,  // neither the folder nor the executable's folder has one
    kFailed,      // the folder or the copy could not be made; see `message`
  };
  Result result = Result::kFailed;
  // For kFailed: what could not be done, where, and the system's reason.
  std::string message;
  // For kReady: the folder had been in use (it holds "Database" or
  // "config.ini") but had lost its "Kelvora.mdb", which is now a fresh copy
  // of the template: the list of accounts starts empty. The caller says so
  // (kAccountsStartedAnewText).
  bool accounts_started_anew = false;
};

// %s: the program folder.
inline constexpr const char* kAccountsStartedAnewText =
    "程序文件夹%s中的用户帐户数据库Kelvora.mdb不存在, 已按模板重新建立, 用户列表从空开始。"
    "原有用户的数据仍在Database文件夹中, 以原用户名重新注册即可继续使用";

ProgramFolderSetUp SetUpProgramFolder(const std::filesystem::path& program_folder,
                                      const std::filesystem::path& template_database);

// Why a lock file cannot be made in `folder`: the system's reason for a
// failed attempt to create a file there, or an empty text when a file can
// be created after all.
std::string FolderWriteFailure(const std::filesystem::path& folder);

// Removes the temporary files that a save killed half-way leaves directly
// in `folder`: ".save-<pid>-<n>-<n>.tmp" of workbooks, ".<name>.XXXXXX" of
// experiment files, INI files and databases (".kelvora", ".ini", ".mdb"),
// and ".temp.kelvora.new". Only regular files of exactly those names go;
// links and folders are never touched. The number removed.
int RemoveLeftoverTempFiles(const std::filesystem::path& folder);
