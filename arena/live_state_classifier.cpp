/*
 * Turns detected targets into a mobility state for the channel whose region holds them. Classify
 * sums the distance moved and the area change in that channel's slot, and at the end of a window
 * weighs the sums against the slot's thresholds and passes the state through StateDebounceSlot.
 * Thresholds arrive per second and are scaled here to a window of half a second. Slots go by
 * channel position, so Reset, AddChannelSlot and RemoveChannelSlot have to follow the platform's
 * channel list.
 */
#include "arena/live_state_classifier.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/channel.h"
#include "model/platform.h"
#include "model/shape_geometry.h"

namespace {

// Sums of durations such as 0.48 + 0.48 + 0.48 must reach 1.44 although
// float addition may land a hair below it.
constexpr float kDurationSlack = 1e-5f;

float PointDistance(int x1, int y1, int x2, int y2) {
  const float dx = static_cast<float>(x2 - x1);
  const float dy = static_cast<float>(y2 - y1);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void StateDebounceSlot::Update(int state, float seconds) {
  if (candidate == -1) {
    candidate = state;
    accumulated_s = seconds;
    return;
  }
  if (state == candidate) {
    accumulated_s += seconds;
    if (accumulated_s + kDurationSlack >= min_duration_s) confirmed = state;
    return;
  }
  // A change of state starts the timing anew with this window, while confirmed keeps the old
  // state. With windows of 0.48 s and a minimum of 1.44 s, the third equal window in a row
  // confirms.
  candidate = state;
  accumulated_s = seconds;
  if (accumulated_s + kDurationSlack >= min_duration_s) confirmed = state;
}

// An exact rate that is NaN, infinite or below 1 falls back to the whole rate, itself at least 1,
// so WindowSeconds cannot divide by zero.
void CLiveStateClassifier::SetFrameRate(int frames_per_s, double exact_frames_per_s) {
  frame_rate_ = std::max(frames_per_s, 1);
  exact_rate_ = std::isfinite(exact_frames_per_s) && exact_frames_per_s >= 1.0
                    ? exact_frames_per_s
                    : static_cast<double>(frame_rate_);
}

int CLiveStateClassifier::WindowLength() const {
  // A rate of 15 gives 7.5, cut to 7 frames; a rate of 1 gives 0, raised to 1 because Classify
  // takes a remainder by this length.
  return std::max(1, static_cast<int>(static_cast<float>(frame_rate_) * 0.5f));
}

float CLiveStateClassifier::WindowSeconds() const {
  return static_cast<float>(WindowLength() / exact_rate_);
}

void CLiveStateClassifier::ReadSlotThresholds(const CPlatform& platform, Slot& slot) {
  slot.distance_threshold = static_cast<float>(platform.MobilityThreshold) * 0.5f;
  // The setting is a percentage per second: 10 becomes 10 x 0.5 / 100 = 0.05 per window.
  slot.area_threshold = static_cast<float>(platform.AreaMobilityThreshold) * 0.5f / 100.0f;
  slot.debounce.min_duration_s = static_cast<float>(platform.StateContinuesThresh) / 1000.0f;
}

void CLiveStateClassifier::PrepareSlot(const CPlatform& platform, Slot& slot, int start_frame) {
  // The debounce is cleared before the thresholds are read, because ReadSlotThresholds writes the
  // minimum duration into it.
  slot.debounce = StateDebounceSlot{};
  ReadSlotThresholds(platform, slot);
  slot.last_x = 0;
  slot.last_y = 0;
  slot.start_frame = start_frame;
  slot.distance_sum = 0.0f;
  slot.area_sum = 0.0f;
}

void CLiveStateClassifier::ClearOutputs() {
  has_distance_ = false;
  has_area_ = false;
}

void CLiveStateClassifier::Reset(const CPlatform& platform) {
  ClearOutputs();
  const int count = std::min(platform.GetChannelCount(), kSlotCount);
  for (int i = 0; i < count; ++i) PrepareSlot(platform, slots_[static_cast<std::size_t>(i)], 0);
}

void CLiveStateClassifier::ReadThresholds(const CPlatform& platform) {
  const int count = std::min(platform.GetChannelCount(), kSlotCount);
  for (int i = 0; i < count; ++i) ReadSlotThresholds(platform, slots_[static_cast<std::size_t>(i)]);
}

void CLiveStateClassifier::AddChannelSlot(const CPlatform& platform, std::string_view channel_name,
                                          int frame) {
  ClearOutputs();
  for (int i = 0; i < std::min(platform.GetChannelCount(), kSlotCount); ++i) {
    std::string name;
    if (platform.GetChannelName(i, name) && name == channel_name) {
      PrepareSlot(platform, slots_[static_cast<std::size_t>(i)], frame);
      return;
    }
  }
}

void CLiveStateClassifier::RemoveChannelSlot(int index) {
  if (index < 0 || index >= kSlotCount) return;
  // Removing index 1 moves slots 2 to 19 down to 1 to 18; the freed last slot is emptied.
  std::move(slots_.begin() + index + 1, slots_.end(), slots_.begin() + index);
  slots_.back() = Slot{};
}

int CLiveStateClassifier::FindChannelAt(const CPlatform& platform, int x, int y) {
  for (int i = 0; i < platform.GetChannelCount(); ++i) {
    CCountedPtr<CChannel> channel;
    if (!platform.GetChannel(i, channel) || !channel) continue;
    const CCountedPtr<CRegionShape> contour = channel->GetShape();
    if (contour && contour->Contains(x, y)) return i;
  }
  return -1;
}

int CLiveStateClassifier::Classify(const CPlatform& platform, int frame, int x, int y,
                                   float area_change) {
  const int e = FindChannelAt(platform, x, y);
  if (e < 0 || e >= kSlotCount) return -1;
  ClearOutputs();
  Slot& slot = slots_[static_cast<std::size_t>(e)];
  slot.distance_sum += PointDistance(slot.last_x, slot.last_y, x, y);
  slot.area_sum += area_change;
  const std::int64_t w = WindowLength();
  // Frames count from 1 within the slot: with a start of 0 and windows of 7, frames 6, 13 and 20
  // end one.
  const std::int64_t position = static_cast<std::int64_t>(frame) - slot.start_frame + 1;
  if (position % w == 0) {
    if (e == 0) {
      distance_value_ = TruncateToInt(slot.distance_sum / 0.5f);
      area_value_ = TruncateToInt(slot.area_sum * 100.0f / 0.5f);
      has_distance_ = true;
      has_area_ = true;
    }
    // Distance outranks area, and a sum equal to its threshold does not exceed it.
    int state = 2;
    if (slot.distance_sum > slot.distance_threshold) {
      state = 0;
    } else if (slot.area_sum > slot.area_threshold) {
      state = 1;
    }
    slot.debounce.Update(state, WindowSeconds());
    slot.distance_sum = 0.0f;
    slot.area_sum = 0.0f;
  }
  slot.last_x = x;
  slot.last_y = y;
  return slot.debounce.confirmed;
}

bool CLiveStateClassifier::GetDistanceOutput(int& value) const {
  if (!has_distance_) return false;
  value = distance_value_;
  return true;
}

bool CLiveStateClassifier::GetAreaOutput(int& value) const {
  if (!has_area_) return false;
  value = area_value_;
  return true;
}
