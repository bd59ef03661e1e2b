/*
 * Wraps SQLite statements and savepoints so that errors are remembered and resources released by
 * scope. A statement is prepared in its constructor, bound, then stepped; each result passes
 * through Check, and the first failure stops the later calls. A transaction opens a savepoint, and
 * either Commit releases it or Rollback undoes it, at the latest in the destructor.
 */
#include "storage/sql_statement.h"

#include <sqlite3.h>

#include <utility>

namespace {
// sqlite3_bind_text and _blob bind NULL for a null pointer; empty data must
// stay empty, not NULL.
const char kEmpty[1] = {0};
}  // namespace

CSqlStatement::CSqlStatement(CAdoConnection& connection, std::string_view sql)
    : connection_(connection) {
  if (!connection_.IsOpen()) {
    Fail(sqlite3_errstr(SQLITE_CANTOPEN));
    return;
  }
  // The length is passed because a string_view need not end in a zero byte. With no tail pointer,
  // anything after the first SQL statement is ignored.
  const int rc = sqlite3_prepare_v2(connection_.Handle(), sql.data(), static_cast<int>(sql.size()),
                                    &stmt_, nullptr);
  if (!Check(rc, SQLITE_OK)) return;
  // SQLite reports success but gives no statement for blank text or a lone comment, and stepping a
  // null statement would be misuse.
  if (stmt_ == nullptr) Fail("empty statement");
}

// Finalizing a null pointer does nothing, so a statement that was never prepared needs no test.
CSqlStatement::~CSqlStatement() { sqlite3_finalize(stmt_); }

bool CSqlStatement::Fail(std::string text) {
  // Only the first error is kept, since later ones would hide the cause. The constant false lets
  // callers return the result directly.
  if (!failed_) {
    failed_ = true;
    error_text_ = std::move(text);
  }
  return false;
}

bool CSqlStatement::Check(int result, int expected) {
  if (result == expected) return true;
  // The connection's message describes its most recent call, so it has to be fetched before
  // another one is made. Without an open connection the generic text for the code is used.
  const char* message = connection_.IsOpen() ? sqlite3_errmsg(connection_.Handle()) : nullptr;
  return Fail(message != nullptr ? message : sqlite3_errstr(result));
}

bool CSqlStatement::BindInt(int index, int value) {
  if (failed_) return false;
  return Check(sqlite3_bind_int(stmt_, index, value), SQLITE_OK);
}

bool CSqlStatement::BindInt64(int index, std::int64_t value) {
  if (failed_) return false;
  return Check(sqlite3_bind_int64(stmt_, index, value), SQLITE_OK);
}

bool CSqlStatement::BindDouble(int index, double value) {
  if (failed_) return false;
  return Check(sqlite3_bind_double(stmt_, index, value), SQLITE_OK);
}

bool CSqlStatement::BindText(int index, std::string_view text) {
  if (failed_) return false;
  const char* data = text.empty() ? kEmpty : text.data();
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
  // before Step.
  return Check(sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
               SQLITE_OK);
}

bool CSqlStatement::BindOptionalText(int index, const std::optional<std::string>& text) {
  return text ? BindText(index, *text) : BindNull(index);
}

bool CSqlStatement::BindBlob(int index, const void* data, std::size_t size) {
  if (failed_) return false;
  const void* bytes = size == 0 || data == nullptr ? kEmpty : data;
  return Check(sqlite3_bind_blob64(stmt_, index, bytes, size, SQLITE_TRANSIENT), SQLITE_OK);
}

bool CSqlStatement::BindNull(int index) {
  if (failed_) return false;
  return Check(sqlite3_bind_null(stmt_, index), SQLITE_OK);
}

CSqlStatement::StepResult CSqlStatement::Step() {
  if (failed_) return kError;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return kRow;
  if (rc == SQLITE_DONE) return kDone;
  // Neither row nor done is left here, so this check fails and records the error text.
  Check(rc, SQLITE_DONE);
  return kError;
}

bool CSqlStatement::Run() {
  for (;;) {
    const StepResult result = Step();
    if (result == kDone) return true;
    if (result == kError) return false;
  }
}

bool CSqlStatement::Reset() {
  if (failed_) return false;
  // Resetting alone keeps the old bindings; clearing them turns every parameter to NULL, so a
  // value left unbound in the next run cannot repeat the previous row's.
  if (!Check(sqlite3_reset(stmt_), SQLITE_OK)) return false;
  return Check(sqlite3_clear_bindings(stmt_), SQLITE_OK);
}

