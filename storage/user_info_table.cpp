/*
 * Reads and edits the account rows, opening the table at the start of each operation and giving up
 * with an empty list or false when that fails. The three writers differ only in their SQL and
 * share Run, which binds the name as ?1 and, when one is given, the password as ?2. A statement
 * that fails has its text sent to the connection's sink.
 */
#include "storage/user_info_table.h"

#include <sqlite3.h>

#include "storage/sql_statement.h"

CUserInfoTable::CUserInfoTable(const std::filesystem::path& template_path, IErrorSink& sink)
    : connection_(template_path, sink) {}

std::vector<UserRecord> CUserInfoTable::LoadUsers() {
  std::vector<UserRecord> users;
  if (!connection_.OpenTable("UserInfo")) return users;
  CSqlStatement select(connection_, R"(SELECT "UserName", "Password" FROM "UserInfo" ORDER BY rowid)");
  while (select.Step() == CSqlStatement::kRow) {
    users.push_back({select.Text(0).value_or(""), select.Text(1).value_or("")});
  }
  if (select.Failed()) connection_.Sink().Report(select.ErrorText());
  return users;
}

bool CUserInfoTable::Run(const char* sql, const std::string& first, const std::string* second,
                         bool must_change) {
  if (!connection_.OpenTable("UserInfo")) return false;
  CSqlStatement statement(connection_, sql);
  statement.BindText(1, first);
  if (second != nullptr) statement.BindText(2, *second);
  if (!statement.Run()) {
    connection_.Sink().Report(statement.ErrorText());
    return false;
  }
  // A DELETE or UPDATE whose subquery finds no name still succeeds in SQL but changes 0 rows, so
  // this count is what turns a missing user into false, with nothing reported.
  return !must_change || sqlite3_changes(connection_.Handle()) > 0;
}

bool CUserInfoTable::AddUser(const std::string& name, const std::string& stored_password) {
  return Run(R"(INSERT INTO "UserInfo" ("UserName", "Password") VALUES (?1, ?2))", name,
             &stored_password, true);
}

bool CUserInfoTable::DeleteUser(const std::string& name) {
  return Run(R"(DELETE FROM "UserInfo" WHERE rowid =
                  (SELECT rowid FROM "UserInfo" WHERE "UserName" = ?1 ORDER BY rowid LIMIT 1))",
             name, nullptr, true);
}

bool CUserInfoTable::UpdatePassword(const std::string& name, const std::string& stored_password) {
  return Run(R"(UPDATE "UserInfo" SET "Password" = ?2 WHERE rowid =
                  (SELECT rowid FROM "UserInfo" WHERE "UserName" = ?1 ORDER BY rowid LIMIT 1))",
             name, &stored_password, true);
}
