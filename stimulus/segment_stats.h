#pragma once

// The behaviour indexes of one time segment of a track: its span, which
// stimulus kinds are on during it, the distance travelled and, per state,
// the time spent in it, the episodes that began in it and the latency to the
// first of them. Sixteen 4-byte fields; the times, distance and state values
// form one row of the track's index table, the stimulus flags are not stored.
class CSegmentStats {
 public:
  // All values 0, latencies unset.
  CSegmentStats() = default;
  // A segment [start_s, end_s] with the stimulus flags of kinds 0 to 3.
  CSegmentStats(int start_s, int end_s, int voice, int light, int electric, int white_noise);

  // Back to the state of the default constructor.
  void Reset();

  // Gives the difference between the segment's length and the summed state
  // durations (which may be negative) to the largest state, so the three
  // durations add up to the segment; nothing for an empty segment or when
  // no state has any time.
  void FixRounding();
  // Adds t seconds to the largest state; nothing when no state has any time.
  void AddToLargestState(float t);
  // Distance per second of the segment, 0 for an empty segment.
  float GetMeanSpeed() const;

  // The flag of a stimulus kind (0 voice, 1 light, 2 electric, 3 white
  // noise); 0 for any other kind.
  int GetStimulusFlag(int kind) const;

  static constexpr float kUnsetLatency = -1.0f;

  float StartTime = 0;  // seconds since the track start
  float EndTime = 0;
  int VoiceFlag = 0;
  int LightFlag = 0;
  int ElectricFlag = 0;
  int WhiteNoiseFlag = 0;
  float Distance = 0;  // millimetres (pixels while a running analysis has it open)
  float FreezingDuration = 0;  // seconds
  int FreezingCount = 0;
  float FreezingLatency = kUnsetLatency;  // seconds from StartTime to the first episode
  float ImmobilityDuration = 0;
  int ImmobilityCount = 0;
  float ImmobilityLatency = kUnsetLatency;
  float MobilityDuration = 0;
  int MobilityCount = 0;
  float MobilityLatency = kUnsetLatency;

 private:
  float* LargestState();
};

static_assert(sizeof(CSegmentStats) == 64);
