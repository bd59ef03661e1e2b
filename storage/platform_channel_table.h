#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/counted_ptr.h"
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
  static constexpr const char* kReadChannelFailedText = "读取通道信息异常";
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
  // kReadChannelFailedText on a failure.
  //
  // A value the program could not have written is not used and the channel
  // keeps what a new channel has there: a value of the wrong type, a grey
  // threshold outside 0 to 255, a negative calibration, a contour corner
  // beyond the stored coordinate range, or a background picture that is not
  // one frame of the platform's video (width x height x 3 bytes). `damage`,
  // when given, receives what to name in ChannelDamagedText (empty for a
  // sound row); the caller that opens the platform reports it.
  CCountedPtr<CChannel> ReadChannel(const CPlatform& platform, int channel_id,
                                    std::string* damage = nullptr);
  // The ChannelIDs of the platform's rows in table order. On a failure
  // "获取平台下所有通道异常", `ok` false and the ids read before it.
  std::vector<int> GetChannelIds(std::string_view platform_name, bool* ok = nullptr);
  // Deletes the row of that ChannelID. "删除通道信息异常".
  bool DeleteChannel(int channel_id);
};
