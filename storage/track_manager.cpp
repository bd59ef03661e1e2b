#include "storage/track_manager.h"

#include <algorithm>

#include "storage/channel.h"
#include "storage/platform.h"
#include "stimulus/stimulus_plan.h"
#include "storage/sql_statement.h"
#include "storage/stored_row_check.h"
#include "storage/track_record.h"
#include "tracking/track_analyzer.h"
#include "tracking/tracking_context.h"

namespace {

// Two regular names with the same group text and numbers are the same track
// even when no group set is at hand to give their group index.
bool SameTrackName(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const ParsedTrackName pa = ParseTrackName(a);
  const ParsedTrackName pb = ParseTrackName(b);
  return pa.regular && pb.regular && pa.group == pb.group && pa.animal == pb.animal &&
         pa.trial == pb.trial;
}

}  // namespace

CTrackManager::CTrackManager(CAdoConnection& connection, ITrackingContext& context)
    : connection_(connection),
      context_(context),
      track_table_(connection),
      index_table_(connection),
      cursor_(tracks_.end()) {}

CTrackManager::~CTrackManager() { Clear(); }

void CTrackManager::Clear() {
  // Analysers first: they hold the channels the tracks are bound to.
  for (auto& [key, entry] : tracks_) entry.analyzer.reset();
  tracks_.clear();
  names_.clear();
  cursor_ = tracks_.end();
}

bool CTrackManager::Insert(TrackNameKey key, Entry entry) {
  const std::string name = entry.track->GetTrackName();
  if (names_.count(name) != 0 || FindEntry(name) != tracks_.end() || tracks_.count(key) != 0) {
    return false;
  }
  names_.emplace(name, key);
  tracks_.emplace(std::move(key), std::move(entry));
  return true;
}

bool CTrackManager::IsRunning(const CTrackRecord& track) const {
  return running_ && !track.GetChannelName().empty() && running_(track.GetChannelName());
}

bool CTrackManager::AddTrack(std::unique_ptr<CTrackRecord> track, const CAnimalGroupSet* groups) {
  if (!track) return false;
  TrackNameKey key = MakeTrackNameKey(track->GetTrackName(), groups);
  Entry entry;
  entry.track = std::move(track);
  entry.analyzer = std::make_unique<CTrackAnalyzer>(context_);
  return Insert(std::move(key), std::move(entry));
}

CTrackManager::Map::const_iterator CTrackManager::FindEntry(std::string_view name) const {
  const auto exact = names_.find(name);
  if (exact != names_.end()) return tracks_.find(exact->second);
  for (auto it = tracks_.begin(); it != tracks_.end(); ++it) {
    if (SameTrackName(it->second.track->GetTrackName(), name)) return it;
  }
  return tracks_.end();
}

CTrackRecord* CTrackManager::FindTrack(std::string_view name) const {
  const auto it = FindEntry(name);
  return it == tracks_.end() ? nullptr : it->second.track.get();
}

CTrackAnalyzer* CTrackManager::FindAnalyzer(std::string_view name) const {
  const auto it = FindEntry(name);
  return it == tracks_.end() ? nullptr : it->second.analyzer.get();
}

std::vector<std::string> CTrackManager::GetTrackNamesOfMouse(std::string_view mouse_name) const {
  std::vector<std::string> names;
  for (const auto& [key, entry] : tracks_) {
    if (entry.track->GetMouseName() == mouse_name) names.push_back(entry.track->GetTrackName());
  }
  return names;
}

std::vector<std::string> CTrackManager::GetUnsavedTrackNames() const {
  std::vector<std::string> names;
  for (const auto& [key, entry] : tracks_) {
    if (entry.track->TrackRecordID == -1) names.push_back(entry.track->GetTrackName());
  }
  return names;
}

bool CTrackManager::HasTrackOfGroup(std::string_view text) const {
  for (const auto& [key, entry] : tracks_) {
    if (entry.track->GetMouseName().find(text) != std::string::npos) return true;
  }
  return false;
}

