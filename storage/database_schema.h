#pragma once

#include <filesystem>

#include "base/error_sink.h"

// The tables of the program's databases. A user's database and its scratch
// copy "temp.mdb" are copies of the template database "Kelvora.mdb", so the
// schema is written here once, for all of them.
//
// Columns are spelled as the stored files have always spelled them
// ("FiledName", "Discription", "Continues"). Autonumber keys never reuse an
// id; long-binary columns are BLOBs, where NULL and zero length both mean no
// data. No column is NOT NULL and none has a default, except
// "WhiteNoiseSignal"."Interval" (0), which rows written by the program rely
// on because they never write it.

// Table "RunningTrackPart": the points, episodes and speeds of a test that
// is still running, stored as they are gathered (tracking/track_manager.h).
// One row per piece of one set: "TrackRecordID" (the test's row in
// "TrackRecord"), "SetColumn" (the set column the piece belongs to:
// "TrackSet", "MouseStateSet" or "SpeedSet"), "FirstRecord" (the index in
// the set of its first record) and "Records" (the records, laid out as in
// the set column but without the count). A test that ends folds its pieces
// into its row and deletes them; pieces still there belong to a test that a
// crash interrupted. The statements create the table and its index when
// they are missing, for databases made from an older template.
extern const char kRunningTrackPartSchema[];

// Creates a fresh template database at `path` holding every table, with an
// empty "UserInfo". The file is created with mode 0600 and must not exist
// yet. Reports the failure's description and returns false on failure; a
// partly written file is removed.
bool CreateTemplateDatabase(const std::filesystem::path& path, IErrorSink& sink);

// True when the file at `path` opens as an SQLite database (read-write, never
// created, links not followed), passes SQLite's own check of its pages and
// holds every table of the template. A rollback that a crashed write left
// to do is done by the open, as at any open; nothing else is written.
bool IsUsableDatabase(const std::filesystem::path& path);

enum class DatabaseCopyResult {
  kCreated,          // the copy was made
  kAlreadyExists,    // `target` existed and was left untouched
  kTemplateMissing,  // no template file; nothing was made or reported
  kFailed,           // the failure's description was reported; nothing was left behind
};

// Makes a user's database (or "temp.mdb") at `target` as a copy of the
// template with table "UserInfo" emptied, so no account or password hash
// travels with it. The copy is mode 0600 and appears under its final name
// only when complete; an existing file is never replaced.
DatabaseCopyResult CreateDatabaseFromTemplate(const std::filesystem::path& template_path,
                                              const std::filesystem::path& target,
                                              IErrorSink& sink);
