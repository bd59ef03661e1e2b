/*
 * Checks how a plan of timed signals becomes a list of segments, and the rules that guard the
 * plan's contents. Signal times count from the start of a period; BuildSegments shifts them by the
 * adaptation time, repeats them for each period and cuts a new segment wherever a signal starts or
 * ends. The segment tests compare that list with a table through one shared helper. The others
 * cover bounds, overlap, total length, active kinds, copying and the signals themselves.
 */
#include "stimulus/stimulus_plan.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <vector>

namespace {

struct Expected {
  int start, end;
  std::array<int, 4> flags;  // voice, light, electric, white noise
};

constexpr std::array<int, 4> kNone{0, 0, 0, 0};
constexpr std::array<int, 4> kSound{1, 0, 0, 0};
constexpr std::array<int, 4> kLight{0, 1, 0, 0};
constexpr std::array<int, 4> kSoundLight{1, 1, 0, 0};

// The size check is an ASSERT because the loop indexes `got` by the length of `want`. It leaves
// this helper only, so the calling test goes on. Expected bounds are cast to float, which is exact
// up to 2^24; near 10^9 floats lie 64 apart, so there a difference of a few seconds can pass
// unnoticed.
void ExpectSegments(const std::vector<CSegmentStats>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "segment " << i);
    EXPECT_EQ(got[i].StartTime, static_cast<float>(want[i].start));
    EXPECT_EQ(got[i].EndTime, static_cast<float>(want[i].end));
    EXPECT_EQ(got[i].VoiceFlag, want[i].flags[0]);
    EXPECT_EQ(got[i].LightFlag, want[i].flags[1]);
    EXPECT_EQ(got[i].ElectricFlag, want[i].flags[2]);
    EXPECT_EQ(got[i].WhiteNoiseFlag, want[i].flags[3]);
    EXPECT_EQ(got[i].Distance, 0.0f);
    EXPECT_EQ(got[i].FreezingLatency, -1.0f);
  }
}

// Intensity is 80 and frequency 500; the segment tests depend only on start and duration.
CCountedPtr<CStimulusSignal> Sound(int start, int duration) {
  return CCountedPtr<CStimulusSignal>(new CVoiceStimulus(start, duration, 80, 0, 500));
}
CCountedPtr<CStimulusSignal> Light(int start, int duration) {
  return CCountedPtr<CStimulusSignal>(new CLightStimulus(start, duration, 100, 0));
}

}  // namespace

// The sound covers 10 to 30 of each 60-second period. After 30 seconds of adaptation the first
// period starts at 30, which puts the sound at 40 to 60; the second starts at 90 and has it at 100
// to 120. The adaptation stays a segment of its own, although the silent one after it has the same
// flags. Duration is 30 + 2 * 60 = 150.
TEST(StimulusPlan, OneSoundSignalOverTwoPeriods) {
  CStimulusPlan plan("plan");
  plan.PeriodTime = 60;
  plan.PeriodCount = 2;
  plan.AddSignal(Sound(10, 20));
  ExpectSegments(plan.BuildSegments(30), {{0, 30, kNone},
                                          {30, 40, kNone},
                                          {40, 60, kSound},
                                          {60, 90, kNone},
                                          {90, 100, kNone},
                                          {100, 120, kSound},
                                          {120, 150, kNone}});
  EXPECT_EQ(plan.GetTestDuration(30), 150);
}

// Sound runs 10 to 20 and light 15 to 25, so the cuts fall at 0, 10, 15, 20, 25 and 30, each
// shifted by 5. Both flags are set only in the shared part, 20 to 25.
TEST(StimulusPlan, OverlappingKindsCutTheirOwnIntervals) {
  CStimulusPlan plan("plan");
  plan.PeriodTime = 30;
  plan.PeriodCount = 1;
  plan.AddSignal(Sound(10, 10));
  plan.AddSignal(Light(15, 10));
  ExpectSegments(plan.BuildSegments(5), {{0, 5, kNone},
                                         {5, 15, kNone},
                                         {15, 20, kSound},
                                         {20, 25, kSoundLight},
                                         {25, 30, kLight},
                                         {30, 35, kNone}});
}

