#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "storage/ado_connection.h"
#include "tests/support/recording_error_sink.h"
#include "tests/support/temp_dir.h"

// A fresh template database "test.mdb" in a temporary folder, with a
// recording sink and an open connection to it: the fixture of every table
// class test.
class CTestDatabase {
 public:
  CTestDatabase();

  CAdoConnection& connection() { return *connection_; }
  const std::filesystem::path& path() const { return path_; }
  const CTempDir& folder() const { return folder_; }

  // Runs SQL directly on the file through the connection, for setting up
  // rows a table class would not write (NULL columns, foreign values) and
  // for reading back what was stored. Fails the current test on an error.
  void Exec(const std::string& sql);
  // The first column of the first row as text ("NULL" for NULL, "<none>"
  // when there is no row).
  std::string QueryText(const std::string& sql);
  // The number of rows the query yields.
  int CountRows(const std::string& sql);

  CRecordingErrorSink sink;

 private:
  CTempDir folder_;
  std::filesystem::path path_;
  std::unique_ptr<CAdoConnection> connection_;
};
