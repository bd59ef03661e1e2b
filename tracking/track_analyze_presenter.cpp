/*
 * Decides what the track page does with its tree of experiment, groups, animals and tracks, while
 * the view does the drawing and the dialogs. A right click stores the item in clicked_, and the
 * menu commands then act on that item; a selection goes its own way and shows the track's picture,
 * statistics and chart. Items refer to tracks and animals by their text, so commands look the
 * record up again in the track manager or the groups when they run. Commands that change tracks
 * update the manager first, and touch the tree and the modified flag only when that worked.
 */
#include "tracking/track_analyze_presenter.h"

#include <initializer_list>

#include "model/animal_group_set.h"
#include "model/track_record.h"
#include "tracking/track_manager.h"
#include "tracking/trajectory_drawing.h"

namespace {

// The text with each "%s" replaced by the next argument.
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> args) {
  // One pass over the pattern, so a "%s" inside an argument is not filled in again. A "%s" left
  // over when the arguments run out is copied as it stands.
  std::string text;
  auto arg = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
      text += *arg++;
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

void ExpandAll(CTrackTree::Node* node) {
  node->expanded = true;
  for (auto& child : node->children) ExpandAll(child.get());
}

}  // namespace

// The context, prompt and view are kept as references and must outlive the presenter. The flags
// are a struct of references, so the copy kept here still writes to the program-wide values.
CTrackAnalyzePresenter::CTrackAnalyzePresenter(ITrackPageContext& context, IPromptService& prompt,
                                               ITrackAnalyzeView& view, STrackPageFlags flags)
    : context_(context), prompt_(prompt), view_(view), flags_(flags) {}

// --- building the tree -------------------------------------------------------

void CTrackAnalyzePresenter::BuildTree(const std::string& root_text, bool skip_empty_groups,
                                       bool look_up_tracks) {
  // A test that runs while the groups change keeps its running item.
  std::vector<std::string> running;
  for (const auto& [text, state] : tree_.Formats())
    if (state == CTrackTree::kRunning) running.push_back(text);
  tree_.Clear();
  // It points at a node of the tree just cleared.
  clicked_ = nullptr;
  Node* root = tree_.InsertRoot(root_text);
  const CAnimalGroupSet* groups = context_.AnimalGroups();
  const CTrackManager* tracks = context_.Tracks();
  if (groups != nullptr) {
    for (int position = 0; position < groups->GetGroupCount(); ++position) {
      const AnimalGroupRecord* group = groups->GetGroupAt(position);
      if (group == nullptr) continue;
      // Opening an experiment shows empty groups as well; a rebuild after a change of the groups
      // leaves them out.
      if (skip_empty_groups && group->animal_count <= 0) continue;
      Node* group_node = tree_.Insert(root, group->name);
      // Animals are numbered from 1, and the name made here is also the key by which the track
      // manager is asked for the animal's tracks.
      for (int number = 1; number <= group->animal_count; ++number) {
        Node* animal = tree_.Insert(group_node, CAnimalGroupSet::AnimalName(group->name, number));
        if (look_up_tracks && tracks != nullptr) {
          for (const std::string& name : tracks->GetTrackNamesOfMouse(animal->text)) {
            tree_.Insert(animal, name);
            const CTrackRecord* track = tracks->FindTrack(name);
            if (track != nullptr && track->HasData) tree_.SetFormatState(name, CTrackTree::kTested);
          }
        }
      }
    }
  }
  // Runs after the loop above, so that a track which has data and is being tested again ends as
  // running, not as tested. A running name that got no item in the new tree is dropped.
  for (const std::string& text : running)
    if (tree_.FindTrack(text) != nullptr) tree_.SetFormatState(text, CTrackTree::kRunning);
  ExpandAll(root);
  tree_.Select(root);
  view_.TreeChanged();
}

void CTrackAnalyzePresenter::OnExperimentOpened() {
  if (context_.CurrentPlatform() != nullptr) view_.PrepareDisplay();
  experiment_name_ = context_.ExperimentName();
  BuildTree(experiment_name_, false, true);
  // The tree has its root now: a later change of the name renames it
  // rather than adding a second root.
  root_inserted_ = true;
  view_.BuildChannelMenus();
}

// For kind 1 the passed name is not used; the root keeps the name from the last opening or
// renaming. Other kinds do nothing.
void CTrackAnalyzePresenter::OnExperimentInfoChanged(int kind, const std::string& name) {
  if (kind == 0) {
    experiment_name_ = name;
    if (!root_inserted_ || tree_.Root() == nullptr) {
      tree_.Clear();
      clicked_ = nullptr;
      tree_.InsertRoot(name);
      root_inserted_ = true;
    } else {
      // Only the text changes, so the groups and tracks below the root and the clicked item stay
      // valid.
      tree_.Root()->text = name;
    }
    view_.TreeChanged();
  } else if (kind == 1) {
    const CTrackManager* tracks = context_.Tracks();
    // With no tracks stored, the animals are inserted without asking the manager for each one.
    BuildTree(experiment_name_, true, tracks != nullptr && !tracks->IsEmpty());
    root_inserted_ = true;
  }
}

