#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "base/prompt_service.h"
#include "tracking/track_tree.h"

class CAnimal;
class CAnimalGroupSet;
class CExperimentInfo;
class CExperimentResultTable;
class CPlatform;
class CTrackAnalyzer;
class CTrackManager;
class CTrackRecord;
class ITrackingContext;

// What the track events page reads of the program's current state and the
// stores it needs; the program's implementation works on the program-wide
// objects, tests give their own. The tracking context, the track manager
// and the experiment table live as long as the page.
class ITrackPageContext {
 public:
  virtual ~ITrackPageContext() = default;
  virtual ITrackingContext& TrackingContext() = 0;
  // Null when no platform is current.
  virtual CPlatform* CurrentPlatform() = 0;
  // The animal groups of the experiment; null before New or Open.
  virtual CAnimalGroupSet* AnimalGroups() = 0;
  virtual CTrackManager* Tracks() = 0;
  // The name of the current experiment record.
  virtual std::string ExperimentName() = 0;
  // The current experiment and the table its track list is stored in; null
  // before New or Open.
  virtual CExperimentInfo* CurrentExperiment() = 0;
  virtual CExperimentResultTable* ExperimentTable() = 0;
  // The user's folder: recordings go under its "Video/".
  virtual std::filesystem::path UserFolder() = 0;
  // The names of the stored plans, in the library's order.
  virtual std::vector<std::string> PlanNames() = 0;
  // Stores the current platform (whole when its name is not stored yet,
  // otherwise its changed parts, then clears the change bits) and binds the
  // experiment to its name. False when a step failed; its text has been
  // shown.
  virtual bool StoreExperimentPlatform() = 0;
};

// What the page's widgets do for the presenter. Dialogs run modally through
// the prompt service.
class ITrackAnalyzeView {
 public:
  virtual ~ITrackAnalyzeView() = default;

  // The tree changed in its items, expansion or selection: mirror it whole.
  virtual void TreeChanged() = 0;
  // Only the format of the items with that text changed.
  virtual void TrackFormatChanged(const std::string& text, int state) = 0;

  virtual bool IsPlaying() const = 0;
  // The size of the frames the page shows.
  virtual int FrameWidth() const = 0;
  virtual int FrameHeight() const = 0;
  // Prepares the display for the current platform (its regions).
  virtual void PrepareDisplay() = 0;
  // Appends the channel entries to the test menus (once).
  virtual void BuildChannelMenus() = 0;

  // The messages to the other views: the experiment started, to the
  // platform and plan views, and a track was added to it, to the
  // information view.
  virtual void SendExperimentStarted() = 0;
  virtual void SendTrackAdded() = 0;
  virtual void SendResultsChanged() = 0;

  // The add-track dialog with the proposed name; the name as typed, or none
  // on Cancel.
  virtual std::optional<std::string> AskTrackName(const std::string& proposed) = 0;
  virtual void EditAnimalAttributes(CAnimal& animal) = 0;
  virtual void RunReplay(CTrackRecord& track) = 0;

  // The statistics page and the state relation page.
  virtual void ClearResults() = 0;
  virtual void ShowStatistics(CTrackAnalyzer& analyzer) = 0;
  virtual void ShowChart(CTrackRecord& track) = 0;
  // The picture of a track in the display window; blanking shows none.
  virtual void ShowTrackPicture(const cv::Mat& picture) = 0;
  virtual void BlankPicture() = 0;

  // The plan combo: filled with no item selected; a selection by text
  // takes the first equal item and changes nothing when none is equal.
  virtual void SetPlanNames(const std::vector<std::string>& names) = 0;
  virtual void SelectPlan(const std::string& name) = 0;

  // Copies to the clipboard; false when nothing could be copied.
  virtual bool CopyDisplayPicture() = 0;
  virtual bool CopyResultsPicture() = 0;
  virtual void ExportStatistics() = 0;
};

// The program-wide flags the page reads and sets.
struct STrackPageFlags {
  int& experiment_mode;       // 0 none, 1 new, 2 opened
  int& modified_flags;        // ModifiedFlag bits
  bool& experiment_started;   // the new experiment has its first track
  bool& acquisition_running;  // a test runs on some channel
};

