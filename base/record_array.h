#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "base/track_point.h"

// The growable buffers that hold a track's sets while a test runs and after a
// stored track is read back. They are plain buffers (capacity, data, count)
// that double when full; readers may walk GetData() up to the count. Their
// counting rules differ from std::vector's on purpose (see CTrackArray).
//
// Both arrays refuse to grow past INT_MAX entries or when memory runs out:
// the call then returns false and the array is left as it was.

namespace record_array_detail {
// The next capacity that holds `needed` entries, doubling from `capacity`;
// 0 when no int capacity can hold them.
inline int GrownCapacity(int capacity, long long needed) {
  if (needed > INT_MAX) return 0;
  long long grown = std::max(capacity, 1);
  while (grown < needed) grown *= 2;
  return static_cast<int>(std::min<long long>(grown, INT_MAX));
}
}  // namespace record_array_detail

// An array of 12-byte records: the point set (TrackPoint) or the state set
// (MouseStateRecord) of a track. The buffer is not zero-filled, except by
// Reallocate; the records occupy indexes 0 to count - 1.
template <typename Record>
class CRecordArray {
  static_assert(sizeof(Record) == 12 && std::is_trivially_copyable_v<Record>,
                "a record array holds 12-byte plain records");

 public:
  static constexpr int kDefaultCapacity = 3000;    // a state set
  static constexpr int kPointSetCapacity = 45000;  // a channel's point set

  explicit CRecordArray(int capacity = kDefaultCapacity)
      : capacity_(std::max(capacity, 1)), data_(new Record[capacity_]) {}
  CRecordArray(const CRecordArray&) = delete;
  CRecordArray& operator=(const CRecordArray&) = delete;

  // Appends at index count, doubling the capacity first when it is full.
  // The record is copied first: it may be one of ours, freed by the growth.
  bool PushBack(const Record& record) {
    const Record copy = record;
    if (count_ == capacity_ && !Grow()) return false;
    data_[count_++] = copy;
    return true;
  }

  // The same, the record given as its three 4-byte words.
  bool PushBack(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2) {
    const std::uint32_t words[3] = {word0, word1, word2};
    Record record;
    std::memcpy(&record, words, sizeof(record));
    return PushBack(record);
  }

  // Overwrites the record at index; refused (false) outside 0 to count - 1.
  bool SetAt(int index, const Record& record) {
    if (index < 0 || index >= count_) return false;
    data_[index] = record;
    return true;
  }

  // The record at index, or null outside 0 to count - 1.
  const Record* GetAt(int index) const {
    return index >= 0 && index < count_ ? &data_[index] : nullptr;
  }
  Record* GetAt(int index) { return index >= 0 && index < count_ ? &data_[index] : nullptr; }

  // Copies the other's records; the buffer is resized to exactly the other's
  // count when it lacks room (no doubling).
  bool Assign(const CRecordArray& other) {
    if (&other == this) return true;
    const int n = other.count_;
    if (n > capacity_ && !Reallocate(n)) return false;
    std::copy(other.data_.get(), other.data_.get() + n, data_.get());
    count_ = n;
    return true;
  }

  // Count 0; buffer, capacity and contents stay.
  void Clear() { count_ = 0; }

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  const Record* GetData() const { return data_.get(); }
  Record* GetData() { return data_.get(); }

  // Doubles the capacity into a new (uninitialised) buffer, keeping every
  // record.
  bool Grow() {
    const int grown = record_array_detail::GrownCapacity(capacity_, capacity_ + 1LL);
    if (grown <= capacity_) return false;
    std::unique_ptr<Record[]> bigger(new (std::nothrow) Record[grown]);
    if (!bigger) return false;
    std::copy(data_.get(), data_.get() + count_, bigger.get());
    data_ = std::move(bigger);
    capacity_ = grown;
    return true;
  }

  // Replaces the buffer by a zero-filled one of exactly n records; the old
  // contents are dropped and the count is left to the caller.
  bool Reallocate(int n) {
    if (n < 1) return false;
    std::unique_ptr<Record[]> fresh(new (std::nothrow) Record[n]());
    if (!fresh) return false;
    data_ = std::move(fresh);
    capacity_ = n;
    if (count_ > n) count_ = n;
    return true;
  }

 private:
  int capacity_;
  std::unique_ptr<Record[]> data_;
  int count_ = 0;
};

using CTrackPointArray = CRecordArray<TrackPoint>;
using CMouseStateArray = CRecordArray<MouseStateRecord>;

// An array of 4-byte values, zero-filled: the speed set of a track, one float
// per whole second.
//
// Its count is not the number of values: after SetAt it is the index of the
// last value set (setting index 2 after index 5 leaves count 2); after Assign
// it is the number of values copied. GetFloat reads only below the count, so
// the value at index count reads as 0. The speed accumulator relies on this
// to know which second it stored last, and a stored speed set holds exactly
// GetCount() values.
class CTrackArray {
 public:
  static constexpr int kDefaultCapacity = 3000;

  CTrackArray();
  CTrackArray(const CTrackArray&) = delete;
  CTrackArray& operator=(const CTrackArray&) = delete;

  // Stores value at index, growing (doubling) until the index fits; a second
  // in which nothing was stored reads as 0. Refused (false) for a negative
  // index or when the array cannot grow.
  bool SetAt(int index, float value);

  // Zero-fills the whole buffer and sets count 0; the capacity stays.
  void Clear();

  // The value at index when 0 <= index < count; 0 otherwise.
  float GetFloat(int index) const;

  // Copies the other's first count values and sets count to that number. A
  // buffer too small is replaced by a zero-filled one of exactly that size.
  bool Assign(const CTrackArray& other);

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  const float* GetData() const { return data_.get(); }

  // Doubles the capacity into a new zero-filled buffer, keeping every value.
  bool Grow();

 private:
  bool GrowTo(int capacity);

  int capacity_;
  std::unique_ptr<float[]> data_;
  int count_ = 0;
};
