/*
 * Carries out login, registration and deletion on the user table, the user folders and an
 * in-memory copy of the accounts. The constructor loads that copy once, and later lookups use it,
 * so a change to the table has to be made in the copy as well. Login and Delete share
 * CheckTypedPassword as their gate and touch files or rows only after it has passed. Registration
 * expects CheckRegistration first and Register after it. The user name and path members hold the
 * result of the latest login or deletion attempt that passed the gate.
 */
#include "accounts/user_accounts.h"

#include <algorithm>
#include <system_error>

#include "accounts/user_folders.h"
#include "storage/database_schema.h"

namespace fs = std::filesystem;

const char* const kUserNameNotAFolderText =
    "用户名不能为空, 不能是 \".\" 或 \"..\", 也不能含有 / \\ : * ? \" < > | 等字符";
const char* const kUserNameTooLongText = "用户名不能超过24个字节(一个汉字占两个字节)";
const char* const kUnusableDatabaseText = "用户数据库%s无法打开或已经损坏, 不能登录";

// Members are set up in the order the class declares them: program_folder_ has taken over the
// argument before table_ builds its path from it. The prompt and the sink are kept by reference
// and must outlive this object.
CUserAccounts::CUserAccounts(fs::path program_folder, IPromptService& prompt, IErrorSink& sink,
                             int hash_iterations)
    : program_folder_(std::move(program_folder)),
      prompt_(prompt),
      sink_(sink),
      hash_iterations_(hash_iterations),
      table_(TemplateDatabasePath(program_folder_), sink) {
  accounts_ = table_.LoadUsers();
}

void CUserAccounts::Tell(const std::string& text, PromptIcon icon, const std::string& caption) {
  prompt_.ShowMessage(caption, text, icon);
}

// The pointer leads into accounts_ and is valid only until an account is added or erased.
const UserRecord* CUserAccounts::Find(const std::string& name) const {
  const auto it = std::find_if(accounts_.begin(), accounts_.end(),
                               [&](const UserRecord& r) { return r.user_name == name; });
  return it == accounts_.end() ? nullptr : &*it;
}

bool CUserAccounts::CheckName(const std::string& name) {
  switch (CheckUserName(name)) {
    case UserNameCheck::kOk: return true;
    case UserNameCheck::kNotAFolderName: Tell(kUserNameNotAFolderText, PromptIcon::Warning); break;
    case UserNameCheck::kTooLong: Tell(kUserNameTooLongText, PromptIcon::Warning); break;
  }
  return false;
}

bool CUserAccounts::CheckTypedPassword(const std::optional<std::string>& selected,
                                       const std::string& typed, const UserRecord** account) {
  if (!selected) {
    Tell("请选择用户名", PromptIcon::Information);
    return false;
  }
  *account = Find(*selected);
  // Checked before the comparison, since an empty plain stored value would match an empty typed
  // one.
  if (typed.empty()) {
    Tell("密码为空", PromptIcon::Warning);
    return false;
  }
  // An unknown name and a wrong password get the same message.
  if (*account == nullptr || !CheckPassword((*account)->password, typed)) {
    Tell("用户名与密码不一致", PromptIcon::Warning);
    return false;
  }
  // Comes last, so a row with a refused name fails even with the right password, before its name
  // becomes part of a path.
  return CheckName(*selected);
}

