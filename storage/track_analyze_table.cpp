/*
 * Stores and reads back the behaviour values of a track's segments, one database row per segment.
 * Rows and segments meet through their start and end times, compared as floats for exact equality;
 * the row id serves only to rewrite a row already found. The methods that write a list do so
 * inside a transaction, while WriteIndexRow writes a single row and hands back its id, so that the
 * next call for the segment rewrites that row. The segments belong to the caller, and null entries
 * in a list are passed over.
 */
#include "storage/track_analyze_table.h"

#include <algorithm>
#include <climits>

#include "stimulus/segment_stats.h"
#include "storage/sql_statement.h"
#include "storage/stored_row_check.h"

namespace {

// The thirteen stored values of a segment, StartTime to MobilityLatency, in
// column order; bound from parameter `first` on.
void BindIndexes(CSqlStatement& statement, int first, const CSegmentStats& s) {
  // With `first` at 2, StartTime lands in ?2 and MobilityLatency in ?13. The order of these calls
  // must follow the parameter numbers of kInsert and kUpdateById, since nothing else ties a value
  // to its column.
  int i = first;
  statement.BindDouble(i++, s.StartTime);
  statement.BindDouble(i++, s.EndTime);
  statement.BindDouble(i++, s.Distance);
  statement.BindDouble(i++, s.FreezingDuration);
  statement.BindInt(i++, s.FreezingCount);
  statement.BindDouble(i++, s.FreezingLatency);
  statement.BindDouble(i++, s.ImmobilityDuration);
  statement.BindInt(i++, s.ImmobilityCount);
  statement.BindDouble(i++, s.ImmobilityLatency);
  statement.BindDouble(i++, s.MobilityDuration);
  statement.BindInt(i++, s.MobilityCount);
  statement.BindDouble(i++, s.MobilityLatency);
}

// TrackAnalyzeID is not listed: the database gives it, and WriteIndexRow fetches it through
// LastInsertId.
constexpr char kInsert[] =
    R"(INSERT INTO "TrackAnalyze" ("TrackRecordID", "StartTime", "EndTime", "Distance",)"
    R"( "FreezingDuration", "FreezingCount", "FreezingLatency", "ImmobilityDuration",)"
    R"( "ImmobilityCount", "ImmobilityLatency", "MobilityDuration", "MobilityCount",)"
    R"( "MobilityLatency") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13))";

// Here ?1 is the row's own id, where kInsert has the track's. Both keep ?2 to ?13 for the same
// values, so one BindIndexes call fits either. TrackRecordID is not rewritten.
constexpr char kUpdateById[] =
    R"(UPDATE "TrackAnalyze" SET "StartTime" = ?2, "EndTime" = ?3, "Distance" = ?4,)"
    R"( "FreezingDuration" = ?5, "FreezingCount" = ?6, "FreezingLatency" = ?7,)"
    R"( "ImmobilityDuration" = ?8, "ImmobilityCount" = ?9, "ImmobilityLatency" = ?10,)"
    R"( "MobilityDuration" = ?11, "MobilityCount" = ?12, "MobilityLatency" = ?13)"
    R"( WHERE "TrackAnalyzeID" = ?1)";

// The reset comes first so that one prepared statement can be bound and run again for segment
// after segment.
bool InsertRow(CSqlStatement& insert, const CSegmentStats& segment, int track_record_id) {
  insert.Reset();
  insert.BindInt(1, track_record_id);
  BindIndexes(insert, 2, segment);
  return insert.Run();
}

// Stored times are single-precision floats: they compare after the same
// rounding.
template <typename Segment>
Segment* FindSegment(const std::vector<Segment*>& segments, float start, float end) {
  // Exact equality works because a float widened to double for storage and cast back is the same
  // float. The first match wins.
  for (Segment* segment : segments) {
    if (segment != nullptr && segment->StartTime == start && segment->EndTime == end) {
      return segment;
    }
  }
  return nullptr;
}

}  // namespace

CTrackAnalyzeTable::CTrackAnalyzeTable(CAdoConnection& connection)
    : CTableAccess(connection, kTableName) {}

