/*
 * Runs the live tests of a platform's channels by routing detected points to the track and
 * analyser registered for the channel that contains them. Insert binds a track, starts its live
 * analysis and registers the pair; from then on FeedTarget can append points and analyse them,
 * until Remove takes the pair out and finishes the analysis. The state these steps share is
 * entries_, keyed by the index that FindChannelAt returns, so both must count channels in the same
 * platform list.
 */
#include "tracking/channel_test_map.h"

#include <algorithm>

#include "model/channel.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "tracking/track_analyzer.h"
#include "tracking/tracking_context.h"

CChannelTestMap::CChannelTestMap(ITrackingContext& context) : context_(context) {}

int CChannelTestMap::FindChannelAt(int x, int y) const {
  const CPlatform* platform = context_.GetCurrentPlatform();
  if (platform == nullptr) return -1;
  const int count = platform->GetChannelCount();
  for (int i = 0; i < count; ++i) {
    CCountedPtr<CChannel> channel;
    // An unreadable channel is skipped but still counted, so the returned index stays the
    // platform's own and matches the keys of entries_.
    if (!platform->GetChannel(i, channel) || !channel) continue;
    if (channel->contour && channel->contour->Contains(x, y)) return i;
  }
  return -1;
}

int CChannelTestMap::FeedTarget(float time, float area_change, int x, int y,
                                SChannelFeedResult& result) {
  if (entries_.empty()) return -1;
  const int channel = FindChannelAt(x, y);
  result.channel = channel;
  if (channel < 0) return -1;
  const auto found = entries_.find(channel);
  if (found == entries_.end()) return -1;
  CTrackRecord& track = *found->second.track;
  CTrackAnalyzer& analyser = *found->second.analyser;
  // AnalyseSample receives only the track, so the new point has to be in it first.
  track.AddTrackPoint(time, area_change, x, y);
  const int r = analyser.AnalyseSample(track);
  result.track_start_time = track.StartTime;
  result.last_sample_time = analyser.GetLastSampleTime();
  result.state = analyser.GetCurrentState();
  return r;
}

bool CChannelTestMap::Insert(int channel, CTrackRecord* track, CTrackAnalyzer* analyser,
                             float start_time) {
  if (track == nullptr || analyser == nullptr) return false;
  // A second start on a busy channel would empty the sets its running test
  // fills (every track of a channel shares them), so it is refused before
  // anything is touched; so is a track or analyser that already runs.
  if (entries_.count(channel) != 0) return false;
  // The map is keyed by channel, so finding a track or analyser already in use takes a walk over
  // the entries.
  for (const auto& [index, entry] : entries_) {
    if (entry.track == track || entry.analyser == analyser) return false;
  }
  CPlatform* platform = context_.GetCurrentPlatform();
  if (platform == nullptr) return false;
  CCountedPtr<CChannel> target;
  if (!platform->GetChannel(channel, target) || !target) return false;

  // The live analysis looks the channel up by the track's channel name, so the name is set before
  // the start. When the start fails no entry is made, and the channel stays free.
  track->SetTrackChannel(target->GetName(), platform);
  if (!analyser->StartLiveAnalysis(*track, start_time)) return false;
  entries_.emplace(channel, Entry{track, analyser});
  return true;
}

bool CChannelTestMap::Remove(int channel, CTrackRecord*& track, CTrackAnalyzer*& analyser) {
  const auto found = entries_.find(channel);
  if (found == entries_.end()) return false;
  track = found->second.track;
  analyser = found->second.analyser;
  // The pointers are copied out before this, as erasing invalidates the iterator. The entry goes
  // even for an empty track, so the channel can take a new test.
  entries_.erase(found);
  if (track->IsTrackSetEmpty()) {
    context_.GetErrorSink().Report(kEmptyTrackText);
    return false;
  }
  // The results grid lists only tracks with this flag set.
  track->HasData = true;
  analyser->FinishAnalysis(*track);
  return true;
}

CTrackRecord* CChannelTestMap::FindTrack(int channel) const {
  const auto found = entries_.find(channel);
  return found == entries_.end() ? nullptr : found->second.track;
}

CTrackAnalyzer* CChannelTestMap::FindAnalyzer(int channel) const {
  const auto found = entries_.find(channel);
  return found == entries_.end() ? nullptr : found->second.analyser;
}

std::vector<int> CChannelTestMap::ListChannels() const {
  std::vector<int> channels;
  channels.reserve(entries_.size());
  for (const auto& [index, entry] : entries_) channels.push_back(index);
  return channels;
}

std::vector<int> CChannelTestMap::ListIdleChannels(const std::vector<int>& fed) const {
  std::vector<int> idle;
  for (const auto& [index, entry] : entries_) {
    // With tests on 0, 2 and 5 and fed holding 2, the result is 0 and 5; repeated or unknown
    // indexes in fed change nothing.
    if (std::find(fed.begin(), fed.end(), index) == fed.end()) idle.push_back(index);
  }
  return idle;
}

void CChannelTestMap::ReadThresholds() {
  for (auto& [index, entry] : entries_) entry.analyser->ReadThresholds();
}
