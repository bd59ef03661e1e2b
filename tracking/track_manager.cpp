#include "tracking/track_manager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "model/channel.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "model/track_sets.h"
#include "stimulus/stimulus_plan.h"
#include "storage/sql_statement.h"
#include "storage/stored_row_check.h"
#include "tracking/track_analyzer.h"
#include "tracking/tracking_context.h"

namespace {

// Keeps the first text told, for a caller that tells it once itself.
class CFirstTextSink final : public IErrorSink {
 public:
  void Report(const std::string& text) override {
    if (first.empty()) first = text;
  }
  std::string first;
};

int ClampedSeconds(long long seconds) {
  return static_cast<int>(std::clamp<long long>(seconds, 0, INT_MAX));
}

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
      part_table_(connection),
      cursor_(tracks_.end()) {}

CTrackManager::~CTrackManager() { Clear(); }

void CTrackManager::Clear() {
  // Analysers first: they hold the channels the tracks are bound to.
  for (auto& [key, entry] : tracks_) entry.analyzer.reset();
  tracks_.clear();
  names_.clear();
  running_.clear();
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
  return running_query_ && !track.GetChannelName().empty() &&
         running_query_(track.GetChannelName());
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
    // The channel's buffers belong to the running test; this track is
    // stored when the test on its channel has ended.
    if (IsRunning(track)) continue;
    if (track.TrackRecordID == -1) {
      if (!StoreNew(track, entry.analyzer.get())) ok = false;
    } else if (track.HasData && HasRunningStore(track)) {
      // Its test ended, but its row could not take the sets then.
      if (!SaveTrack(track)) ok = false;
    }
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
  // The sets were written whole from memory: the pieces the test stored as
  // it ran are no longer needed.
  const auto running = running_.find(&track);
  if (running != running_.end() && !part_table_.DeleteParts(track.TrackRecordID)) return false;
  if (!transaction.Commit()) return StoreFailed();
  if (running != running_.end()) running_.erase(running);
  track.ClearTrackSet();
  return true;
}

bool CTrackManager::StoreRunningTest(const SRunningTest& test, SRunningStore& store) {
  SRunningStore::Progress& done = store.progress;
  CTrackRecord& track = *test.track;
  const CPlatform* platform = context_.GetCurrentPlatform();
  const CTrackPointArray* points = track.GetPointSet();
  const int point_count = points != nullptr ? points->GetCount() : 0;
  const float duration = point_count > 0 ? points->GetData()[point_count - 1].time : 0.0f;
  const bool first = done.track_record_id == -1;
  if (first && track.TrackRecordID == -1) {
    if (!track_table_.AddRunningTrack(track, platform, duration, test.recording,
                                      done.track_record_id)) {
      return false;
    }
    done.made_row = true;
  } else {
    if (first) {
      // A track stored before its test (untested) keeps its row, and the
      // index rows it may have are written again rather than doubled.
      done.track_record_id = track.TrackRecordID;
      if (!index_table_.ReadRowIds(test.analyzer->GetSegments(), done.track_record_id,
                                   store.index_rows)) {
        return false;
      }
    }
    if (!track_table_.WriteRunningTrack(track, platform, duration, test.recording)) return false;
  }
  const int id = done.track_record_id;

  // Only what came since the last store; the last episode may have grown.
  const int state_count = track.GetStateSet() != nullptr ? track.GetStateSet()->GetCount() : 0;
  const int speed_count = track.GetSpeedSet() != nullptr ? track.GetSpeedSet()->GetCount() : 0;
  struct Piece {
    StoredSetColumn column;
    int from;
    int count;
    bool (*encode)(const CTrackRecord&, int, std::vector<std::byte>&);
  };
  const Piece pieces[] = {
      {StoredSetColumn::kTrackSet, std::min(done.points, point_count), point_count,
       EncodeTrackSetRecords},
      {StoredSetColumn::kMouseStateSet, std::max(0, std::min(done.states, state_count) - 1),
       state_count, EncodeMouseStateSetRecords},
      {StoredSetColumn::kSpeedSet, std::min(done.speeds, speed_count), speed_count,
       EncodeSpeedSetRecords},
  };
  for (const Piece& piece : pieces) {
    // The first store leaves a piece in any case: it is what tells, after a
    // crash, that the row's test was running.
    const bool marker = first && piece.column == StoredSetColumn::kTrackSet;
    if (piece.from == piece.count && !marker) continue;
    if (!piece.encode(track, piece.from, part_) ||
        !part_table_.AddPart(id, piece.column, piece.from, part_)) {
      return false;
    }
  }
  done.points = point_count;
  done.states = state_count;
  done.speeds = speed_count;

  const int current = test.analyzer->GetCurrentSegmentIndex();
  if (current >= 0) {
    if (store.index_rows.size() < static_cast<std::size_t>(test.analyzer->GetSegmentCount())) {
      store.index_rows.resize(static_cast<std::size_t>(test.analyzer->GetSegmentCount()), 0);
    }
    const int from = std::clamp(done.segment, 0, current);
    const std::vector<CSegmentStats> so_far = test.analyzer->IndexesSoFar(duration, from);
    for (std::size_t k = 0; k < so_far.size(); ++k) {
      const std::size_t segment = static_cast<std::size_t>(from) + k;
      if (!index_table_.WriteIndexRow(id, so_far[k], store.index_rows[segment])) return false;
    }
    done.segment = current;
  }
  return true;
}

bool CTrackManager::StoreRunningTests(const std::vector<SRunningTest>& tests,
                                      const TrackListStore& store_list, std::string* why) {
  CFirstTextSink quiet;
  const CAdoConnection::CSinkRedirect redirect(connection_, quiet);
  // A store the database refuses leaves what the stores have written as it
  // was in memory too: the next store then writes it all again.
  const std::map<const CTrackRecord*, SRunningStore> before = running_;
  auto failed = [&] {
    running_ = before;
    if (why != nullptr) *why = quiet.first.empty() ? kStoreFailedText : quiet.first;
    return false;
  };
  CSqlTransaction transaction(connection_);
  if (!transaction.Ok()) return failed();
  // The tracks whose rows these stores added, and the list with their ids.
  std::vector<CTrackRecord*> made;
  std::vector<int> ids = saved_ids_;
  for (const SRunningTest& test : tests) {
    if (test.track == nullptr || test.analyzer == nullptr) continue;
    const auto [entry, first] = running_.try_emplace(test.track);
    if (!StoreRunningTest(test, entry->second)) return failed();
    const SRunningStore::Progress& done = entry->second.progress;
    if (first && done.made_row) {
      made.push_back(test.track);
      ids.push_back(done.track_record_id);
    }
  }
  if (!made.empty() && store_list && !store_list(ids)) return failed();
  if (!transaction.Commit()) return failed();
  saved_ids_ = std::move(ids);
  for (CTrackRecord* track : made) track->TrackRecordID = running_[track].progress.track_record_id;
  return true;
}

bool CTrackManager::DropRunningStore(CTrackRecord& track, const TrackListStore& store_list) {
  const auto running = running_.find(&track);
  if (running == running_.end()) return true;
  const SRunningStore::Progress store = running->second.progress;
  CSqlTransaction transaction(connection_);
  if (!transaction.Ok()) return StoreFailed();
  if (!part_table_.DeleteParts(store.track_record_id)) return false;
  std::vector<int> ids = saved_ids_;
  if (store.made_row) {
    // The row was the test's own: the track goes back to not stored.
    if (!track_table_.DeleteTrack(store.track_record_id) &&
        track_table_.MayHaveTrack(store.track_record_id)) {
      return false;
    }
    ids.erase(std::remove(ids.begin(), ids.end(), store.track_record_id), ids.end());
    if (store_list && !store_list(ids)) return false;
  }
  if (!transaction.Commit()) return StoreFailed();
  running_.erase(running);
  if (store.made_row) {
    saved_ids_ = std::move(ids);
    track.TrackRecordID = -1;
  }
  return true;
}

bool CTrackManager::FoldRunningParts(int track_record_id) {
  SAssembledSets sets;
  bool damaged = false;
  if (!part_table_.Assemble(track_record_id, sets, damaged)) return false;
  if (damaged) {
    context_.GetErrorSink().Report(TrackDamagedText(StoredRowLabel(nullptr, track_record_id),
                                                    CRunningTrackPartTable::kReadFailedText));
  }
  return track_table_.WriteSetColumns(track_record_id, sets.track_set, sets.mouse_state_set,
                                      sets.speed_set) &&
         part_table_.DeleteParts(track_record_id);
}

bool CTrackManager::RecoverRunningTrack(int track_record_id) {
  if (!part_table_.HasParts(track_record_id)) return false;
  CSqlTransaction transaction(connection_);
  // A failure has been told; the row then opens without the sets, and the
  // pieces wait for the next open.
  if (!transaction.Ok()) {
    StoreFailed();
  } else if (FoldRunningParts(track_record_id) && !transaction.Commit()) {
    StoreFailed();
  }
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
    // Pieces a test left that never reached the row go with it.
    if (running_.erase(track) != 0) part_table_.DeleteParts(id);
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
  interrupted_.clear();
  // Each plan is loaded once for all the tracks that use it, so that a plan
  // that cannot be used is told once.
  std::map<std::string, std::unique_ptr<CStimulusPlan>, std::less<>> plans;
  auto plan_of = [&](const std::string& plan_name) -> const CStimulusPlan* {
    auto plan = plans.find(plan_name);
    if (plan == plans.end()) plan = plans.emplace(plan_name, context_.LoadPlan(plan_name)).first;
    return plan->second.get();
  };
  for (const int id : track_record_ids) {
    // A test a crash interrupted left its sets in pieces: they become the
    // row's sets before it is read.
    const bool interrupted = id > 0 && RecoverRunningTrack(id);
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
    if (interrupted) {
      // The row names the file its recording was being written to; one
      // that never reached the disk is not named.
      std::error_code error;
      if (track->VideoRecord == 1 && !track->GetVideoRecordFileName().empty() &&
          !std::filesystem::is_regular_file(track->GetVideoRecordFileName(), error) &&
          track_table_.UpdateVideoRecordFileName(id, "")) {
        track->SetVideoRecordFileName("");
      }
      const CStimulusPlan* plan = plan_of(track->GetIOPlanName());
      interrupted_.push_back(
          {track->GetTrackName(), track->TrackDuration,
           plan != nullptr ? ClampedSeconds(plan->GetTestDuration(track->AdaptTime)) : 0});
    }
    if (track->HasData) {
      if (analyzer->BindTrack(*track, plan_of(track->GetIOPlanName()))) {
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

std::string InterruptedTestsText(const std::vector<CTrackManager::SInterruptedTest>& tests) {
  if (tests.empty()) return {};
  std::string text =
      "以下测试在程序上次意外结束时仍在进行, 已提前中断; 中断前保存的数据已恢复, 轨迹标为已测试:";
  for (const auto& test : tests) {
    char line[512];
    if (test.planned_s > 0) {
      std::snprintf(line, sizeof line, "\n%s: 在第%.1f秒中断, 测试计划为%d秒",
                    test.track_name.c_str(), static_cast<double>(test.stored_s), test.planned_s);
    } else {
      std::snprintf(line, sizeof line, "\n%s: 在第%.1f秒中断", test.track_name.c_str(),
                    static_cast<double>(test.stored_s));
    }
    text += line;
  }
  return text;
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
