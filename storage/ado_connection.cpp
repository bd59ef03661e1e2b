#include "storage/ado_connection.h"

#include <sqlite3.h>

#include <utility>

#include "storage/sql_statement.h"

CAdoConnection::CAdoConnection(std::filesystem::path database_path, IErrorSink& sink)
    : path_(std::move(database_path)), sink_(sink) {
  Open();
}

CAdoConnection::~CAdoConnection() { Close(); }

bool CAdoConnection::Open() {
  if (db_ != nullptr) return true;
  sqlite3* db = nullptr;
  // Read-write without create: a missing file must fail, not become an
  // empty database. Links are not followed.
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  std::string failure;
  if (rc != SQLITE_OK) {
    failure = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  } else {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    // A double-quoted name that matches no column would otherwise silently
    // become a string literal; with quoting everywhere that must be an error.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // SQLite opens lazily; reading the schema tells a foreign file apart.
    // The rollback journal keeps a closed database complete in one file.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master; PRAGMA journal_mode=DELETE;",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      failure = sqlite3_errmsg(db);
    } else if (sqlite3_db_readonly(db, "main") != 0) {
      // A write-protected file opens read-only; every write would fail later.
      failure = sqlite3_errstr(SQLITE_READONLY);
    }
  }
  if (!failure.empty()) {
    sqlite3_close(db);
    sink_.Report(failure);
    return false;
  }
  db_ = db;
  return true;
}

void CAdoConnection::Close() {
  if (db_ == nullptr) return;
  // Every statement is finalised by its owner before the connection goes;
  // close_v2 still defers the close safely if one was not.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool CAdoConnection::HasTable(std::string_view table_name) {
  if (db_ == nullptr) return false;
  CSqlStatement find(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  find.BindText(1, table_name);
  return find.Step() == CSqlStatement::kRow;
}

bool CAdoConnection::OpenTable(std::string_view table_name) {
  if (HasTable(table_name)) return true;
  Sink().Report("读取表" + std::string(table_name) + "失败");
  return false;
}

int CAdoConnection::Changes() const { return db_ != nullptr ? sqlite3_changes(db_) : 0; }

long long CAdoConnection::LastInsertId() const {
  return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

std::string CAdoConnection::LastErrorText() const {
  if (db_ == nullptr) return sqlite3_errstr(SQLITE_CANTOPEN);
  return sqlite3_errmsg(db_);
}

std::string QuoteIdentifier(std::string_view identifier) {
  std::string quoted = "\"";
  for (char c : identifier) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}