bool CUserAccounts::Login(const std::optional<std::string>& selected, const std::string& typed) {
  const UserRecord* account = nullptr;
  if (!CheckTypedPassword(selected, typed, &account)) return false;
  const std::string name = account->user_name;
  // A program on a database it cannot use would fail at every step with
  // the database's own English texts; the login stops here instead, before
  // anything of the program folder is written.
  const fs::path database = UserDatabasePath(program_folder_, name);
  if (!IsUsableDatabase(database)) {
    std::string text = kUnusableDatabaseText;
    // Replaces the two characters of "%s" with the path.
    text.replace(text.find("%s"), 2, database.string());
    Tell(text, PromptIcon::Warning, "登录");
    return false;
  }
  if (!IsHashedPassword(account->password)) {
    // A legacy plain value: accepted this once, then stored hashed.
    if (auto hashed = HashPassword(typed, hash_iterations_); hashed && table_.UpdatePassword(name, *hashed)) {
      // Reached only once the table has taken the hash, so memory and table agree. If hashing or
      // the update fails, the login still goes on and the plain value is tried for conversion at
      // the next login.
      for (auto& record : accounts_)
        if (record.user_name == name) record.password = *hashed;
    }
  }
  // Set only now, so a refused login leaves the former name and path untouched.
  user_name_ = name;
  path_ = database;
  std::error_code ec;
  const auto size = fs::file_size(path_, ec);
  // The limit is 524288000 bytes; a file of exactly that size gives no notice. If the size cannot
  // be read, the notice is skipped and the login still succeeds.
  if (!ec && size > kLargeDatabaseBytes) {
    Tell("该用户数据库过大,为了提高效率,建议新建一个新的用户名继续实验", PromptIcon::Information,
         "登录");
  }
  return true;
}

bool CUserAccounts::CheckRegistration(const std::string& name, const std::string& password,
                                      const std::string& confirmation) {
  // The first failed check ends the run, so the user sees one message at a time.
  if (Find(name) != nullptr) {
    Tell("该用户名已被注册", PromptIcon::Warning);
    return false;
  }
  if (password == name) {
    Tell("用户名与密码内容不能相同", PromptIcon::Warning);
    return false;
  }
  if (confirmation != password) {
    Tell("两次输入的密码不一致", PromptIcon::Warning);
    return false;
  }
  return CheckName(name);
}

bool CUserAccounts::Register(const std::string& name, const std::string& password) {
  // Repeats the name check for callers that skipped CheckRegistration; it refuses without a
  // message.
  if (CheckUserName(name) != UserNameCheck::kOk) return false;
  const auto hashed = HashPassword(password, hash_iterations_);
  if (!hashed) {
    Tell("无法生成密码, 注册失败", PromptIcon::Error);
    return false;
  }
  accounts_.push_back({name, *hashed});
  if (!table_.AddUser(name, *hashed)) return false;
  // The row is already in the table here, so a missing template brings a warning but the
  // registration still counts.
  if (CreateUserFolders(program_folder_, name, sink_) == UserFoldersResult::kTemplateMissing) {
    prompt_.ShowMessage("Kelvora", "Kelvora.mdb不存在!", PromptIcon::Warning);
  }
  return true;
}

bool CUserAccounts::Delete(const std::optional<std::string>& selected, const std::string& typed) {
  const UserRecord* account = nullptr;
  if (!CheckTypedPassword(selected, typed, &account)) return false;
  // A copy, because the record that `account` points to is erased below.
  const std::string name = account->user_name;
  user_name_ = name;
  // Here the path is the user's folder, while after a login it is the database file.
  path_ = UserFolderPath(program_folder_, name);
  std::string question = "注销用户,目录" + path_.string() +
                         "将被删除,请提前做好备份工作,确认是否立即删除?";
  if (!prompt_.AskYesNo("注销用户", question)) return false;
  // The row goes before the folder: if the table refuses, the files and the list stay as they
  // were.
  if (!table_.DeleteUser(name)) return false;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path_, ec))) DeleteUserFolder(program_folder_, name);
  const auto it = std::find_if(accounts_.begin(), accounts_.end(),
                               [&](const UserRecord& r) { return r.user_name == name; });
  if (it != accounts_.end()) accounts_.erase(it);
  return true;
}

void CUserAccounts::TellDeleted() {
  // Uses the name that Delete stored, as the account itself is gone by now.
  Tell("用户名:" + user_name_ + " 注销成功", PromptIcon::Information, "注销用户");
}
