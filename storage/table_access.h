#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "storage/ado_connection.h"

// The common shape of a table class: the connection it works through and the
// fixed name of its table. Each operation first checks the table
// (OpenTable(), which reports "读取表%s失败" and fails for a missing table or
// a closed connection), then runs its statements, and on a failed statement
// reports its own fixed text through Report() and returns failure.
//
// Rows are seen in rowid order ("table order"); a single-row search takes
// the lowest rowid that matches.
class CTableAccess {
 public:
  CTableAccess(CAdoConnection& connection, std::string table_name)
      : connection_(connection), table_name_(std::move(table_name)) {}
  virtual ~CTableAccess() = default;
  CTableAccess(const CTableAccess&) = delete;
  CTableAccess& operator=(const CTableAccess&) = delete;

  const std::string& GetTableName() const { return table_name_; }
  const std::filesystem::path& GetDatabasePath() const { return connection_.GetPath(); }

 protected:
  bool OpenTable() { return connection_.OpenTable(table_name_); }
  void Report(const std::string& text) const { connection_.Sink().Report(text); }

  CAdoConnection& connection_;

 private:
  std::string table_name_;
};
