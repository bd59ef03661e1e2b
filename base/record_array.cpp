#include "base/record_array.h"

#include <algorithm>
#include <new>

CTrackArray::CTrackArray() : capacity_(kDefaultCapacity), data_(new float[kDefaultCapacity]()) {}

bool CTrackArray::SetAt(int index, float value) {
  if (index < 0) return false;
  if (index >= capacity_) {
    const int grown = record_array_detail::GrownCapacity(capacity_, static_cast<long long>(index) + 1);
    if (grown <= index || !GrowTo(grown)) return false;
  }
  data_[index] = value;
  count_ = index;
  return true;
}

void CTrackArray::Clear() {
  std::fill(data_.get(), data_.get() + capacity_, 0.0f);
  count_ = 0;
}

float CTrackArray::GetFloat(int index) const {
  return index >= 0 && index < count_ ? data_[index] : 0.0f;
}

bool CTrackArray::Assign(const CTrackArray& other) {
  if (&other == this) return true;
  const int n = other.count_;
  if (n > capacity_) {
    std::unique_ptr<float[]> fresh(new (std::nothrow) float[n]());
    if (!fresh) return false;
    data_ = std::move(fresh);
    capacity_ = n;
  }
  std::copy(other.data_.get(), other.data_.get() + n, data_.get());
  count_ = n;
  return true;
}

bool CTrackArray::Grow() {
  const int grown = record_array_detail::GrownCapacity(capacity_, capacity_ + 1LL);
  return grown > capacity_ && GrowTo(grown);
}

bool CTrackArray::GrowTo(int capacity) {
  std::unique_ptr<float[]> bigger(new (std::nothrow) float[capacity]());
  if (!bigger) return false;
  std::copy(data_.get(), data_.get() + capacity_, bigger.get());
  data_ = std::move(bigger);
  capacity_ = capacity;
  return true;
}
