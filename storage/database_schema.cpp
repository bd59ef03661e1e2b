#include "storage/database_schema.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every table of the program. Types: text TEXT, 32-bit integers INTEGER,
// single-precision floats REAL (a float survives the round trip through a
// double exactly), long binary BLOB.
constexpr const char kSchema[] = R"sql(
CREATE TABLE "AnimalField" (
  "PlatformName" TEXT,
  "FiledName" TEXT,
  "FieldType" INTEGER,
  "FieldUnit" TEXT,
  "FieldDiscription" TEXT
);
CREATE TABLE "ExperimentResult" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Name" TEXT,
  "Time" TEXT,
  "Discription" TEXT,
  "PlatformName" TEXT,
  "AnimalInfo" BLOB,
  "TrackRecordResult" BLOB
);
CREATE TABLE "PlatformSetting" (
  "PlatformName" TEXT,
  "VideoSourceType" INTEGER,
  "VideoFilePath" TEXT,
  "VideoWidth" INTEGER,
  "VideoHeight" INTEGER,
  "Arithmetic" INTEGER,
  "MobilityThreshold" INTEGER,
  "AreaMobilityThreshold" INTEGER,
  "MouseWidthMin" INTEGER,
  "MouseWidthMax" INTEGER,
  "MouseHeightMin" INTEGER,
  "MouseHeightMax" INTEGER,
  "ElecBandWidthThresh" INTEGER,
  "StateContinuesThresh" INTEGER
);
CREATE TABLE "PlatformChannel" (
  "PlatformName" TEXT,
  "ChannelName" TEXT,
  "HighThreshold" INTEGER,
  "LowThreshold" INTEGER,
  "CalibrationValue" INTEGER,
  "Left" INTEGER,
  "Top" INTEGER,
  "Right" INTEGER,
  "Bottom" INTEGER,
  "ChannelID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "BackGroundPicture" BLOB
);
CREATE TABLE "Ruler" (
  "ChannelID" INTEGER,
  "sx" INTEGER,
  "ex" INTEGER,
  "y" INTEGER
);
CREATE TABLE "TrackRecord" (
  "TrackRecordID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "MouseName" TEXT,
  "VideoSourceType" INTEGER,
  "VideoSourcePath" TEXT,
  "TrackName" TEXT,
  "TrackDate" TEXT,
  "IOPlanName" TEXT,
  "ChannelID" INTEGER,
  "VideoRecord" INTEGER,
  "VideoRecordFileName" TEXT,
  "TrackDuration" REAL,
  "AdaptTime" INTEGER,
  "TrackSet" BLOB,
  "MouseStateSet" BLOB,
  "SpeedSet" BLOB
);
CREATE TABLE "TrackAnalyze" (
  "TrackAnalyzeID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "TrackRecordID" INTEGER,
  "StartTime" REAL,
  "EndTime" REAL,
  "Distance" REAL,
  "FreezingDuration" REAL,
  "FreezingCount" INTEGER,
  "FreezingLatency" REAL,
  "ImmobilityDuration" REAL,
  "ImmobilityCount" INTEGER,
  "ImmobilityLatency" REAL,
  "MobilityDuration" REAL,
  "MobilityCount" INTEGER,
  "MobilityLatency" REAL
);
-- A track's index rows are read and rewritten together; without this every
-- store of a track would scan the rows of every track of the user.
CREATE INDEX "TrackAnalyzeByTrack" ON "TrackAnalyze" ("TrackRecordID");
CREATE TABLE "IOPlan" (
  "IOPlanName" TEXT,
  "PeriodTime" INTEGER,
  "PeriodCount" INTEGER,
  "VoiceSignal" TEXT,
  "LightSignal" TEXT,
  "ElectricSignal" TEXT,
  "WhiteNoiseSignal" TEXT
);
CREATE TABLE "VoiceSignal" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Start" INTEGER,
  "Continues" INTEGER,
  "Intensity" INTEGER,
  "Interval" INTEGER,
  "Frequency" INTEGER
);
CREATE TABLE "OpticalSignal" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Start" INTEGER,
  "Continues" INTEGER,
  "Intensity" INTEGER,
  "Interval" INTEGER
);
CREATE TABLE "ElectricSignal" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Start" INTEGER,
  "Continues" INTEGER,
  "Intensity" INTEGER,
  "Interval" INTEGER
);
CREATE TABLE "WhiteNoiseSignal" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Start" INTEGER,
  "Continues" INTEGER,
  "Intensity" INTEGER,
  "Interval" INTEGER DEFAULT 0
);
CREATE TABLE "UserInfo" (
  "UserName" TEXT,
  "Password" TEXT
);
)sql";

}  // namespace