void CTrackManager::MoveFirst() { cursor_ = tracks_.begin(); }

bool CTrackManager::MoveNext() {
  if (cursor_ == tracks_.end()) return false;
  ++cursor_;
  return cursor_ != tracks_.end();
}

CTrackRecord* CTrackManager::GetCurrentTrack() const {
  return cursor_ == tracks_.end() ? nullptr : cursor_->second.track.get();
}

CTrackAnalyzer* CTrackManager::GetCurrentAnalyzer() const {
  return cursor_ == tracks_.end() ? nullptr : cursor_->second.analyzer.get();
}

bool CTrackManager::StoreNew(CTrackRecord& track, const CTrackAnalyzer* analyzer) {
  CSqlTransaction transaction(connection_);
  if (!transaction.Ok()) return StoreFailed();
  int id = -1;
  if (!track_table_.AddTrack(track, context_.GetCurrentPlatform(), id)) return false;
  if (track.HasData && analyzer != nullptr &&
      !index_table_.AddIndexes(analyzer->GetSegments(), id)) {
    return false;
  }
  if (!transaction.Commit()) return StoreFailed();
  track.TrackRecordID = id;
  saved_ids_.push_back(id);
  track.ClearTrackSet();
  return true;
}

bool CTrackManager::SaveAllTracks() {
  bool ok = true;
  for (auto& [key, entry] : tracks_) {
    CTrackRecord& track = *entry.track;
    if (track.TrackRecordID != -1) continue;
    // The channel's buffers belong to the running test; this track is
    // stored when the test on its channel has ended.
    if (IsRunning(track)) continue;
    if (!StoreNew(track, entry.analyzer.get())) ok = false;
  }
  return ok;
}

bool CTrackManager::SaveTrack(CTrackRecord& track) {
  if (IsRunning(track)) return false;
  const CTrackAnalyzer* analyzer = FindAnalyzer(track.GetTrackName());
  if (track.TrackRecordID == -1) return StoreNew(track, analyzer);
  CSqlTransaction transaction(connection_);
  if (!transaction.Ok()) return StoreFailed();
  if (!track_table_.UpdateTrack(track, context_.GetCurrentPlatform())) return false;
  if (analyzer != nullptr && !index_table_.UpdateIndexes(analyzer->GetSegments(),
                                                         track.TrackRecordID)) {
    return false;
  }
  if (!transaction.Commit()) return StoreFailed();
  track.ClearTrackSet();
  return true;
}

bool CTrackManager::StoreFailed() {
  // The rows themselves were written; the database refused to keep them
  // (a full disk, a locked file), so nothing of the track is stored.
  context_.GetErrorSink().Report(kStoreFailedText);
  return false;
}

bool CTrackManager::DeleteTrackData(std::string_view name) {
  CTrackRecord* track = FindTrack(name);
  if (track == nullptr || IsRunning(*track)) return false;
  if (track->TrackRecordID != -1) {
    const int id = track->TrackRecordID;
    // A row that could not be deleted stays listed and the track keeps its
    // data: forgetting the id would leave the row stored but lost.
    if (!track_table_.DeleteTrack(id) && track_table_.MayHaveTrack(id)) return false;
    const auto it = std::find(saved_ids_.begin(), saved_ids_.end(), id);
    if (it != saved_ids_.end()) saved_ids_.erase(it);
    track->HasData = false;
    track->Reset();
    return true;
  }
  track->HasData = false;
  return true;
}

bool CTrackManager::RemoveTrackId(int track_record_id) {
  const bool deleted = track_table_.DeleteTrack(track_record_id);
  const auto it = std::find(saved_ids_.begin(), saved_ids_.end(), track_record_id);
  if (it != saved_ids_.end()) saved_ids_.erase(it);
  return deleted;
}

bool CTrackManager::UpdateVideoRecordFileName(CTrackRecord& track, std::string_view file_name) {
  if (track.TrackRecordID < 0) return false;
  return track_table_.UpdateVideoRecordFileName(track.TrackRecordID, file_name);
}

