#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "storage/table_access.h"

// The set columns of table "TrackRecord" a piece of a running test belongs
// to.
enum class StoredSetColumn { kTrackSet, kMouseStateSet, kSpeedSet };

// The three sets a running test's pieces make, each laid out as its set
// column (model/track_sets.h): the count, then the records; empty when the
// pieces hold no record of that set.
struct SAssembledSets {
  std::vector<std::byte> track_set;
  std::vector<std::byte> mouse_state_set;
  std::vector<std::byte> speed_set;
};

// Table "RunningTrackPart" (see storage/database_schema.h): the pieces of
// the sets of the tests that are running, stored as they are gathered, so
// that a store costs what was gathered since the last one and not what the
// test holds by then. SQLite keeps a long value as a chain of pages that is
// walked from its start, and rewrites a row whole when any column of it
// changes, so neither appending to a set column nor rewriting it stays
// cheap as a test of hours grows; rows of a few kilobytes each do.
//
// Pieces of one set are taken in the order they were stored; each starts at
// the index of its first record, so a piece that starts before the end of
// the ones before it replaces their records from there on (the last
// episode of a state set grows until the next one begins).
class CRunningTrackPartTable : public CTableAccess {
 public:
  static constexpr char kTableName[] = "RunningTrackPart";
  static constexpr const char* kWriteFailedText = "保存测试中途数据异常";
  static constexpr const char* kReadFailedText = "读取测试中途数据异常";

  explicit CRunningTrackPartTable(CAdoConnection& connection);

  // Stores `records` (whole records of the column's layout) as records
  // first_record on of the set of row `track_record_id`. Adds the table to
  // a database that lacks it. kWriteFailedText on a failure.
  bool AddPart(int track_record_id, StoredSetColumn column, int first_record,
               std::span<const std::byte> records);
  // Deletes the row's pieces; true also when there are none or no table.
  // kWriteFailedText on a failure.
  bool DeleteParts(int track_record_id);
  // True when the row has pieces; false when it has none or there is no
  // table. A failed question is reported (kReadFailedText) and answers
  // false.
  bool HasParts(int track_record_id);
  // The sets the row's pieces make. A piece the program could not have
  // written (an unknown column, a first record past the records before it,
  // a size that is no whole number of records) sets `damaged`; it and every
  // later piece are left out. False, reported, when the pieces cannot be
  // read.
  bool Assemble(int track_record_id, SAssembledSets& sets, bool& damaged);

 private:
  bool EnsureTable();
};

// The name of a set column, and the bytes of one of its records.
const char* SetColumnName(StoredSetColumn column);
std::size_t SetRecordBytes(StoredSetColumn column);
