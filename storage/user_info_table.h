#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "storage/ado_connection.h"

// One account as the login dialogs hold it.
struct UserRecord {
  std::string user_name;  // at most 24 bytes (see CheckUserName)
  std::string password;   // the stored value (accounts/password_hash.h)
};

// Table "UserInfo" of the template database: the accounts, reached through a
// connection of its own to the template (not the user's database). Names
// compare byte for byte, letter case included; "the first" row is the one of
// lowest rowid. A failing operation reports the database's description of
// the error through the sink and returns false (LoadUsers: what it had read).
class CUserInfoTable {
 public:
  CUserInfoTable(const std::filesystem::path& template_path, IErrorSink& sink);

  bool IsOpen() const { return connection_.IsOpen(); }
  std::vector<UserRecord> LoadUsers();
  // Appends a row; `stored_password` is already in its stored form.
  bool AddUser(const std::string& name, const std::string& stored_password);
  // Deletes the first row with that name; false when there is none.
  bool DeleteUser(const std::string& name);
  // Rewrites "Password" of the first row with that name.
  bool UpdatePassword(const std::string& name, const std::string& stored_password);

 private:
  bool Run(const char* sql, const std::string& first, const std::string* second, bool must_change);

  CAdoConnection connection_;
};
