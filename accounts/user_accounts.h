#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "accounts/password_hash.h"
#include "base/prompt_service.h"
#include "storage/user_info_table.h"

// What the login dialog does with the accounts: log in, register, delete.
// Every refusal is told through the prompt service with the dialog's own
// texts; the dialog only moves values and list items. Names are checked
// (CheckUserName) at every use, so a row whose name is no safe folder name
// can neither log in nor delete a folder.
class CUserAccounts {
 public:
  CUserAccounts(std::filesystem::path program_folder, IPromptService& prompt, IErrorSink& sink,
                int hash_iterations = kDefaultPasswordIterations);

  // The accounts in table order, as the user list shows them.
  const std::vector<UserRecord>& Accounts() const { return accounts_; }

  // Logs the selected user in (nullopt: no selection). True when the login
  // dialog may close with OK; UserName() and Path() (the user's database)
  // are then set. A plain stored password is replaced by its hashed form.
  // A user database the program cannot use refuses the login
  // (kUnusableDatabaseText) and leaves every file as it was.
  bool Login(const std::optional<std::string>& selected, const std::string& typed_password);

  // The checks of the registration dialog's OK, in order; true when it may
  // close.
  bool CheckRegistration(const std::string& name, const std::string& password,
                         const std::string& confirmation);
  // After the registration dialog closed with OK: the account joins the
  // list (so the name stays taken for this run even if the table write
  // fails) and the table; then the user's folders are made. True when the
  // row was added (the dialog then lists the name).
  bool Register(const std::string& name, const std::string& password);

  // Deletes the selected user after the question; true when done (the
  // dialog then drops the name from its list).
  bool Delete(const std::optional<std::string>& selected, const std::string& typed_password);
  // The closing notice of a deletion, once the dialog has updated its list.
  void TellDeleted();

  const std::string& UserName() const { return user_name_; }
  const std::filesystem::path& Path() const { return path_; }

  // A user database above this size gets a warning at login.
  static constexpr std::uintmax_t kLargeDatabaseBytes = 500ull * 1024 * 1024;

 private:
  const UserRecord* Find(const std::string& name) const;
  bool CheckTypedPassword(const std::optional<std::string>& selected, const std::string& typed,
                          const UserRecord** account);
  bool CheckName(const std::string& name);
  void Tell(const std::string& text, PromptIcon icon, const std::string& caption = "提示");

  std::filesystem::path program_folder_;
  IPromptService& prompt_;
  IErrorSink& sink_;
  int hash_iterations_;
  CUserInfoTable table_;
  std::vector<UserRecord> accounts_;
  std::string user_name_;
  std::filesystem::path path_;
};

// The texts shown for a refused user name.
extern const char* const kUserNameNotAFolderText;
extern const char* const kUserNameTooLongText;
// %s: the user's database file. Shown when it is missing, is no SQLite
// database, fails SQLite's check or lacks a table of the template.
extern const char* const kUnusableDatabaseText;
