#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/counted_ptr.h"
#include "storage/table_access.h"

class CChannel;
class CPlatform;

// Table "PlatformChannel": one row per stored channel, keyed by the
// autonumber "ChannelID" and tied to its platform by "PlatformName". The
// background picture is stored only for a platform whose detection
// algorithm is 1 (non-uniform background).
class CPlatformChannelTable : public CTableAccess {
 public:
  static constexpr char kTableName[] = "PlatformChannel";
  // Read for NULL columns (a new channel in memory has 255, 130 and 200).
  static constexpr int kNullHighThreshold = 255;
  static constexpr int kNullLowThreshold = 80;
  static constexpr int kNullCalibration = 300;

  explicit CPlatformChannelTable(CAdoConnection& connection);

  // Adds the channel's row; its contour is normalised first. The new
  // ChannelID goes to `channel_id` and to the channel. "保存通道信息异常".
  bool SaveChannel(const CPlatform& platform, CChannel& channel, int& channel_id);
  // Rewrites the columns the change bits select (contour 0x2, calibration
  // 0x200, thresholds 0x400, picture 0x800). False at once for a channel
  // never stored, false when its row is gone. "更新通道信息异常".
  bool UpdateChannel(const CPlatform& platform, CChannel& channel, int bits);
  // A new channel from the row of that ChannelID; empty when there is none.
  // "读取通道信息异常".
  CCountedPtr<CChannel> ReadChannel(const CPlatform& platform, int channel_id);
  // The ChannelIDs of the platform's rows in table order. On a failure
  // "获取平台下所有通道异常", `ok` false and the ids read before it.
  std::vector<int> GetChannelIds(std::string_view platform_name, bool* ok = nullptr);
  // Deletes the row of that ChannelID. "删除通道信息异常".
  bool DeleteChannel(int channel_id);
};
