#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "storage/ado_connection.h"

struct sqlite3_stmt;

// One prepared statement on a connection. Every sqlite3 result is checked
// here: the first failing call marks the statement as failed, keeps the
// database's description of the error (ErrorText()) and makes every later
// call a no-op that returns failure, so a caller may bind a whole row and
// look at the outcome once, at Run() or Step().
//
// Values always reach SQL as bound parameters (?1, ?2, ... count from 1);
// SQL text is built from constant identifiers only, quoted.
//
// Use:
//   CSqlStatement insert(connection,
//       R"(INSERT INTO "AnimalField" ("PlatformName", "FiledName") VALUES (?1, ?2))");
//   insert.BindText(1, platform);
//   insert.BindText(2, name);
//   if (!insert.Run()) { connection.Sink().Report("保存动物信息异常"); return false; }
//
//   CSqlStatement select(connection,
//       R"(SELECT "FiledName" FROM "AnimalField" WHERE "PlatformName" = ?1 ORDER BY rowid)");
//   select.BindText(1, platform);
//   while (select.Step() == CSqlStatement::kRow) names.push_back(select.Text(0).value_or(""));
//   if (select.Failed()) ...
//
// Text compares with '=' byte for byte, letter case included, and a NULL key
// never matches: the default BINARY collation of SQLite. Columns count from 0.
// The statement is finalised when the object goes (RAII).
class CSqlStatement {
 public:
  enum StepResult { kRow, kDone, kError };
  // The storage class of a value as the database holds it.
  enum ValueType { kNullValue, kIntegerValue, kRealValue, kTextValue, kBlobValue };

  // Prepares the SQL. A statement that cannot be prepared (a missing table,
  // a closed connection) is failed from the start.
  CSqlStatement(CAdoConnection& connection, std::string_view sql);
  ~CSqlStatement();
  CSqlStatement(const CSqlStatement&) = delete;
  CSqlStatement& operator=(const CSqlStatement&) = delete;

  bool BindInt(int index, int value);
  bool BindInt64(int index, std::int64_t value);
  bool BindDouble(int index, double value);
  bool BindText(int index, std::string_view text);
  // Binds `text`, or NULL when there is none.
  bool BindOptionalText(int index, const std::optional<std::string>& text);
  // Zero-length data is bound as a zero-length blob, not NULL.
  bool BindBlob(int index, const void* data, std::size_t size);
  bool BindNull(int index);

  // Runs one step: kRow when a row is ready to read, kDone at the end,
  // kError when the statement failed (now or earlier).
  StepResult Step();
  // Steps to the end (an INSERT, UPDATE, DELETE); true when it got there.
  // Rows a statement yields on the way are skipped.
  bool Run();
  // Makes the statement ready to run again with new bindings (bindings are
  // cleared). Does not clear an earlier failure.
  bool Reset();

  // Readers of the current row (after Step() gave kRow).
  bool IsNull(int column) const;
  // The value's storage class; ask before reading the value, since a read
  // of another type may convert it.
  ValueType Type(int column) const;
  int Int(int column, int null_value = 0) const;
  std::int64_t Int64(int column, std::int64_t null_value = 0) const;
  double Double(int column, double null_value = 0.0) const;
  // The text, or nothing for NULL.
  std::optional<std::string> Text(int column) const;
  // The bytes of a blob (or of any other value as stored); empty for NULL and
  // zero length alike. Valid until the next Step(), Reset() or destruction.
  std::span<const std::byte> Blob(int column) const;

  bool Failed() const { return failed_; }
  const std::string& ErrorText() const { return error_text_; }

 private:
  bool Check(int result, int expected);
  bool Fail(std::string text);

  CAdoConnection& connection_;
  sqlite3_stmt* stmt_ = nullptr;
  bool failed_ = false;
  std::string error_text_;
};

// A scoped transaction: several rows written together (a plan with its
// signals, a track with its sets and index rows, a platform with its
// channels) are kept all or nothing. Built on savepoints, so transactions
// nest: an operation that is one transaction of its own may run inside a
// caller's larger one, and is then kept or dropped with it.
//
//   CSqlTransaction transaction(connection);
//   if (!transaction.Ok()) return false;
//   ... statements ...
//   if (!transaction.Commit()) return false;   // the destructor rolls back otherwise
class CSqlTransaction {
 public:
  explicit CSqlTransaction(CAdoConnection& connection);
  // Rolls back everything since construction unless Commit() succeeded.
  ~CSqlTransaction();
  CSqlTransaction(const CSqlTransaction&) = delete;
  CSqlTransaction& operator=(const CSqlTransaction&) = delete;

  // False when the transaction could not be started.
  bool Ok() const { return active_; }
  // Keeps the changes; false (and everything rolled back) when that fails.
  bool Commit();
  // Drops the changes now.
  void Rollback();
  // The database's description of the last failure.
  const std::string& ErrorText() const { return error_text_; }

 private:
  bool Execute(const std::string& sql);

  CAdoConnection& connection_;
  std::string savepoint_;
  bool active_ = false;
  // This savepoint began the connection's transaction (none was open).
  bool outermost_ = false;
  std::string error_text_;
};
