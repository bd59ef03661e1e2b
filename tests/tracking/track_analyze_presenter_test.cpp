/*
 * Tests the track page's logic without widgets: a fake view records the presenter's requests as
 * lines of text, and a scripted prompt answers its questions. A test changes the shared experiment
 * data, calls a presenter handler, then compares the log, the prompt's transcript and the tree
 * written as indented lines. Order matters in two places: the tree must be filled by an open or a
 * groups message before its nodes can be found, and a right click must pick the node that the add,
 * delete and replay handlers then work on.
 */
#include "tracking/track_analyze_presenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scripted_prompt.h"
#include "tests/tracking/track_page_fixture.h"

namespace {

using Node = CTrackTree::Node;

// Records what the presenter asks of the widgets, one line per call.
class FakeView final : public ITrackAnalyzeView {
 public:
  void TreeChanged() override { ++tree_changes; }
  void TrackFormatChanged(const std::string& text, int state) override {
    log.push_back("format " + text + " " + std::to_string(state));
  }
  bool IsPlaying() const override { return playing; }
  int FrameWidth() const override { return 320; }
  int FrameHeight() const override { return 240; }
  void PrepareDisplay() override { log.push_back("prepare display"); }
  void BuildChannelMenus() override { log.push_back("channel menus"); }
  void SendExperimentStarted() override { log.push_back("experiment started"); }
  void SendTrackAdded() override { log.push_back("track added"); }
  void SendResultsChanged() override { log.push_back("results changed"); }
  std::optional<std::string> AskTrackName(const std::string& proposed) override {
    log.push_back("ask name " + proposed);
    // An empty optional means that the operator cancelled, which differs from an empty name that
    // was confirmed.
    return typed_name;
  }
  void EditAnimalAttributes(CAnimal& animal) override { log.push_back("edit " + animal.GetName()); }
  void RunReplay(CTrackRecord& track) override {
    log.push_back("replay " + track.GetTrackName());
    // Runs while the presenter is still inside its replay call, so a test can look at the state
    // that holds during a replay.
    if (during_replay) during_replay();
  }
  void ClearResults() override { log.push_back("clear results"); }
  void ShowStatistics(CTrackAnalyzer& analyzer) override {
    log.push_back("statistics " + std::to_string(analyzer.GetSegmentCount()));
  }
  void ShowChart(CTrackRecord& track) override {
    // -1 marks a track without a state set, so it cannot be mistaken for an empty set with count
    // 0.
    log.push_back("chart " + track.GetTrackName() + " " +
                  std::to_string(track.GetStateSet() ? track.GetStateSet()->GetCount() : -1));
  }
  void ShowTrackPicture(const cv::Mat& picture) override {
    log.push_back("picture");
    // A cv::Mat copy shares its pixels, so the clone keeps the picture as it was at this call even
    // if the presenter draws into its buffer again.
    shown = picture.clone();
  }
  void BlankPicture() override { log.push_back("blank"); }
  void SetPlanNames(const std::vector<std::string>& names) override {
    std::string line = "plans";
    for (const auto& n : names) line += " " + n;
    log.push_back(line);
  }
  void SelectPlan(const std::string& name) override { log.push_back("select plan " + name); }
  bool CopyDisplayPicture() override { return copy_succeeds; }
  bool CopyResultsPicture() override { return copy_succeeds; }
  void ExportStatistics() override { log.push_back("export"); }

  std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

  std::vector<std::string> log;
  int tree_changes = 0;
  bool playing = false;
  bool copy_succeeds = true;
  std::optional<std::string> typed_name;
  std::function<void()> during_replay;
  cv::Mat shown;
};

// The tree as indented lines, a "+" after expanded items and "*" after the
// selected one.
void Describe(const CTrackTree& tree, const Node* node, int depth, std::vector<std::string>& out) {
  std::string line(static_cast<std::size_t>(depth) * 2, ' ');
  line += node->text;
  if (node->expanded && !node->children.empty()) line += " +";
  // Compares the node itself and not its text, so two items with the same text would not both be
  // marked.
  if (tree.Selected() == node) line += " *";
  out.push_back(line);
  for (const auto& child : node->children) Describe(tree, child.get(), depth + 1, out);
}

std::vector<std::string> Describe(const CTrackTree& tree) {
  std::vector<std::string> out;
  if (tree.Root() != nullptr) Describe(tree, tree.Root(), 0, out);
  return out;
}

class TrackAnalyzePresenterTest : public testing::Test, public CTrackPageWorld {
 protected:
  TrackAnalyzePresenterTest() {
    // The query reads the set at the time of the call, so a test can mark a channel as running
    // after the presenter exists by inserting its name.
    presenter.SetRunningChannelQuery(
        [this](std::string_view name) { return running.count(std::string(name)) > 0; });
  }

