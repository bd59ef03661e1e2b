#pragma once

#include <filesystem>
#include <string_view>

#include "base/error_sink.h"

// The folders and files of the user accounts, under the program folder P:
//   P/Kelvora.mdb                       the template database (with "UserInfo")
//   P/Database/<user>/                  the user's folder
//   P/Database/<user>/<user>.mdb        the user's database
//   P/Database/<user>/temp.mdb          the scratch database
//   P/Database/<user>/Video/            recordings
// A user name becomes a folder name, so it is checked (CheckUserName) at
// registration, at login and before a deletion.

// Names of a record are at most 24 bytes, counted as the old double-byte
// encoding did (2 for a non-ASCII character).
constexpr int kMaxUserNameBytes = 24;

enum class UserNameCheck {
  kOk,
  kNotAFolderName,  // empty, only blanks, ".", "..", or a character no folder name may hold
  kTooLong,         // more than 24 bytes
};

// Refuses a name that is not usable as exactly one folder name on every
// system the databases travel to: empty or only blanks, "." or "..", a
// control character, or one of / \ : * ? " < > |.
UserNameCheck CheckUserName(std::string_view name);

std::filesystem::path TemplateDatabasePath(const std::filesystem::path& program_folder);
std::filesystem::path DatabaseFolderPath(const std::filesystem::path& program_folder);
// Only for names that passed CheckUserName.
std::filesystem::path UserFolderPath(const std::filesystem::path& program_folder,
                                     std::string_view name);
std::filesystem::path UserDatabasePath(const std::filesystem::path& program_folder,
                                       std::string_view name);

enum class UserFoldersResult { kReady, kTemplateMissing, kFailed };

// Makes the user's folder and its "Video" folder (0700), then the user's
// database and "temp.mdb" as copies of the template with "UserInfo"
// emptied. Existing files are never replaced. With no template nothing is
// made (kTemplateMissing; the caller tells the operator). Copy failures have
// been reported through the sink.
UserFoldersResult CreateUserFolders(const std::filesystem::path& program_folder,
                                    std::string_view name, IErrorSink& sink);

// Deletes a folder with everything below it. Links are removed as links and
// never followed, so nothing outside the folder is touched. Entries that
// cannot be deleted stay (with the folders holding them). False when the
// folder cannot be listed.
bool DeleteDirectoryTree(const std::filesystem::path& folder);

// Deletes the folder of user `name`: only P/Database/<name>, only for a name
// that passes CheckUserName, and only when that entry is a real folder (a
// link in its place is removed as a link). True when nothing is left of it.
bool DeleteUserFolder(const std::filesystem::path& program_folder, std::string_view name);