bool CTrackManager::LoadTracks(const std::vector<int>& track_record_ids,
                               const CAnimalGroupSet* groups) {
  Clear();
  saved_ids_.clear();
  // Each plan is loaded once for all the tracks that use it, so that a plan
  // that cannot be used is told once.
  std::map<std::string, std::unique_ptr<CStimulusPlan>, std::less<>> plans;
  for (const int id : track_record_ids) {
    std::unique_ptr<CTrackRecord> track = track_table_.ReadTrack(id, context_.GetCurrentPlatform());
    if (!track) {
      // A row that is there but cannot be read (damaged, or the database
      // failed; the table has told) keeps its place in the list, so that
      // saving the experiment does not drop it. A row that is gone is left
      // out.
      if (id > 0 && track_table_.MayHaveTrack(id)) saved_ids_.push_back(id);
      continue;
    }
    track->TrackRecordID = id;
    auto analyzer = std::make_unique<CTrackAnalyzer>(context_);
    // A track whose plan is gone keeps its stored results unread rather
    // than analysed against no segments.
    if (track->HasData) {
      const std::string& plan_name = track->GetIOPlanName();
      auto plan = plans.find(plan_name);
      if (plan == plans.end()) plan = plans.emplace(plan_name, context_.LoadPlan(plan_name)).first;
      if (analyzer->BindTrack(*track, plan->second.get())) {
        bool damaged = false;
        index_table_.ReadIndexes(analyzer->GetSegments(), id, &damaged);
        if (damaged) {
          context_.GetErrorSink().Report(TrackDamagedText(
              track->GetTrackName(), CTrackAnalyzeTable::kReadIndexesFailedText));
        }
        analyzer->ComputeIndexes(*track);
      }
    }
    saved_ids_.push_back(id);
    // An equivalent name already loaded keeps the earlier track.
    TrackNameKey key = MakeTrackNameKey(track->GetTrackName(), groups);
    Entry entry;
    entry.analyzer = std::move(analyzer);
    entry.track = std::move(track);
    Insert(std::move(key), std::move(entry));
  }
  cursor_ = tracks_.end();
  return true;
}

bool CTrackManager::LoadTrackSet(CTrackRecord& track) {
  if (!track.HasData || track.TrackRecordID == -1 || IsRunning(track)) return false;
  return track_table_.ReadStoredTrackSet(track);
}

bool CTrackManager::LoadMouseStateSet(CTrackRecord& track) {
  if (!track.HasData || track.TrackRecordID == -1 || IsRunning(track)) return false;
  return track_table_.ReadStoredMouseStateSet(track);
}

bool CTrackManager::LoadSpeedSet(CTrackRecord& track) {
  if (!track.HasData || track.TrackRecordID == -1 || IsRunning(track)) return false;
  return track_table_.ReadStoredSpeedSet(track);
}

bool CTrackManager::PlatformHasTracks(const CPlatform& platform) {
  for (int i = 0; i < platform.GetChannelCount(); ++i) {
    CCountedPtr<CChannel> channel;
    if (!platform.GetChannel(i, channel) || !channel || channel->ChannelID == -1) continue;
    if (track_table_.HasChannelTracks(channel->ChannelID)) return true;
  }
  return false;
}

bool CTrackManager::IsPlanUsed(std::string_view plan_name) {
  return track_table_.HasPlanTracks(plan_name);
}

bool CTrackManager::RenamePlan(std::string_view old_name, std::string_view new_name) {
  if (!track_table_.HasPlanTracks(old_name)) return true;
  return track_table_.RenamePlan(old_name, new_name);
}

bool CTrackManager::UpdateChannelIds(const CPlatform& platform) {
  bool ok = true;
  for (auto& [key, entry] : tracks_) {
    CTrackRecord& track = *entry.track;
    if (!track.HasData || track.TrackRecordID < 0) continue;
    if (!track_table_.UpdateChannelId(track, platform.ChannelIdByName(track.GetChannelName()))) {
      ok = false;
    }
  }
  return ok;
}
