/*
 * Converts a track's point, state and speed sets to byte blobs and back. A full blob is a 32-bit
 * record count followed by fixed-size records, lowest byte first; the range encoders write the
 * records alone, and SetBlobOf puts the count in front of such bytes. Each decoder empties its
 * set, checks the whole blob and only then appends, setting HasData once every record is in. After
 * a failure the set is empty and HasData is as it was before.
 */
#include "model/track_sets.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Shifts make the layout independent of the machine's byte order: 258 is written as 02 01 00 00.
void Put32(std::byte* out, std::uint32_t value) {
  out[0] = static_cast<std::byte>(value & 0xFF);
  out[1] = static_cast<std::byte>((value >> 8) & 0xFF);
  out[2] = static_cast<std::byte>((value >> 16) & 0xFF);
  out[3] = static_cast<std::byte>((value >> 24) & 0xFF);
}

std::uint32_t Get32(const std::byte* in) {
  // Each byte is widened to unsigned before its shift, so a high top byte cannot run into the sign
  // bit of an int.
  return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
         (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

// The bit pattern is kept, not the value converted: 1.0 is written as 00 00 80 3F.
void PutFloat(std::byte* out, float value) { Put32(out, std::bit_cast<std::uint32_t>(value)); }
float GetFloat(const std::byte* in) { return std::bit_cast<float>(Get32(in)); }

// Sizes the blob for n records and writes the count; the records follow.
std::byte* StartBlob(std::vector<std::byte>& blob, int n, std::size_t record_bytes) {
  // Sized once to its final length, so the returned pointer stays valid while the records are
  // written.
  blob.resize(kSetCountBytes + static_cast<std::size_t>(n) * record_bytes);
  Put32(blob.data(), static_cast<std::uint32_t>(n));
  return blob.data() + kSetCountBytes;
}

// Writes the 12-byte records of a point or state set: two floats and a 32-bit
// word each, as `put` lays one out.
template <typename Array, typename Put>
bool EncodeRecords(const CTrackRecord& track, const Array* records, std::vector<std::byte>& blob,
                   Put put) {
  // On false the blob is left untouched and may hold older bytes, so callers must look at the
  // result first.
  if (!track.HasData || records == nullptr || records->GetCount() <= 0) return false;
  const int n = records->GetCount();
  std::byte* out = StartBlob(blob, n, kSetRecordBytes);
  for (int i = 0; i < n; ++i, out += kSetRecordBytes) put(out, records->GetData()[i]);
  return true;
}

// Records [first, count) of `record_bytes` each, as `put` lays one out,
// without the count.
template <typename Array, typename Put>
bool EncodeRecordRange(const Array* records, int first, std::size_t record_bytes,
                       std::vector<std::byte>& blob, Put put) {
  // A first equal to the count is allowed and gives an empty blob with true. With 10 records and
  // first 7, the last three are written, 36 bytes for points. HasData plays no part here.
  if (records == nullptr || first < 0 || first > records->GetCount()) return false;
  const int n = records->GetCount() - first;
  blob.resize(static_cast<std::size_t>(n) * record_bytes);
  std::byte* out = blob.data();
  for (int i = 0; i < n; ++i, out += record_bytes) put(out, records->GetData()[first + i]);
  return true;
}

void PutPoint(std::byte* out, const TrackPoint& point) {
  PutFloat(out, point.time);
  PutFloat(out + 4, point.value);
  // x and y travel as one packed word, which DecodeTrackSet hands back to FromPacked.
  Put32(out + 8, static_cast<std::uint32_t>(point.PackedXY()));
}

void PutState(std::byte* out, const MouseStateRecord& state) {
  PutFloat(out, state.start);
  PutFloat(out + 4, state.end);
  Put32(out + 8, static_cast<std::uint32_t>(state.state));
}

// Reads the 12-byte records of a point or state set into `records`, which the
// caller has cleared; on a failed append none are kept.
template <typename Array, typename Get>
bool DecodeRecords(std::span<const std::byte> blob, Array* records, Get get) {
  // The count has been matched against the blob's size, so the loop cannot read past its end.
  const long long n = CheckedSetCount(blob, kSetRecordBytes);
  if (records == nullptr || n <= 0) return false;
  const std::byte* in = blob.data() + kSetCountBytes;
  for (long long i = 0; i < n; ++i, in += kSetRecordBytes) {
    if (!records->PushBack(get(in))) {
      // Drops the records already appended, so a set is either complete or empty.
      records->Clear();
      return false;
    }
  }
  return true;
}

// Checks a set of n records of `record_bytes` each, handing each record's
// bytes to `valid`.
template <typename Valid>
StoredSet CheckRecords(std::span<const std::byte> blob, std::size_t record_bytes, Valid valid) {
  // No bytes and a count of zero both mean that nothing is stored; a count that disagrees with the
  // size means damage.
  if (blob.empty()) return StoredSet::kNone;
  const long long n = CheckedSetCount(blob, record_bytes);
  if (n < 0) return StoredSet::kDamaged;
  if (n == 0) return StoredSet::kNone;
  const std::byte* in = blob.data() + kSetCountBytes;
  for (long long i = 0; i < n; ++i, in += record_bytes) {
    if (!valid(in)) return StoredSet::kDamaged;
  }
  return StoredSet::kValid;
}

// Rejects NaN and both infinities.
bool FiniteAt(const std::byte* in) { return std::isfinite(GetFloat(in)); }

}  // namespace

StoredSet CheckTrackSet(std::span<const std::byte> blob) {
  // x and y are 16-bit integers: every value is a position.
  return CheckRecords(blob, kSetRecordBytes,
                      [](const std::byte* in) { return FiniteAt(in) && FiniteAt(in + 4); });
}

StoredSet CheckMouseStateSet(std::span<const std::byte> blob) {
  return CheckRecords(blob, kSetRecordBytes, [](const std::byte* in) {
    // The stored word is compared as a signed number. Every value from Mobility to Freezing
    // passes, so a state added outside that range would make its blobs count as damaged.
    const auto state = static_cast<std::int32_t>(Get32(in + 8));
    return FiniteAt(in) && FiniteAt(in + 4) &&
           state >= static_cast<std::int32_t>(MouseState::Mobility) &&
           state <= static_cast<std::int32_t>(MouseState::Freezing);
  });
}

StoredSet CheckSpeedSet(std::span<const std::byte> blob) {
  // A speed record is a single float, so FiniteAt can serve as the whole check.
  return CheckRecords(blob, kSpeedValueBytes, FiniteAt);
}

long long CheckedSetCount(std::span<const std::byte> blob, std::size_t record_bytes) {
  // Has to come before Get32, which reads four bytes without looking at the size.
  if (blob.size() < kSetCountBytes) return -1;
  const auto n = static_cast<std::int32_t>(Get32(blob.data()));
  if (n < 0) return -1;
  const std::size_t payload = blob.size() - kSetCountBytes;
  // Dividing the payload avoids a product of count and record size that could overflow. With
  // 12-byte records, a payload of 36 needs a count of 3; a payload of 40, or any other count,
  // gives -1. The record size must not be zero.
  if (payload % record_bytes != 0 || payload / record_bytes != static_cast<std::size_t>(n)) {
    return -1;
  }
  return n;
}

bool EncodeTrackSet(const CTrackRecord& track, std::vector<std::byte>& blob) {
  return EncodeRecords(track, track.GetPointSet(), blob, PutPoint);
}

bool EncodeMouseStateSet(const CTrackRecord& track, std::vector<std::byte>& blob) {
  return EncodeRecords(track, track.GetStateSet(), blob, PutState);
}

// Passing the number of records already written yields just those appended since.
bool EncodeTrackSetRecords(const CTrackRecord& track, int first, std::vector<std::byte>& blob) {
  return EncodeRecordRange(track.GetPointSet(), first, kSetRecordBytes, blob, PutPoint);
}

bool EncodeMouseStateSetRecords(const CTrackRecord& track, int first,
                                std::vector<std::byte>& blob) {
  return EncodeRecordRange(track.GetStateSet(), first, kSetRecordBytes, blob, PutState);
}

bool EncodeSpeedSetRecords(const CTrackRecord& track, int first, std::vector<std::byte>& blob) {
  return EncodeRecordRange(track.GetSpeedSet(), first, kSpeedValueBytes, blob, PutFloat);
}

std::vector<std::byte> SetBlobOf(std::span<const std::byte> records, std::size_t record_bytes) {
  // The division rounds down, so only whole records are counted and copied: 40 bytes at 12 each
  // give 3 records and 36 bytes.
  const std::size_t n = records.size() / record_bytes;
  // Returns no bytes at all instead of a zero count; the checks read both as kNone.
  if (n == 0) return {};
  std::vector<std::byte> blob(kSetCountBytes + n * record_bytes);
  Put32(blob.data(), static_cast<std::uint32_t>(n));
  std::memcpy(blob.data() + kSetCountBytes, records.data(), n * record_bytes);
  return blob;
}

bool EncodeSpeedSet(const CTrackRecord& track, std::vector<std::byte>& blob) {
  const CTrackArray* speeds = track.GetSpeedSet();
  if (!track.HasData || speeds == nullptr || speeds->GetCount() <= 0) return false;
  const int n = speeds->GetCount();
  std::byte* out = StartBlob(blob, n, kSpeedValueBytes);
  // The second itself is not stored: a value's position in the blob is its index, and
  // DecodeSpeedSet relies on that.
  for (int i = 0; i < n; ++i, out += kSpeedValueBytes) PutFloat(out, speeds->GetData()[i]);
  return true;
}

bool DecodeTrackSet(std::span<const std::byte> blob, CTrackRecord& track) {
  // Cleared first because the records are appended, and so that no old points remain when the blob
  // is refused.
  track.ClearTrackSet();
  if (CheckTrackSet(blob) != StoredSet::kValid) return false;
  const bool read = DecodeRecords(blob, track.GetPointSet(), [](const std::byte* in) {
    return TrackPoint::FromPacked(GetFloat(in), GetFloat(in + 4),
                                  static_cast<std::int32_t>(Get32(in + 8)));
  });
  if (!read) return false;
  track.HasData = true;
  return true;
}

bool DecodeMouseStateSet(std::span<const std::byte> blob, CTrackRecord& track) {
  track.ClearMouseStateSet();
  // Tested as a whole beforehand, so one state out of range keeps the entire set out.
  if (CheckMouseStateSet(blob) != StoredSet::kValid) return false;
  const bool read = DecodeRecords(blob, track.GetStateSet(), [](const std::byte* in) {
    return MouseStateRecord{GetFloat(in), GetFloat(in + 4),
                            static_cast<std::int32_t>(Get32(in + 8))};
  });
  if (!read) return false;
  track.HasData = true;
  return true;
}

bool DecodeSpeedSet(std::span<const std::byte> blob, CTrackRecord& track) {
  track.ClearSpeedSet();
  CTrackArray* speeds = track.GetSpeedSet();
  // The set is tested here because the loop below writes to it directly, without DecodeRecords and
  // its null check.
  if (speeds == nullptr || CheckSpeedSet(blob) != StoredSet::kValid) return false;
  const long long n = CheckedSetCount(blob, kSpeedValueBytes);
  const std::byte* in = blob.data() + kSetCountBytes;
  for (long long i = 0; i < n; ++i, in += kSpeedValueBytes) {
    // The cast loses nothing, as the count was read from a 32-bit signed word. If one value is
    // refused, those already written are cleared again.
    if (!speeds->SetAt(static_cast<int>(i), GetFloat(in))) {
      speeds->Clear();
      return false;
    }
  }
  track.HasData = true;
  return true;
}
