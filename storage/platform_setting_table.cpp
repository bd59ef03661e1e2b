#include "storage/platform_setting_table.h"

#include <sqlite3.h>

#include <climits>

#include "model/platform.h"
#include "storage/sql_statement.h"
#include "storage/stored_row_check.h"

namespace {

// The first row of a platform name: the row every single-row operation acts on.
constexpr char kFirstRow[] =
    R"(rowid = (SELECT MIN(rowid) FROM "PlatformSetting" WHERE "PlatformName" = ?1))";

}  // namespace

CPlatformSettingTable::CPlatformSettingTable(CAdoConnection& connection)
    : CTableAccess(connection, kTableName) {
  // The result is not passed on: after a failed load the object still exists, holding the names
  // read so far.
  LoadPlatformNames();
}

// Names are appended to names_ without clearing it, so a second call would list them twice.
bool CPlatformSettingTable::LoadPlatformNames() {
  if (!OpenTable()) return false;
  CSqlStatement select(connection_,
                       R"(SELECT "PlatformName" FROM "PlatformSetting" ORDER BY rowid)");
  while (select.Step() == CSqlStatement::kRow) {
    if (auto name = select.Text(0)) names_.push_back(*name);
  }
  // The loop ends the same way at the last row and at an error; only Failed() tells a complete
  // list from one cut short.
  if (select.Failed()) {
    Report("获取所有平台名称异常");
    return false;
  }
  return true;
}

bool CPlatformSettingTable::AddPlatform(const CPlatform& platform) {
  if (!OpenTable()) return false;
  // There is no lookup for an existing row of this name. Should the table take a second one, the
  // single-row operations go on using the row with the smaller rowid.
  CSqlStatement insert(
      connection_,
      R"(INSERT INTO "PlatformSetting" ("PlatformName", "VideoSourceType", "VideoFilePath",)"
      R"( "VideoWidth", "VideoHeight", "Arithmetic", "MobilityThreshold",)"
      R"( "AreaMobilityThreshold", "MouseWidthMin", "MouseWidthMax", "MouseHeightMin",)"
      R"( "MouseHeightMax", "ElecBandWidthThresh", "StateContinuesThresh"))"
      R"( VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14))");
  // The parameter numbers follow the column list of the INSERT, so a new column has to be added to
  // the list, to VALUES and to the binds at the same position.
  insert.BindText(1, platform.GetName());
  insert.BindInt(2, platform.VideoSourceType);
  if (platform.VideoSourceType == 1) {
    insert.BindText(3, platform.GetVideoFilePath());
  } else {
    // A camera row stores NULL rather than whatever path the object still carries.
    insert.BindNull(3);
  }
  insert.BindInt(4, platform.VideoWidth);
  insert.BindInt(5, platform.VideoHeight);
  insert.BindInt(6, platform.Arithmetic);
  insert.BindInt(7, platform.MobilityThreshold);
  insert.BindInt(8, platform.AreaMobilityThreshold);
  insert.BindInt(9, platform.MouseWidthMin);
  insert.BindInt(10, platform.MouseWidthMax);
  insert.BindInt(11, platform.MouseHeightMin);
  insert.BindInt(12, platform.MouseHeightMax);
  insert.BindInt(13, platform.ElecBandWidthThresh);
  insert.BindInt(14, platform.StateContinuesThresh);
  if (!insert.Run()) {
    Report("保存平台信息异常");
    return false;
  }
  return true;
}

std::unique_ptr<CPlatform> CPlatformSettingTable::ReadPlatform(std::string_view name) {
  if (!OpenTable()) return nullptr;
  CSqlStatement select(
      connection_,
      std::string(R"(SELECT "VideoSourceType", "VideoFilePath", "VideoWidth", "VideoHeight",)"
                  R"( "Arithmetic", "MobilityThreshold", "AreaMobilityThreshold",)"
                  R"( "MouseWidthMin", "MouseWidthMax", "MouseHeightMin", "MouseHeightMax",)"
                  R"( "ElecBandWidthThresh", "StateContinuesThresh" FROM "PlatformSetting")"
                  R"( WHERE )") +
          kFirstRow);
  select.BindText(1, name);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report("读取平台信息异常");
    return nullptr;
  }
  // No row of that name is an ordinary answer, so null is returned without a report.
  if (step != CSqlStatement::kRow) return nullptr;
  auto platform = std::make_unique<CPlatform>();
  platform->SetName(std::string(name));
  // A value the program could not have written is not used: the platform
  // keeps its new-platform default there, and the row is told once.
  CStoredRowCheck check(select);
  // Reads one column into a field, with columns counted from 0, unlike the bound parameters. A
  // NULL gives null_value, while a refused value leaves the field alone: a NULL "VideoWidth"
  // becomes 640, but a stored 0 is below the minimum of 1 and the field keeps what the new
  // CPlatform had.
  auto read = [&](int column, int null_value, int& field, long long min = INT_MIN,
                  long long max = INT_MAX) {
    if (check.Int(column, min, max)) field = select.Int(column, null_value);
  };
  // The source kind has to be read before the path, because it decides whether the path is looked
  // at. The path of a camera row is neither used nor checked.
  read(0, 0, platform->VideoSourceType, 0, 1);
  if (platform->VideoSourceType == 1 && check.Text(1)) {
    if (auto path = select.Text(1)) platform->SetVideoFilePath(*path);
  }
  read(2, 640, platform->VideoWidth, 1, kMaxVideoSide);
  read(3, 480, platform->VideoHeight, 1, kMaxVideoSide);
  read(4, -1, platform->Arithmetic, -1, 1);  // -1 is what a NULL reads, and is written back
  read(5, 0, platform->MobilityThreshold);
  read(6, 10, platform->AreaMobilityThreshold);
  read(7, 10, platform->MouseWidthMin);
  read(8, 300, platform->MouseWidthMax);
  read(9, 10, platform->MouseHeightMin);
  read(10, 300, platform->MouseHeightMax);
  read(11, 5, platform->ElecBandWidthThresh);
  read(12, 1000, platform->StateContinuesThresh);
  // Damaged values are only reported; the platform is still returned with the remaining columns
  // filled in.
  if (check.Damaged()) Report(PlatformDamagedText(name, "读取平台信息异常"));
  // Checked after the last column, so an error met while reading values discards the half-filled
  // platform.
  if (select.Failed()) {
    Report("读取平台信息异常");
    return nullptr;
  }
  return platform;
}

