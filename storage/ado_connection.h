#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error_sink.h"

struct sqlite3;

// The one open connection to a user's database (or, for the accounts, to the
// template database). Every database is a single SQLite 3 file; the program
// never creates one through a connection: the file is opened read-write
// without create, so a missing or foreign file fails here.
//
// Failures are told twice: the text the operator must see goes to the error
// sink given at construction, and the call returns false. Table classes use
// the same sink (Sink()) for their own texts.
//
// Use:
//   CAdoConnection connection(path, sink);      // opens; IsOpen() tells
//   if (!connection.OpenTable("AnimalField"))   // reports "读取表AnimalField失败"
//     return false;
//   CSqlStatement select(connection, R"(SELECT "FiledName" FROM "AnimalField" ...)");
//
// Statements and transactions: storage/sql_statement.h. Not thread-safe: one
// thread (the UI thread) uses a connection.
class CAdoConnection {
 public:
  // Stores the path and opens the file. A failed open has reported the
  // database's own description of the error; every later table operation
  // then fails in turn with its own text.
  CAdoConnection(std::filesystem::path database_path, IErrorSink& sink);
  ~CAdoConnection();
  CAdoConnection(const CAdoConnection&) = delete;
  CAdoConnection& operator=(const CAdoConnection&) = delete;

  // Opens the file read-write (never created, links not followed) and checks
  // that it is an SQLite database. True when open. Reports the error's
  // description on failure. Opening an open connection does nothing.
  bool Open();
  bool IsOpen() const { return db_ != nullptr; }
  void Close();

  // True when the connection is open and the table exists. Otherwise reports
  // "读取表%s失败" with the table name and returns false.
  bool OpenTable(std::string_view table_name);

  // True when the table exists; reports nothing.
  bool HasTable(std::string_view table_name);

  // Rows changed by the last INSERT, UPDATE or DELETE; 0 when not open.
  int Changes() const;
  // The rowid (autonumber) of the last row added; 0 when not open.
  long long LastInsertId() const;

  // The database's description of the last failed call on this connection.
  std::string LastErrorText() const;

  const std::filesystem::path& GetPath() const { return path_; }
  IErrorSink& Sink() const { return redirect_ != nullptr ? *redirect_ : sink_; }

  // While one lives, the texts of the connection's operations go to `sink`
  // in place of the connection's own, for a caller that tells the operator
  // once, in its own words, of a batch that failed.
  class CSinkRedirect {
   public:
    CSinkRedirect(CAdoConnection& connection, IErrorSink& sink)
        : connection_(connection), previous_(connection.redirect_) {
      connection_.redirect_ = &sink;
    }
    ~CSinkRedirect() { connection_.redirect_ = previous_; }
    CSinkRedirect(const CSinkRedirect&) = delete;
    CSinkRedirect& operator=(const CSinkRedirect&) = delete;

   private:
    CAdoConnection& connection_;
    IErrorSink* previous_;
  };
  sqlite3* Handle() const { return db_; }

  // Used by CSqlTransaction to name nested savepoints.
  int NextSavepointNumber() { return ++savepoint_number_; }

 private:
  std::filesystem::path path_;
  IErrorSink& sink_;
  IErrorSink* redirect_ = nullptr;
  sqlite3* db_ = nullptr;
  int savepoint_number_ = 0;
};

// An SQL identifier in double quotes, inner quotes doubled: "Left" stays a
// column name even where it is a keyword.
std::string QuoteIdentifier(std::string_view identifier);
