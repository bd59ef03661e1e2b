#pragma once

#include <array>
#include <string_view>

class CPlatform;

// Holds a state back until it has lasted a minimum time: a state becomes
// the confirmed one only after it was seen for at least `min_duration_s`
// seconds in a row (or at once when one window alone lasts that long).
struct StateDebounceSlot {
  float min_duration_s = 1.0f;
  int candidate = -1;  // the state being timed, -1 none
  float accumulated_s = 0.0f;
  int confirmed = -1;  // the state shown, -1 none yet

  void Update(int state, float seconds);
};

// The platform view's live preview: classifies each detected animal once per
// window of half a second as Mobility (0), Immobility (1) or Freezing (2),
// from the distance it moved and the area change the detector reported,
// with the platform's state thresholds. It keeps no episodes and stores
// nothing; the first channel's window values feed the threshold charts.
//
// Slots belong to the channels by their position in the platform's channel
// list (at most kSlotCount). The platform is passed to every call, so the
// classifier never holds on to one that is replaced.
class CLiveStateClassifier {
 public:
  static constexpr int kSlotCount = 20;

  // The frame rate the window length is counted in (whole frames per
  // second, as stored and shown) and the source's exact rate, which gives
  // the real time one window spans. A rate below 1 counts as 1.
  void SetFrameRate(int frames_per_s, double exact_frames_per_s);
  int GetFrameRate() const { return frame_rate_; }
  // trunc(rate x 0.5) frames, at least one.
  int WindowLength() const;
  // The seconds one window of WindowLength() frames spans.
  float WindowSeconds() const;

  // Prepares the slot of every channel of the platform: no state, the last
  // position (0, 0), empty sums, the window starting at frame 0.
  void Reset(const CPlatform& platform);
  // Rereads the thresholds and minimum durations; states and sums stay.
  void ReadThresholds(const CPlatform& platform);
  // Prepares the slot of a channel just added to the platform, its window
  // starting at `frame`.
  void AddChannelSlot(const CPlatform& platform, std::string_view channel_name, int frame);
  // Drops the slot of the channel at `index`, which is being removed from the
  // platform: the later slots move down with their channels.
  void RemoveChannelSlot(int index);

  // Adds one target at (x, y) of frame number `frame` to the window of the
  // channel whose region holds it and returns that channel's confirmed state
  // (-1 none yet). A target outside every region changes nothing and gives
  // -1.
  int Classify(const CPlatform& platform, int frame, int x, int y, float area_change);
  // The first channel, in list order, whose contour holds (x, y); -1 none.
  static int FindChannelAt(const CPlatform& platform, int x, int y);

  // The first channel's values of the window that just ended, per second:
  // set by the Classify call that ended one of its windows, cleared by every
  // other Classify call.
  bool GetDistanceOutput(int& value) const;
  bool GetAreaOutput(int& value) const;

  struct Slot {
    StateDebounceSlot debounce;
    float distance_threshold = 0.0f;  // pixels per window
    float area_threshold = 0.0f;      // area change per window
    int last_x = 0;
    int last_y = 0;
    int start_frame = 0;
    float distance_sum = 0.0f;
    float area_sum = 0.0f;
  };
  const Slot& GetSlot(int index) const { return slots_.at(static_cast<std::size_t>(index)); }

 private:
  static void ReadSlotThresholds(const CPlatform& platform, Slot& slot);
  static void PrepareSlot(const CPlatform& platform, Slot& slot, int start_frame);
  void ClearOutputs();

  int frame_rate_ = 15;
  double exact_rate_ = 15.0;
  std::array<Slot, kSlotCount> slots_{};
  bool has_distance_ = false;
  int distance_value_ = 0;
  bool has_area_ = false;
  int area_value_ = 0;
};
