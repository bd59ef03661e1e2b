/*
 * Tests column values of one row by storage type first and by range second, and builds the
 * messages that name a damaged track, platform or channel. A failed test sets a flag that later
 * passing tests do not clear, so a reader may run several checks and ask Damaged() once.
 */
#include "storage/stored_row_check.h"

#include <cmath>

#include "storage/sql_statement.h"

bool CStoredRowCheck::Int(int column, long long min, long long max) {
  switch (row_.Type(column)) {
    case CSqlStatement::kNullValue:
      return true;
    case CSqlStatement::kIntegerValue: {
      // Compared as 64 bits, so with the default limits 3000000000 is refused instead of being cut
      // to an int first.
      const auto value = row_.Int64(column);
      return Check(value >= min && value <= max);
    }
    default:
      return Fail();
  }
}

bool CStoredRowCheck::Number(int column, double min, double max) {
  switch (row_.Type(column)) {
    case CSqlStatement::kNullValue:
      return true;
    case CSqlStatement::kIntegerValue:
    case CSqlStatement::kRealValue: {
      const double value = row_.Double(column);
      // The finite test still refuses infinity when a caller passes infinite limits.
      return Check(std::isfinite(value) && value >= min && value <= max);
    }
    default:
      return Fail();
  }
}

bool CStoredRowCheck::Text(int column) {
  const auto type = row_.Type(column);
  return Check(type == CSqlStatement::kNullValue || type == CSqlStatement::kTextValue);
}

bool CStoredRowCheck::Blob(int column) {
  const auto type = row_.Type(column);
  return Check(type == CSqlStatement::kNullValue || type == CSqlStatement::kBlobValue);
}

std::string TrackDamagedText(std::string_view track, std::string_view what) {
  return "轨迹" + std::string(track) + "的数据已损坏: " + std::string(what);
}

std::string StoredRowLabel(const std::string* name, int id) {
  // A null or empty name with id 7 gives "编号7".
  if (name != nullptr && !name->empty()) return *name;
  return "编号" + std::to_string(id);
}

std::string PlatformDamagedText(std::string_view platform, std::string_view what) {
  return "平台" + std::string(platform) + "的数据已损坏: " + std::string(what);
}

std::string ChannelDamagedText(std::string_view platform, std::string_view channel,
                               std::string_view what) {
  return "平台" + std::string(platform) + "的通道" + std::string(channel) + "的数据已损坏: " +
         std::string(what);
}
