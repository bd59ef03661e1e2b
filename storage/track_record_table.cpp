/*
 * Keeps one database row per track: its descriptive columns and three blobs with the coordinates,
 * mouse states and speeds. AddTrack and UpdateTrack write the columns and the sets in one
 * transaction; a running test has its row written by separate methods, which leave the sets to
 * WriteSetColumns. ReadTrack checks the whole row, blobs included, but does not load the sets; the
 * ReadStored methods decode one set at a time later. The updates and the delete also return false,
 * without a report, when no row has the id or name asked for.
 */
#include "storage/track_record_table.h"

#include <sqlite3.h>

#include <climits>

#include "base/legacy_text.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "model/track_sets.h"
#include "storage/sql_statement.h"
#include "storage/stored_row_check.h"

namespace {

// The frame rate and the video file travel together: "%s_%d" for a video
// file, "%d" for the camera.
std::string VideoSourceText(const CTrackRecord& track) {
  // For the file a_1.avi at 25 frames this gives "a_1.avi_25". ReadTrack cuts at the last
  // underscore, so underscores inside the path do no harm.
  if (track.VideoSourceType != 0) {
    return track.GetVideoSourcePath() + "_" + FormatInt(track.FrameRate);
  }
  return FormatInt(track.FrameRate);
}

// The standard text-to-integer conversion: leading blanks, a sign, digits
// up to the first other character, 0 without a number.
int TextToInt(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  // The sign is consumed either way; only a minus sets the flag.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  long long value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos++] - '0');
    // Tested after each digit, so the value is at most 2147483647 before the next multiplication
    // and cannot overflow a long long. The text "2147483648" gives 2147483647.
    if (value > INT32_MAX) {
      value = INT32_MAX;
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

// What a row of a running test holds in place of the track's own values:
// the time gathered so far and the file its recording is written to now.
struct RunningFields {
  // The recording name is borrowed from the caller and must stay alive while BindColumns uses it.
  float duration_s;
  const std::string* recording;
};

// Binds the columns MouseName to AdaptTime from parameter 1 on, in the
// table's order. Texts that are empty are written as NULL where the row
// keeps them only when set.
void BindColumns(CSqlStatement& s, const CTrackRecord& track, const CPlatform* platform,
                 const RunningFields* running = nullptr) {
  // MouseName and VideoSourcePath do not go through this helper: they are bound as text even when
  // empty, and ReadTrack takes a null video source for damage.
  auto optional_text = [&s](int index, const std::string& text) {
    if (text.empty()) {
      s.BindNull(index);
    } else {
      s.BindText(index, text);
    }
  };
  s.BindText(1, track.GetMouseName());
  s.BindInt(2, track.VideoSourceType);
  s.BindText(3, VideoSourceText(track));
  optional_text(4, track.GetTrackName());
  optional_text(5, track.GetTrackDate());
  optional_text(6, track.GetIOPlanName());
  // Without a platform the channel id is written as -1, which is also what ReadTrack assumes for a
  // null one.
  s.BindInt(7, platform != nullptr ? platform->ChannelIdByName(track.GetChannelName()) : -1);
  s.BindInt(8, track.VideoRecord);
  // The file name is stored only with the flag at 1, and ReadTrack demands one in just that case.
  // A running test that does not record therefore has its `recording` text ignored.
  if (track.VideoRecord == 1) {
    s.BindText(9, running != nullptr ? *running->recording : track.GetVideoRecordFileName());
  } else {
    s.BindNull(9);
  }
  s.BindDouble(10, running != nullptr ? running->duration_s : track.TrackDuration);
  s.BindInt(11, track.AdaptTime);
}

// Ends without a WHERE on purpose: run as it stands it would rewrite every row. The callers append
// one, with the row id as ?12, the first number free after the columns; WriteRunningTrack also
// puts more assignments in between.
constexpr char kUpdateColumns[] =
    R"(UPDATE "TrackRecord" SET "MouseName" = ?1, "VideoSourceType" = ?2,)"
    R"( "VideoSourcePath" = ?3, "TrackName" = ?4, "TrackDate" = ?5, "IOPlanName" = ?6,)"
    R"( "ChannelID" = ?7, "VideoRecord" = ?8, "VideoRecordFileName" = ?9,)"
    R"( "TrackDuration" = ?10, "AdaptTime" = ?11)";

// Uses the same numbers ?1 to ?11 as kUpdateColumns, so BindColumns fills both. The set columns
// are written by later statements, once the row has an id.
constexpr char kInsertColumns[] =
    R"(INSERT INTO "TrackRecord" ("MouseName", "VideoSourceType", "VideoSourcePath",)"
    R"( "TrackName", "TrackDate", "IOPlanName", "ChannelID", "VideoRecord",)"
    R"( "VideoRecordFileName", "TrackDuration", "AdaptTime"))"
    R"( VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11))";

// The three set columns of a row as ReadTrack selects them, with the check
// of each and the text that names its damage.
struct SetColumn {
  // Position in ReadTrack's SELECT list, counted from 0.
  int column;
  StoredSet (*check)(std::span<const std::byte>);
  const char* damaged_text;
};
// The numbers must move with that SELECT list: "TrackSet" is its twelfth column, hence 11. The
// order here is also the order in which damage texts are joined.
constexpr SetColumn kSetColumns[] = {
    {11, CheckTrackSet, kReadTrackSetFailedText},
    {12, CheckMouseStateSet, kReadMouseStateSetFailedText},
    {13, CheckSpeedSet, kReadSpeedSetFailedText},
};

// What a set column of the current row holds; anything but bytes (a text,
// a number) is damage.
StoredSet CheckSetColumn(const CSqlStatement& row, int column,
                         StoredSet (*check)(std::span<const std::byte>)) {
  // Only a null column counts as never written; a blob is always handed to the check of its set,
  // whatever its length.
  switch (row.Type(column)) {
    case CSqlStatement::kNullValue:
      return StoredSet::kNone;
    case CSqlStatement::kBlobValue:
      return check(row.Blob(column));
    default:
      return StoredSet::kDamaged;
  }
}

}  // namespace

CTrackRecordTable::CTrackRecordTable(CAdoConnection& connection)
    : CTableAccess(connection, kTableName) {
  // The buffer is kept between saves, so encoding one set after another need not allocate each
  // time.
  blob_.reserve(kInitialBlobBytes);
}

// Opens no transaction of its own: the callers hold one, so that a failure at the third set also
// takes back the first two and the row's columns.
bool CTrackRecordTable::WriteSets(const CTrackRecord& track, std::int64_t row_id) {
  struct Set {
    const char* sql;
    bool (*encode)(const CTrackRecord&, std::vector<std::byte>&);
    const char* failure_text;
  };
  const Set sets[] = {
      {R"(UPDATE "TrackRecord" SET "TrackSet" = ?1 WHERE "TrackRecordID" = ?2)", EncodeTrackSet,
       kWriteTrackSetFailedText},
      {R"(UPDATE "TrackRecord" SET "SpeedSet" = ?1 WHERE "TrackRecordID" = ?2)", EncodeSpeedSet,
       kWriteSpeedSetFailedText},
      {R"(UPDATE "TrackRecord" SET "MouseStateSet" = ?1 WHERE "TrackRecordID" = ?2)",
       EncodeMouseStateSet, kWriteMouseStateSetFailedText},
  };
  for (const Set& set : sets) {
    if (!set.encode(track, blob_)) continue;  // nothing to store: the column keeps its bytes
    CSqlStatement update(connection_, set.sql);
    // All sets share blob_, so each is bound and run before the next one is encoded over it.
    update.BindBlob(1, blob_.data(), blob_.size());
    update.BindInt64(2, row_id);
    if (!update.Run()) {
      // The text names the set that failed. The callers note this and do not report a second time.
      Report(set.failure_text);
      return false;
    }
  }
  return true;
}

bool CTrackRecordTable::AddTrack(const CTrackRecord& track, const CPlatform* platform,
                                 int& track_record_id) {
  if (!OpenTable()) return false;
  CSqlTransaction transaction(connection_);
  bool ok = transaction.Ok();
  std::int64_t row_id = -1;
  if (ok) {
    CSqlStatement insert(connection_, kInsertColumns);
    BindColumns(insert, track, platform);
    ok = insert.Run();
    // Read straight after the insert, as a later insert on the same connection would replace it.
    if (ok) row_id = sqlite3_last_insert_rowid(connection_.Handle());
  }
  // A set writer reports its own text; the row then goes with it.
  bool sets_failed = false;
  if (ok && !WriteSets(track, row_id)) ok = false, sets_failed = true;
  if (!ok || !transaction.Commit()) {
    transaction.Rollback();
    if (!sets_failed) Report("保存轨迹数据异常");
    return false;
  }
  // Handed out only after the commit, so a failed save leaves the caller's id as it was;
  // CTrackManager::StoreNew starts it at -1.
  track_record_id = static_cast<int>(row_id);
  return true;
}

bool CTrackRecordTable::UpdateTrack(const CTrackRecord& track, const CPlatform* platform) {
  // A track without data is refused silently, so its stored row is not overwritten.
  if (!track.HasData) return false;
  if (!OpenTable()) return false;
  CSqlTransaction transaction(connection_);
  bool ok = transaction.Ok();
  bool found = false;
  bool sets_failed = false;
  if (ok) {
    CSqlStatement update(connection_,
                         std::string(kUpdateColumns) + R"( WHERE "TrackRecordID" = ?12)");
    BindColumns(update, track, platform);
    update.BindInt(12, track.TrackRecordID);
    ok = update.Run();
    // Must be read before WriteSets, whose own updates would replace the count. SQLite counts a
    // row that the WHERE matched even if its values stay the same, so 0 means that the row is
    // gone.
    found = ok && sqlite3_changes(connection_.Handle()) > 0;
  }
  if (ok && found && !WriteSets(track, track.TrackRecordID)) ok = false, sets_failed = true;
  // A missing row is no database error: the transaction commits with nothing changed, and the
  // method returns false without a report.
  if (!ok || !transaction.Commit()) {
    transaction.Rollback();
    if (!sets_failed) Report("更新轨迹记录异常");
    return false;
  }
  return found;
}

// The duration and the recording come from the caller because the track's own fields are not used
// for a running test. A single insert needs no transaction around it, and the sets are not written
// here.
bool CTrackRecordTable::AddRunningTrack(const CTrackRecord& track, const CPlatform* platform,
                                        float duration_s, const std::string& recording,
                                        int& track_record_id) {
  if (!OpenTable()) return false;
  CSqlStatement insert(connection_, kInsertColumns);
  const RunningFields running{duration_s, &recording};
  BindColumns(insert, track, platform, &running);
  if (!insert.Run()) {
    Report("保存轨迹数据异常");
    return false;
  }
  track_record_id = static_cast<int>(sqlite3_last_insert_rowid(connection_.Handle()));
  return true;
}

bool CTrackRecordTable::WriteRunningTrack(const CTrackRecord& track, const CPlatform* platform,
                                          float duration_s, const std::string& recording) {
  if (!OpenTable()) return false;
  // The sets of a running test are in its pieces; whatever the row held
  // before the test (a track tested once and found damaged) goes.
  CSqlStatement update(connection_, std::string(kUpdateColumns) +
                                        R"(, "TrackSet" = NULL, "MouseStateSet" = NULL,)"
                                        R"( "SpeedSet" = NULL WHERE "TrackRecordID" = ?12)");
  const RunningFields running{duration_s, &recording};
  BindColumns(update, track, platform, &running);
  // The three columns cleared above take a literal NULL and use no parameter, so the row id is
  // still ?12.
  update.BindInt(12, track.TrackRecordID);
  if (!update.Run()) {
    Report("更新轨迹记录异常");
    return false;
  }
  return sqlite3_changes(connection_.Handle()) > 0;
}

bool CTrackRecordTable::WriteSetColumns(int track_record_id, std::span<const std::byte> track_set,
                                        std::span<const std::byte> mouse_state_set,
                                        std::span<const std::byte> speed_set) {
  if (!OpenTable()) return false;
  CSqlStatement update(connection_,
                       R"(UPDATE "TrackRecord" SET "TrackSet" = ?1, "MouseStateSet" = ?2,)"
                       R"( "SpeedSet" = ?3 WHERE "TrackRecordID" = ?4)");
  int index = 1;
  // The list order must match ?1 to ?3. An empty set is written as NULL and so clears its column,
  // whereas WriteSets leaves the column alone when there is nothing to encode.
  for (const std::span<const std::byte> set : {track_set, mouse_state_set, speed_set}) {
    if (set.empty()) {
      update.BindNull(index++);
    } else {
      update.BindBlob(index++, set.data(), set.size());
    }
  }
  update.BindInt(4, track_record_id);
  if (!update.Run()) {
    Report("更新轨迹记录异常");
    return false;
  }
  return sqlite3_changes(connection_.Handle()) > 0;
}

// False stands both for a failed delete and for a row that was not there.
// CTrackManager::DeleteTrackData asks MayHaveTrack afterwards to tell the two apart.
bool CTrackRecordTable::DeleteTrack(int track_record_id) {
  if (!OpenTable()) return false;
  CSqlStatement remove(connection_, R"(DELETE FROM "TrackRecord" WHERE "TrackRecordID" = ?1)");
  remove.BindInt(1, track_record_id);
  if (!remove.Run()) {
    Report("删除轨迹数据异常");
    return false;
  }
  return sqlite3_changes(connection_.Handle()) > 0;
}

// Leans towards true: when the table cannot be opened or the query fails, the row may still exist.
// Callers keep the id in that case, and only a query that ran and found nothing lets them forget
// it.
bool CTrackRecordTable::MayHaveTrack(int track_record_id) {
  if (!OpenTable()) return true;
  CSqlStatement select(connection_,
                       R"(SELECT 1 FROM "TrackRecord" WHERE "TrackRecordID" = ?1)");
  select.BindInt(1, track_record_id);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report(select.ErrorText());
    return true;
  }
  return step == CSqlStatement::kRow;
}

// Changes the stored id only; the channel name held by the track in memory stays as it is.
bool CTrackRecordTable::UpdateChannelId(const CTrackRecord& track, int channel_id) {
  if (!track.HasData) return false;
  if (!OpenTable()) return false;
  CSqlStatement update(connection_,
                       R"(UPDATE "TrackRecord" SET "ChannelID" = ?1 WHERE "TrackRecordID" = ?2)");
  update.BindInt(1, channel_id);
  update.BindInt(2, track.TrackRecordID);
  if (!update.Run()) {
    Report("更新通道ID异常");
    return false;
  }
  return sqlite3_changes(connection_.Handle()) > 0;
}

bool CTrackRecordTable::UpdateVideoRecordFileName(int track_record_id,
                                                  std::string_view file_name) {
  if (!OpenTable()) return false;
  // Only the file name is rewritten. The row's VideoRecord flag and a track already loaded are not
  // changed.
  CSqlStatement update(
      connection_,
      R"(UPDATE "TrackRecord" SET "VideoRecordFileName" = ?1 WHERE "TrackRecordID" = ?2)");
  update.BindText(1, file_name);
  update.BindInt(2, track_record_id);
  if (!update.Run()) {
    Report(update.ErrorText());
    return false;
  }
  return sqlite3_changes(connection_.Handle()) > 0;
}

// Null has two meanings: the row is gone, which is not reported, or it could not be read or is
// damaged, which is. CTrackManager::LoadTracks uses MayHaveTrack to decide whether the id is kept.
std::unique_ptr<CTrackRecord> CTrackRecordTable::ReadTrack(int track_record_id,
                                                           const CPlatform* platform) {
  if (!OpenTable()) return nullptr;
  CSqlStatement select(
      connection_,
      R"(SELECT "MouseName", "VideoSourceType", "VideoSourcePath", "TrackName", "TrackDate",)"
      R"( "IOPlanName", "ChannelID", "VideoRecord", "VideoRecordFileName", "TrackDuration",)"
      R"( "AdaptTime", "TrackSet", "MouseStateSet", "SpeedSet")"
      R"( FROM "TrackRecord" WHERE "TrackRecordID" = ?1)");
  select.BindInt(1, track_record_id);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report(select.ErrorText());
    return nullptr;
  }
  if (step != CSqlStatement::kRow) return nullptr;
  // Every value is checked before it is read: the row may hold what the
  // program never writes.
  CStoredRowCheck check(select);
  // Column numbers follow the SELECT list from 0. The result for the name is kept because the name
  // labels the report even when another column is the damaged one.
  const bool name_readable = check.Text(3);
  check.Text(0);
  check.Int(1, 0, 1);
  check.Text(2);
  check.Text(4);
  check.Text(5);
  check.Int(6);
  const bool record_readable = check.Int(7, 0, 1);
  check.Text(8);
  check.Number(9);
  check.Int(10, 0, INT_MAX);
  const std::optional<std::string> track_name =
      name_readable ? select.Text(3) : std::optional<std::string>();
  // If the name is null or unreadable, the label has only the record id to go by.
  const std::string label =
      StoredRowLabel(track_name ? &*track_name : nullptr, track_record_id);
  // An unreadable flag counts as 0 merely to keep the test below simple; the row has failed its
  // check already.
  const int video_record = record_readable ? select.Int(7) : 0;
  // A row without its name or video source text, or without the file name
  // of its recording, was never written by the program either.
  if (!track_name || select.IsNull(2) || (video_record == 1 && select.IsNull(8))) check.Fail();
  // All columns are checked before this point, so a row with several bad values is reported once.
  if (check.Damaged()) {
    Report(TrackDamagedText(label, kReadTrackRowFailedText));
    return nullptr;
  }
  const auto source = select.Text(2);
  // A null mouse name is read as a single space.
  auto track = std::make_unique<CTrackRecord>(select.Text(0).value_or(" "));
  track->VideoSourceType = select.Int(1);
  if (track->VideoSourceType == 0) {
    track->FrameRate = TextToInt(*source);
  } else {
    // The reverse of VideoSourceText: "a_1.avi_25" is cut at its last underscore into the path
    // a_1.avi and the rate 25.
    const size_t cut = source->rfind('_');
    // Without an underscore the whole text is read as the rate and the path is not set, so "25"
    // still gives 25.
    if (cut == std::string::npos) {
      track->FrameRate = TextToInt(*source);
    } else {
      track->FrameRate = TextToInt(std::string_view(*source).substr(cut + 1));
      track->SetVideoSourcePath(source->substr(0, cut));
    }
  }
  track->SetTrackName(*track_name);
  if (auto date = select.Text(4)) track->SetTrackDate(*date);
  if (auto plan = select.Text(5)) track->SetIOPlanName(*plan);
  const std::string channel_name =
      platform != nullptr ? platform->ChannelNameById(select.Int(6, -1)) : std::string();
  track->SetTrackChannel(channel_name, platform);
  track->VideoRecord = video_record;
  // Cannot be empty here: a null file name with the flag at 1 has already made the row damaged.
  if (video_record == 1) track->SetVideoRecordFileName(*select.Text(8));
  // Reading a stored track empties its channel's buffers; its sets are read
  // again when a view needs them. A damaged set is told now, once: the
  // track then has no data, so nothing ever tries to load it.
  track->ClearTrackSet();
  track->ClearMouseStateSet();
  track->ClearSpeedSet();
  std::string damaged;
  bool has_data = false;
  for (const SetColumn& set : kSetColumns) {
    // The blobs are only checked at this point, not decoded into the track.
    const StoredSet stored = CheckSetColumn(select, set.column, set.check);
    if (stored == StoredSet::kDamaged) {
      if (!damaged.empty()) damaged += ", ";
      damaged += set.damaged_text;
    }
    has_data = has_data || stored == StoredSet::kValid;
  }
  if (!damaged.empty()) Report(TrackDamagedText(label, damaged));
  // One damaged set is enough to leave the track without data, even if the other two are valid.
  // The track itself is still returned, with its name and settings; LoadTracks then skips its
  // analysis and the manager's set loaders refuse it.
  track->HasData = has_data && damaged.empty();
  track->TrackDuration = static_cast<float>(select.Double(9));
  track->AdaptTime = select.Int(10);
  // Asked after the last column, as fetching a value can itself fail in SQLite, for instance for
  // want of memory.
  if (select.Failed()) {
    Report(select.ErrorText());
    return nullptr;
  }
  return track;
}

