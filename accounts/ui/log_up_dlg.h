#pragma once

#include <QDialog>

#include <filesystem>
#include <memory>

#include "accounts/password_hash.h"
#include "accounts/user_accounts.h"
#include "base/prompt_error_sink.h"

class CListBoxEx;
class CTexturedButton;
class QLineEdit;

// The login dialog "用户登录": pick a user, type the password and log in;
// register a new user (CUserRegDlg) or delete the selected one with its
// folder. Ends with Accepted after a login (UserName(), DatabasePath()) or
// Rejected when closed.
//
// Child object names, for tests: "users", "password", "login", "register",
// "delete".
class CLogUpDlg final : public QDialog {
  Q_OBJECT

 public:
  CLogUpDlg(const std::filesystem::path& program_folder, QWidget* parent = nullptr,
            int hash_iterations = kDefaultPasswordIterations);
  ~CLogUpDlg() override;

  const std::string& UserName() const { return accounts_->UserName(); }
  // The user's database after a login.
  const std::filesystem::path& DatabasePath() const { return accounts_->Path(); }

  CListBoxEx* UserList() const { return users_; }
  QLineEdit* PasswordEdit() const { return password_; }

 private:
  void OnLogin();
  void OnRegister();
  void OnDelete();
  std::optional<std::string> Selected() const;

  std::unique_ptr<CPromptErrorSink> sink_;
  std::unique_ptr<CUserAccounts> accounts_;
  CListBoxEx* users_;
  QLineEdit* password_;
  CTexturedButton* login_;
  CTexturedButton* register_;
  CTexturedButton* delete_;
};

// The registration dialog "注册": name, password and confirmation; its OK
// runs the account checks and closes only when they pass.
//
// Child object names: "name", "password", "confirmation", "ok", "cancel".
class CUserRegDlg final : public QDialog {
  Q_OBJECT

 public:
  CUserRegDlg(CUserAccounts& accounts, QWidget* parent = nullptr);

  std::string Name() const;
  std::string Password() const;

 private:
  void OnOk();

  CUserAccounts& accounts_;
  QLineEdit* name_;
  QLineEdit* password_;
  QLineEdit* confirmation_;
};
