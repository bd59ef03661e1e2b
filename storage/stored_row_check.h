#pragma once

#include <climits>
#include <string>
#include <string_view>

class CSqlStatement;

// Rows of the user's database can hold what this program never writes: an
// old or foreign program, a repair tool or a damaged file may have put a
// text where a number belongs, an integer beyond 32 bits, an infinite real,
// or a value outside the range the program gives. CStoredRowCheck checks the
// values of one row read by a CSqlStatement against the type and range they
// are written with. A value that passes may be read (a NULL passes: it reads
// as its column's default); one that fails marks the row damaged and must
// not be used. The reader then reports the row once, naming what it belongs
// to, with one of the texts below, and opens everything else.
//
// Check a value before reading it: reading converts a value in place.
class CStoredRowCheck {
 public:
  explicit CStoredRowCheck(const CSqlStatement& row) : row_(row) {}

  // NULL, or an integer within [min, max].
  bool Int(int column, long long min = INT_MIN, long long max = INT_MAX);
  // NULL, or an integer or finite real within [min, max].
  bool Number(int column, double min = -1e300, double max = 1e300);
  // NULL or text.
  bool Text(int column);
  // NULL or bytes.
  bool Blob(int column);
  // Marks the row damaged for a reason the reader found; returns false.
  bool Fail() {
    damaged_ = true;
    return false;
  }

  bool Damaged() const { return damaged_; }

 private:
  bool Check(bool valid) { return valid || Fail(); }

  const CSqlStatement& row_;
  bool damaged_ = false;
};

// Positions on the video are 16-bit in a stored track; a contour or ruler
// coordinate beyond that range cannot come from any frame.
inline constexpr int kMinStoredCoordinate = -32768;
inline constexpr int kMaxStoredCoordinate = 32767;
// The largest frame side a platform may have; width x height x 3 bytes of a
// frame then stays within an int.
inline constexpr int kMaxVideoSide = 16384;

// "轨迹<track>的数据已损坏: <what>". `what` is the reader's own failure text
// ("读取轨迹坐标异常", "读取指标异常", ...).
std::string TrackDamagedText(std::string_view track, std::string_view what);
// How a row is named in these texts: its name (a TrackName, a ChannelName),
// or "编号<id>" for a row without a readable name.
std::string StoredRowLabel(const std::string* name, int id);
// "平台<platform>的数据已损坏: <what>".
std::string PlatformDamagedText(std::string_view platform, std::string_view what);
// "平台<platform>的通道<channel>的数据已损坏: <what>".
std::string ChannelDamagedText(std::string_view platform, std::string_view channel,
                               std::string_view what);
// The `what` of a background picture whose size is not that of a frame.
inline constexpr const char* kBackgroundSizeDamagedText = "背景图片大小与视频尺寸不符";
