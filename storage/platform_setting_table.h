#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/table_access.h"

class CPlatform;

// Table "PlatformSetting": one row per platform, keyed by its name, holding
// the platform's own settings. A single-row search (read, update, delete)
// takes the first row of that name in table order.
class CPlatformSettingTable : public CTableAccess {
 public:
  static constexpr char kTableName[] = "PlatformSetting";

  // Column groups an update writes, chosen by the platform's change bits.
  static constexpr int kVideoGroup = 0x2;       // source kind, file path, frame size
  static constexpr int kDetectionGroup = 0x8;   // algorithm, target sizes, fence band
  static constexpr int kStateGroup = 0x10;      // mobility thresholds, minimum duration

  // Fills the platform names from the table.
  explicit CPlatformSettingTable(CAdoConnection& connection);

  // Appends the name of every row (NULL names skipped) in table order.
  // "获取所有平台名称异常"; the names read before a failure are kept.
  bool LoadPlatformNames();
  // The names found when the object was made; not kept up to date.
  std::vector<std::string> CopyNameList() const { return names_; }

  // Adds the platform's row with every column; "VideoFilePath" only for a
  // video-file platform. "保存平台信息异常".
  bool AddPlatform(const CPlatform& platform);
  // A new platform from the first row of that name, NULL columns taking the
  // table's read defaults; null when there is none. "读取平台信息异常".
  // A value of the wrong type or out of range (a source kind other than 0
  // or 1, a frame side outside 1 to kMaxVideoSide, an algorithm other than
  // -1 to 1) is not used, the platform keeping its new-platform default,
  // and is told once with PlatformDamagedText.
  std::unique_ptr<CPlatform> ReadPlatform(std::string_view name);
  // Rewrites the column groups whose bits are set (other bits ignored);
  // false when no row has the name. "更新平台信息异常".
  bool UpdatePlatform(const CPlatform& platform, int flags);
  // Deletes the first row of that name; false when there is none. A failure
  // reports the database's own description.
  bool DeletePlatform(std::string_view name);

 private:
  std::vector<std::string> names_;
};