// The two texts keep apart a query that failed and bytes that cannot be used. `check` and `decode`
// must belong to the same set as `column`, which the three callers below see to.
bool CTrackRecordTable::ReadStoredSet(CTrackRecord& track, const char* column,
                                      const char* failure_text, const char* damaged_text,
                                      StoredSet (*check)(std::span<const std::byte>),
                                      bool (*decode)(std::span<const std::byte>, CTrackRecord&)) {
  if (!OpenTable()) return false;
  // A column name cannot be a bound parameter, so it is quoted into the statement text.
  CSqlStatement select(connection_, "SELECT " + QuoteIdentifier(column) +
                                        R"( FROM "TrackRecord" WHERE "TrackRecordID" = ?1)");
  select.BindInt(1, track.TrackRecordID);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report(failure_text);
    return false;
  }
  // The row is gone: nothing is reported, and the set in memory is left as it was.
  if (step != CSqlStatement::kRow) return false;
  switch (CheckSetColumn(select, 0, check)) {
    case StoredSet::kNone:
      return decode({}, track);  // empties the set; a column never written is no failure
    case StoredSet::kDamaged:
      // Empties the set so that no earlier values stay in the track; the result does not matter,
      // since the method fails anyway.
      decode({}, track);
      Report(TrackDamagedText(track.GetTrackName(), damaged_text));
      return false;
    case StoredSet::kValid:
      break;
  }
  // Decoded while the statement still stands on the row, because SQLite's column bytes last only
  // until the statement moves on or ends.
  if (decode(select.Blob(0), track)) return true;
  Report(damaged_text);  // the set did not fit in memory
  return false;
}

