/*
 * Writes and reads experiment rows through prepared statements, and joins a row with its platform,
 * animal groups and tracks when an experiment is opened. The saving methods of CExperimentInfo
 * forward the record's id and current fields to the table, whose setters all end in
 * WriteTextColumn or WriteBlobColumn. ReadExperiment hands back the two INI texts unparsed, and
 * OpenExperiment parses them and passes the result to the track loader. Each database access
 * starts with OpenTable and stops when that fails.
 */
#include "storage/experiment_result_table.h"

#include <sqlite3.h>

#include <cstdio>

#include "model/animal_group_set.h"
#include "model/platform.h"
#include "storage/ado_connection.h"
#include "storage/experiment_ini_texts.h"
#include "storage/platform_manager.h"
#include "storage/sql_statement.h"

namespace {

// NULL and a zero-length blob both give nullopt, so OpenExperiment skips parsing; an empty text
// given to the parsers would count as damaged. The bytes are copied, so the string outlives the
// statement.
std::optional<std::string> BlobText(const CSqlStatement& row, int column) {
  if (row.IsNull(column)) return std::nullopt;
  const auto bytes = row.Blob(column);
  if (bytes.empty()) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

// Saves the field as the record holds it now, so Name has to be set before the call. False also
// when no row has the record's id.
bool CExperimentInfo::SaveName(CExperimentResultTable& table) const {
  return table.SaveName(id, Name);
}
bool CExperimentInfo::SaveDescription(CExperimentResultTable& table) const {
  return table.SaveDescription(id, Discription);
}
bool CExperimentInfo::SavePlatformName(CExperimentResultTable& table) const {
  return table.SavePlatformName(id, PlatformName);
}
bool CExperimentInfo::UpdateAnimalInfo(CExperimentResultTable& table,
                                       const CAnimalGroupSet* groups) const {
  return table.UpdateAnimalInfo(id, groups);
}
bool CExperimentInfo::UpdateTrackRecordResult(CExperimentResultTable& table,
                                              const std::vector<int>& track_ids) const {
  return table.UpdateTrackRecordResult(id, track_ids);
}

CExperimentResultTable::CExperimentResultTable(CAdoConnection& connection)
    : CTableAccess(connection, kTableName) {}

// tm_year counts from 1900 and tm_mon from 0: year 124, month 2, day 5 at 09:07:02 gives
// "20240305090702". With four-digit years the texts sort in time order.
std::string CExperimentResultTable::FormatCreationTime(const std::tm& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%4d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::unique_ptr<CExperimentInfo> CExperimentResultTable::CreateExperiment() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CreateExperimentAt(local);
}

std::unique_ptr<CExperimentInfo> CExperimentResultTable::CreateExperimentAt(
    const std::tm& local_time) {
  if (!OpenTable()) return nullptr;
  const std::string time = FormatCreationTime(local_time);
  CSqlStatement insert(connection_, R"(INSERT INTO "ExperimentResult" ("Time") VALUES (?1))");
  insert.BindText(1, time);
  if (!insert.Run()) {
    Report("创建实验异常");
    return nullptr;
  }
  // The rowid is kept per connection and replaced by the next insert, so it is read before
  // anything else runs on this connection. The returned record carries just this id and the time.
  const auto id = sqlite3_last_insert_rowid(connection_.Handle());
  auto info = std::make_unique<CExperimentInfo>(static_cast<int>(id));
  info->SetTime(time);
  return info;
}

// False stands for a missing row as well as for a failure; a failed step is also reported.
bool CExperimentResultTable::FindById(int id) {
  if (!OpenTable()) return false;
  CSqlStatement select(connection_, R"(SELECT 1 FROM "ExperimentResult" WHERE "id" = ?1)");
  select.BindInt(1, id);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report("查找实验异常");
    return false;
  }
  return step == CSqlStatement::kRow;
}

bool CExperimentResultTable::WriteTextColumn(int id, const char* column, std::string_view value,
                                             const char* failure_text) {
  if (!OpenTable()) return false;
  // A column name cannot be a bound parameter, so it is quoted into the SQL; the value and the id
  // are bound.
  const std::string sql =
      "UPDATE \"ExperimentResult\" SET " + QuoteIdentifier(column) + " = ?1 WHERE \"id\" = ?2";
  CSqlStatement update(connection_, sql);
  update.BindText(1, value);
  update.BindInt(2, id);
  if (!update.Run()) {
    Report(failure_text);
    return false;
  }
  // SQLite counts a matched row as changed even when the new value equals the old one, so 0 means
  // that no row has this id.
  return sqlite3_changes(connection_.Handle()) > 0;
}

// Differs from WriteTextColumn in binding a blob, and in turning an empty value into NULL, which
// BlobText later reads as no text.
bool CExperimentResultTable::WriteBlobColumn(int id, const char* column, const std::string& bytes,
                                             const char* failure_text) {
  if (!OpenTable()) return false;
  const std::string sql =
      "UPDATE \"ExperimentResult\" SET " + QuoteIdentifier(column) + " = ?1 WHERE \"id\" = ?2";
  CSqlStatement update(connection_, sql);
  // An empty text clears the column: what was deleted must not come back.
  if (bytes.empty()) {
    update.BindNull(1);
  } else {
    update.BindBlob(1, bytes.data(), bytes.size());
  }
  update.BindInt(2, id);
  if (!update.Run()) {
    Report(failure_text);
    return false;
  }
  return sqlite3_changes(connection_.Handle()) > 0;
}

bool CExperimentResultTable::SaveName(int id, std::string_view name) {
  return WriteTextColumn(id, "Name", name, "修改实验名称异常");
}

bool CExperimentResultTable::SaveDescription(int id, std::string_view description) {
  return WriteTextColumn(id, "Discription", description, "修改实验描述信息异常");
}

bool CExperimentResultTable::SavePlatformName(int id, std::string_view platform_name) {
  return WriteTextColumn(id, "PlatformName", platform_name, "修改平台名称异常");
}

bool CExperimentResultTable::UpdateAnimalInfo(int id, const CAnimalGroupSet* groups) {
  // The builder gives an empty text for a null set as well as for an empty one, so passing null
  // clears the column.
  return WriteBlobColumn(id, "AnimalInfo", BuildAnimalInfoText(groups), "修改动物信息异常");
}

bool CExperimentResultTable::UpdateTrackRecordResult(int id, const std::vector<int>& track_ids) {
  return WriteBlobColumn(id, "TrackRecordResult", BuildTrackIdListText(track_ids),
                         "更新轨迹记录异常");
}

// The row is filled in steps and `info` is moved in last, so a caller that finds `info` set has a
// complete read.
ExperimentRow CExperimentResultTable::ReadExperiment(int id) {
  ExperimentRow row;
  if (!OpenTable()) return row;
  CSqlStatement select(connection_,
                       R"(SELECT "Name", "Time", "Discription", "PlatformName", "AnimalInfo",)"
                       R"( "TrackRecordResult" FROM "ExperimentResult" WHERE "id" = ?1)");
  select.BindInt(1, id);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report("打开实验异常");
    return row;
  }
  if (step != CSqlStatement::kRow) return row;
  auto info = std::make_unique<CExperimentInfo>(id);
  info->SetName(select.Text(0).value_or(""));
  info->SetTime(select.Text(1).value_or(""));
  info->SetDescription(select.Text(2).value_or(""));
  // NULL is kept apart from an empty name: has_platform_name decides whether OpenExperiment loads
  // a platform at all. The other three texts read NULL as empty.
  if (auto platform = select.Text(3)) {
    row.has_platform_name = true;
    info->SetPlatformName(*platform);
  }
  row.animal_info = BlobText(select, 4);
  row.track_list = BlobText(select, 5);
  // Fetching a column can fail after the step succeeded. A fresh row is returned then, so no
  // half-read texts reach the caller.
  if (select.Failed()) {
    Report("打开实验异常");
    return ExperimentRow{};
  }
  row.info = std::move(info);
  return row;
}

