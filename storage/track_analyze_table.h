#pragma once

#include <cstdint>
#include <vector>

#include "storage/table_access.h"

class CSegmentStats;

// Table "TrackAnalyze": the behaviour indexes of a stored track, one row per
// time segment. A row is identified by its TrackRecordID together with its
// StartTime and EndTime, compared exactly; the stimulus flags and the
// whole-track totals are not stored (the plan and the analyser give them
// again). Rows are never deleted.
//
// Each write is one transaction: a failure leaves the table as it was.
class CTrackAnalyzeTable : public CTableAccess {
 public:
  static constexpr char kTableName[] = "TrackAnalyze";
  static constexpr const char* kReadIndexesFailedText = "读取指标异常";

  explicit CTrackAnalyzeTable(CAdoConnection& connection);

  // One row per segment, in order. "保存指标异常" on a failure.
  bool AddIndexes(const std::vector<const CSegmentStats*>& segments, int track_record_id);
  // Rewrites the track's rows whose segment still exists, and adds a row for
  // every segment that has none. "更新指标异常" on a failure.
  bool UpdateIndexes(const std::vector<const CSegmentStats*>& segments, int track_record_id);
  // Copies the values of the track's rows into the segments with the same
  // start and end; StartTime, EndTime and the stimulus flags stay as the plan
  // made them. False for an empty table. "读取指标异常" on a failure.
  //
  // A row the program could not have written (a value of the wrong type, an
  // infinite value, a negative count, or a second row of one segment) is
  // not used; `damaged` tells the caller, who names the track when it
  // reports it. A segment is read from its first row only.
  bool ReadIndexes(const std::vector<CSegmentStats*>& segments, int track_record_id,
                   bool* damaged = nullptr);

  // The TrackAnalyzeID of each segment's row, 0 for a segment without one:
  // of the rows whose times can be read, in table order, each goes to the
  // first segment with its start and end that has no row yet.
  // "读取指标异常" on a failure.
  bool ReadRowIds(const std::vector<const CSegmentStats*>& segments, int track_record_id,
                  std::vector<std::int64_t>& row_ids);
  // Writes one segment's row: a new one when `row_id` is 0 (it then holds
  // the new row's TrackAnalyzeID), else the row of that id. "保存指标异常".
  bool WriteIndexRow(int track_record_id, const CSegmentStats& segment, std::int64_t& row_id);
};