bool CTrackAnalyzeTable::AddIndexes(const std::vector<const CSegmentStats*>& segments,
                                    int track_record_id) {
  if (!OpenTable()) return false;
  CSqlTransaction transaction(connection_);
  // If the transaction could not begin, no insert is tried and the failure leaves by the same path
  // as a failed row.
  bool ok = transaction.Ok();
  {
    // The inner block ends the statement before the transaction is committed or rolled back.
    CSqlStatement insert(connection_, kInsert);
    for (const CSegmentStats* segment : segments) {
      if (!ok) break;
      if (segment != nullptr) ok = InsertRow(insert, *segment, track_record_id);
    }
  }
  if (!ok || !transaction.Commit()) {
    transaction.Rollback();
    Report("保存指标异常");
    return false;
  }
  return true;
}

bool CTrackAnalyzeTable::ReadRowIds(const std::vector<const CSegmentStats*>& segments,
                                    int track_record_id, std::vector<std::int64_t>& row_ids) {
  // Sized and zeroed before anything can fail, so the caller has one entry per segment even when
  // the result is false.
  row_ids.assign(segments.size(), 0);
  if (!OpenTable()) return false;
  CSqlStatement select(connection_,
                       R"(SELECT "TrackAnalyzeID", "StartTime", "EndTime" FROM "TrackAnalyze")"
                       R"( WHERE "TrackRecordID" = ?1 ORDER BY "TrackAnalyzeID")");
  select.BindInt(1, track_record_id);
  while (select.Step() == CSqlStatement::kRow) {
    CStoredRowCheck check(select);
    // Null is asked for separately from the type; without both times a row cannot be matched to a
    // segment.
    if (!check.Number(1) || !check.Number(2) || select.IsNull(1) || select.IsNull(2)) continue;
    const auto start = static_cast<float>(select.Double(1));
    const auto end = static_cast<float>(select.Double(2));
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const CSegmentStats* s = segments[i];
      // The test for 0 lets segments with equal times take one row each. With two segments of 0 to
      // 60 and rows 7, 9 and 12 of those times, the first gets 7, the second 9, and row 12 goes to
      // none.
      if (row_ids[i] == 0 && s != nullptr && s->StartTime == start && s->EndTime == end) {
        row_ids[i] = select.Int64(0);
        break;
      }
    }
  }
  // The loop ends alike after the last row and on an error; only this tells them apart.
  if (select.Failed()) {
    Report(kReadIndexesFailedText);
    return false;
  }
  return true;
}

bool CTrackAnalyzeTable::WriteIndexRow(int track_record_id, const CSegmentStats& segment,
                                       std::int64_t& row_id) {
  if (!OpenTable()) return false;
  bool ok = false;
  if (row_id == 0) {
    CSqlStatement insert(connection_, kInsert);
    ok = InsertRow(insert, segment, track_record_id);
    // Set only after a successful insert, so a failed one leaves 0 and the next call inserts
    // again. The id must be read before another insert on this connection.
    if (ok) row_id = connection_.LastInsertId();
  } else {
    CSqlStatement update(connection_, kUpdateById);
    update.BindInt64(1, row_id);
    BindIndexes(update, 2, segment);
    ok = update.Run();
  }
  if (!ok) Report("保存指标异常");
  return ok;
}

bool CTrackAnalyzeTable::UpdateIndexes(const std::vector<const CSegmentStats*>& segments,
                                       int track_record_id) {
  if (!OpenTable()) return false;
  CSqlTransaction transaction(connection_);
  bool ok = transaction.Ok();
  // Marks the segments whose row was found; the last loop inserts the others.
  std::vector<bool> has_row(segments.size(), false);
  if (ok) {
    CSqlStatement select(connection_,
                         R"(SELECT "TrackAnalyzeID", "StartTime", "EndTime" FROM "TrackAnalyze")"
                         R"( WHERE "TrackRecordID" = ?1 ORDER BY "TrackAnalyzeID")");
    select.BindInt(1, track_record_id);
    CSqlStatement update(connection_, kUpdateById);
    // Rows are collected first: an update must not run under an open scan
    // of the same rows.
    std::vector<std::pair<std::int64_t, size_t>> matches;
    while (select.Step() == CSqlStatement::kRow) {
      const auto start = static_cast<float>(select.Double(1, -2.0));
      const auto end = static_cast<float>(select.Double(2, -2.0));
      if (select.IsNull(1) || select.IsNull(2)) continue;
      for (size_t i = 0; i < segments.size(); ++i) {
        const CSegmentStats* s = segments[i];
        if (s != nullptr && s->StartTime == start && s->EndTime == end) {
          // Several rows may match one segment: rows 7 and 9, both of 0 to 60, give two matches
          // with the same index, and both are rewritten with its values.
          matches.emplace_back(select.Int64(0), i);
          break;
        }
      }
    }
    // After a broken scan the matches are incomplete, and inserting by them would add second rows
    // for segments that have one. Clearing `ok` stops both loops below.
    ok = !select.Failed();
    for (const auto& [row_id, i] : matches) {
      if (!ok) break;
      update.Reset();
      update.BindInt64(1, row_id);
      // Never null: only segments that passed the null test above were put into the matches.
      BindIndexes(update, 2, *segments[i]);
      ok = update.Run();
      has_row[i] = true;
    }
    CSqlStatement insert(connection_, kInsert);
    for (size_t i = 0; i < segments.size() && ok; ++i) {
      if (segments[i] != nullptr && !has_row[i]) ok = InsertRow(insert, *segments[i], track_record_id);
    }
  }
  if (!ok || !transaction.Commit()) {
    transaction.Rollback();
    Report("更新指标异常");
    return false;
  }
  return true;
}