  Node* TrackNode(const std::string& name) { return presenter.Tree().FindTrack(name); }
  Node* AnimalNode(const std::string& name) { return presenter.Tree().FindAnimal(name); }

  CScriptedPrompt prompt;
  FakeView view;
  int experiment_mode = 1;
  int modified_flags = 0;
  bool experiment_started = false;
  bool acquisition_running = false;
  std::set<std::string> running;
  // Declared last because it is built from the members above. The four variables are bound by
  // reference: tests set experiment_mode afterwards and read experiment_started and modified_flags
  // back. Mode 1 is used for a new experiment and mode 2 for an opened one.
  CTrackAnalyzePresenter presenter{
      context, prompt, view, {experiment_mode, modified_flags, experiment_started, acquisition_running}};
};

TEST_F(TrackAnalyzePresenterTest, OpenedExperimentShowsGroupsAnimalsAndTracksWithTheirStates) {
  AddTrack("A-动物 1-1", true);
  AddTrack("A-动物 1-2", false);
  AddTrack("C-动物 1-1", false);
  experiment_mode = 2;

  presenter.OnExperimentOpened();

  // Opening gives group B an item although it has no animals. The plus needs children, so B, A-动物
  // 2 and the tracks have none.
  EXPECT_EQ(Describe(presenter.Tree()),
            (std::vector<std::string>{"实验一 + *", "  A +", "    A-动物 1 +", "      A-动物 1-1",
                                      "      A-动物 1-2", "    A-动物 2", "  B", "  C +",
                                      "    C-动物 1 +", "      C-动物 1-1"}));
  EXPECT_EQ(presenter.GetTrackFormat("A-动物 1-1"), CTrackTree::kTested);
  EXPECT_EQ(presenter.GetTrackFormat("A-动物 1-2"), CTrackTree::kNotTested);
  EXPECT_EQ(view.TakeLog(), (std::vector<std::string>{"prepare display", "channel menus"}));
  EXPECT_TRUE(presenter.IsRootInserted());
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(TrackAnalyzePresenterTest, InformationViewMessagesNameTheRootAndRebuildTheGroups) {
  AddTrack("A-动物 2-1", false);
  struct Step {
    int kind;
    const char* name;
    std::vector<std::string> tree;
  };
  // Kind 0 carries the experiment's name and kind 1 says that the groups changed. The first name
  // makes the root and the second renames it instead of adding another. The groups message then
  // fills, expands and selects the root, and the last name leaves all that as it was.
  const Step steps[] = {
      {0, "第一次", {"第一次"}},
      {0, "第二次", {"第二次"}},
      // Groups without animals get no item after a change of the groups.
      {1, "", {"第二次 + *", "  A +", "    A-动物 1", "    A-动物 2 +", "      A-动物 2-1", "  C +",
               "    C-动物 1"}},
      {0, "第三次", {"第三次 + *", "  A +", "    A-动物 1", "    A-动物 2 +", "      A-动物 2-1",
                     "  C +", "    C-动物 1"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    presenter.OnExperimentInfoChanged(step.kind, step.name);
    EXPECT_EQ(Describe(presenter.Tree()), step.tree);
  }
}

TEST_F(TrackAnalyzePresenterTest, ChangedGroupsKeepTheItemOfARunningTest) {
  AddTrack("A-动物 1-1", true);
  AddTrack("A-动物 2-1", false);
  presenter.OnExperimentInfoChanged(0, "实验一");
  presenter.OnExperimentInfoChanged(1, "");
  // This track has no data, so a rebuild that judged by the record alone would turn it back to not
  // tested. The running mark has to be carried over from before the rebuild.
  presenter.SetTrackFormat("A-动物 2-1", CTrackTree::kRunning);
  groups.SetGroup(3, "D", 1, {});
  presenter.OnExperimentInfoChanged(1, "");
  EXPECT_EQ(presenter.GetTrackFormat("A-动物 2-1"), CTrackTree::kRunning);
  EXPECT_EQ(presenter.GetTrackFormat("A-动物 1-1"), CTrackTree::kTested);
  EXPECT_NE(AnimalNode("D-动物 1"), nullptr);
}

TEST_F(TrackAnalyzePresenterTest, NameAfterAnOpenRenamesTheOneRoot) {
  experiment_mode = 2;
  presenter.OnExperimentOpened();
  presenter.OnExperimentInfoChanged(0, "新名字");
  ASSERT_NE(presenter.Tree().Root(), nullptr);
  EXPECT_EQ(presenter.Tree().Root()->text, "新名字");
  EXPECT_EQ(presenter.Tree().Root()->children.size(), 3u);
}

TEST_F(TrackAnalyzePresenterTest, RightClickOffersTheMenuOfTheItem) {
  AddTrack("A-动物 1-1", true);
  AddTrack("A-动物 1-2", false);
  presenter.OnExperimentOpened();
  struct Case {
    const char* name;
    std::function<Node*()> node;
    bool playing;
    STrackTreeMenu::Kind kind;
    bool edit;
    bool replay;
  };
  // For a tested track, playing turns replay off but does not change which menu is offered. An
  // animal without values keeps its menu with editing disabled, while an untested track, a group,
  // the root and empty space have no menu.
  const Case cases[] = {
      {"animal with values", [&] { return AnimalNode("A-动物 1"); }, false, STrackTreeMenu::kAnimal, true, false},
      {"animal without values", [&] { return AnimalNode("C-动物 1"); }, false, STrackTreeMenu::kAnimal, false, false},
      {"tested track", [&] { return TrackNode("A-动物 1-1"); }, false, STrackTreeMenu::kTrack, false, true},
      {"tested track while playing", [&] { return TrackNode("A-动物 1-1"); }, true, STrackTreeMenu::kTrack, false, false},
      {"untested track", [&] { return TrackNode("A-动物 1-2"); }, false, STrackTreeMenu::kNone, false, false},
      {"group", [&] { return presenter.Tree().Root()->children[0].get(); }, false, STrackTreeMenu::kNone, false, false},
      {"root", [&] { return presenter.Tree().Root(); }, false, STrackTreeMenu::kNone, false, false},
      {"nowhere", [] { return nullptr; }, false, STrackTreeMenu::kNone, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.playing = c.playing;
    Node* node = c.node();
    const STrackTreeMenu menu = presenter.OnTreeRightClick(node);
    EXPECT_EQ(menu.kind, c.kind);
    EXPECT_EQ(menu.edit_enabled, c.edit);
    EXPECT_EQ(menu.replay_enabled, c.replay);
    // The clicked node is kept even when there is no menu, and becomes null for a click beside the
    // items.
    EXPECT_EQ(presenter.ClickedNode(), node);
  }
  // While the replay dialog runs, a second replay is not offered.
  view.playing = false;
  // The last case left no clicked node, and OnReplayTrack() replays the clicked one, so the track
  // is clicked again.
  presenter.OnTreeRightClick(TrackNode("A-动物 1-1"));
  // Starts as true so that the check below also fails if the replay hook was not run.
  bool offered = true;
  view.during_replay = [&] {
    EXPECT_TRUE(presenter.IsReplayOpen());
    offered = presenter.OnTreeRightClick(TrackNode("A-动物 1-1")).replay_enabled;
  };
  presenter.OnReplayTrack();
  EXPECT_FALSE(offered);
  EXPECT_FALSE(presenter.IsReplayOpen());
  EXPECT_EQ(view.TakeLog().back(), "replay A-动物 1-1");
}

TEST_F(TrackAnalyzePresenterTest, FirstTrackOfANewExperimentBindsThePlatformEvenWhenCancelled) {
  presenter.OnExperimentInfoChanged(0, "实验一");
  presenter.OnExperimentInfoChanged(1, "");
  view.TakeLog();
  presenter.OnTreeRightClick(AnimalNode("A-动物 1"));
  view.typed_name.reset();  // Cancel
  presenter.OnAddTrack();
  EXPECT_EQ(context.store_calls, 1);
  EXPECT_TRUE(experiment_started);
  // The platform is stored before the name is asked for, so Cancel comes too late to undo it: the
  // experiment counts as started although it has no track.
  EXPECT_EQ(view.TakeLog(),
            (std::vector<std::string>{"channel menus", "experiment started", "ask name A-动物 1-1"}));
  EXPECT_TRUE(manager.IsEmpty());
  EXPECT_EQ(modified_flags, 0);

  // The next add does not bind again or tell the platform and plan views
  // again; each track really added to a new experiment tells the
  // information view.
  view.typed_name = "A-动物 1-1";
  presenter.OnAddTrack();
  EXPECT_EQ(context.store_calls, 1);
  EXPECT_EQ(view.TakeLog(), (std::vector<std::string>{"ask name A-动物 1-1", "track added"}));
  ASSERT_NE(manager.FindTrack("A-动物 1-1"), nullptr);
  EXPECT_EQ(manager.FindTrack("A-动物 1-1")->GetMouseName(), "A-动物 1");
  EXPECT_EQ(modified_flags, CTrackAnalyzePresenter::kTracksModified);
  EXPECT_EQ(Describe(presenter.Tree())[2], "    A-动物 1 +");
  EXPECT_EQ(Describe(presenter.Tree())[3], "      A-动物 1-1");
  // The proposal counts the animal's items, whatever their names.
  view.typed_name = "A-动物 1-7";
  // The animal now has one item, so 1-2 is proposed. After 1-7 is accepted it has two, and the
  // next proposal is 1-3 and not 1-8.
  presenter.OnAddTrack();
  view.typed_name.reset();
  presenter.OnAddTrack();
  EXPECT_EQ(view.TakeLog(), (std::vector<std::string>{"ask name A-动物 1-2", "track added",
                                                      "ask name A-动物 1-3"}));
}

TEST_F(TrackAnalyzePresenterTest, PlatformThatCannotBeStoredStopsTheFirstTrack) {
  presenter.OnExperimentInfoChanged(0, "实验一");
  presenter.OnExperimentInfoChanged(1, "");
  view.TakeLog();
  context.store_succeeds = false;
  view.typed_name = "A-动物 1-1";
  presenter.OnTreeRightClick(AnimalNode("A-动物 1"));
  presenter.OnAddTrack();
  EXPECT_FALSE(experiment_started);
  // A failed store ends the add before the name is asked for, so there is no item or record to
  // take back.
  EXPECT_TRUE(view.TakeLog().empty());
  EXPECT_TRUE(manager.IsEmpty());
  EXPECT_TRUE(AnimalNode("A-动物 1")->children.empty());

  // Once it can be stored, the add goes on.
  context.store_succeeds = true;
  // experiment_started stayed false, so this call tries the store again; the clicked animal and
  // the typed name are still in place.
  presenter.OnAddTrack();
  EXPECT_TRUE(experiment_started);
  EXPECT_NE(manager.FindTrack("A-动物 1-1"), nullptr);
}

TEST_F(TrackAnalyzePresenterTest, AddingNeedsAPlatformAndAnOpenedExperimentBindsNothing) {
  experiment_mode = 2;
  presenter.OnExperimentOpened();
  view.TakeLog();
  presenter.OnTreeRightClick(AnimalNode("A-动物 2"));
  // Without a platform the add stops at the message. The log taken at the end holds a single
  // question for a name, so this first call did not get that far.
  context.platform = nullptr;
  view.typed_name = "A-动物 2-1";
  presenter.OnAddTrack();
  EXPECT_EQ(prompt.Transcript(), (std::vector<std::string>{"添加新轨迹|请先设置识别参数"}));
  EXPECT_TRUE(manager.IsEmpty());

  context.platform = &platform;
  presenter.OnAddTrack();
  EXPECT_EQ(context.store_calls, 0);
  EXPECT_FALSE(experiment_started);
  EXPECT_EQ(view.TakeLog(), (std::vector<std::string>{"ask name A-动物 2-1"}));
  EXPECT_NE(manager.FindTrack("A-动物 2-1"), nullptr);
}

TEST_F(TrackAnalyzePresenterTest, NamesTheManagerWouldRefuseInsertNoItem) {
  experiment_mode = 2;
  AddTrack("A-动物 1-1", false);
  presenter.OnExperimentOpened();
  const int items = presenter.Tree().Count();
  struct Case {
    const char* typed;
    const char* text;
  };
  // The click is on A-动物 2 but the clash is with a track of A-动物 1, so the name check covers the
  // whole experiment. Leading zeros do not make a name different: 01-1 and 1-01 both clash with
  // the existing 1-1. The message repeats the name as typed.
  const Case cases[] = {
      {"A-动物 1-1", "轨迹名称A-动物 1-1已经存在, 请重新命名"},
      {"A-动物 01-1", "轨迹名称A-动物 01-1已经存在, 请重新命名"},
      {"A-动物 1-01", "轨迹名称A-动物 1-01已经存在, 请重新命名"},
      {"", "请输入轨迹名称"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    prompt.log.clear();
    presenter.OnTreeRightClick(AnimalNode("A-动物 2"));
    view.typed_name = c.typed;
    presenter.OnAddTrack();
    EXPECT_EQ(prompt.Transcript(), (std::vector<std::string>{std::string("添加新轨迹|") + c.text}));
    EXPECT_EQ(presenter.Tree().Count(), items);
    EXPECT_EQ(manager.GetTrackCount(), 1);
    EXPECT_EQ(modified_flags, 0);
  }
}

TEST_F(TrackAnalyzePresenterTest, DeletingATrackKeepsItAsUntested) {
  CTrackRecord* track = AddTrack("A-动物 1-1", true);
  const int id = track->TrackRecordID;
  experiment_mode = 2;
  presenter.OnExperimentOpened();
  view.TakeLog();
  presenter.OnTreeRightClick(TrackNode("A-动物 1-1"));

  // Answering no leaves both the record and the page as they were.
  prompt.yes_no_answers = {false};
  presenter.OnDeleteTrack();
  EXPECT_TRUE(track->HasData);
  EXPECT_TRUE(view.TakeLog().empty());

  prompt.yes_no_answers = {true};
  presenter.OnDeleteTrack();
  EXPECT_EQ(prompt.Transcript().back(), "删除轨迹|是否删除轨迹:A-动物 1-1");
  EXPECT_FALSE(track->HasData);
  EXPECT_EQ(db.CountRows("SELECT 1 FROM \"TrackRecord\" WHERE \"TrackRecordID\" = " + std::to_string(id)), 0);
  // The change of results is announced first, then the item gets format 0, which is kNotTested,
  // and last the page's results are cleared.
  EXPECT_EQ(view.TakeLog(), (std::vector<std::string>{"results changed", "format A-动物 1-1 0",
                                                      "clear results"}));
  EXPECT_EQ(presenter.GetTrackFormat("A-动物 1-1"), CTrackTree::kNotTested);
  EXPECT_NE(TrackNode("A-动物 1-1"), nullptr);
  EXPECT_EQ(modified_flags, CTrackAnalyzePresenter::kTracksModified);
}

TEST_F(TrackAnalyzePresenterTest, DeletingIsRefusedWhileTheTracksChannelRunsATest) {
  CTrackRecord* track = AddTrack("A-动物 1-1", true);
  experiment_mode = 2;
  presenter.OnExperimentOpened();
  view.TakeLog();
  running.insert("通道1");
  presenter.OnTreeRightClick(TrackNode("A-动物 1-1"));
  // No answer is scripted: a running channel is refused before the question, so the transcript
  // holds just the refusal. The text puts 通道 before the channel's own name 通道1.
  presenter.OnDeleteTrack();
  EXPECT_EQ(prompt.Transcript(),
            (std::vector<std::string>{"删除轨迹|通道通道1正在测试, 不能删除轨迹:A-动物 1-1"}));
  EXPECT_TRUE(track->HasData);
  EXPECT_EQ(presenter.GetTrackFormat("A-动物 1-1"), CTrackTree::kTested);
  EXPECT_TRUE(view.TakeLog().empty());
}

TEST_F(TrackAnalyzePresenterTest, FailedDeletionLeavesTheTrackTested) {
  CTrackRecord* track = AddTrack("A-动物 1-1", true);
  experiment_mode = 2;
  presenter.OnExperimentOpened();
  view.TakeLog();
  // The database refuses to delete the row.
  db.Exec("CREATE TRIGGER \"refuse\" BEFORE DELETE ON \"TrackRecord\" BEGIN SELECT RAISE(ABORT, 'no'); END");
  presenter.OnTreeRightClick(TrackNode("A-动物 1-1"));
  // The operator agrees, so what stops the deletion is the trigger, whose RAISE(ABORT) makes the
  // DELETE statement fail.
  prompt.yes_no_answers = {true};
  presenter.OnDeleteTrack();
  // Memory has to match the database: the row still exists, so the track keeps its data flag and
  // its tested mark. The failure shows in the sink's texts.
  EXPECT_TRUE(track->HasData);
  EXPECT_EQ(presenter.GetTrackFormat("A-动物 1-1"), CTrackTree::kTested);
  EXPECT_TRUE(view.TakeLog().empty());
  EXPECT_FALSE(db.sink.texts.empty());
}

TEST_F(TrackAnalyzePresenterTest, SelectingATestedTrackShowsItsPathStatisticsAndChart) {
  AddTrack("A-动物 1-1", true);
  AddTrack("A-动物 1-2", false);
  experiment_mode = 2;
  presenter.OnExperimentOpened();
  view.TakeLog();

  presenter.OnTrackSelChanged(TrackNode("A-动物 1-1"));
  const int segments = manager.FindAnalyzer("A-动物 1-1")->GetSegmentCount();
  EXPECT_EQ(view.TakeLog(),
            (std::vector<std::string>{"select plan 方案1", "picture", "statistics " + std::to_string(segments),
                                      "chart A-动物 1-1 " + std::to_string(manager.FindTrack("A-动物 1-1")->GetStateSet()->GetCount())}));
  EXPECT_EQ(presenter.SelectedTrackName(), "A-动物 1-1");
  // The path runs around x 40 to 53 at y 100: green there, white far away.
  ASSERT_EQ(view.shown.cols, 320);
  ASSERT_EQ(view.shown.rows, 240);
  EXPECT_EQ(view.shown.at<cv::Vec3b>(200, 300), cv::Vec3b(255, 255, 255));
  // Counts pure green pixels, (0, 255, 0) in OpenCV's BGR order, in a window of 40 by 20 around
  // the path. One is enough, as the exact pixels depend on how the line is drawn.
  int green = 0;
  for (int x = 30; x < 70; ++x)
    for (int y = 90; y < 110; ++y)
      if (view.shown.at<cv::Vec3b>(y, x) == cv::Vec3b(0, 255, 0)) ++green;
  EXPECT_GT(green, 0);
  // The points do not stay in memory.
  EXPECT_TRUE(manager.FindTrack("A-动物 1-1")->IsTrackSetEmpty());

  presenter.OnTrackSelChanged(TrackNode("A-动物 1-2"));
  // An untested track clears the results and blanks the picture; the animal selected next blanks
  // the picture alone and leaves no selected track name.
  EXPECT_EQ(view.TakeLog(), (std::vector<std::string>{"clear results", "blank"}));
  presenter.OnTrackSelChanged(AnimalNode("A-动物 1"));
  EXPECT_EQ(view.TakeLog(), (std::vector<std::string>{"blank"}));
  EXPECT_EQ(presenter.SelectedTrackName(), "");

  // While a video plays the selection changes nothing on the page.
  view.playing = true;
  presenter.OnTrackSelChanged(TrackNode("A-动物 1-1"));
  EXPECT_TRUE(view.TakeLog().empty());
  // The name is taken over even so: playing holds back the drawing and not the selection itself.
  EXPECT_EQ(presenter.SelectedTrackName(), "A-动物 1-1");
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(TrackAnalyzePresenterTest, PlanComboAndCopiesTellTheOperator) {
  context.plan_names = {"方案1", "方案2"};
  presenter.FillPlanCombo();
  EXPECT_EQ(view.TakeLog(), (std::vector<std::string>{"plans 方案1 方案2"}));

  presenter.OnCopyTrackPicture();
  presenter.OnCopyStatePicture();
  view.copy_succeeds = false;
  presenter.OnCopyTrackPicture();
  presenter.OnCopyStatePicture();
  // Each successful copy adds one message and the two failed ones add none, so four calls give two
  // entries.
  EXPECT_EQ(prompt.Transcript(),
            (std::vector<std::string>{"复制轨迹图|轨迹图复制成功,请将其黏贴至画图工具",
                                      "复制状态关系图|状态关系图复制成功,请将其黏贴至画图工具"}));
}

}  // namespace