// Not part of kSchema: databases made from an older template do not hold it,
// and the program adds it to them when it first needs it. Everything that
// checks a database against the template looks at kSchema alone.
const char kRunningTrackPartSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS "RunningTrackPart" (
  "PartID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "TrackRecordID" INTEGER,
  "SetColumn" TEXT,
  "FirstRecord" INTEGER,
  "Records" BLOB
);
CREATE INDEX IF NOT EXISTS "RunningTrackPartByTrack" ON "RunningTrackPart" ("TrackRecordID");
)sql";

namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Closes the handle whatever happens; sqlite3_close_v2 accepts null.
struct DbCloser {
  sqlite3* db = nullptr;
  ~DbCloser() { sqlite3_close_v2(db); }
};

// Opens an existing file read-write, never creating it.
bool OpenExisting(const fs::path& path, int flags, DbCloser& handle, std::string& failure) {
  const int rc = sqlite3_open_v2(path.c_str(), &handle.db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc == SQLITE_OK) {
    // Double quotes always name a column here, never a string.
    sqlite3_db_config(handle.db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(handle.db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return true;
  }
  failure = handle.db != nullptr ? sqlite3_errmsg(handle.db) : sqlite3_errstr(rc);
  return false;
}

bool Exec(sqlite3* db, const char* sql, std::string& failure) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return true;
  failure = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return false;
}

// A new empty file of mode 0600 that did not exist before; an empty file is
// a valid empty SQLite database.
bool CreateEmptyPrivateFile(const fs::path& path, std::string& failure) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    failure = path.string() + ": " + ErrnoText(errno);
    return false;
  }
  const bool ok = ::fchmod(fd, 0600) == 0;
  if (!ok) failure = path.string() + ": " + ErrnoText(errno);
  ::close(fd);
  return ok;
}

void RemoveWithJournal(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  fs::remove(fs::path(path.string() + "-journal"), ignored);
}

bool WriteSchema(const fs::path& path, std::string& failure) {
  DbCloser handle;
  if (!OpenExisting(path, SQLITE_OPEN_READWRITE, handle, failure)) return false;
  if (!Exec(handle.db, "BEGIN", failure)) return false;
  if (!Exec(handle.db, kSchema, failure) || !Exec(handle.db, kRunningTrackPartSchema, failure) ||
      !Exec(handle.db, "COMMIT", failure)) {
    std::string ignored;
    Exec(handle.db, "ROLLBACK", ignored);
    return false;
  }
  const int rc = sqlite3_close(handle.db);
  handle.db = nullptr;
  if (rc != SQLITE_OK) {
    failure = sqlite3_errstr(rc);
    return false;
  }
  return true;
}

// Copies the template into the empty file at `copy` and empties "UserInfo".
// secure_delete overwrites the deleted rows, and VACUUM rebuilds the file
// without the free pages the copy took over from the template (rows deleted
// there earlier, by a writer that left them in place), so no password hash
// stays anywhere in the copy.
bool FillCopy(const fs::path& template_path, const fs::path& copy, std::string& failure) {
  DbCloser source;
  DbCloser target;
  if (!OpenExisting(template_path, SQLITE_OPEN_READONLY, source, failure)) return false;
  if (!OpenExisting(copy, SQLITE_OPEN_READWRITE, target, failure)) return false;
  sqlite3_busy_timeout(source.db, 2000);
  sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", source.db, "main");
  if (backup == nullptr) {
    failure = sqlite3_errmsg(target.db);
    return false;
  }
  const int step = sqlite3_backup_step(backup, -1);
  const int finish = sqlite3_backup_finish(backup);
  if (step != SQLITE_DONE || finish != SQLITE_OK) {
    failure = sqlite3_errmsg(target.db);
    if (failure.empty() || finish == SQLITE_OK) failure = sqlite3_errstr(step);
    return false;
  }
  if (!Exec(target.db, R"(PRAGMA secure_delete = ON; DELETE FROM "UserInfo"; VACUUM;)",
            failure)) {
    return false;
  }
  const int rc = sqlite3_close(target.db);
  target.db = nullptr;
  if (rc != SQLITE_OK) {
    failure = sqlite3_errstr(rc);
    return false;
  }
  return true;
}

