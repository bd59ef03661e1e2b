#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "model/track_record.h"

// The stored form of a track's three sets, the long-binary columns
// "TrackSet", "MouseStateSet" and "SpeedSet" of table "TrackRecord". Each
// is, little-endian:
//   bytes 0-3   n, a 32-bit signed count
//   then        n records: TrackSet and MouseStateSet 12 bytes each (the
//               TrackPoint and MouseStateRecord layouts), SpeedSet one
//               4-byte float per second 0 to n - 1
// and nothing else: exactly 4 + 12 n or 4 + 4 n bytes. For the speed set n
// is CTrackArray::GetCount(), so the value at index n (the last second
// stored) is not written, and reading it back leaves the count at n - 1.
//
// The encoders fill `blob` (resized to the exact size; its capacity is
// kept, so one buffer serves every write) and return true; they return
// false and leave `blob` as it was when there is nothing to store: the
// track has no data, is unbound, or the set is empty. The column is then
// left as it was.
//
// The decoders first empty the track's set, then check the bytes: an empty
// blob, a negative count, or a count that does not match the blob's size
// exactly (truncated or corrupt data) is refused without reading past the
// blob, leaving the set empty and the has-data flag untouched. So is a set
// holding a value the program never stores: a time, area change or speed
// that is not a finite number, or a state other than 0 to 2; such values
// would otherwise reach the analysis and the drawing. A decoded set sets the
// has-data flag.

// Texts the TrackRecord table reports when a set column cannot be written
// or read.
inline constexpr const char* kWriteTrackSetFailedText = "保存轨迹坐标异常";
inline constexpr const char* kReadTrackSetFailedText = "读取轨迹坐标异常";
inline constexpr const char* kWriteMouseStateSetFailedText = "保存轨迹实时状态数据异常";
inline constexpr const char* kReadMouseStateSetFailedText = "读取实时状态数据异常";
inline constexpr const char* kWriteSpeedSetFailedText = "保存轨迹实时速度数据异常";
inline constexpr const char* kReadSpeedSetFailedText = "读取实时速度数据异常";

inline constexpr std::size_t kSetCountBytes = 4;
inline constexpr std::size_t kSetRecordBytes = 12;  // a point or a state episode
inline constexpr std::size_t kSpeedValueBytes = 4;

// What a stored set column holds: nothing (no bytes, or a count of 0), a
// set the decoders take, or damaged bytes.
enum class StoredSet { kNone, kValid, kDamaged };

StoredSet CheckTrackSet(std::span<const std::byte> blob);
StoredSet CheckMouseStateSet(std::span<const std::byte> blob);
StoredSet CheckSpeedSet(std::span<const std::byte> blob);

bool EncodeTrackSet(const CTrackRecord& track, std::vector<std::byte>& blob);
bool EncodeMouseStateSet(const CTrackRecord& track, std::vector<std::byte>& blob);
bool EncodeSpeedSet(const CTrackRecord& track, std::vector<std::byte>& blob);

// Records [first, count) of the track's set, laid out as in its column but
// without the count (a piece of a running test's set, see
// storage/running_track_part_table.h). `blob` is resized to exactly those
// records, none when first is the count. False, `blob` untouched, when the
// set is unbound or first lies outside 0 to the count. The has-data flag is
// not looked at: a running test has no data yet.
bool EncodeTrackSetRecords(const CTrackRecord& track, int first, std::vector<std::byte>& blob);
bool EncodeMouseStateSetRecords(const CTrackRecord& track, int first, std::vector<std::byte>& blob);
bool EncodeSpeedSetRecords(const CTrackRecord& track, int first, std::vector<std::byte>& blob);

// Puts the count in front of `records` (whole records of `record_bytes`
// each): the set column's layout. Nothing for no records.
std::vector<std::byte> SetBlobOf(std::span<const std::byte> records, std::size_t record_bytes);

bool DecodeTrackSet(std::span<const std::byte> blob, CTrackRecord& track);
bool DecodeMouseStateSet(std::span<const std::byte> blob, CTrackRecord& track);
bool DecodeSpeedSet(std::span<const std::byte> blob, CTrackRecord& track);

// The record count a set blob holds, checked against its size; -1 when the
// bytes are not a valid set of records of `record_bytes` each.
long long CheckedSetCount(std::span<const std::byte> blob, std::size_t record_bytes);