// The popup menu for a right click on the tree.
struct STrackTreeMenu {
  enum Kind { kNone, kAnimal, kTrack };
  Kind kind = kNone;
  bool edit_enabled = false;    // "编辑动物属性"
  bool replay_enabled = false;  // "回放轨迹/播放录像"
};

// The decisions of the track events page about its tree and the commands
// on its items: building the tree from the experiment, adding a track
// (binding the platform at the first track of a new experiment), deleting a
// track's data, editing an animal's attributes, replaying a track, and
// showing the track that is selected. UI thread only.
class CTrackAnalyzePresenter {
 public:
  using Node = CTrackTree::Node;
  // True while a test runs on the channel of that name.
  using RunningChannelQuery = std::function<bool(std::string_view channel_name)>;

  static constexpr int kTracksModified = 0x10;

  CTrackAnalyzePresenter(ITrackPageContext& context, IPromptService& prompt, ITrackAnalyzeView& view,
                         STrackPageFlags flags);

  void SetRunningChannelQuery(RunningChannelQuery query) { running_ = std::move(query); }

  CTrackTree& Tree() { return tree_; }
  const CTrackTree& Tree() const { return tree_; }

  // An experiment was opened: the tree is built from it, the display and
  // the channel menus are prepared.
  void OnExperimentOpened();
  // From the information view: kind 0 the experiment's name changed, 1 its
  // animal groups changed (the tree is rebuilt).
  void OnExperimentInfoChanged(int kind, const std::string& name);

  // Remembers the item (null for none) and tells which menu to show.
  STrackTreeMenu OnTreeRightClick(Node* node);
  // The commands of the tree's menus, on the item of the last right click.
  void OnAddTrack();
  void OnEditAnimalAttributes();
  void OnDeleteTrack();
  void OnReplayTrack();

  // The operator selected an item (by mouse or keyboard).
  void OnTrackSelChanged(Node* node);
  // Draws the track's path into the trajectory image; false when its
  // points cannot be read or there is nothing to draw.
  bool DrawSelectedTrack(CTrackRecord& track);
  const cv::Mat& TrajectoryImage() const { return trajectory_; }

  void FillPlanCombo();
  void OnCopyTrackPicture();
  void OnCopyStatePicture();

  // For the tests on channels: the track name of the selected item, empty
  // when no track item is selected.
  std::string SelectedTrackName() const;
  void SetTrackFormat(const std::string& name, int state);
  int GetTrackFormat(const std::string& name) const { return tree_.GetFormatState(name); }

  Node* ClickedNode() const { return tree_.Contains(clicked_) ? clicked_ : nullptr; }
  bool IsReplayOpen() const { return replay_open_; }
  bool IsRootInserted() const { return root_inserted_; }

  // Texts of the page's own refusals.
  static constexpr const char* kTrackNameTakenText = "轨迹名称%s已经存在, 请重新命名";
  static constexpr const char* kTrackNameEmptyText = "请输入轨迹名称";
  static constexpr const char* kDeleteWhileTestingText = "通道%s正在测试, 不能删除轨迹:%s";

 private:
  // Fills the tree from the groups; `skip_empty_groups` leaves out groups
  // without animals, `look_up_tracks` asks the track manager for tracks.
  void BuildTree(const std::string& root_text, bool skip_empty_groups, bool look_up_tracks);
  // The first track of a new experiment binds the platform; false when it
  // could not be stored.
  bool StartExperiment();
  CTrackRecord* ClickedTrack() const;
  void MarkTracksModified() { flags_.modified_flags |= kTracksModified; }

  ITrackPageContext& context_;
  IPromptService& prompt_;
  ITrackAnalyzeView& view_;
  STrackPageFlags flags_;
  RunningChannelQuery running_;
  CTrackTree tree_;
  std::string experiment_name_;
  bool root_inserted_ = false;
  Node* clicked_ = nullptr;
  bool replay_open_ = false;
  cv::Mat trajectory_;
};
