#include "plans/plan_form_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/plans/plan_library_fixture.h"
#include "tests/support/scripted_prompt.h"

namespace {

using Texts = std::vector<std::string>;

// The page as the presenter sees it: what it shows, and scripted answers
// for its dialogs.
class CFakePlanFormView final : public IPlanFormView {
 public:
  void InsertPlanItem(const std::string& name) override {
    has_root = true;
    items.push_back(name);
  }
  void RemovePlanItem(const std::string& name) override {
    items.erase(std::find(items.begin(), items.end(), name));
  }
  void SelectPlanItem(const std::string& name) override { selected = name; }
  void HighlightPlanItem(const std::string& name) override { highlighted = name; }
  void ShowPlanValues(int period_s, int count) override {
    period_edit = period_s;
    count_edit = count;
  }
  void SetTimelinePeriod(int period_s) override { timeline_period = period_s; }
  void ClearTimelines() override { timeline.clear(); }
  void AddTimelineSignal(const CCountedPtr<CStimulusSignal>& signal) override {
    timeline.push_back(signal);
  }
  void RemoveTimelineSignal(const CStimulusSignal* signal) override {
    const auto found = std::find_if(timeline.begin(), timeline.end(),
                                    [signal](const auto& s) { return s.Get() == signal; });
    if (found != timeline.end()) timeline.erase(found);
  }
  void EnablePlanEditing(bool enable) override { editing = edits = enable; }
  void EnablePlanEdits(bool enable) override { edits = enable; }
  std::optional<std::string> AskPlanName(bool save_as) override {
    asked_save_as.push_back(save_as);
    if (names.empty()) {
      ADD_FAILURE() << "unexpected name dialog";
      return std::nullopt;
    }
    auto name = names.front();
    names.pop_front();
    return name;
  }
  std::optional<SignalValues> AskSignalValues(int kind, const SignalValues& values) override {
    asked_kinds.push_back(kind);
    asked_values.push_back(values);
    if (signal_answers.empty()) {
      ADD_FAILURE() << "unexpected signal dialog";
      return std::nullopt;
    }
    auto answer = std::move(signal_answers.front());
    signal_answers.pop_front();
    return answer(values);
  }
  void PlansChanged() override { ++plans_changed; }

  // What the timelines show, in their order.
  std::vector<const CStimulusSignal*> TimelineObjects() const {
    std::vector<const CStimulusSignal*> objects;
    for (const auto& s : timeline) objects.push_back(s.Get());
    return objects;
  }

  bool has_root = false;
  Texts items;
  std::string selected;
  std::string highlighted;
  int period_edit = -1;
  int count_edit = -1;
  int timeline_period = -1;
  std::vector<CCountedPtr<CStimulusSignal>> timeline;
  bool editing = false;
  bool edits = false;
  int plans_changed = 0;
  std::deque<std::optional<std::string>> names;
  std::vector<bool> asked_save_as;
  std::deque<std::function<std::optional<SignalValues>(const SignalValues&)>> signal_answers;
  std::vector<int> asked_kinds;
  std::vector<SignalValues> asked_values;
};

std::function<std::optional<SignalValues>(const SignalValues&)> Answer(int start, int duration) {
  return [=](const SignalValues& values) {
    SignalValues v = values;
    v.start_s = start;
    v.duration_s = duration;
    return std::optional<SignalValues>(v);
  };
}

class PlanForm : public ::testing::Test, protected CPlanLibraryFixture {
 protected:
  PlanForm() {
    environment_.is_plan_used = [this](std::string_view plan) { return tracks_.IsPlanUsed(plan); };
    environment_.rename_plan = [this](std::string_view from, std::string_view to) {
      return tracks_.RenamePlan(from, to);
    };
    environment_.experiment_mode = [this] { return mode_; };
    environment_.experiment_started = [this] { return started_; };
    environment_.acquisition_running = [this] { return acquiring_; };
  }

  std::unique_ptr<CPlanFormPresenter> Open() {
    auto presenter = std::make_unique<CPlanFormPresenter>(*library_, prompt_, environment_, view_);
    presenter->FillPlanTree();
    return presenter;
  }