TEST(StimulusPlan, SegmentEdgeCases) {
  {
    SCOPED_TRACE("signals at 0 and at the period end add no empty segment");
    CStimulusPlan plan("plan");
    plan.PeriodTime = 20;
    plan.PeriodCount = 1;
    plan.AddSignal(Sound(0, 5));
    plan.AddSignal(Light(15, 5));
    // The adaptation segment is kept even at zero length, so the first period's segments begin at
    // index 1 whatever the adaptation time. Only the periods themselves drop empty segments.
    ExpectSegments(plan.BuildSegments(0),
                   {{0, 0, kNone}, {0, 5, kSound}, {5, 15, kNone}, {15, 20, kLight}});
  }
  {
    SCOPED_TRACE("no signal: the adaptation and one segment per period");
    CStimulusPlan plan("plan");
    // A new plan has two periods of 90 seconds, hence 30 to 120 and 120 to 210.
    ExpectSegments(plan.BuildSegments(30), {{0, 30, kNone}, {30, 120, kNone}, {120, 210, kNone}});
  }
  {
    SCOPED_TRACE("no signal and no adaptation");
    CStimulusPlan plan("plan");
    plan.PeriodTime = 300;
    plan.PeriodCount = 1;
    ExpectSegments(plan.BuildSegments(0), {{0, 0, kNone}, {0, 300, kNone}});
  }
  {
    SCOPED_TRACE("period count 0 still builds the first cycle");
    CStimulusPlan plan("plan");
    plan.PeriodTime = 10;
    plan.PeriodCount = 0;
    plan.AddSignal(Sound(0, 10));
    ExpectSegments(plan.BuildSegments(3), {{0, 3, kNone}, {3, 13, kSound}});
  }
  {
    SCOPED_TRACE("three periods repeat the first cycle");
    CStimulusPlan plan("plan");
    plan.PeriodTime = 10;
    plan.PeriodCount = 3;
    plan.AddSignal(Light(4, 6));
    ExpectSegments(plan.BuildSegments(1), {{0, 1, kNone},
                                           {1, 5, kNone},
                                           {5, 11, kLight},
                                           {11, 15, kNone},
                                           {15, 21, kLight},
                                           {21, 25, kNone},
                                           {25, 31, kLight}});
  }
}

// The number of time points is not limited: 150 one-second signals give
// 300 intervals in one period.
TEST(StimulusPlan, ManyTimePointsAreNotCut) {
  // The sounds start at 1, 3, ... 299, so every second from 0 to 300 is a cut. Odd intervals carry
  // the sound, which is why the flag equals i % 2. Index 0 is the adaptation, the first period
  // fills 1 to 300, and the second begins at index 301, at second 10 + 300 = 310.
  CStimulusPlan plan("plan");
  plan.PeriodTime = 300;
  plan.PeriodCount = 2;
  for (int i = 0; i < 150; ++i) plan.AddSignal(Sound(2 * i + 1, 1));
  const auto segments = plan.BuildSegments(10);
  ASSERT_EQ(segments.size(), 1u + 2u * 300u);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const CSegmentStats& s = segments[1 + i];
    ASSERT_EQ(s.StartTime, static_cast<float>(10 + i));
    ASSERT_EQ(s.EndTime, static_cast<float>(11 + i));
    ASSERT_EQ(s.VoiceFlag, i % 2);
    ASSERT_EQ(segments[301 + i].StartTime, static_cast<float>(310 + i));
  }
}