bool CSqlStatement::IsNull(int column) const {
  // A statement that failed to prepare reads as NULL, which gives the readers built on this test
  // their default instead of a null handle.
  return stmt_ == nullptr || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

CSqlStatement::ValueType CSqlStatement::Type(int column) const {
  if (stmt_ == nullptr) return kNullValue;
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return kIntegerValue;
    case SQLITE_FLOAT:
      return kRealValue;
    case SQLITE_TEXT:
      return kTextValue;
    case SQLITE_BLOB:
      return kBlobValue;
    default:
      return kNullValue;
  }
}

int CSqlStatement::Int(int column, int null_value) const {
  return IsNull(column) ? null_value : sqlite3_column_int(stmt_, column);
}

std::int64_t CSqlStatement::Int64(int column, std::int64_t null_value) const {
  return IsNull(column) ? null_value : sqlite3_column_int64(stmt_, column);
}

double CSqlStatement::Double(int column, double null_value) const {
  return IsNull(column) ? null_value : sqlite3_column_double(stmt_, column);
}

std::optional<std::string> CSqlStatement::Text(int column) const {
  if (IsNull(column)) return std::nullopt;
  // Asking for the text first may convert the value to UTF-8, so the byte count must follow to
  // match it. Using that count also keeps zero bytes inside the text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (text == nullptr || size <= 0) return std::string();
  return std::string(text, static_cast<std::size_t>(size));
}

std::span<const std::byte> CSqlStatement::Blob(int column) const {
  if (IsNull(column)) return {};
  // The pointer first, then the size: the documented order.
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  return {static_cast<const std::byte*>(data), static_cast<std::size_t>(size)};
}

CSqlTransaction::CSqlTransaction(CAdoConnection& connection) : connection_(connection) {
  if (!connection_.IsOpen()) {
    error_text_ = sqlite3_errstr(SQLITE_CANTOPEN);
    return;
  }
  // Autocommit is on only while no transaction is open. It must be read before SAVEPOINT, which
  // would itself turn it off.
  outermost_ = sqlite3_get_autocommit(connection_.Handle()) != 0;
  // A fresh number gives nested transactions distinct names, so each releases or rolls back its
  // own savepoint.
  savepoint_ = QuoteIdentifier("kelvora_" + std::to_string(connection_.NextSavepointNumber()));
  active_ = Execute("SAVEPOINT " + savepoint_);
}

CSqlTransaction::~CSqlTransaction() { Rollback(); }

bool CSqlTransaction::Execute(const std::string& sql) {
  if (!connection_.IsOpen()) {
    // Closed meanwhile: closing has rolled back whatever was open.
    error_text_ = sqlite3_errstr(SQLITE_CANTOPEN);
    return false;
  }
  char* message = nullptr;
  const int rc = sqlite3_exec(connection_.Handle(), sql.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return true;
  error_text_ = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return false;
}

bool CSqlTransaction::Commit() {
  if (!active_) return false;
  // Releasing an inner savepoint only merges its changes into the enclosing transaction, which can
  // still drop them; releasing the outermost one commits.
  if (Execute("RELEASE " + savepoint_)) {
    active_ = false;
    return true;
  }
  Rollback();
  return false;
}

void CSqlTransaction::Rollback() {
  if (!active_) return;
  // Cleared first, so the destructor or a second call does not roll back again.
  active_ = false;
  // Some errors (disk full, out of memory) have already rolled the whole
  // transaction back; the savepoint is then gone and these fail harmlessly.
  const std::string kept_error = error_text_;
  // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE then removes it.
  Execute("ROLLBACK TO " + savepoint_);
  Execute("RELEASE " + savepoint_);
  if (outermost_ && connection_.IsOpen() && sqlite3_get_autocommit(connection_.Handle()) == 0) {
    // Releasing the outermost savepoint is a commit, and after a failed
    // commit (another connection still reading the file) it fails the same
    // way. The transaction must not stay open: every later write would
    // join it and never reach the file.
    Execute("ROLLBACK");
  }
  // The cleanup statements may have overwritten the text, so the error that led here, such as a
  // failed commit, is put back.
  if (!kept_error.empty()) error_text_ = kept_error;
}