  Texts Shown() {
    Texts lines = prompt_.Transcript();
    prompt_.log.clear();
    return lines;
  }

  CScriptedPrompt prompt_;
  CFakePlanFormView view_;
  PlanFormEnvironment environment_;
  int mode_ = 1;
  bool started_ = false;
  bool acquiring_ = false;
};

CCountedPtr<CStimulusSignal> Sound(int start, int duration) {
  return CCountedPtr<CStimulusSignal>(new CVoiceStimulus(start, duration, 3, 0, 300));
}
CCountedPtr<CStimulusSignal> Light(int start, int duration) {
  return CCountedPtr<CStimulusSignal>(new CLightStimulus(start, duration, 3, 0));
}

const char kLockedText[] = "刺激方案另存为|该刺激方案下已经保存了实验记录,请先执行刺激方案另存为操作";

}  // namespace

TEST_F(PlanForm, OpensOnTheFirstStoredPlan) {
  StorePlan("P1", 60, {Sound(10, 20), Light(0, 5)});
  StorePlan("P2", 90, {});
  auto form = Open();
  EXPECT_TRUE(view_.has_root);
  EXPECT_EQ(view_.items, (Texts{"P1", "P2"}));
  EXPECT_EQ(view_.highlighted, "P1");
  ASSERT_NE(form->CurrentPlan(), nullptr);
  EXPECT_EQ(form->CurrentPlan()->name, "P1");
  EXPECT_EQ(view_.period_edit, 60);
  EXPECT_EQ(view_.count_edit, 2);
  EXPECT_EQ(view_.timeline_period, 60);
  EXPECT_EQ(view_.timeline.size(), 2u);
  EXPECT_TRUE(view_.editing);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(PlanForm, WithoutPlansTheTreeStaysEmptyUntilTheFirstNewPlan) {
  auto form = Open();
  EXPECT_FALSE(view_.has_root);
  EXPECT_EQ(form->CurrentPlan(), nullptr);
  form->OnAddSignal(kStimulusVoice);  // nothing without a plan
  EXPECT_TRUE(view_.asked_kinds.empty());

  view_.names.push_back("abc");
  form->OnNewPlan();
  EXPECT_EQ(view_.items, (Texts{"abc"}));
  EXPECT_EQ(view_.highlighted, "abc");
  EXPECT_EQ(view_.selected, "abc");
  ASSERT_NE(form->CurrentPlan(), nullptr);
  EXPECT_EQ(form->CurrentPlan()->PeriodTime, 90);
  EXPECT_EQ(form->CurrentPlan()->PeriodCount, 2);
  EXPECT_TRUE(form->IsModified());
  EXPECT_FALSE(library_->HasPlan("abc"));  // stored by the next save
}

TEST_F(PlanForm, AddingChecksThePeriodAndTheOverlapOfItsKind) {
  StorePlan("P", 90, {});
  auto form = Open();
  struct Case {
    const char* name;
    int kind;
    int start;
    int duration;
    const char* shown;  // empty: accepted
  };
  const Case cases[] = {
      {"80 to 100 leaves the period", kStimulusVoice, 80, 20, "添加声音刺激|该声音刺激信号时间段越界!"},
      {"60 to 90 ends with the period", kStimulusVoice, 60, 30, ""},
      {"overlaps its own kind", kStimulusVoice, 50, 11,
       "添加声音刺激|该声音刺激信号与已有的声音刺激信号时间上存在冲突!"},
      {"starts as its kind ends", kStimulusVoice, 40, 20, ""},
      {"another kind may overlap", kStimulusLight, 50, 30, ""},
      {"light out of bounds", kStimulusLight, -1, 5, "添加光刺激|该光刺激信号时间段越界!"},
      {"no duration", kStimulusElectric, 10, 0, "添加电刺激|该电刺激信号时间段越界!"},
      {"white noise overlaps", kStimulusWhiteNoise, 0, 10, ""},
      {"white noise again", kStimulusWhiteNoise, 5, 10,
       "添加白噪声|该白噪声刺激信号与已有的白噪声刺激信号时间上存在冲突!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.signal_answers.push_back(Answer(c.start, c.duration));
    form->OnAddSignal(c.kind);
    const Texts shown = Shown();
    if (*c.shown == '\0') {
      EXPECT_TRUE(shown.empty());
    } else {
      EXPECT_EQ(shown, Texts{c.shown});
    }
  }
  // Each dialog opened with the values a new signal starts with.
  EXPECT_EQ(view_.asked_values[0].start_s, 10);
  EXPECT_EQ(view_.asked_values[0].duration_s, 30);
  EXPECT_EQ(view_.asked_values[0].intensity, 3);
  EXPECT_EQ(view_.asked_values[0].frequency, 300);
  EXPECT_EQ(view_.asked_values[6].intensity, 200);
  EXPECT_EQ(view_.asked_values[7].intensity, 9);
  // Every accepted signal was stored at once, and the timelines hold the
  // plan's own objects.
  const Texts expected = {"0:60+30 i3 p0 f300", "0:40+20 i3 p0 f300", "1:50+30 i3 p0",
                          "3:0+10 i9 p0"};
  EXPECT_EQ(ShowSignals(*form->CurrentPlan()), expected);
  auto stored = Stored("P");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(ShowSignals(*stored), (Texts{"0:60+30 i3 p0 f300", "0:40+20 i3 p0 f300", "1:50+30 i3 p0",
                                 "3:0+10 i9 p0"}));
  EXPECT_FALSE(form->IsModified());
  EXPECT_TRUE(db_.sink.texts.empty());
}

TEST_F(PlanForm, ANewPlanIsStoredWithItsFirstSignalAndTheTimelinesFollowItsCopies) {
  auto form = Open();
  view_.names.push_back("new");
  form->OnNewPlan();
  view_.signal_answers.push_back(Answer(10, 30));
  form->OnAddSignal(kStimulusLight);
  EXPECT_TRUE(library_->HasPlan("new"));
  // Storing gave the plan its own copies of the signals: the timelines hold
  // those, so deleting through the timeline reaches the plan.
  ASSERT_EQ(view_.timeline.size(), 1u);
  EXPECT_EQ(view_.timeline[0].Get(), form->CurrentPlan()->signals[0].Get());
  prompt_.yes_no_answers.push_back(true);
  form->OnDeleteSignal(view_.timeline[0]);
  EXPECT_EQ(Shown(), (Texts{"删除光刺激信号|是否删除 \"起始时间:10 持续时间:30\" 的光刺激信号?"}));
  EXPECT_TRUE(view_.timeline.empty());
  EXPECT_TRUE(form->CurrentPlan()->signals.empty());
  EXPECT_TRUE(Stored("new")->signals.empty());
}

TEST_F(PlanForm, ModifyingReplacesTheSignalAndStoresIt) {
  StorePlan("P", 90, {Sound(10, 20), Sound(40, 10)});
  auto form = Open();
  const CCountedPtr<CStimulusSignal> first = view_.timeline[0];
  const int old_id = first->ID;

  // Declined, or the dialog gives back the same values: nothing changes.
  prompt_.yes_no_answers.push_back(false);
  form->OnModifySignal(first);
  prompt_.yes_no_answers.push_back(true);
  view_.signal_answers.push_back([](const SignalValues& v) { return std::optional<SignalValues>(v); });
  form->OnModifySignal(first);
  EXPECT_EQ(Shown(), (Texts{"修改刺激|是否修改该段刺激?", "修改刺激|是否修改该段刺激?"}));
  EXPECT_EQ(view_.timeline[0].Get(), first.Get());

  // Overlap with the other sound, not with itself.
  prompt_.yes_no_answers.push_back(true);
  view_.signal_answers.push_back(Answer(15, 30));
  form->OnModifySignal(first);
  EXPECT_EQ(Shown(), (Texts{"修改刺激|是否修改该段刺激?",
                            "修改声音刺激|修改后声音刺激信号与已有的声音刺激信号时间上存在冲突!"}));
  prompt_.yes_no_answers.push_back(true);
  view_.signal_answers.push_back(Answer(70, 30));
  form->OnModifySignal(first);
  EXPECT_EQ(Shown(), (Texts{"修改刺激|是否修改该段刺激?", "修改声音刺激|该声音刺激信号时间段越界!"}));

  // Only the interval changes: the signal is replaced by a new object, which
  // gets a row of its own.
  prompt_.yes_no_answers.push_back(true);
  view_.signal_answers.push_back([](const SignalValues& v) {
    SignalValues changed = v;
    changed.interval = 7;
    return std::optional<SignalValues>(changed);
  });
  form->OnModifySignal(first);
  Shown();
  EXPECT_EQ(ShowSignals(*form->CurrentPlan()), (Texts{"0:40+10 i3 p0 f300", "0:10+20 i3 p7 f300"}));
  ASSERT_EQ(view_.timeline.size(), 2u);
  EXPECT_NE(view_.timeline[1].Get(), first.Get());
  EXPECT_NE(view_.timeline[1]->ID, old_id);
  EXPECT_NE(view_.timeline[1]->ID, -1);
  EXPECT_EQ(ShowSignals(*Stored("P")), (Texts{"0:40+10 i3 p0 f300", "0:10+20 i3 p7 f300"}));
}

TEST_F(PlanForm, ALockedPlanRefusesEveryEdit) {
  StorePlan("P", 90, {Sound(10, 20)});
  AddTrackOfPlan("P");
  auto form = Open();
  const CCountedPtr<CStimulusSignal> signal = view_.timeline[0];
  form->OnAddSignal(kStimulusVoice);
  form->OnModifySignal(signal);
  form->OnDeleteSignal(signal);
  EXPECT_EQ(form->OnPeriodEdited(120), 90);
  EXPECT_EQ(form->OnCountEdited(5), 2);
  EXPECT_EQ(Shown(), Texts(5, kLockedText));
  EXPECT_TRUE(view_.asked_kinds.empty());
  EXPECT_EQ(ShowSignals(*form->CurrentPlan()), (Texts{"0:10+20 i3 p0 f300"}));
  EXPECT_EQ(form->CurrentPlan()->PeriodTime, 90);
  EXPECT_EQ(form->CurrentPlan()->PeriodCount, 2);
  EXPECT_FALSE(form->IsModified());
}

TEST_F(PlanForm, PeriodAndCountChangesWaitForTheSave) {
  StorePlan("P", 90, {Sound(10, 50)});
  auto form = Open();
  struct Case {
    const char* name;
    bool period;  // else the count
    int value;
    int shown_after;
    const char* shown;
  };
  const Case cases[] = {
      {"below the latest end", true, 59, 90, "修改周期|当前周期不能小于60秒"},
      {"the latest end itself", true, 60, 60, ""},
      {"120 typed whole", true, 120, 120, ""},
      {"a day and a second", true, 43201, 120, "修改周期|刺激方案的总时长(周期×循环次数)不能超过86400秒(24小时)"},
      {"a count of 10^9", false, 1000000000, 2, "修改循环次数|刺激方案的总时长(周期×循环次数)不能超过86400秒(24小时)"},
      {"exactly a day", false, 720, 720, ""},
      {"one more period", false, 721, 720, "修改循环次数|刺激方案的总时长(周期×循环次数)不能超过86400秒(24小时)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int after = c.period ? form->OnPeriodEdited(c.value) : form->OnCountEdited(c.value);
    EXPECT_EQ(after, c.shown_after);
    const Texts shown = Shown();
    if (*c.shown == '\0') {
      EXPECT_TRUE(shown.empty());
    } else {
      EXPECT_EQ(shown, Texts{c.shown});
    }
  }
  EXPECT_EQ(view_.timeline_period, 120);
  EXPECT_TRUE(form->IsModified());
  EXPECT_EQ(Stored("P")->PeriodTime, 90);  // not stored yet

  prompt_.yes_no_answers.push_back(true);
  form->OnSave();
  EXPECT_EQ(Shown(), (Texts{"刺激方案|是否保存对方案P的修改?", "刺激方案|方案P保存成功"}));
  EXPECT_EQ(Stored("P")->PeriodTime, 120);
  EXPECT_EQ(Stored("P")->PeriodCount, 720);
  EXPECT_EQ(view_.plans_changed, 1);
}

TEST_F(PlanForm, APeriodOfZeroKeepsTheTimelinesScale) {
  StorePlan("P", 90, {});
  auto form = Open();
  EXPECT_EQ(form->OnPeriodEdited(0), 0);
  EXPECT_EQ(form->CurrentPlan()->PeriodTime, 0);
  EXPECT_EQ(view_.timeline_period, 90);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(PlanForm, SaveAsksAndTellsTheTrackPageUnlessATestRuns) {
  auto form = Open();
  view_.names.push_back("N");
  form->OnNewPlan();
  prompt_.yes_no_answers.push_back(false);
  form->OnSave();
  EXPECT_EQ(Shown(), (Texts{"刺激方案|是否保存方案N?"}));
  EXPECT_FALSE(library_->HasPlan("N"));
  EXPECT_FALSE(form->IsModified());
  EXPECT_EQ(view_.plans_changed, 1);

  acquiring_ = true;
  prompt_.yes_no_answers.push_back(true);
  form->OnSave();
  EXPECT_EQ(Shown(), (Texts{"刺激方案|是否保存方案N?", "刺激方案|方案N保存成功"}));
  EXPECT_TRUE(library_->HasPlan("N"));
  EXPECT_EQ(view_.plans_changed, 1);
}

TEST_F(PlanForm, AFailedStoreKeepsTheChangesMarked) {
  StorePlan("P", 90, {});
  auto form = Open();
  EXPECT_EQ(form->OnCountEdited(3), 3);
  db_.Exec(R"(DROP TABLE "IOPlan")");
  prompt_.yes_no_answers.push_back(true);
  form->OnSave();
  // No success is claimed, and the change is offered again.
  EXPECT_EQ(Shown(), (Texts{"刺激方案|是否保存对方案P的修改?"}));
  EXPECT_FALSE(db_.sink.texts.empty());
  EXPECT_TRUE(form->IsModified());
}

TEST_F(PlanForm, SwitchingPlansStoresTheOldOneWithoutAsking) {
  StorePlan("P1", 90, {});
  StorePlan("P2", 60, {Light(0, 10)});
  auto form = Open();
  form->OnCountEdited(4);
  form->OnSelectPlan("P2");
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Stored("P1")->PeriodCount, 4);
  EXPECT_EQ(form->CurrentPlan()->name, "P2");
  EXPECT_EQ(view_.highlighted, "P2");
  EXPECT_EQ(view_.period_edit, 60);
  EXPECT_EQ(view_.timeline.size(), 1u);
  // A name that cannot be loaded leaves the plan shown.
  form->OnSelectPlan("gone");
  EXPECT_EQ(form->CurrentPlan()->name, "P2");
}

TEST_F(PlanForm, DeletingRefusesInOrderThenKeepsTheTracks) {
  StorePlan("P1", 90, {Sound(0, 10)});
  StorePlan("P2", 60, {});
  AddTrackOfPlan("P1");
  auto form = Open();
  struct Case {
    const char* name;
    std::optional<std::string> item;
    int mode;
    bool started;
    const char* shown;
  };
  const Case cases[] = {
      {"nothing selected", std::nullopt, 1, false, "删除刺激方案|请选择待删除的刺激方案"},
      {"a saved experiment is open", "P1", 2, true, "删除刺激方案|正在打开保存的实验, 此时不能删除刺激方案"},
      {"the experiment started", "P1", 1, true, "删除刺激方案|实验过程中, 不能删除刺激方案"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mode_ = c.mode;
    started_ = c.started;
    form->OnDeletePlan(c.item);
    EXPECT_EQ(Shown(), Texts{c.shown});
  }
  mode_ = 1;
  started_ = false;
  prompt_.yes_no_answers = {true, false};  // sure, but not with its tracks
  form->OnDeletePlan("P1");
  EXPECT_EQ(Shown().size(), 2u);
  EXPECT_TRUE(library_->HasPlan("P1"));

  prompt_.yes_no_answers = {true, true};
  form->OnDeletePlan("P1");
  const Texts shown = Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "删除刺激方案|是否确定删除方案P1?");
  EXPECT_EQ(shown[1].rfind("删除刺激方案|该刺激方案已经进行过实验", 0), 0u);
  EXPECT_FALSE(library_->HasPlan("P1"));
  EXPECT_EQ(Stored("P1"), nullptr);
  EXPECT_EQ(TracksOfPlan("P1"), 1);  // the tracks stay
  EXPECT_EQ(view_.items, (Texts{"P2"}));
  EXPECT_EQ(form->CurrentPlan()->name, "P2");
  EXPECT_EQ(view_.selected, "P2");
  EXPECT_EQ(view_.plans_changed, 1);

  prompt_.yes_no_answers = {true};
  form->OnDeletePlan("P2");
  Shown();
  EXPECT_EQ(form->CurrentPlan(), nullptr);
  EXPECT_TRUE(view_.items.empty());
  EXPECT_TRUE(view_.timeline.empty());
  EXPECT_FALSE(view_.edits);
  EXPECT_EQ(view_.plans_changed, 2);
}

TEST_F(PlanForm, AnUnsavedPlanLeavesTheTreeWithoutARowToDelete) {
  auto form = Open();
  view_.names.push_back("draft");
  form->OnNewPlan();
  prompt_.yes_no_answers = {true};
  form->OnDeletePlan("draft");
  EXPECT_EQ(Shown(), (Texts{"删除刺激方案|是否确定删除方案draft?"}));
  EXPECT_TRUE(view_.items.empty());
  EXPECT_EQ(form->CurrentPlan(), nullptr);
  EXPECT_TRUE(db_.sink.texts.empty());
}

TEST_F(PlanForm, SaveAsCopiesThePlanAndTakesItsTracksAlong) {
  StorePlan("P", 90, {Sound(10, 20), Light(0, 5)});
  AddTrackOfPlan("P");
  AddTrackOfPlan("P");
  auto form = Open();
  mode_ = 2;
  form->OnSaveAs();
  mode_ = 1;
  started_ = true;
  form->OnSaveAs();
  EXPECT_EQ(Shown(), (Texts{"刺激方案另存为|正在打开保存的实验, 此时不能执行刺激方案另存为操作",
                            "刺激方案另存为|实验过程中, 不能执行刺激方案另存为操作"}));
  started_ = false;
  view_.names.push_back("Q");
  form->OnSaveAs();
  EXPECT_EQ(view_.asked_save_as, std::vector<bool>{true});
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(view_.items, (Texts{"P", "Q"}));
  EXPECT_EQ(view_.plans_changed, 1);
  EXPECT_EQ(TracksOfPlan("P"), 0);
  EXPECT_EQ(TracksOfPlan("Q"), 2);
  ASSERT_NE(Stored("Q"), nullptr);
  EXPECT_EQ(ShowSignals(*Stored("Q")), ShowSignals(*Stored("P")));
  // The copy has rows of its own; the old plan stays current and, without
  // tracks, can be edited again without touching the copy.
  EXPECT_EQ(form->CurrentPlan()->name, "P");
  EXPECT_EQ(form->OnPeriodEdited(100), 100);
  prompt_.yes_no_answers.push_back(true);
  form->OnSave();
  Shown();
  EXPECT_EQ(Stored("P")->PeriodTime, 100);
  EXPECT_EQ(Stored("Q")->PeriodTime, 90);
  prompt_.yes_no_answers.push_back(true);
  form->OnDeleteSignal(view_.timeline[0]);
  Shown();
  EXPECT_EQ(Stored("P")->signals.size(), 1u);
  EXPECT_EQ(Stored("Q")->signals.size(), 2u);
}

TEST_F(PlanForm, SaveAsOfAPlanWithoutTracksSaysNothingOfTracks) {
  StorePlan("P", 90, {});
  auto form = Open();
  view_.names.push_back("Q");
  form->OnSaveAs();
  EXPECT_TRUE(Shown().empty());
  // A failed move of the tracks is told.
  environment_.rename_plan = [](std::string_view, std::string_view) { return false; };
  auto other = std::make_unique<CPlanFormPresenter>(*library_, prompt_, environment_, view_);
  other->FillPlanTree();
  view_.names.push_back("R");
  other->OnSaveAs();
  EXPECT_EQ(Shown(), (Texts{"方案另存为|方案另存为操作失败!"}));
}

TEST(PlanNameDialog, UpperCasesOnceAPlanExists) {
  struct Case {
    const char* name;
    const char* typed;
    std::vector<std::string> existing;
    bool accepted;
    const char* result;  // the name, or caption|text of the refusal
  };
  const Case cases[] = {
      {"no plans: as typed", "abc", {}, true, "abc"},
      {"a plan exists: upper case", "abc", {"X"}, true, "ABC"},
      {"equal apart from case", "Abc", {"X", "ABC"}, false, "刺激方案|方案名不能重复:方案ABC已经存在!"},
      {"an existing lower-case name compared upper-cased", "ABC", {"abc"}, false,
       "刺激方案|方案名不能重复:方案ABC已经存在!"},
      {"chinese kept", "方案a", {"X"}, true, "方案A"},
      {"chinese equal", "方案A", {"方案a"}, false, "刺激方案|方案名不能重复:方案方案A已经存在!"},
      {"empty", "", {}, false, "新建刺激方案|方案名称不能为空"},
      {"empty with plans", "", {"X"}, false, "新建刺激方案|方案名称不能为空"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlanNameCheck check = CheckPlanName(c.typed, c.existing);
    EXPECT_EQ(check.accepted, c.accepted);
    EXPECT_EQ(check.accepted ? check.name : check.caption + "|" + check.text, c.result);
  }
}

TEST(SignalDialog, RefusesWhatIsOutOfRangeOrNotANumber) {
  struct Case {
    const char* name;
    int kind;
    std::array<std::string, kSignalFieldCount> texts;
    int refused_field;  // -1: accepted
    const char* text;
  };
  const Case cases[] = {
      {"sound as offered", kStimulusVoice, {"10", "30", "3", "0", "300"}, -1, ""},
      {"sound frequency 0", kStimulusVoice, {"10", "30", "3", "0", "0"}, kFieldFrequency,
       "请输入一个介于1和2000之间的整数"},
      {"sound frequency 2001", kStimulusVoice, {"10", "30", "3", "0", "2001"}, kFieldFrequency,
       "请输入一个介于1和2000之间的整数"},
      {"sound intensity 256", kStimulusVoice, {"10", "30", "256", "0", "1"}, kFieldIntensity,
       "请输入一个介于0和255之间的整数"},
      {"electric 400", kStimulusElectric, {"10", "30", "400", "255", ""}, -1, ""},
      {"electric 401", kStimulusElectric, {"10", "30", "401", "0", ""}, kFieldIntensity,
       "请输入一个介于0和400之间的整数"},
      {"light interval 256", kStimulusLight, {"10", "30", "1", "256", ""}, kFieldInterval,
       "请输入一个介于0和255之间的整数"},
      {"start not a number", kStimulusLight, {"1x", "30", "1", "1", ""}, kFieldStart, "请输入一个整数"},
      {"empty duration", kStimulusLight, {"1", "", "1", "1", ""}, kFieldDuration, "请输入一个整数"},
      {"beyond int", kStimulusLight, {"1", "99999999999", "1", "1", ""}, kFieldDuration, "请输入一个整数"},
      {"blanks and signs", kStimulusLight, {" -5 ", "+7", "1", "1", ""}, -1, ""},
      {"white noise ignores what it does not show", kStimulusWhiteNoise, {"1", "2", "255", "x", "y"}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignalValues values{0, 0, 0, 42, 17};
    const std::optional<FieldRefusal> refusal = ReadSignalFields(c.kind, c.texts, values);
    if (c.refused_field < 0) {
      EXPECT_FALSE(refusal);
    } else {
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->field, c.refused_field);
      EXPECT_EQ(refusal->text, c.text);
      EXPECT_EQ(values.start_s, 0);  // nothing is taken from a refused form
    }
  }
  SignalValues noise{0, 0, 0, 42, 17};
  ASSERT_FALSE(ReadSignalFields(kStimulusWhiteNoise, {"1", "2", "255", "", ""}, noise));
  EXPECT_EQ(noise.interval, 42);  // kept without being shown
  SignalValues light{};
  ASSERT_FALSE(ReadSignalFields(kStimulusLight, {" -5 ", "+7", "1", "1", ""}, light));
  EXPECT_EQ(light.start_s, -5);
  EXPECT_EQ(light.duration_s, 7);
}
