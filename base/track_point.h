#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The two 12-byte records of a track's point set and state set. They lie in
// memory exactly as they are stored in the database columns (little-endian),
// so a set is written and read back as one block of bytes.

// Classification of an animal's movement over one analysis window.
enum class MouseState : std::int32_t { Mobility = 0, Immobility = 1, Freezing = 2 };

// x and y travel together as one 32-bit word, (y << 16) | (x & 0xFFFF); on a
// little-endian machine that word is x at byte 8 and y at byte 10.
inline std::int32_t PackXY(int x, int y) {
  const std::uint32_t word = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                             static_cast<std::uint16_t>(x);
  return static_cast<std::int32_t>(word);
}
inline int UnpackX(std::int32_t packed) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(packed) & 0xFFFFu);
}
inline int UnpackY(std::int32_t packed) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(packed) >> 16);
}

// One position of the animal in one frame.
struct TrackPoint {
  float time;    // seconds since the track's start
  float value;   // area-change value the detector reported for the target
  std::int16_t x;  // pixel column
  std::int16_t y;  // pixel row

  static TrackPoint Make(float time_s, float area_change, int x_px, int y_px) {
    return TrackPoint{time_s, area_change, static_cast<std::int16_t>(x_px),
                      static_cast<std::int16_t>(y_px)};
  }
  static TrackPoint FromPacked(float time_s, float area_change, std::int32_t packed_xy) {
    return Make(time_s, area_change, UnpackX(packed_xy), UnpackY(packed_xy));
  }
  std::int32_t PackedXY() const { return PackXY(x, y); }
};

// One episode of one state: [start, end] seconds since the track's start.
struct MouseStateRecord {
  float start;
  float end;
  std::int32_t state;  // a MouseState value

  MouseState GetState() const { return static_cast<MouseState>(state); }
};

static_assert(sizeof(TrackPoint) == 12 && alignof(TrackPoint) == 4);
static_assert(offsetof(TrackPoint, time) == 0 && offsetof(TrackPoint, value) == 4);
static_assert(offsetof(TrackPoint, x) == 8 && offsetof(TrackPoint, y) == 10);
static_assert(sizeof(MouseStateRecord) == 12);
static_assert(offsetof(MouseStateRecord, end) == 4 && offsetof(MouseStateRecord, state) == 8);
static_assert(std::is_trivially_copyable_v<TrackPoint> &&
              std::is_trivially_copyable_v<MouseStateRecord>);
static_assert(sizeof(float) == 4);
