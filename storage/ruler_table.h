#pragma once

#include "storage/table_access.h"

class CChannel;

// Table "Ruler": one row per stored channel, keyed by its ChannelID, holding
// the position of the channel's ruler (start x "sx", end x "ex", "y"). The
// ruler's real length is the channel's CalibrationValue, stored with the
// channel. A single-row search takes the first row in table order.
class CRulerTable : public CTableAccess {
 public:
  static constexpr char kTableName[] = "Ruler";
  static constexpr const char* kReadRulerFailedText = "读取比例尺参数异常";
  // Read for NULL columns.
  static constexpr int kNullStartX = 5;
  static constexpr int kNullEndX = 50;
  static constexpr int kNullY = 10;

  explicit CRulerTable(CAdoConnection& connection);

  // Adds the row of a stored channel (ChannelID 0 or more) from its ruler.
  // False for a channel without a ruler or id. "保存比例尺参数异常".
  bool AddRuler(const CChannel& channel);
  // Gives the channel a new ruler, named after it, from its row; false, the
  // channel's ruler kept, when it has no row. kReadRulerFailedText on a
  // failure. A row the program could not have written (a value of the wrong
  // type or beyond the stored coordinate range, or a ruler of zero length)
  // is not used either; `damaged`, when given, tells the caller, who names
  // the platform and channel when it reports it.
  bool ReadRuler(CChannel& channel, bool* damaged = nullptr);
  // Rewrites the channel's row from its ruler; false when it has none
  // (then `row_missing`, when given, is set). "更新比例尺参数异常".
  bool UpdateRuler(const CChannel& channel, bool* row_missing = nullptr);
  // Deletes every row of that ChannelID (a channel that is gone).
  // "删除比例尺参数异常".
  bool DeleteRulers(int channel_id);
};
