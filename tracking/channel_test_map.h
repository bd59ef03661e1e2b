#pragma once

#include <map>
#include <vector>

class CTrackAnalyzer;
class CTrackRecord;
class ITrackingContext;

// What the map tells the acquisition loop about a point it fed.
struct SChannelFeedResult {
  float track_start_time = 0;  // the track's start on the loop's time base
  float last_sample_time = 0;  // seconds since the track start
  int channel = -1;            // index of the channel found for the point, or -1
  int state = 0;               // the analyser's current MouseState
};

// The tests running on the channels of the current platform, at most one
// per channel, keyed by the channel's index in the platform's channel list.
// It is the one place where a detected animal becomes a point of a track.
// The tracks and analysers belong to the track manager; the map only points
// at them. UI thread only.
class CChannelTestMap {
 public:
  static constexpr const char* kEmptyTrackText = "该通道下动物轨迹数据为空, 请重做实验!";

  explicit CChannelTestMap(ITrackingContext& context);
  CChannelTestMap(const CChannelTestMap&) = delete;
  CChannelTestMap& operator=(const CChannelTestMap&) = delete;

  // The first channel of the current platform whose contour contains the
  // point (edges included), so an overlap belongs to the lower index; -1
  // when none does.
  int FindChannelAt(int x, int y) const;

  // Appends a detected target to the track running on the channel that
  // contains it and runs the analyser's live step. -1 when no test runs,
  // when no channel contains the point or when its channel runs no test
  // (result untouched when no test runs at all, else only its channel set);
  // otherwise the live step's result (0 analysed, 1 past the end time) with
  // the result filled.
  int FeedTarget(float time, float area_change, int x, int y, SChannelFeedResult& result);

  // Starts a test of track on channel index `channel`: binds the track to
  // the channel and starts its live analysis. Refused (false) with nothing
  // changed when the channel is busy, the track or analyser already runs on
  // a channel, or the platform has no such channel; false as well when the
  // live analysis cannot start (no channel of that name, plan missing).
  bool Insert(int channel, CTrackRecord* track, CTrackAnalyzer* analyser, float start_time);

  // Ends the test of a channel: its entry goes and the outs receive its
  // track and analyser. True when the test gathered points, which finishes
  // its analysis; false, telling the operator, for a test without a point
  // (its analysis is not finished); false with the outs untouched when the
  // channel runs no test.
  bool Remove(int channel, CTrackRecord*& track, CTrackAnalyzer*& analyser);

  CTrackRecord* FindTrack(int channel) const;
  CTrackAnalyzer* FindAnalyzer(int channel) const;
  bool IsEmpty() const { return entries_.empty(); }
  // Every channel running a test, ascending.
  std::vector<int> ListChannels() const;
  // The running channels not in `fed`, ascending.
  std::vector<int> ListIdleChannels(const std::vector<int>& fed) const;
  // Passes a change of the state thresholds to every running analyser.
  void ReadThresholds();

 private:
  struct Entry {
    CTrackRecord* track;
    CTrackAnalyzer* analyser;
  };

  ITrackingContext& context_;
  std::map<int, Entry> entries_;
};
