#pragma once

#include <memory>
#include <vector>

#include "base/counted_ptr.h"
#include "base/record_array.h"
#include "base/track_point.h"
#include "model/channel.h"
#include "stimulus/segment_stats.h"

class CStimulusPlan;
class CTrackRecord;
class ITrackingContext;

// Adds the episodes and distances of a running analysis into the statistics
// of the segment the analysis is in. All times in seconds.
class CStateAccumulator {
 public:
  // The state of the last episode added or extended; kNoState before the
  // first, so that the first episode of a track is counted whatever its state.
  static constexpr int kNoState = -1;

  // No current segment, no last state, flag cleared (the scale stays).
  void Reset();
  // Makes segment (possibly null) current. The segment it replaces is
  // closed: its rounding fixed, its distance turned into millimetres and its
  // unset latencies set to its duration.
  void SwitchSegment(CSegmentStats* segment);
  // Distance of a Mobility window, pixels until the segment is closed.
  void AddDistance(float distance_px);
  // A new episode of state s that ran from start to end.
  void AddEpisode(int s, float start, float end);
  // The last episode, of state s, grew by duration seconds.
  void ExtendState(int s, float duration);
  void AddToLargestState(float t);
  // Closes the current segment without fixing its rounding.
  void CloseSegment();

  void SetScale(float mm_per_px) { scale_ = mm_per_px; }
  CSegmentStats* GetSegment() const { return segment_; }

 private:
  void Close(bool fix_rounding);

  CSegmentStats* segment_ = nullptr;
  int last_state_ = kNoState;
  bool new_segment_ = false;
  float scale_ = 0;  // millimetres per pixel
};

// Turns the classified windows into the track's state set: a change of state
// becomes an episode only after it has lasted longer than the minimum
// duration; a shorter interruption is given to the episode before it. The
// episodes are contiguous: each starts where the one before it ends, so the
// time of every window given to them belongs to exactly one.
class CStateEpisodeFilter {
 public:
  static constexpr int kNoPendingState = -1;

  // Pending start 0, no pending state, no state set.
  void Reset();
  // Takes the state set and empties it.
  void Bind(CMouseStateArray* state_set);
  // A window of state s ran from start to end (seconds; each window starts
  // where the one before it ended). Returns 0 when an episode was appended,
  // 1 when the last one was extended, -1 when nothing is counted; episode
  // receives the appended episode or the extension.
  int Filter(float start, float end, int s, MouseStateRecord& episode);

  void SetMinimumDuration(float seconds) { minimum_duration_s_ = seconds; }
  float GetMinimumDuration() const { return minimum_duration_s_; }

 private:
  CMouseStateArray* state_set_ = nullptr;
  float pending_start_ = 0;
  int pending_state_ = kNoPendingState;
  float minimum_duration_s_ = 0;
};

// The distance covered in every whole second, as the speed set.
class CSpeedSeries {
 public:
  // All fields 0 (the scale too).
  void Reset();
  // Takes the speed set and empties it.
  void Bind(CTrackArray* speed_set);
  // A step of step_px pixels that ended at time t.
  void AddStep(float t, float step_px);
  // Stores the second being built unless it is the last one stored.
  void Flush();

  void SetScale(float mm_per_px) { scale_ = mm_per_px; }

 private:
  float scale_ = 0;  // millimetres per pixel
  float sum_px_ = 0;
  int current_second_ = 0;
  CTrackArray* speed_set_ = nullptr;
};

// The Euclidean distance of two pixel positions, the differences taken as
// integers.
float PointDistance(int x1, int y1, int x2, int y2);

// Classifies one track in windows of half a second as Mobility, Immobility
// or Freezing, keeps its state and speed sets, and accumulates per segment
// of its stimulus plan the distance and the time, count and latency of each
// state. Live analysis and re-analysis share one per-point step, so both
// give the same results for the same points, thresholds and scale.
//
// Owned by the track manager, one per track. UI thread only.
class CTrackAnalyzer {
 public:
  explicit CTrackAnalyzer(ITrackingContext& context);
  ~CTrackAnalyzer();
  CTrackAnalyzer(const CTrackAnalyzer&) = delete;
  CTrackAnalyzer& operator=(const CTrackAnalyzer&) = delete;

  // Binds the track's channel on the current platform and builds the
  // segments of its plan. False, with nothing changed, when the track has no
  // channel there (silently) or its plan cannot be loaded (told to the
  // operator: an analysis without its plan would have no segments and no
  // end time).
  bool BindTrack(CTrackRecord& track);
  // The same with a plan the caller has loaded (null when it could not be),
  // so that one plan serves many tracks and a plan that cannot be used is
  // told once, not once per track.
  bool BindTrack(CTrackRecord& track, const CStimulusPlan* plan);
  // Takes the channel's sets (emptying the state and speed sets), resets the
  // companions, takes the channel's scale and reads the thresholds.
  void SetupChannel();
  // The thresholds of the current platform, used from the next window on.
  void ReadThresholds();
  // Replaces the segments by those of the plan; false when the plan cannot
  // be loaded (nothing changed then).
  bool LoadPlanSegments(CTrackRecord& track);
  void ClearSegments();

