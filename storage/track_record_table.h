#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/table_access.h"

class CPlatform;
class CTrackRecord;
class CSqlStatement;
enum class StoredSet;

// Table "TrackRecord": one row per stored track of every experiment of the
// user, with the track's columns and its three sets as long-binary columns
// (layouts in model/track_sets.h). The track's channel is kept as the
// channel's ChannelID on the platform given, and turned back into a name
// through the platform when the row is read. A set column is written only
// when the track has data and the set holds something; otherwise it keeps
// what it held.
class CTrackRecordTable : public CTableAccess {
 public:
  static constexpr char kTableName[] = "TrackRecord";
  // What a row that cannot be read as a track is reported with, named by
  // TrackDamagedText.
  static constexpr const char* kReadTrackRowFailedText = "读取轨迹数据异常";
  // The set writers' buffer starts with room for this many bytes.
  static constexpr std::size_t kInitialBlobBytes = 1 << 20;

  explicit CTrackRecordTable(CAdoConnection& connection);

  // Adds a row with every column and set of the track; its new
  // TrackRecordID goes to `track_record_id`. "保存轨迹数据异常".
  bool AddTrack(const CTrackRecord& track, const CPlatform* platform, int& track_record_id);
  // Rewrites every column of a stored track that has data, and each of its
  // three sets that holds something. False at once without data; false when
  // no row has its id. "更新轨迹记录异常".
  bool UpdateTrack(const CTrackRecord& track, const CPlatform* platform);
  // Deletes the row. "删除轨迹数据异常".
  bool DeleteTrack(int track_record_id);

  // The row of a test that is running (tracking/track_manager.h): every
  // column as for a stored track, but TrackDuration the time gathered so
  // far, VideoRecordFileName (of a recorded test) the file its recording is
  // written to now, and no sets: those are in the test's pieces
  // (storage/running_track_part_table.h). Adding reports "保存轨迹数据异常",
  // writing an existing row "更新轨迹记录异常".
  bool AddRunningTrack(const CTrackRecord& track, const CPlatform* platform, float duration_s,
                       const std::string& recording, int& track_record_id);
  bool WriteRunningTrack(const CTrackRecord& track, const CPlatform* platform, float duration_s,
                         const std::string& recording);
  // Writes the three set columns of a row as given (each in its column's
  // layout; empty writes NULL). "更新轨迹记录异常".
  bool WriteSetColumns(int track_record_id, std::span<const std::byte> track_set,
                       std::span<const std::byte> mouse_state_set,
                       std::span<const std::byte> speed_set);
  // Whether a row has the id: false only when the database says there is
  // none, true when there is one or the question failed (reported with the
  // database's text), so that a caller never forgets a row it cannot see.
  bool MayHaveTrack(int track_record_id);
  // Writes ChannelID of a stored track that has data. "更新通道ID异常".
  bool UpdateChannelId(const CTrackRecord& track, int channel_id);
  // Writes the recording's file name; a failure reports the database's text.
  bool UpdateVideoRecordFileName(int track_record_id, std::string_view file_name);

  // A new track from the row, bound by its ChannelID to the platform's
  // channel; the channel's sets are emptied. Its TrackRecordID stays -1 for
  // the caller to set. Null when no row has the id.
  //
  // A row the program could not have written is reported once with
  // TrackDamagedText (named by its TrackName, or by its id): a value of the
  // wrong type or out of range, or no track name, video source text or
  // recording file name, gives no track (kReadTrackRowFailedText). A set
  // column that holds damaged bytes (see model/track_sets.h) is named by
  // its read text, and the track then opens without data: its has-data flag
  // tells that every stored set is valid and one holds something, so that no
  // view later tries to load a set that never loads.
  std::unique_ptr<CTrackRecord> ReadTrack(int track_record_id, const CPlatform* platform);

  // Reads one stored set of the track's row into the track's set. A column
  // never written reads as an empty set (false, nothing told); damaged bytes
  // are told with TrackDamagedText and leave the set empty. On a database
  // failure "读取轨迹坐标集合异常", "读取轨迹实时状态集合异常",
  // "读取轨迹实时速度集合异常".
  bool ReadStoredTrackSet(CTrackRecord& track);
  bool ReadStoredMouseStateSet(CTrackRecord& track);
  bool ReadStoredSpeedSet(CTrackRecord& track);

  // Questions over every stored track. "读取平台轨迹异常".
  bool HasChannelTracks(int channel_id);
  bool HasPlanTracks(std::string_view plan_name);
  // Renames the plan in every row that uses it; true when a row changed.
  bool RenamePlan(std::string_view old_name, std::string_view new_name);

 private:
  bool ReadStoredSet(CTrackRecord& track, const char* column, const char* failure_text,
                     const char* damaged_text, StoredSet (*check)(std::span<const std::byte>),
                     bool (*decode)(std::span<const std::byte>, CTrackRecord&));
  bool WriteSets(const CTrackRecord& track, std::int64_t row_id);
  // Steps an existence query over the stored tracks; a failed read is reported.
  bool HasAnyRow(CSqlStatement& select);

  std::vector<std::byte> blob_;
};
