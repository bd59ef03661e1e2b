#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/track_name_key.h"
#include "storage/running_track_part_table.h"
#include "storage/track_analyze_table.h"
#include "storage/track_loader.h"
#include "storage/track_record_table.h"

class CAnimalGroupSet;
class CPlatform;
class CTrackAnalyzer;
class CTrackRecord;
class ITrackingContext;

// The tracks of the current experiment, each with its analyser, kept in
// group, animal and trial order, stored into and read back from tables
// "TrackRecord" and "TrackAnalyze".
//
// A track's sort key is fixed when it is added, from the animal groups of
// that moment, so later edits of the groups never reorder the map. A name
// whose key is taken (also through a leading zero, "A-动物 03-1" for
// "A-动物 3-1") is refused.
//
// A track with its index rows is stored in one transaction. Nothing here
// ever touches the sets of a channel while a test runs on it: the running
// test owns those buffers (see SetRunningChannelQuery).
//
// The questions of the other views (does a stored track use this channel,
// this plan) are answered over every stored track of the user.
//
// A running test is stored as it goes (StoreRunningTests): its row in
// "TrackRecord" with every column but its sets, the points, episodes and
// speeds gathered since its last store as pieces in "RunningTrackPart",
// and the rows in "TrackAnalyze" of the segments it has reached, each
// written as the test's end would leave it. A store writes only what is new
// since the one before, so its cost does not grow with the test. When the
// test ends, SaveTrack writes the row's set columns whole from memory, as
// for a track stored at once, and deletes the pieces; after a crash,
// LoadTracks folds the pieces into the set columns, in that same layout,
// when the experiment is opened next, and lists the test among the
// interrupted ones.
class CTrackManager : public ITrackLoader {
 public:
  // True while a test runs on the channel of that name.
  using RunningChannelQuery = std::function<bool(std::string_view channel_name)>;
  // Writes the experiment's list of stored track ids.
  using TrackListStore = std::function<bool(const std::vector<int>& track_ids)>;

  // One running test as a store takes it.
  struct SRunningTest {
    CTrackRecord* track = nullptr;
    const CTrackAnalyzer* analyzer = nullptr;
    // The file its camera picture is being written to; empty when none.
    std::string recording;
  };

  // A test a crash interrupted, found by LoadTracks.
  struct SInterruptedTest {
    std::string track_name;
    float stored_s = 0;  // the time of the last point stored
    int planned_s = 0;   // the test's end time by its plan; 0 when the plan is gone
  };

  // A track store the database refused as a whole (its commit failed).
  static constexpr const char* kStoreFailedText = "保存轨迹数据异常";

  CTrackManager(CAdoConnection& connection, ITrackingContext& context);
  ~CTrackManager() override;
  CTrackManager(const CTrackManager&) = delete;
  CTrackManager& operator=(const CTrackManager&) = delete;

  // The test code tells which channels run a test; without it none does.
  void SetRunningChannelQuery(RunningChannelQuery query) { running_query_ = std::move(query); }

  // Adds the track with a new analyser under its TrackName. False when its
  // name is taken; the refused track is dropped (a new track is not bound
  // to a channel yet, so no channel's sets are touched).
  bool AddTrack(std::unique_ptr<CTrackRecord> track, const CAnimalGroupSet* groups);
  // The track of that name, or of an equivalent one; null when none.
  CTrackRecord* FindTrack(std::string_view name) const;
  CTrackAnalyzer* FindAnalyzer(std::string_view name) const;
  // TrackNames of the animal's tracks, in map order.
  std::vector<std::string> GetTrackNamesOfMouse(std::string_view mouse_name) const;
  // TrackNames of the tracks not stored yet, in map order.
  std::vector<std::string> GetUnsavedTrackNames() const;
  // True when some track's animal name contains the text.
  bool HasTrackOfGroup(std::string_view text) const;
  int GetTrackCount() const { return static_cast<int>(tracks_.size()); }

  // Iteration in map order: test IsEmpty, MoveFirst, then read the current
  // pair until MoveNext returns false.
  bool IsEmpty() const { return tracks_.empty(); }
  void MoveFirst();
  bool MoveNext();
  CTrackRecord* GetCurrentTrack() const;
  CTrackAnalyzer* GetCurrentAnalyzer() const;

  // Stores every track not stored yet, and every track whose test ended but
  // whose running pieces could not be folded into its row then (a track
  // whose channel runs a test waits for the end of it). False when any
  // track could not be stored; it stays as it was and the others are
  // stored.
  bool SaveAllTracks();
  // Stores one track after its test or re-test: a new row with its index
  // rows, or the stored row and its index rows rewritten, together with
  // deleting the pieces its test stored while it ran. Its point set is
  // emptied afterwards. Refused while a test runs on its channel.
  bool SaveTrack(CTrackRecord& track);