// A period, count and adaptation time can be any int (typed, or read from the
// plan table); segments past the int range of seconds are not built, and no
// bound is ever computed with an overflow.
TEST(StimulusPlan, SegmentsStopAtTheEndOfTheIntRange) {
  {
    SCOPED_TRACE("third period passes the range");
    CStimulusPlan plan("plan");
    plan.PeriodTime = 1000000000;
    plan.PeriodCount = 3;
    plan.AddSignal(Sound(0, 10));
    // The cut comes inside the third period, not before it: its sound ends at 2000000040, which
    // fits an int, but the silence after it would end at 3000000030 and is left out.
    ExpectSegments(plan.BuildSegments(30), {{0, 30, kNone},
                                            {30, 40, kSound},
                                            {40, 1000000030, kNone},
                                            {1000000030, 1000000040, kSound},
                                            {1000000040, 2000000030, kNone},
                                            {2000000030, 2000000040, kSound}});
  }
  {
    SCOPED_TRACE("adaptation time at the top of the range");
    CStimulusPlan plan("plan");
    plan.PeriodTime = 10;
    plan.PeriodCount = 2;
    plan.AddSignal(Sound(0, 10));
    // The first sound would end at 2147483650, just past the largest int, 2147483647, so only the
    // adaptation remains.
    ExpectSegments(plan.BuildSegments(2147483640), {{0, 2147483640, kNone}});
  }
}

// The spans give 10, 20, 30, 0 and 5. Duplicates collapse and the points come out sorted, so five
// points make four intervals. The 99 already in `starts` shows that old output is replaced, not
// appended to.
TEST(TimePointSet, IntervalsBetweenDistinctPoints) {
  CTimePointSet set(30);
  set.AddSpan(10, 10);
  set.AddSpan(10, 20);  // 10 again, and the period end
  set.AddSpan(0, 5);
  std::vector<int> starts{99};
  std::vector<int> ends;
  EXPECT_EQ(set.GetIntervals(starts, ends), 4);
  EXPECT_EQ(starts, (std::vector<int>{0, 5, 10, 20}));
  EXPECT_EQ(ends, (std::vector<int>{5, 10, 20, 30}));
}

// A signal may end exactly at the period end: 40 + 20 = 60 fits, 41 + 20 does not. Start and
// duration are also judged separately, since 50 - 30 = 20 would lie inside the period although the
// duration is negative. In the last case start + duration exceeds the int range and must still be
// refused.
TEST(StimulusPlan, BoundsCheck) {
  CStimulusPlan plan("plan");
  plan.PeriodTime = 60;
  const struct {
    const char* name;
    int start, duration;
    bool fits;
  } cases[] = {
      {"inside", 10, 20, true},
      {"ends at the period end", 40, 20, true},
      {"ends past the period", 41, 20, false},
      {"starts at 0", 0, 1, true},
      {"negative start", -1, 5, false},
      {"zero duration", 10, 0, false},
      {"negative duration", 50, -30, false},
      {"overflowing end", 10, 2147483647, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan.FitsInPeriod(c.start, c.duration), c.fits);
  }
}

// Spans that only touch do not overlap: the existing sound ends at 30, so a new one may start at
// 30 but not at 29. Signals of different kinds may share the same seconds.
TEST(StimulusPlan, OverlapOnAddAndModify) {
  CStimulusPlan plan("plan");
  plan.AddSignal(Sound(10, 20));
  const struct {
    const char* name;
    int kind, start, duration;
    bool overlaps;
  } cases[] = {
      {"starts where the other ends", kStimulusVoice, 30, 10, false},
      {"starts one second earlier", kStimulusVoice, 29, 10, true},
      {"ends where the other starts", kStimulusVoice, 0, 10, false},
      {"inside the other", kStimulusVoice, 15, 2, true},
      {"covers the other", kStimulusVoice, 0, 60, true},
      {"other kind over the same seconds", kStimulusLight, 10, 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan.OverlapsSameKind(c.kind, c.start, c.duration), c.overlaps);
  }
  // The last two arguments are the start and duration of the signal being changed, which is left
  // out of the check. Otherwise a signal would clash with its own old position.
  EXPECT_FALSE(plan.OverlapsSameKindExcept(kStimulusVoice, 10, 20, 10, 20));
  EXPECT_FALSE(plan.OverlapsSameKindExcept(kStimulusVoice, 5, 30, 10, 20));
  plan.AddSignal(Sound(40, 10));
  // 10 + 35 = 45 runs into the other sound at 40 to 50, which is not excluded.
  EXPECT_TRUE(plan.OverlapsSameKindExcept(kStimulusVoice, 10, 35, 10, 20));
}