// --- the tree's menus ---------------------------------------------------------

STrackTreeMenu CTrackAnalyzePresenter::OnTreeRightClick(Node* node) {
  // The node comes from the view and may belong to a tree that has been rebuilt since, so it is
  // checked before it is read.
  clicked_ = tree_.Contains(node) ? node : nullptr;
  STrackTreeMenu menu;
  if (clicked_ == nullptr) return menu;
  if (clicked_->level == CTrackTree::kAnimalLevel) {
    menu.kind = STrackTreeMenu::kAnimal;
    CAnimalGroupSet* groups = context_.AnimalGroups();
    const CAnimal* animal = groups != nullptr ? groups->FindAnimal(clicked_->text) : nullptr;
    menu.edit_enabled = animal != nullptr && !animal->GetFieldValues().empty();
  } else if (clicked_->level == CTrackTree::kTrackLevel) {
    const CTrackRecord* track = ClickedTrack();
    // A track without data gets no menu: the kind stays kNone, as it does for the root and the
    // groups.
    if (track != nullptr && track->HasData) {
      menu.kind = STrackTreeMenu::kTrack;
      menu.replay_enabled = !view_.IsPlaying() && !replay_open_;
    }
  }
  return menu;
}

// Resolved by name at each call rather than kept, so a track that has left the manager gives null
// instead of a stale pointer.
CTrackRecord* CTrackAnalyzePresenter::ClickedTrack() const {
  const Node* node = ClickedNode();
  CTrackManager* tracks = context_.Tracks();
  if (node == nullptr || node->level != CTrackTree::kTrackLevel || tracks == nullptr) return nullptr;
  return tracks->FindTrack(node->text);
}

// The flag is set only after the platform is stored, so after a failure the next added track tries
// again.
bool CTrackAnalyzePresenter::StartExperiment() {
  if (!context_.StoreExperimentPlatform()) return false;
  view_.BuildChannelMenus();
  flags_.experiment_started = true;
  // The platform and plan views lock their editing from now on.
  view_.SendExperimentStarted();
  return true;
}

void CTrackAnalyzePresenter::OnAddTrack() {
  Node* animal = ClickedNode();
  if (animal == nullptr || animal->level != CTrackTree::kAnimalLevel) return;
  // Checked before the experiment is started, since StartExperiment stores the current platform.
  if (context_.CurrentPlatform() == nullptr) {
    prompt_.ShowMessage("添加新轨迹", "请先设置识别参数", PromptIcon::Warning);
    return;
  }
  // The first track of a new experiment binds its platform, whether or not
  // the dialog is then cancelled. A platform that cannot be stored leaves
  // the experiment as it was: its tracks would point at no stored channel.
  if (flags_.experiment_mode == 1 && !flags_.experiment_started && !StartExperiment()) return;

  // Only a proposal: an animal with two track items gets the ending "-3". The operator may change
  // it, and whether it is taken is checked below.
  const std::string proposed =
      animal->text + "-" + std::to_string(static_cast<int>(animal->children.size()) + 1);
  const std::optional<std::string> typed = view_.AskTrackName(proposed);
  if (!typed) return;
  CTrackManager* tracks = context_.Tracks();
  if (tracks == nullptr) return;
  const std::string& name = *typed;
  // Refused before anything changes: the manager keys tracks by name, and
  // "A-动物 03-1" is the same track as "A-动物 3-1".
  if (name.empty()) {
    prompt_.ShowMessage("添加新轨迹", kTrackNameEmptyText, PromptIcon::Warning);
    return;
  }
  if (tracks->FindTrack(name) != nullptr) {
    prompt_.ShowMessage("添加新轨迹", FillIn(kTrackNameTakenText, {name}), PromptIcon::Warning);
    return;
  }
  auto track = std::make_unique<CTrackRecord>(animal->text);
  track->SetTrackName(name);
  if (!tracks->AddTrack(std::move(track), context_.AnimalGroups())) {
    prompt_.ShowMessage("添加新轨迹", FillIn(kTrackNameTakenText, {name}), PromptIcon::Warning);
    return;
  }
  // The item is inserted only once the manager has accepted the track, so a refused name leaves no
  // item behind.
  tree_.Insert(animal, name);
  animal->expanded = true;
  view_.TreeChanged();
  MarkTracksModified();
  // The information view locks the name, and the groups that have tracks
  // now; only a track really added does that.
  if (flags_.experiment_mode == 1) view_.SendTrackAdded();
}

void CTrackAnalyzePresenter::OnEditAnimalAttributes() {
  const Node* node = ClickedNode();
  CAnimalGroupSet* groups = context_.AnimalGroups();
  if (node == nullptr || node->level != CTrackTree::kAnimalLevel || groups == nullptr) return;
  // Looked up again: the groups may have been rebuilt since the click.
  if (CAnimal* animal = groups->FindAnimal(node->text)) view_.EditAnimalAttributes(*animal);
}