  // Starts the live analysis of a test that begins at start_time on the
  // acquisition loop's time base. False, with nothing changed, when the
  // track cannot be bound.
  bool StartLiveAnalysis(CTrackRecord& track, float start_time);
  // The live step for the point just appended to the track's point set:
  // 1 when it lies past the end time (not analysed; the caller stops the
  // test), 0 otherwise.
  int AnalyseSample(CTrackRecord& track);
  // True when t, on the acquisition loop's time base, lies past the end time.
  bool IsTimeUp(const CTrackRecord& track, float t) const;
  // Ends a live test or a re-analysis: closes the statistics and computes
  // the whole-track totals.
  void FinishAnalysis(CTrackRecord& track);
  // Analyses the track's stored points again with the current thresholds
  // and scale. False, with the stored results left as they are, when the
  // track cannot be bound or has no points.
  bool ReanalyseTrack(CTrackRecord& track);
  // The per-point step over all points of the point set, in order.
  void AnalyseTrack(CTrackRecord& track);
  // The whole-track totals from the segments.
  void ComputeIndexes(CTrackRecord& track);

  CSegmentStats* GetSegment(int i);
  int GetSegmentCount() const { return static_cast<int>(segments_.size()); }
  // The segment the running analysis adds to now; -1 before a point fell
  // into any.
  int GetCurrentSegmentIndex() const;
  // Segments `first` to the current one as FinishAnalysis would leave them
  // if the track ended now, `duration_s` after its start (the state of the
  // open segment completed, its distance in millimetres, latencies that are
  // still unset resolved), without touching the running analysis. Empty
  // before a point fell into any segment. The segments after the current
  // one have nothing yet; the segments before `first` have not changed
  // since a call that reached them.
  std::vector<CSegmentStats> IndexesSoFar(float duration_s, int first) const;
  // Exact comparison of both times.
  CSegmentStats* FindSegment(float start, float end);
  // The first segment with StartTime <= t <= EndTime.
  CSegmentStats* FindSegmentAt(float t);
  // duration minus the state durations summed over every segment.
  float GetUnassignedTime(float duration) const;

  // The segments as the index table reads and fills them.
  std::vector<CSegmentStats*> GetSegments();
  std::vector<const CSegmentStats*> GetSegments() const;

  const CSegmentStats& GetWholeTrack() const { return whole_track_; }
  int GetCurrentState() const { return current_state_; }
  float GetLastSampleTime() const { return last_sample_time_; }
  int GetEndTime() const { return end_time_s_; }
  int GetFrameRate() const { return frame_rate_; }
  float GetScale() const { return scale_; }
  // Points per analysis window: half a second of frames, at least one.
  int GetWindowPoints() const;
  const CCountedPtr<CChannel>& GetChannel() const { return channel_; }

 private:
  // The track's channel on the current platform, with its sets; null when
  // there is none.
  CCountedPtr<CChannel> BindableChannel(const CTrackRecord& track) const;
  void Bind(const CCountedPtr<CChannel>& channel, const CStimulusPlan& plan,
            const CTrackRecord& track);
  // Loads the track's plan; a missing plan is told to the operator.
  std::unique_ptr<CStimulusPlan> LoadTrackPlan(const CTrackRecord& track);
  void ReportUnusablePlan(const CTrackRecord& track);
  void UsePlan(const CStimulusPlan& plan, const CTrackRecord& track);
  void ResetAnalysis();
  bool SetsValid() const;
  void TakeFirstPoint(const TrackPoint& point);
  void AnalysePoint(const TrackPoint& point, int position);

  ITrackingContext& context_;
  CCountedPtr<CChannel> channel_;
  float window_distance_threshold_px_ = 0;
  float scale_ = 1.0f;  // millimetres per pixel
  float window_area_threshold_ = 0;
  int frame_rate_ = 0;
  int previous_x_ = 0;
  int previous_y_ = 0;
  float previous_time_ = 0;
  int current_state_ = 0;
  float last_sample_time_ = 0;
  int end_time_s_ = 0;
  bool window_open_ = false;  // the window being built has its first step
  float window_start_s_ = 0;
  float window_distance_px_ = 0;
  float window_area_ = 0;
  CTrackPointArray* point_set_ = nullptr;
  CMouseStateArray* state_set_ = nullptr;
  CTrackArray* speed_set_ = nullptr;
  std::vector<CSegmentStats> segments_;
  CStateAccumulator accumulator_;
  CStateEpisodeFilter filter_;
  CSpeedSeries speed_;
  CSegmentStats whole_track_;
};
