#include "stimulus/segment_stats.h"

CSegmentStats::CSegmentStats(int start_s, int end_s, int voice, int light, int electric,
                             int white_noise)
    : StartTime(static_cast<float>(start_s)),
      EndTime(static_cast<float>(end_s)),
      VoiceFlag(voice),
      LightFlag(light),
      ElectricFlag(electric),
      WhiteNoiseFlag(white_noise) {}

void CSegmentStats::Reset() { *this = CSegmentStats(); }

// Ties go to Mobility over the other two and to Immobility over Freezing.
float* CSegmentStats::LargestState() {
  const float f = FreezingDuration;
  const float i = ImmobilityDuration;
  const float m = MobilityDuration;
  if (f == 0 && i == 0 && m == 0) return nullptr;
  if (f > i) return f > m ? &FreezingDuration : &MobilityDuration;
  return i > m ? &ImmobilityDuration : &MobilityDuration;
}

void CSegmentStats::FixRounding() {
  const float d = EndTime - StartTime;
  if (d == 0) return;
  float* largest = LargestState();
  if (largest == nullptr) return;
  *largest += d - (MobilityDuration + ImmobilityDuration + FreezingDuration);
}

void CSegmentStats::AddToLargestState(float t) {
  if (float* largest = LargestState()) *largest += t;
}

float CSegmentStats::GetMeanSpeed() const {
  const float d = EndTime - StartTime;
  return d == 0 ? 0.0f : Distance / d;
}

int CSegmentStats::GetStimulusFlag(int kind) const {
  switch (kind) {
    case 0: return VoiceFlag;
    case 1: return LightFlag;
    case 2: return ElectricFlag;
    case 3: return WhiteNoiseFlag;
    default: return 0;
  }
}