// The order matters: the platform is made current before LoadTracks runs, and the groups exist
// before they are handed to it. When the row cannot be read, neither loader nor callback is
// called.
OpenedExperiment CExperimentResultTable::OpenExperiment(
    int id, CPlatformManager& platforms, ITrackLoader& tracks,
    const std::function<void(CPlatform*)>& make_current) {
  OpenedExperiment opened;
  ExperimentRow row = ReadExperiment(id);
  if (!row.info) return opened;
  opened.info = std::move(row.info);
  opened.has_platform_name = row.has_platform_name;
  if (row.has_platform_name) {
    opened.platform = platforms.LoadPlatform(opened.info->PlatformName);
    // The callback gets a borrowed pointer, null when the platform was not found; ownership stays
    // with `opened`, so the pointer is valid only while the returned platform lives.
    if (make_current) make_current(opened.platform.get());
  }
  // A damaged text is told; the experiment opens with what could be read.
  bool animals_damaged = false;
  bool tracks_damaged = false;
  if (row.animal_info) opened.groups = ParseAnimalInfoText(*row.animal_info, animals_damaged);
  // An experiment without an animal text starts from an empty model.
  if (!opened.groups) opened.groups = std::make_unique<CAnimalGroupSet>();
  // No stored list gives no ids and leaves the damage flag false, so an experiment without tracks
  // opens without a report.
  const std::vector<int> ids =
      row.track_list ? ParseTrackIdListText(*row.track_list, tracks_damaged) : std::vector<int>{};
  if (animals_damaged || tracks_damaged) Report(kDamagedTextsText);
  // Called even with an empty list, and after the damage report, which is made once even if both
  // texts are damaged.
  tracks.LoadTracks(ids, opened.groups.get());
  return opened;
}
