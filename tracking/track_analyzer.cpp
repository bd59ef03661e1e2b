/*
 * Turns a track's points into states, distances and speeds for each time segment of its stimulus
 * plan. Binding a track caches the channel's sets, empties its state and speed sets and builds the
 * segments; points then arrive one at a time while a test runs, or all together when a stored
 * track is analysed again. Each point adds its step to the speed series and to a window of about
 * half a second, whose state passes through the episode filter into the accumulator and on to the
 * current segment. FinishAnalysis comes last: it assigns the remaining time, closes the segment
 * and computes the whole-track figures.
 */
#include "tracking/track_analyzer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "model/platform.h"
#include "model/track_record.h"
#include "stimulus/stimulus_plan.h"
#include "tracking/tracking_context.h"

namespace {

// The states as plain ints, because the filter and the accumulator also hold a "no state" value in
// the same variables.
constexpr int kMobility = static_cast<int>(MouseState::Mobility);
constexpr int kImmobility = static_cast<int>(MouseState::Immobility);
constexpr int kFreezing = static_cast<int>(MouseState::Freezing);

// Pointers into one segment's fields for one state, so that the same code serves all three states.
// They are valid only as long as that segment.
struct StateFields {
  float* duration;
  int* count;
  float* latency;
};

// Whatever is neither mobility nor immobility falls to freezing, so callers must pass a real
// state; the accumulator checks with IsState first.
StateFields FieldsOf(CSegmentStats& segment, int s) {
  switch (s) {
    case kMobility:
      return {&segment.MobilityDuration, &segment.MobilityCount, &segment.MobilityLatency};
    case kImmobility:
      return {&segment.ImmobilityDuration, &segment.ImmobilityCount, &segment.ImmobilityLatency};
    default:
      return {&segment.FreezingDuration, &segment.FreezingCount, &segment.FreezingLatency};
  }
}

bool IsState(int s) { return s == kMobility || s == kImmobility || s == kFreezing; }

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int ClampToInt(long long value) {
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// What closing a segment does to its values: the rounding fixed (on a
// change of segment), the distance turned from pixels into millimetres and
// the latencies of states that never came set to the segment's length.
void CloseValues(CSegmentStats& segment, float scale, bool fix_rounding) {
  if (fix_rounding) segment.FixRounding();
  // Must run once per segment, as a second run would scale the distance again: 200 px at 0.5 mm
  // per pixel is 100 mm, then wrongly 50.
  segment.Distance *= scale;
  const float duration = segment.EndTime - segment.StartTime;
  for (float* latency :
       {&segment.FreezingLatency, &segment.ImmobilityLatency, &segment.MobilityLatency}) {
    if (*latency == CSegmentStats::kUnsetLatency) *latency = duration;
  }
}

// What the whole-track figures do to a segment's latencies still unset.
void ClearUnsetLatencies(CSegmentStats& segment) {
  for (float* latency :
       {&segment.FreezingLatency, &segment.ImmobilityLatency, &segment.MobilityLatency}) {
    if (*latency == CSegmentStats::kUnsetLatency) *latency = 0;
  }
}

}  // namespace

// ---- CStateAccumulator ----

void CStateAccumulator::Reset() {
  // The segment is let go without being closed, and scale_ is kept. That matters because UsePlan
  // resets the accumulator after SetupChannel has set the scale.
  segment_ = nullptr;
  last_state_ = kNoState;
  new_segment_ = false;
}

void CStateAccumulator::Close(bool fix_rounding) {
  if (segment_ == nullptr) return;
  CloseValues(*segment_, scale_, fix_rounding);
}

void CStateAccumulator::SwitchSegment(CSegmentStats* segment) {
  // Called for each point, so staying in the same segment must do nothing; otherwise its values
  // would be closed and scaled at every point.
  if (segment == segment_) return;
  // The old segment has to be closed while segment_ still points at it. On the first switch there
  // is none and Close does nothing.
  Close(/*fix_rounding=*/true);
  segment_ = segment;
  new_segment_ = true;
}

void CStateAccumulator::AddDistance(float distance_px) {
  // Still in pixels; closing the segment turns the sum into millimetres.
  if (segment_ != nullptr) segment_->Distance += distance_px;
}

// Takes a new episode, result 0 of the filter. Its whole length goes to the current segment, even
// when it began in the one before.
void CStateAccumulator::AddEpisode(int s, float start, float end) {
  if (segment_ == nullptr || !IsState(s)) return;
  const StateFields fields = FieldsOf(*segment_, s);
  if (s != last_state_) {
    // Only the first appearance sets the latency. In a segment starting at 60 s, an episode from
    // 62.5 s gives 2.5, and one from 59.5 s is held at 0. A latency of 0 left by a carried-over
    // state is kept, although its count is still 0.
    if (*fields.count == 0 && *fields.latency == CSegmentStats::kUnsetLatency) {
      *fields.latency = std::max(start - segment_->StartTime, 0.0f);
    }
    ++*fields.count;
  } else if (new_segment_) {
    *fields.latency = 0;
  }
  *fields.duration += end - start;
  new_segment_ = false;
  last_state_ = s;
}

// Takes the added stretch of an episode that goes on, result 1 of the filter. The count is not
// raised, so an episode counts only in the segment where it was entered.
void CStateAccumulator::ExtendState(int s, float duration) {
  if (segment_ == nullptr || !IsState(s)) return;
  const StateFields fields = FieldsOf(*segment_, s);
  // A state carried into a new segment is there from its start.
  if (new_segment_) *fields.latency = 0;
  *fields.duration += duration;
  new_segment_ = false;
  last_state_ = s;
}

void CStateAccumulator::AddToLargestState(float t) {
  if (segment_ != nullptr) segment_->AddToLargestState(t);
}

// For the end of the analysis, after the unassigned time was added. The segment stays current, so
// no switch may follow: it would close the same segment a second time.
void CStateAccumulator::CloseSegment() { Close(/*fix_rounding=*/false); }

// ---- CStateEpisodeFilter ----

void CStateEpisodeFilter::Reset() {
  pending_start_ = 0;
  pending_state_ = kNoPendingState;
  state_set_ = nullptr;
}

void CStateEpisodeFilter::Bind(CMouseStateArray* state_set) {
  state_set_ = state_set;
  // Binding empties the set, so whatever could make the analysis fail should be checked before it.
  if (state_set_ != nullptr) state_set_->Clear();
}

// Smooths the window states into episodes. It returns 0 for a new episode, 1 when the last one
// grew, with only the added stretch in `episode`, and -1 when there is nothing to book yet. Time
// held back under -1 is handed over by a later window, so no stretch is booked twice.
int CStateEpisodeFilter::Filter(float start, float end, int s, MouseStateRecord& episode) {
  episode = MouseStateRecord{0, 0, 0};
  if (state_set_ == nullptr) return -1;
  MouseStateRecord* last = state_set_->GetAt(state_set_->GetCount() - 1);

  if (pending_state_ == kNoPendingState || last == nullptr) {
    // The first window of the track needs no minimum duration.
    episode = MouseStateRecord{start, end, s};
    // If the push fails the pending state stays unset, and the next window is taken as the first
    // one again.
    if (!state_set_->PushBack(episode)) return -1;
    pending_state_ = s;
    pending_start_ = start;
    return 0;
  }
  if (s != pending_state_) {
    int result = -1;
    // The windows since the last episode's end belong to it: either an
    // interruption too short to count, or, after one was handed over, the
    // windows of its own state that followed. Leaving the latter out would
    // leave a gap that no episode covers.
    if (start > last->end) {
      episode = MouseStateRecord{last->end, start, last->state};
      last->end = start;
      result = 1;
    }
    // The new state is only a candidate from here. With mobility up to 1.0 s, a freezing window
    // 1.0-1.5 returns -1; if mobility follows at 1.5, the stretch 1.0-1.5 is added to the mobility
    // episode.
    pending_state_ = s;
    pending_start_ = start;
    return result;
  }
  if (last->state == pending_state_) {
    // Starts at the last episode's end, not at this window's start, so that a window held back
    // when the state returned is included.
    episode = MouseStateRecord{last->end, end, last->state};
    last->end = end;
    return 1;
  }
  // Strictly longer: with a minimum of 1 s and half-second windows, two windows are not enough and
  // the third makes the episode. It then starts at pending_start_, so the waiting time belongs to
  // it.
  if (end - pending_start_ > minimum_duration_s_) {
    episode = MouseStateRecord{pending_start_, end, s};
    // After a failed push the pending state and start are kept, so the next window of that state
    // tries again with the full stretch.
    if (!state_set_->PushBack(episode)) return -1;
    return 0;
  }
  return -1;
}

// ---- CSpeedSeries ----

void CSpeedSeries::Reset() {
  scale_ = 0;
  sum_px_ = 0;
  current_second_ = 0;
  speed_set_ = nullptr;
}

void CSpeedSeries::Bind(CTrackArray* speed_set) {
  speed_set_ = speed_set;
  if (speed_set_ != nullptr) speed_set_->Clear();
}

// Sums the steps of each whole second and writes the sum when a later second begins. A step counts
// in the second in which it ends. With 40 px in second 3 at 0.5 mm per pixel, entry 3 becomes 20
// mm/s.
void CSpeedSeries::AddStep(float t, float step_px) {
  const int second = static_cast<int>(t);
  if (second == current_second_) {
    sum_px_ += step_px;
    return;
  }
  if (speed_set_ != nullptr) speed_set_->SetAt(current_second_, sum_px_ * scale_);
  current_second_ = second;
  sum_px_ = step_px;
}

void CSpeedSeries::Flush() {
  if (speed_set_ == nullptr) return;
  if (current_second_ != speed_set_->GetCount()) {
    speed_set_->SetAt(current_second_, sum_px_ * scale_);
  }
}

// ---- CTrackAnalyzer ----

float PointDistance(int x1, int y1, int x2, int y2) {
  // Widened before subtracting and squaring: points 50000 px apart give a square of 2500000000,
  // which no longer fits an int.
  const long long dx = static_cast<long long>(x1) - x2;
  const long long dy = static_cast<long long>(y1) - y2;
  return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

CTrackAnalyzer::CTrackAnalyzer(ITrackingContext& context) : context_(context) {
  accumulator_.Reset();
  filter_.Reset();
  speed_.Reset();
}

CTrackAnalyzer::~CTrackAnalyzer() { ClearSegments(); }

// Changes nothing; an empty pointer means that the track cannot be bound. Both BindTrack forms
// call it first, so a failure leaves the earlier binding and its sets alone.
CCountedPtr<CChannel> CTrackAnalyzer::BindableChannel(const CTrackRecord& track) const {
  CPlatform* platform = context_.GetCurrentPlatform();
  if (platform == nullptr) return {};
  CCountedPtr<CChannel> channel;
  if (!platform->FindChannel(track.GetChannelName(), channel) || !channel) return {};
  // A channel taken off its platform has no sets left to analyse into.
  if (!channel->PointSet || !channel->StateSet || !channel->SpeedSet) return {};
  return channel;
}

bool CTrackAnalyzer::BindTrack(CTrackRecord& track) {
  CCountedPtr<CChannel> channel = BindableChannel(track);
  if (!channel) return false;
  // The plan comes first: without it nothing may change, so that the stored
  // results of a track whose plan was deleted stay as they are.
  std::unique_ptr<CStimulusPlan> plan = LoadTrackPlan(track);
  if (!plan) return false;
  Bind(channel, *plan, track);
  return true;
}

bool CTrackAnalyzer::BindTrack(CTrackRecord& track, const CStimulusPlan* plan) {
  CCountedPtr<CChannel> channel = BindableChannel(track);
  if (!channel) return false;
  // A null plan stands for one the caller could not load, and is reported just as if it had been
  // loaded here.
  if (plan == nullptr) {
    ReportUnusablePlan(track);
    return false;
  }
  Bind(channel, *plan, track);
  return true;
}

void CTrackAnalyzer::Bind(const CCountedPtr<CChannel>& channel, const CStimulusPlan& plan,
                          const CTrackRecord& track) {
  // From here on nothing can fail. SetupChannel empties the channel's state and speed sets, then
  // UsePlan replaces the segments.
  channel_ = channel;
  SetupChannel();
  UsePlan(plan, track);
}

std::unique_ptr<CStimulusPlan> CTrackAnalyzer::LoadTrackPlan(const CTrackRecord& track) {
  std::unique_ptr<CStimulusPlan> plan = context_.LoadPlan(track.GetIOPlanName());
  if (!plan) ReportUnusablePlan(track);
  return plan;
}

void CTrackAnalyzer::ReportUnusablePlan(const CTrackRecord& track) {
  // A plan that is stored but could not be used (its row is damaged) has
  // been told by the library already.
  if (context_.HasPlan(track.GetIOPlanName())) return;
  context_.GetErrorSink().Report("刺激方案" + track.GetIOPlanName() + "不存在, 无法分析轨迹" +
                                 track.GetTrackName());
}

void CTrackAnalyzer::UsePlan(const CStimulusPlan& plan, const CTrackRecord& track) {
  end_time_s_ = ClampToInt(plan.GetTestDuration(track.AdaptTime));
  // The accumulator points into segments_, so it must let go before the vector is replaced.
  ClearSegments();
  segments_ = plan.BuildSegments(track.AdaptTime);
}

void CTrackAnalyzer::SetupChannel() {
  if (!channel_) return;
  // Raw pointers kept for quick access at each point; they do not keep the sets alive, which is
  // why SetsValid compares them with the channel's own.
  point_set_ = channel_->PointSet.get();
  state_set_ = channel_->StateSet.get();
  speed_set_ = channel_->SpeedSet.get();
  accumulator_.Reset();
  filter_.Reset();
  // The resets come before Bind and SetScale, because resetting the speed series also clears its
  // set and its scale.
  speed_.Reset();
  filter_.Bind(state_set_);
  speed_.Bind(speed_set_);
  scale_ = channel_->GetMmPerPixel();
  accumulator_.SetScale(scale_);
  speed_.SetScale(scale_);
  ReadThresholds();
}

void CTrackAnalyzer::ReadThresholds() {
  const CPlatform* platform = context_.GetCurrentPlatform();
  if (platform == nullptr) return;
  // Milliseconds to seconds: 1500 becomes 1.5.
  filter_.SetMinimumDuration(static_cast<float>(platform->StateContinuesThresh / 1000.0));
  // Halved to match windows of half a second: a threshold of 30 becomes 15 px per window. The area
  // threshold is also divided by 100, so 4 becomes 0.02.
  window_distance_threshold_px_ = static_cast<float>(platform->MobilityThreshold * 0.5);
  window_area_threshold_ = static_cast<float>(platform->AreaMobilityThreshold * 0.5 / 100);
}

// Builds the segments without binding a channel, so the stored states and speeds stay as they are.
// When the plan cannot be loaded the earlier segments remain.
bool CTrackAnalyzer::LoadPlanSegments(CTrackRecord& track) {
  std::unique_ptr<CStimulusPlan> plan = LoadTrackPlan(track);
  if (!plan) return false;
  UsePlan(*plan, track);
  return true;
}

void CTrackAnalyzer::ClearSegments() {
  // The accumulator must not keep a segment that is about to go.
  accumulator_.Reset();
  segments_.clear();
}

// Covers only the analyser's own window values; the accumulator, filter and speed series are reset
// by binding. It must run before the first point, whose value already goes into window_area_.
void CTrackAnalyzer::ResetAnalysis() {
  current_state_ = kMobility;
  window_open_ = false;
  window_start_s_ = 0;
  window_distance_px_ = 0;
  window_area_ = 0;
  last_sample_time_ = 0;
}

bool CTrackAnalyzer::StartLiveAnalysis(CTrackRecord& track, float start_time) {
  // Binding comes before the track's sets are cleared, so a track that cannot be bound keeps its
  // data.
  if (track.GetChannelName().empty() || !BindTrack(track)) return false;
  track.ClearTrackSet();
  track.ClearMouseStateSet();
  track.ClearSpeedSet();
  frame_rate_ = track.FrameRate;
  track.SetTrackDate(context_.FormatLocalNow());
  track.StartTime = start_time;
  ResetAnalysis();
  return true;
}

int CTrackAnalyzer::GetWindowPoints() const {
  // Half a second of frames; a window never holds fewer than one point, so
  // a source below two frames per second still closes windows.
  return std::max(1, static_cast<int>(frame_rate_ * 0.5));
}

// The first point has no step. It only gives the next one something to measure from and adds its
// value to the first window.
void CTrackAnalyzer::TakeFirstPoint(const TrackPoint& point) {
  previous_x_ = point.x;
  previous_y_ = point.y;
  previous_time_ = point.time;
  window_area_ += point.value;
}

// `position` is the point's number counted from 1. Live and repeated analysis must count alike,
// since the position decides where windows close: with 12 points per window, at 12, 24 and so on.
void CTrackAnalyzer::AnalysePoint(const TrackPoint& point, int position) {
  const float t = point.time;
  CSegmentStats* segment = FindSegmentAt(t);
  // A point outside every segment adds nothing, but it still becomes the previous point below, so
  // the next step is measured from it.
  if (segment != nullptr) {
    // Switches at the first point of the new segment, even in the middle of a window. That window,
    // with its distance, then goes to the segment in which it closes.
    accumulator_.SwitchSegment(segment);
    const float step = PointDistance(previous_x_, previous_y_, point.x, point.y);
    speed_.AddStep(t, step);
    // A window runs from the point before its first step to its last point.
    // Taking that time as it is, rather than summing the steps, makes each
    // window start exactly where the one before it ended.
    if (!window_open_) {
      window_open_ = true;
      window_start_s_ = previous_time_;
    }
    window_distance_px_ += step;
    window_area_ += point.value;

    if (position % GetWindowPoints() == 0) {
      // Distance is tested first, then area, and freezing is what remains. With limits of 15 px
      // and 0.02, a window of 16 px is mobility, 3 px with area 0.05 immobility, and 3 px with
      // 0.01 freezing.
      int state = kFreezing;
      if (window_distance_px_ > window_distance_threshold_px_) {
        state = kMobility;
        // Only mobile windows add to the segment's distance, so small jitter of a resting animal
        // is left out. The speed series has counted every step above.
        accumulator_.AddDistance(window_distance_px_);
      } else if (window_area_ > window_area_threshold_) {
        state = kImmobility;
      }
      MouseStateRecord episode{};
      const int r = filter_.Filter(window_start_s_, t, state, episode);
      if (r == 0) {
        current_state_ = state;
        accumulator_.AddEpisode(episode.state, episode.start, episode.end);
      } else if (r == 1) {
        accumulator_.ExtendState(episode.state, episode.end - episode.start);
      }
      window_open_ = false;
      window_distance_px_ = 0;
      window_area_ = 0;
    }
  }
  previous_x_ = point.x;
  previous_y_ = point.y;
  previous_time_ = t;
}

bool CTrackAnalyzer::SetsValid() const {
  // A channel removed from its platform frees its sets while the analyser
  // still holds the channel: the cached pointers must then not be used.
  return channel_ && point_set_ != nullptr && point_set_ == channel_->PointSet.get() &&
         state_set_ == channel_->StateSet.get() && speed_set_ == channel_->SpeedSet.get();
}

// Looks only at the newest point, so it must be called once after each point added. It returns 1
// when the test time is over: with an end of 300 s, a point at 300.0 is still analysed and a later
// one is not.
int CTrackAnalyzer::AnalyseSample(CTrackRecord& track) {
  (void)track;
  if (!SetsValid()) return 0;
  const int n = point_set_->GetCount();
  if (n <= 0) return 0;
  const TrackPoint& point = point_set_->GetData()[n - 1];
  if (n == 1) {
    TakeFirstPoint(point);
    return 0;
  }
  last_sample_time_ = point.time;
  if (point.time > static_cast<float>(end_time_s_)) return 1;
  AnalysePoint(point, n);
  return 0;
}

bool CTrackAnalyzer::IsTimeUp(const CTrackRecord& track, float t) const {
  // Here t runs on the same clock as StartTime, whereas the times of points are compared with the
  // end directly.
  return t - track.StartTime > static_cast<float>(end_time_s_);
}

void CTrackAnalyzer::FinishAnalysis(CTrackRecord& track) {
  if (!SetsValid()) return;
  // The order matters: the duration is needed for the unassigned time, that time must be added
  // before the segment is closed, and the indexes need distances already in millimetres.
  track.UpdateTrackDuration();
  accumulator_.AddToLargestState(GetUnassignedTime(track.TrackDuration));
  accumulator_.CloseSegment();
  speed_.Flush();
  ComputeIndexes(track);
}

bool CTrackAnalyzer::ReanalyseTrack(CTrackRecord& track) {
  // Without points there is nothing to analyse, and binding would empty the
  // state and speed sets for nothing.
  if (track.GetChannelName().empty() || track.IsTrackSetEmpty()) return false;
  if (!BindTrack(track)) return false;
  frame_rate_ = track.FrameRate;
  // The analysis reads the channel's point set rather than the track, so that set is checked as
  // well once it is bound.
  if (point_set_->GetCount() == 0) return false;
  ResetAnalysis();
  AnalyseTrack(track);
  FinishAnalysis(track);
  return true;
}

void CTrackAnalyzer::AnalyseTrack(CTrackRecord& track) {
  (void)track;
  if (!SetsValid() || point_set_->GetCount() == 0) return;
  const TrackPoint* points = point_set_->GetData();
  TakeFirstPoint(points[0]);
  const int n = point_set_->GetCount();
  for (int i = 1; i < n; ++i) {
    last_sample_time_ = points[i].time;
    // i + 1 is the count of points so far, the same number AnalyseSample passes, so windows close
    // at the same points as in a live test.
    AnalysePoint(points[i], i + 1);
  }
}

void CTrackAnalyzer::ComputeIndexes(CTrackRecord& track) {
  const float d = track.TrackDuration;
  whole_track_.Reset();
  whole_track_.StartTime = 0;
  whole_track_.EndTime = d;
  for (CSegmentStats& segment : segments_) {
    // Closed segments have no unset latency left, so this reaches those the track never got to.
    // Their 0 is told from a real latency by the count.
    ClearUnsetLatencies(segment);
    whole_track_.Distance += segment.Distance;
  }
  // A state that never came keeps the track's whole duration as its latency.
  for (int s : {kMobility, kImmobility, kFreezing}) {
    const StateFields total = FieldsOf(whole_track_, s);
    *total.duration = 0;
    *total.count = 0;
    *total.latency = d;
    bool latency_found = false;
    for (CSegmentStats& segment : segments_) {
      const StateFields fields = FieldsOf(segment, s);
      *total.duration += *fields.duration;
      *total.count += *fields.count;
      // The first segment in which the state was entered decides. Its latency counts from its own
      // start, so 2.5 s in a segment starting at 60 s gives 62.5 s for the track.
      if (!latency_found && *fields.count >= 1) {
        *total.latency = segment.StartTime + *fields.latency;
        latency_found = true;
      }
    }
  }
}

// The accumulator's pointer leads into segments_, so its distance from the first element is the
// index; -1 before the first point in a segment.
int CTrackAnalyzer::GetCurrentSegmentIndex() const {
  const CSegmentStats* current = accumulator_.GetSegment();
  if (current == nullptr || segments_.empty()) return -1;
  const std::ptrdiff_t index = current - segments_.data();
  return index >= 0 && index < static_cast<std::ptrdiff_t>(segments_.size())
             ? static_cast<int>(index)
             : -1;
}

std::vector<CSegmentStats> CTrackAnalyzer::IndexesSoFar(float duration_s, int first) const {
  std::vector<CSegmentStats> copies;
  const int current = GetCurrentSegmentIndex();
  if (current < 0) return copies;
  // At least the current segment is returned: with current 2, a `first` of 0 gives three copies
  // and a `first` of 5 gives one.
  first = std::clamp(first, 0, current);
  // Works on copies, so the running analysis keeps its distance in pixels and its latencies unset.
  copies.assign(segments_.begin() + first, segments_.begin() + current + 1);
  // The segment the analysis is in gets what FinishAnalysis would give it
  // now; those before it are closed already.
  CSegmentStats& open = copies.back();
  open.AddToLargestState(GetUnassignedTime(duration_s));
  CloseValues(open, scale_, /*fix_rounding=*/false);
  for (CSegmentStats& segment : copies) ClearUnsetLatencies(segment);
  return copies;
}

CSegmentStats* CTrackAnalyzer::GetSegment(int i) {
  if (i < 0 || i >= GetSegmentCount()) return nullptr;
  return &segments_[static_cast<std::size_t>(i)];
}

// The pointers lead into segments_ and are valid until the segments are cleared or another plan is
// used.
std::vector<CSegmentStats*> CTrackAnalyzer::GetSegments() {
  std::vector<CSegmentStats*> segments;
  segments.reserve(segments_.size());
  for (CSegmentStats& segment : segments_) segments.push_back(&segment);
  return segments;
}

std::vector<const CSegmentStats*> CTrackAnalyzer::GetSegments() const {
  std::vector<const CSegmentStats*> segments;
  segments.reserve(segments_.size());
  for (const CSegmentStats& segment : segments_) segments.push_back(&segment);
  return segments;
}

CSegmentStats* CTrackAnalyzer::FindSegment(float start, float end) {
  for (CSegmentStats& segment : segments_) {
    // Exact comparison of floats: the times must be the segment's own values, not computed again
    // another way.
    if (segment.StartTime == start && segment.EndTime == end) return &segment;
  }
  return nullptr;
}

CSegmentStats* CTrackAnalyzer::FindSegmentAt(float t) {
  for (CSegmentStats& segment : segments_) {
    // Both ends belong to the segment, and the first match wins: with 0-60 and 60-120, a time of
    // 60 falls in the first. A time in no segment gives null.
    if (segment.StartTime <= t && t <= segment.EndTime) return &segment;
  }
  return nullptr;
}

// The part of `duration` that no segment has booked as a state, such as windows the filter still
// holds back and points after the last closed window. With 300 s and 298.5 s booked it is 1.5 s.
float CTrackAnalyzer::GetUnassignedTime(float duration) const {
  float assigned = 0;
  for (const CSegmentStats& segment : segments_) {
    assigned += segment.FreezingDuration + segment.ImmobilityDuration + segment.MobilityDuration;
  }
  return duration - assigned;
}
