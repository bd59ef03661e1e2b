#pragma once

#include <cstdint>
#include <string>

#include "base/counted_ptr.h"
#include "base/record_array.h"
#include "base/track_point.h"
#include "model/channel.h"

class CPlatform;

// One test of one animal on one channel: who was tested, how (video source,
// frame rate, plan, adaptation time, recording), when, and its point, state
// and speed sets.
//
// A track does not own its sets: they are its channel's buffers, shared by
// every track of that channel. The track holds a counted reference to the
// channel and looks the buffers up through it on every use, so its set
// pointers never dangle: after the channel's buffers are freed (the channel
// removed from its platform) they read as null, and the channel object
// itself lives as long as a track holds it. UI thread only.
class CTrackRecord {
 public:
  static constexpr int kDefaultFrameRate = 10;
  static constexpr int kDefaultAdaptTime = 30;  // seconds

  // Every text empty but the animal's name, not bound to a channel, not
  // stored (TrackRecordID -1), no data.
  explicit CTrackRecord(std::string mouse_name);
  // Empties the channel's sets (they are shared: every track of the channel
  // sees them empty afterwards).
  ~CTrackRecord();
  CTrackRecord(const CTrackRecord&) = delete;
  CTrackRecord& operator=(const CTrackRecord&) = delete;

  const std::string& GetMouseName() const { return mouse_name_; }
  const std::string& GetVideoSourcePath() const { return video_source_path_; }
  const std::string& GetTrackName() const { return track_name_; }
  const std::string& GetTrackDate() const { return track_date_; }
  const std::string& GetIOPlanName() const { return io_plan_name_; }
  const std::string& GetChannelName() const { return channel_name_; }
  const std::string& GetVideoRecordFileName() const { return video_record_file_name_; }
  void SetVideoSourcePath(std::string path) { video_source_path_ = std::move(path); }
  void SetTrackName(std::string name) { track_name_ = std::move(name); }
  void SetTrackDate(std::string date) { track_date_ = std::move(date); }
  void SetIOPlanName(std::string name) { io_plan_name_ = std::move(name); }
  void SetVideoRecordFileName(std::string name) { video_record_file_name_ = std::move(name); }

  // Stores the channel name and, when `platform` has a channel of that name,
  // binds the track to it. Otherwise the track stays bound as it was (not
  // at all, for a new track).
  void SetTrackChannel(std::string channel_name, const CPlatform* platform);
  // The channel the track is bound to; empty when unbound.
  const CCountedPtr<CChannel>& GetChannel() const { return channel_; }

  // The channel's sets; null when unbound or when the channel's buffers
  // have been freed.
  CTrackPointArray* GetPointSet() const { return channel_ ? channel_->PointSet.get() : nullptr; }
  CMouseStateArray* GetStateSet() const { return channel_ ? channel_->StateSet.get() : nullptr; }
  CTrackArray* GetSpeedSet() const { return channel_ ? channel_->SpeedSet.get() : nullptr; }

  // Appends {time - StartTime, value, x, y}. False when there is no point
  // set or it cannot grow.
  bool AddTrackPoint(float time_s, float area_change, int x_px, int y_px);
  // Appends a point with its three words as stored. False as above.
  bool AppendTrackPoint(float time_s, float area_change, std::int32_t packed_xy);
  bool AppendMouseState(const MouseStateRecord& record);
  // The speed of one whole second (see CTrackArray for its count rule).
  bool SetSpeed(int second, float value);

  void ClearTrackSet();
  void ClearMouseStateSet();
  // All values 0, count 0.
  void ClearSpeedSet();
  // Empties the three sets, forgets the stored row and the data.
  void Reset();

  bool IsTrackSetEmpty() const;
  // With data and at least one point: TrackDuration = time of the last
  // point. Otherwise nothing.
  void UpdateTrackDuration();

  int VideoSourceType = 0;     // 0 camera, 1 video file
  int VideoRecord = 0;         // 1 when the camera video is recorded
  float TrackDuration = 0.0f;  // seconds: time of the last point
  bool HasData = false;        // the track holds test data
  int FrameRate = kDefaultFrameRate;  // frames per second of the video source
  int TrackRecordID = -1;      // row in "TrackRecord"; -1 while not stored
  float StartTime = 0.0f;      // seconds on the acquisition loop's time base
  int AdaptTime = kDefaultAdaptTime;  // seconds before the plan starts

 private:
  std::string mouse_name_;
  std::string video_source_path_;
  std::string track_name_;
  std::string track_date_;
  std::string io_plan_name_;
  std::string video_record_file_name_;
  std::string channel_name_;
  CCountedPtr<CChannel> channel_;
};