// Gives the finished copy its final name without ever replacing a file.
// Returns 0, or the errno of the failure (EEXIST when the name is taken).
int MoveIntoPlaceNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without renameat2: a hard link also fails on a taken name.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// The names of the template's tables, read from the schema itself.
std::vector<std::string> SchemaTableNames() {
  std::vector<std::string> names;
  DbCloser memory;
  std::string failure;
  if (sqlite3_open(":memory:", &memory.db) != SQLITE_OK || !Exec(memory.db, kSchema, failure)) {
    return names;
  }
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(memory.db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1,
                         &select, nullptr) != SQLITE_OK) {
    return names;
  }
  while (sqlite3_step(select) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    // SQLite's own bookkeeping table of the autonumber keys.
    if (name != nullptr && std::string_view(name) != "sqlite_sequence") names.emplace_back(name);
  }
  sqlite3_finalize(select);
  return names;
}

// The first column of the first row of `sql`; empty when there is none.
std::string FirstText(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  std::string text;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    if (const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) {
      text = value;
    }
  }
  sqlite3_finalize(statement);
  return text;
}

}  // namespace

bool IsUsableDatabase(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
  DbCloser handle;
  std::string failure;
  if (!OpenExisting(path, SQLITE_OPEN_READWRITE, handle, failure)) return false;
  sqlite3_busy_timeout(handle.db, 2000);
  if (FirstText(handle.db, "PRAGMA quick_check") != "ok") return false;
  const std::vector<std::string> tables = SchemaTableNames();
  if (tables.empty()) return false;
  for (const std::string& table : tables) {
    sqlite3_stmt* find = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(handle.db,
                           "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                           &find, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(find, 1, table.c_str(), -1, SQLITE_TRANSIENT);
      found = sqlite3_step(find) == SQLITE_ROW;
    }
    sqlite3_finalize(find);
    if (!found) return false;
  }
  return true;
}

bool CreateTemplateDatabase(const fs::path& path, IErrorSink& sink) {
  std::string failure;
  if (!CreateEmptyPrivateFile(path, failure)) {
    sink.Report(failure);
    return false;
  }
  if (!WriteSchema(path, failure)) {
    RemoveWithJournal(path);
    sink.Report(failure);
    return false;
  }
  return true;
}

DatabaseCopyResult CreateDatabaseFromTemplate(const fs::path& template_path,
                                              const fs::path& target, IErrorSink& sink) {
  std::error_code ec;
  if (!fs::is_regular_file(template_path, ec)) return DatabaseCopyResult::kTemplateMissing;
  if (fs::exists(fs::symlink_status(target, ec))) return DatabaseCopyResult::kAlreadyExists;

  // Built under a hidden name in the target's folder, then moved into place.
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"))
                            .string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    sink.Report(pattern + ": " + ErrnoText(errno));
    return DatabaseCopyResult::kFailed;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  const fs::path scratch = pattern;

  std::string failure;
  if (!FillCopy(template_path, scratch, failure)) {
    RemoveWithJournal(scratch);
    sink.Report(failure);
    return DatabaseCopyResult::kFailed;
  }
  const int error = MoveIntoPlaceNoReplace(scratch, target);
  if (error != 0) {
    RemoveWithJournal(scratch);
    if (error == EEXIST) return DatabaseCopyResult::kAlreadyExists;
    sink.Report(target.string() + ": " + ErrnoText(error));
    return DatabaseCopyResult::kFailed;
  }
  return DatabaseCopyResult::kCreated;
}