  // Stores, in one transaction, what each running test gathered since its
  // last store. A test stored for the first time gets its row (a track not
  // stored yet a new one, whose id joins the experiment's list through
  // `store_list` in the same transaction). Nothing is told to the operator:
  // on a failure everything is rolled back and left for the next store,
  // `why` (when given) receives the first text of the failure, and the
  // result is false.
  bool StoreRunningTests(const std::vector<SRunningTest>& tests, const TrackListStore& store_list,
                         std::string* why = nullptr);
  // A running test ended without a point (it is not stored): what its
  // stores wrote goes, a row they added included, with its id in the
  // experiment's list (through `store_list`). True when nothing was stored.
  bool DropRunningStore(CTrackRecord& track, const TrackListStore& store_list);
  // True when the track's test stored pieces that are not yet in its row.
  bool HasRunningStore(const CTrackRecord& track) const { return running_.count(&track) != 0; }
  // The tests the last LoadTracks found interrupted, in the order loaded.
  const std::vector<SInterruptedTest>& GetInterruptedTests() const { return interrupted_; }
  // Drops the data of the track: a stored track loses its row and its id.
  // False when no track has the name, a test runs on its channel, or the
  // row could not be deleted (the track is then left as it was).
  bool DeleteTrackData(std::string_view name);
  // Deletes the row and forgets the id.
  bool RemoveTrackId(int track_record_id);
  // Writes the recording's final file name into a stored track's row.
  bool UpdateVideoRecordFileName(CTrackRecord& track, std::string_view file_name);

  // Replaces the tracks by the stored ones of those ids, bound to the
  // current platform and ordered by the groups given. Ids whose rows are
  // gone are dropped; a row that is there but cannot be read gives no track
  // and keeps its id in the list.
  bool LoadTracks(const std::vector<int>& track_record_ids, const CAnimalGroupSet* groups) override;
  // The ids of the experiment's stored tracks, in the order they were
  // stored or loaded; no fixed limit.
  std::vector<int> CopyTrackIds() const { return saved_ids_; }

  // Read one stored set of a stored track with data into its channel's
  // buffers. False without touching them otherwise, and while a test runs
  // on the channel.
  bool LoadTrackSet(CTrackRecord& track);
  bool LoadMouseStateSet(CTrackRecord& track);
  bool LoadSpeedSet(CTrackRecord& track);

  bool PlatformHasTracks(const CPlatform& platform);
  bool IsPlanUsed(std::string_view plan_name);
  // True also when no stored track uses the old name.
  bool RenamePlan(std::string_view old_name, std::string_view new_name);
  // After the platform was stored again under new ChannelIDs, each stored
  // track with data gets its channel's new id.
  bool UpdateChannelIds(const CPlatform& platform);

  CTrackRecordTable& GetTrackTable() { return track_table_; }
  CTrackAnalyzeTable& GetIndexTable() { return index_table_; }

 private:
  struct Entry {
    std::unique_ptr<CTrackRecord> track;
    std::unique_ptr<CTrackAnalyzer> analyzer;
  };
  using Map = std::map<TrackNameKey, Entry>;

  Map::const_iterator FindEntry(std::string_view name) const;
  bool Insert(TrackNameKey key, Entry entry);
  bool IsRunning(const CTrackRecord& track) const;
  bool StoreNew(CTrackRecord& track, const CTrackAnalyzer* analyzer);
  // Reports kStoreFailedText; false.
  bool StoreFailed();
  void Clear();

  // What the stores of one running test have written so far.
  struct SRunningStore {
    struct Progress {
      int track_record_id = -1;
      bool made_row = false;  // the row was added by these stores
      int points = 0;         // records of each set stored
      int states = 0;
      int speeds = 0;
      int segment = 0;        // the first segment the next store writes
    } progress;
    // The TrackAnalyzeID of each segment's row; 0 while it has none.
    std::vector<std::int64_t> index_rows;
  };
  // Stores one test in the caller's transaction, updating `store`.
  bool StoreRunningTest(const SRunningTest& test, SRunningStore& store);
  // Folds the pieces of row `id` into its set columns and deletes them, in
  // the caller's transaction.
  bool FoldRunningParts(int track_record_id);
  // Before a stored track is read: a row with pieces left by a crash gets
  // them into its set columns. True when the row had pieces.
  bool RecoverRunningTrack(int track_record_id);

  CAdoConnection& connection_;
  ITrackingContext& context_;
  CTrackRecordTable track_table_;
  CTrackAnalyzeTable index_table_;
  CRunningTrackPartTable part_table_;
  Map tracks_;
  // Exact TrackName to key, so a lookup by the very name needs no parsing.
  std::map<std::string, TrackNameKey, std::less<>> names_;
  Map::iterator cursor_;
  std::vector<int> saved_ids_;
  RunningChannelQuery running_query_;
  std::map<const CTrackRecord*, SRunningStore> running_;
  std::vector<SInterruptedTest> interrupted_;
  std::vector<std::byte> part_;
};

// The one message that lists the tests a crash interrupted; empty for none.
std::string InterruptedTestsText(const std::vector<CTrackManager::SInterruptedTest>& tests);