void CTrackAnalyzePresenter::OnDeleteTrack() {
  CTrackRecord* track = ClickedTrack();
  if (track == nullptr || !track->HasData) return;
  // A copy, because the name is still needed for the tree after the track's data has been deleted.
  const std::string name = track->GetTrackName();
  // The running test of the channel owns the channel's sets, which the
  // track's data lives in.
  if (running_ && !track->GetChannelName().empty() && running_(track->GetChannelName())) {
    prompt_.ShowMessage("删除轨迹", FillIn(kDeleteWhileTestingText, {track->GetChannelName(), name}),
                        PromptIcon::Warning);
    return;
  }
  if (!prompt_.AskYesNo("删除轨迹", FillIn("是否删除轨迹:%s", {name}))) return;
  CTrackManager* tracks = context_.Tracks();
  // A data deletion that failed keeps the track's data, so its item stays
  // tested; the storage has told why.
  if (tracks == nullptr || !tracks->DeleteTrackData(name)) return;
  view_.SendResultsChanged();
  // The track and its item stay; only the data is gone, and the item returns to the untested
  // format.
  SetTrackFormat(name, CTrackTree::kNotTested);
  view_.ClearResults();
  MarkTracksModified();
}

void CTrackAnalyzePresenter::OnReplayTrack() {
  CTrackRecord* track = ClickedTrack();
  if (track == nullptr || !track->HasData || replay_open_ || view_.IsPlaying()) return;
  // RunReplay is modal, and other commands can arrive while it runs. The flag turns away a second
  // replay and disables the menu entry until the call returns.
  replay_open_ = true;
  view_.RunReplay(*track);
  replay_open_ = false;
}

// --- the selected track --------------------------------------------------------

void CTrackAnalyzePresenter::OnTrackSelChanged(Node* node) {
  if (!tree_.Contains(node)) node = nullptr;
  tree_.Select(node);
  clicked_ = node;
  // During playback the selection is still recorded, but the display is left to the playing
  // picture.
  if (node == nullptr || view_.IsPlaying()) return;
  // For the root, a group or an animal only the picture is blanked; the statistics and chart of
  // the last track stay.
  if (node->level != CTrackTree::kTrackLevel) {
    view_.BlankPicture();
    return;
  }
  CTrackManager* tracks = context_.Tracks();
  CTrackRecord* track = tracks != nullptr ? tracks->FindTrack(node->text) : nullptr;
  if (track == nullptr || !track->HasData) {
    view_.ClearResults();
    view_.BlankPicture();
    return;
  }
  view_.SelectPlan(track->GetIOPlanName());
  if (DrawSelectedTrack(*track)) {
    view_.ShowTrackPicture(trajectory_);
  } else {
    view_.BlankPicture();
  }
  // Statistics and chart load separately, so one of them can appear when the other's data cannot
  // be read.
  if (tracks->LoadMouseStateSet(*track)) {
    if (CTrackAnalyzer* analyzer = tracks->FindAnalyzer(track->GetTrackName()))
      view_.ShowStatistics(*analyzer);
  }
  if (tracks->LoadSpeedSet(*track)) view_.ShowChart(*track);
}

// Also loads the track's points, which are released again after drawing. When it returns false the
// image may hold an earlier track, so the caller blanks the display instead of showing it.
bool CTrackAnalyzePresenter::DrawSelectedTrack(CTrackRecord& track) {
  const int width = view_.FrameWidth();
  const int height = view_.FrameHeight();
  if (width <= 0 || height <= 0) return false;
  // The image is kept between calls and allocated anew only when the frame size changes. OpenCV
  // takes the rows first, hence height before width.
  if (trajectory_.empty() || trajectory_.cols != width || trajectory_.rows != height)
    trajectory_.create(height, width, CV_8UC3);
  CTrackManager* tracks = context_.Tracks();
  if (tracks == nullptr || !tracks->LoadTrackSet(track)) return false;
  const bool drawn = DrawTrajectory(track, trajectory_, context_.CurrentPlatform());
  // The points are not kept in memory once drawn.
  track.ClearTrackSet();
  return drawn;
}

std::string CTrackAnalyzePresenter::SelectedTrackName() const {
  const Node* node = tree_.Selected();
  if (!tree_.Contains(node) || node->level != CTrackTree::kTrackLevel) return {};
  return node->text;
}

void CTrackAnalyzePresenter::SetTrackFormat(const std::string& name, int state) {
  tree_.SetFormatState(name, state);
  // The state is read back from the tree, so the view shows what the tree holds for the name.
  view_.TrackFormatChanged(name, tree_.GetFormatState(name));
}

// --- plans and copies ---------------------------------------------------------------

void CTrackAnalyzePresenter::FillPlanCombo() { view_.SetPlanNames(context_.PlanNames()); }

void CTrackAnalyzePresenter::OnCopyTrackPicture() {
  // When nothing could be copied, no message appears.
  if (!view_.CopyDisplayPicture()) return;
  prompt_.ShowMessage("复制轨迹图", "轨迹图复制成功,请将其黏贴至画图工具", PromptIcon::Information);
}

void CTrackAnalyzePresenter::OnCopyStatePicture() {
  if (!view_.CopyResultsPicture()) return;
  prompt_.ShowMessage("复制状态关系图", "状态关系图复制成功,请将其黏贴至画图工具",
                      PromptIcon::Information);
}