TEST(StimulusPlan, PeriodAndLatestEnd) {
  CStimulusPlan plan("plan");
  EXPECT_EQ(plan.PeriodTime, 90);
  EXPECT_EQ(plan.PeriodCount, 2);
  EXPECT_EQ(plan.GetLatestEnd(), 0);
  plan.AddSignal(Light(30, 20));
  plan.AddSignal(Sound(10, 20));
  // The light was added first but ends last, so this is the maximum end, not that of the newest
  // signal.
  EXPECT_EQ(plan.GetLatestEnd(), 50);
  EXPECT_TRUE(plan.AcceptsPeriodTime(50));
  EXPECT_FALSE(plan.AcceptsPeriodTime(49));
  CStimulusPlan empty("empty");
  // An empty plan's latest end is 0, yet a period of 0 is refused: covering the signals is not
  // enough.
  EXPECT_FALSE(empty.AcceptsPeriodTime(0));
}

TEST(StimulusPlan, LengthIsBoundedToADay) {
  struct Case {
    const char* name;
    int period_s;
    int count;
    int adaptation_s;
    long long total_s;
    bool within;
  };
  const Case cases[] = {
      {"new plan", 90, 2, 0, 180, true},
      {"with the default adaptation", 90, 2, 30, 210, true},
      {"exactly a day", 3600, 24, 0, 86400, true},
      {"a day with adaptation", 3600, 24, 1, 86401, false},
      {"one second over", 86401, 1, 0, 86401, false},
      {"a count of 10^9", 1, 1000000000, 30, 1000000030LL, false},
      {"largest ints do not overflow", INT_MAX, INT_MAX, INT_MAX,
       static_cast<long long>(INT_MAX) * INT_MAX + INT_MAX, false},
      {"smallest ints do not overflow", INT_MIN, INT_MIN, 0,
       static_cast<long long>(INT_MIN) * INT_MIN, false},
      {"zero-second periods counted on their own", 0, 2000000000, 0, 0, false},
      {"zero-second periods, a day of them", 0, 86400, 0, 0, true},
      {"no periods", 90, 0, 30, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStimulusPlan plan("plan");
    plan.PeriodTime = c.period_s;
    plan.PeriodCount = c.count;
    EXPECT_EQ(plan.TotalSeconds(c.adaptation_s), c.total_s);
    EXPECT_EQ(plan.IsWithinMaxLength(c.adaptation_s), c.within);
  }
  CStimulusPlan plan("plan");
  // Two default periods of 43200 make exactly the limit when no adaptation is given; 30 seconds of
  // it go over.
  plan.PeriodTime = 43200;
  EXPECT_EQ(plan.TotalSeconds(), kMaxPlanSeconds);
  EXPECT_TRUE(plan.IsWithinMaxLength());
  EXPECT_FALSE(plan.IsWithinMaxLength(30));
}

// Sound spans 10 to 20 and white noise 15 to 25. At exactly 10 and 25 nothing is active, and at 20
// only the noise is, because a signal does not count at its own start or end.
TEST(StimulusPlan, ActiveKindsExcludeBothEnds) {
  CStimulusPlan plan("plan");
  plan.AddSignal(Sound(10, 10));
  plan.AddSignal(CCountedPtr<CStimulusSignal>(new CWhiteNoiseStimulus(15, 10, 50, 0)));
  EXPECT_EQ(plan.GetActiveKinds(10.0f), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(plan.GetActiveKinds(10.5f), (std::array<int, 4>{1, 0, 0, 0}));
  EXPECT_EQ(plan.GetActiveKinds(17.0f), (std::array<int, 4>{1, 0, 0, 1}));
  EXPECT_EQ(plan.GetActiveKinds(20.0f), (std::array<int, 4>{0, 0, 0, 1}));
  EXPECT_EQ(plan.GetActiveKinds(25.0f), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(StimulusPlan, CopySharesTheSignalsAndRemoveTakesTheFirstMatch) {
  CStimulusPlan plan("plan");
  plan.PeriodTime = 120;
  plan.PeriodCount = 3;
  plan.AddSignal(Sound(10, 20));
  plan.AddSignal(Light(10, 20));
  plan.AddSignal(Sound(10, 20));
  plan.signals[0]->ID = 7;

  CStimulusPlan copy("copy", plan);
  EXPECT_EQ(copy.name, "copy");
  EXPECT_EQ(copy.PeriodTime, 120);
  EXPECT_EQ(copy.PeriodCount, 3);
  ASSERT_EQ(copy.GetSignalCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(copy.signals[i] == plan.signals[i]);
  EXPECT_EQ(copy.signals[0]->ID, 7);
  // One reference is held by each plan: the copy shares the signal objects, so a change made
  // through one plan shows in the other.
  EXPECT_EQ(plan.signals[0].UseCount(), 2);

  const CCountedPtr<CStimulusSignal> light = plan.signals[1];
  // Two sounds match. The first goes, which moves the light to index 0 and leaves the second sound
  // at index 1.
  plan.RemoveSignal(kStimulusVoice, 10, 20);
  ASSERT_EQ(plan.GetSignalCount(), 2);
  EXPECT_TRUE(plan.signals[0] == light);
  plan.RemoveSignal(kStimulusElectric, 10, 20);  // no match: nothing
  EXPECT_EQ(plan.GetSignalCount(), 2);

  CCountedPtr<CStimulusSignal> got;
  EXPECT_TRUE(plan.GetSignal(1, got));
  EXPECT_EQ(got->GetKind(), kStimulusVoice);
  CCountedPtr<CStimulusSignal> untouched = light;
  // Index 2 is one past the end by now. A failed lookup must leave the caller's pointer as it was.
  EXPECT_FALSE(plan.GetSignal(2, untouched));
  EXPECT_FALSE(plan.GetSignal(-1, untouched));
  EXPECT_TRUE(untouched == light);
}

TEST(StimulusSignal, DescribeAndFrequency) {
  const CVoiceStimulus voice(10, 20, 80, 0, 50);
  const CLightStimulus light(1, 2, 3, 0);
  const CElectricStimulus electric(4, 5, 120, 0);
  const CWhiteNoiseStimulus noise(6, 7, 9, 0);
  // The texts are compared whole, including the line break and the double space before the
  // frequency, which only sound has. Asking another kind for its frequency throws.
  EXPECT_EQ(voice.Describe(), "声音刺激\n开始时间: 10S 持续时间: 20S 刺激强度: 80dB  音频频率: 50Hz");
  EXPECT_EQ(light.Describe(), "光刺激\n开始时间: 1S 持续时间: 2S 刺激强度: 3dB");
  EXPECT_EQ(electric.Describe(), "电刺激\n开始时间: 4S 持续时间: 5S 刺激强度: 120dB");
  EXPECT_EQ(noise.Describe(), "白噪声刺激\n开始时间: 6S 持续时间: 7S 刺激强度: 9dB");
  EXPECT_EQ(voice.GetFrequency(), 50);
  EXPECT_THROW((void)light.GetFrequency(), std::logic_error);
  EXPECT_EQ(voice.ID, -1);
  EXPECT_EQ(electric.GetKind(), kStimulusElectric);

  // Same open ends as above: the sound runs 10 to 30, so 11 and 29 are inside while 10 and 30 are
  // not.
  EXPECT_FALSE(voice.Contains(10));
  EXPECT_TRUE(voice.Contains(11));
  EXPECT_TRUE(voice.Contains(29));
  EXPECT_FALSE(voice.Contains(30));
}