bool CTrackRecordTable::ReadStoredTrackSet(CTrackRecord& track) {
  return ReadStoredSet(track, "TrackSet", "读取轨迹坐标集合异常", kReadTrackSetFailedText,
                       CheckTrackSet, DecodeTrackSet);
}

bool CTrackRecordTable::ReadStoredMouseStateSet(CTrackRecord& track) {
  return ReadStoredSet(track, "MouseStateSet", "读取轨迹实时状态集合异常",
                       kReadMouseStateSetFailedText, CheckMouseStateSet, DecodeMouseStateSet);
}

bool CTrackRecordTable::ReadStoredSpeedSet(CTrackRecord& track) {
  return ReadStoredSet(track, "SpeedSet", "读取轨迹实时速度集合异常", kReadSpeedSetFailedText,
                       CheckSpeedSet, DecodeSpeedSet);
}

bool CTrackRecordTable::HasChannelTracks(int channel_id) {
  if (!OpenTable()) return false;
  // One row is enough for the answer, so the search stops at the first.
  CSqlStatement select(connection_,
                       R"(SELECT 1 FROM "TrackRecord" WHERE "ChannelID" = ?1 LIMIT 1)");
  select.BindInt(1, channel_id);
  return HasAnyRow(select);
}

bool CTrackRecordTable::HasPlanTracks(std::string_view plan_name) {
  if (!OpenTable()) return false;
  CSqlStatement select(connection_,
                       R"(SELECT 1 FROM "TrackRecord" WHERE "IOPlanName" = ?1 LIMIT 1)");
  select.BindText(1, plan_name);
  return HasAnyRow(select);
}

// False means that no row was found or that the query failed; only the failure is reported.
bool CTrackRecordTable::HasAnyRow(CSqlStatement& select) {
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report("读取平台轨迹异常");
    return false;
  }
  return step == CSqlStatement::kRow;
}

bool CTrackRecordTable::RenamePlan(std::string_view old_name, std::string_view new_name) {
  if (!OpenTable()) return false;
  CSqlStatement update(connection_,
                       R"(UPDATE "TrackRecord" SET "IOPlanName" = ?2 WHERE "IOPlanName" = ?1)");
  // The numbers decide, not the order in the text: ?1 is the old name in the WHERE, ?2 the new one
  // in the SET. One statement renames the plan in all tracks that use it.
  update.BindText(1, old_name);
  update.BindText(2, new_name);
  if (!update.Run()) {
    Report("读取平台轨迹异常");
    return false;
  }
  // False when no track used the old name. CTrackManager::RenamePlan asks HasPlanTracks first, so
  // that an unused plan does not count as a failure.
  return sqlite3_changes(connection_.Handle()) > 0;
}