bool CTrackAnalyzeTable::ReadIndexes(const std::vector<CSegmentStats*>& segments,
                                     int track_record_id, bool* damaged) {
  if (!OpenTable()) return false;
  CSqlStatement any(connection_, R"(SELECT 1 FROM "TrackAnalyze" LIMIT 1)");
  const auto has_rows = any.Step();
  if (has_rows == CSqlStatement::kError) {
    Report(kReadIndexesFailedText);
    return false;
  }
  // An empty table gives false without a report. A table with rows, but none for this track, gives
  // true and leaves the segments unchanged.
  if (has_rows != CSqlStatement::kRow) return false;
  CSqlStatement select(
      connection_,
      R"(SELECT "StartTime", "EndTime", "Distance", "FreezingDuration", "FreezingCount",)"
      R"( "FreezingLatency", "ImmobilityDuration", "ImmobilityCount", "ImmobilityLatency",)"
      R"( "MobilityDuration", "MobilityCount", "MobilityLatency" FROM "TrackAnalyze")"
      R"( WHERE "TrackRecordID" = ?1 AND "TrackAnalyzeID" IS NOT NULL ORDER BY "TrackAnalyzeID")");
  select.BindInt(1, track_record_id);
  // The returns above leave the flag untouched, so the caller sets it beforehand, as
  // CTrackManager::LoadTracks does.
  if (damaged != nullptr) *damaged = false;
  // The segments a row has been read into: a second row of the same segment
  // is a duplicate the program never writes, and is not used.
  std::vector<const CSegmentStats*> filled;
  while (select.Step() == CSqlStatement::kRow) {
    CStoredRowCheck check(select);
    const bool times_readable = check.Number(0) && check.Number(1);
    // Null times, or times of no present segment, pass the row over silently; times of the wrong
    // type count as damage.
    if (times_readable && (select.IsNull(0) || select.IsNull(1))) continue;
    CSegmentStats* s = times_readable ? FindSegment(segments, static_cast<float>(select.Double(0)),
                                                    static_cast<float>(select.Double(1)))
                                      : nullptr;
    if (times_readable && s == nullptr) continue;
    if (s != nullptr) {
      if (std::find(filled.begin(), filled.end(), s) != filled.end()) check.Fail();
      // Noted before the values are judged, so a damaged first row still claims its segment: if
      // row 7 is damaged and row 9 has the same times, neither is used.
      filled.push_back(s);
      for (const int column : {2, 3, 5, 6, 8, 9, 11}) check.Number(column);
      for (const int column : {4, 7, 10}) check.Int(column, 0, INT_MAX);
    }
    if (check.Damaged()) {
      if (damaged != nullptr) *damaged = true;
      continue;
    }
    // `s` is not null here, as unreadable times have already left as damage. All values were
    // checked before the first is copied, so a row is taken whole or not at all.
    s->Distance = static_cast<float>(select.Double(2));
    s->FreezingDuration = static_cast<float>(select.Double(3));
    s->FreezingCount = select.Int(4);
    s->FreezingLatency = static_cast<float>(select.Double(5));
    s->ImmobilityDuration = static_cast<float>(select.Double(6));
    s->ImmobilityCount = select.Int(7);
    s->ImmobilityLatency = static_cast<float>(select.Double(8));
    s->MobilityDuration = static_cast<float>(select.Double(9));
    s->MobilityCount = select.Int(10);
    s->MobilityLatency = static_cast<float>(select.Double(11));
  }
  if (select.Failed()) {
    Report(kReadIndexesFailedText);
    return false;
  }
  return true;
}
