/*
 * Stores the growing sets of a test as pieces and joins them back into whole sets. Adding creates
 * the table when it is absent; the other operations take an absent table as a test without pieces,
 * not as an error. Joining walks the pieces by PartID and cuts a set back to each piece's first
 * record before appending, so the order of storing decides the result.
 */
#include "storage/running_track_part_table.h"

#include <sqlite3.h>

#include <climits>
#include <optional>
#include <string_view>

#include "model/track_sets.h"
#include "storage/database_schema.h"
#include "storage/sql_statement.h"
#include "storage/stored_row_check.h"

namespace {

// Listed in the order of the enum: Assemble sizes its array by this list and indexes it by the
// enum value, so a new column needs a place here as well as in SetColumnName.
constexpr StoredSetColumn kColumns[] = {StoredSetColumn::kTrackSet, StoredSetColumn::kMouseStateSet,
                                        StoredSetColumn::kSpeedSet};

std::optional<StoredSetColumn> ColumnNamed(std::string_view name) {
  for (const StoredSetColumn column : kColumns) {
    if (name == SetColumnName(column)) return column;
  }
  return std::nullopt;
}

}  // namespace

const char* SetColumnName(StoredSetColumn column) {
  switch (column) {
    case StoredSetColumn::kTrackSet:
      return "TrackSet";
    case StoredSetColumn::kMouseStateSet:
      return "MouseStateSet";
    case StoredSetColumn::kSpeedSet:
      return "SpeedSet";
  }
  return "";
}

std::size_t SetRecordBytes(StoredSetColumn column) {
  return column == StoredSetColumn::kSpeedSet ? kSpeedValueBytes : kSetRecordBytes;
}

CRunningTrackPartTable::CRunningTrackPartTable(CAdoConnection& connection)
    : CTableAccess(connection, kTableName) {}

bool CRunningTrackPartTable::EnsureTable() {
  if (connection_.HasTable(kTableName)) return true;
  if (!connection_.IsOpen()) return false;
  return sqlite3_exec(connection_.Handle(), kRunningTrackPartSchema, nullptr, nullptr, nullptr) ==
         SQLITE_OK;
}

bool CRunningTrackPartTable::AddPart(int track_record_id, StoredSetColumn column, int first_record,
                                     std::span<const std::byte> records) {
  if (!EnsureTable()) {
    Report(kWriteFailedText);
    return false;
  }
  CSqlStatement insert(connection_,
                       R"(INSERT INTO "RunningTrackPart" ("TrackRecordID", "SetColumn",)"
                       R"( "FirstRecord", "Records") VALUES (?1, ?2, ?3, ?4))");
  insert.BindInt(1, track_record_id);
  insert.BindText(2, SetColumnName(column));
  insert.BindInt(3, first_record);
  insert.BindBlob(4, records.data(), records.size());
  if (!insert.Run()) {
    Report(kWriteFailedText);
    return false;
  }
  return true;
}

bool CRunningTrackPartTable::DeleteParts(int track_record_id) {
  if (!connection_.HasTable(kTableName)) return true;
  CSqlStatement remove(connection_, R"(DELETE FROM "RunningTrackPart" WHERE "TrackRecordID" = ?1)");
  remove.BindInt(1, track_record_id);
  if (!remove.Run()) {
    Report(kWriteFailedText);
    return false;
  }
  return true;
}

bool CRunningTrackPartTable::HasParts(int track_record_id) {
  if (!connection_.HasTable(kTableName)) return false;
  CSqlStatement select(connection_,
                       R"(SELECT 1 FROM "RunningTrackPart" WHERE "TrackRecordID" = ?1 LIMIT 1)");
  select.BindInt(1, track_record_id);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report(kReadFailedText);
    return false;
  }
  return step == CSqlStatement::kRow;
}

bool CRunningTrackPartTable::Assemble(int track_record_id, SAssembledSets& sets, bool& damaged) {
  sets = {};
  damaged = false;
  if (!connection_.HasTable(kTableName)) return true;
  CSqlStatement select(connection_,
                       R"(SELECT "SetColumn", "FirstRecord", "Records" FROM "RunningTrackPart")"
                       R"( WHERE "TrackRecordID" = ?1 ORDER BY "PartID")");
  select.BindInt(1, track_record_id);
  // The records of each set without their count, in column order.
  std::vector<std::byte> records[std::size(kColumns)];
  // A failed step also ends this loop; Failed() below tells it from the end of the rows.
  while (!damaged && select.Step() == CSqlStatement::kRow) {
    CStoredRowCheck check(select);
    const bool readable = check.Text(0) && check.Int(1, 0, INT_MAX) && check.Blob(2);
    const std::optional<std::string> name = readable ? select.Text(0) : std::nullopt;
    const std::optional<StoredSetColumn> column = name ? ColumnNamed(*name) : std::nullopt;
    // NULL passes the checks above, but a NULL FirstRecord would read as 0 and wipe the records
    // joined so far, so it counts as damage. NULL Records reads as an empty piece.
    if (!column || select.IsNull(1)) {
      damaged = true;
      break;
    }
    const std::size_t record_bytes = SetRecordBytes(*column);
    std::vector<std::byte>& set = records[static_cast<int>(*column)];
    const auto first = static_cast<std::size_t>(select.Int(1));
    const std::span<const std::byte> part = select.Blob(2);
    const std::size_t count = set.size() / record_bytes;
    // With 10 records held, a piece may start at 0 to 10; 11 would leave a gap. The limit of
    // INT_MAX keeps the record count within an int.
    if (first > count || part.size() % record_bytes != 0 ||
        first + part.size() / record_bytes > static_cast<std::size_t>(INT_MAX)) {
      damaged = true;
      break;
    }
    // With 10 records held, a piece of 5 starting at 8 drops records 8 and 9 and leaves 13. The
    // bytes are copied here, before the next step ends the life of the blob they come from.
    set.resize(first * record_bytes);
    set.insert(set.end(), part.begin(), part.end());
  }
  if (select.Failed()) {
    Report(kReadFailedText);
    return false;
  }
  // Reached after damage too: the pieces before the bad one still make sets and the result is
  // true, so a caller has to look at damaged. After a read error the sets stay empty.
  sets.track_set = SetBlobOf(records[0], kSetRecordBytes);
  sets.mouse_state_set = SetBlobOf(records[1], kSetRecordBytes);
  sets.speed_set = SetBlobOf(records[2], kSpeedValueBytes);
  return true;
}