// Builds the SET list from the chosen groups and collects the values in the same order, then binds
// them by position. With flags 0x10 the three state columns become ?2 to ?4 and values holds three
// entries.
bool CPlatformSettingTable::UpdatePlatform(const CPlatform& platform, int flags) {
  if (!OpenTable()) return false;
  // The columns of the chosen groups, in the order video, detection, states.
  std::string sets;
  int next_parameter = 2;  // ?1 is the name
  // Every call must be followed by exactly one push to values, since the binding loop pairs them
  // by position alone.
  auto add = [&](const char* column) {
    if (!sets.empty()) sets += ", ";
    sets += QuoteIdentifier(column) + " = ?" + std::to_string(next_parameter++);
  };
  // One value waiting to be bound: path when text is true, number otherwise.
  struct Value {
    bool text;
    int number;
    std::string path;
  };
  std::vector<Value> values;
  if (flags & kVideoGroup) {
    add("VideoSourceType");
    values.push_back({false, platform.VideoSourceType, {}});
    // Switching to the camera leaves the old path in the row; it is not read
    // back while the source is the camera.
    if (platform.VideoSourceType == 1) {
      add("VideoFilePath");
      values.push_back({true, 0, platform.GetVideoFilePath()});
    }
    add("VideoWidth");
    values.push_back({false, platform.VideoWidth, {}});
    add("VideoHeight");
    values.push_back({false, platform.VideoHeight, {}});
  }
  if (flags & kDetectionGroup) {
    const std::pair<const char*, int> columns[] = {
        {"Arithmetic", platform.Arithmetic},         {"MouseWidthMin", platform.MouseWidthMin},
        {"MouseWidthMax", platform.MouseWidthMax},   {"MouseHeightMin", platform.MouseHeightMin},
        {"MouseHeightMax", platform.MouseHeightMax},
        {"ElecBandWidthThresh", platform.ElecBandWidthThresh}};
    for (const auto& [column, value] : columns) {
      add(column);
      values.push_back({false, value, {}});
    }
  }
  if (flags & kStateGroup) {
    const std::pair<const char*, int> columns[] = {
        {"MobilityThreshold", platform.MobilityThreshold},
        {"AreaMobilityThreshold", platform.AreaMobilityThreshold},
        {"StateContinuesThresh", platform.StateContinuesThresh}};
    for (const auto& [column, value] : columns) {
      add(column);
      values.push_back({false, value, {}});
    }
  }
  // With no group chosen the row is only looked up.
  const std::string sql =
      sets.empty() ? std::string(R"(SELECT 1 FROM "PlatformSetting" WHERE )") + kFirstRow
                   : R"(UPDATE "PlatformSetting" SET )" + sets + " WHERE " + kFirstRow;
  CSqlStatement statement(connection_, sql);
  statement.BindText(1, platform.GetName());
  for (size_t i = 0; i < values.size(); ++i) {
    // Entry 0 belongs to ?2, because ?1 is the name used in the WHERE clause.
    const int index = static_cast<int>(i) + 2;
    if (values[i].text) {
      statement.BindText(index, values[i].path);
    } else {
      statement.BindInt(index, values[i].number);
    }
  }
  if (sets.empty()) {
    const auto step = statement.Step();
    if (step == CSqlStatement::kError) {
      Report("更新平台信息异常");
      return false;
    }
    // Here true means only that the platform exists; nothing was written.
    return step == CSqlStatement::kRow;
  }
  if (!statement.Run()) {
    Report("更新平台信息异常");
    return false;
  }
  // SQLite counts a matched row even when the new values equal the old ones, so 0 means that no
  // row has the name. The count belongs to the connection's latest write, so it must be read
  // before another one runs.
  return sqlite3_changes(connection_.Handle()) > 0;
}

bool CPlatformSettingTable::DeletePlatform(std::string_view name) {
  if (!OpenTable()) return false;
  CSqlStatement remove(connection_,
                       std::string(R"(DELETE FROM "PlatformSetting" WHERE )") + kFirstRow);
  remove.BindText(1, name);
  if (!remove.Run()) {
    Report(remove.ErrorText());
    return false;
  }
  // For an unknown name MIN(rowid) is NULL, the comparison matches nothing and the count is 0.
  return sqlite3_changes(connection_.Handle()) > 0;
}
