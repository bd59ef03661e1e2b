#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plans/plan_dialog_rules.h"
#include "stimulus/stimulus_plan.h"

class CPlanCollection;
class IPromptService;

// What the plan page shows and asks; the page's widget implements it. The
// calls only show: none of them may call back into the presenter.
class IPlanFormView {
 public:
  virtual ~IPlanFormView() = default;

  // The plan tree: one root "刺激方案" (made by the first insert, and
  // expanded by every insert) with one child per plan name.
  virtual void InsertPlanItem(const std::string& name) = 0;
  virtual void RemovePlanItem(const std::string& name) = 0;
  // Makes the item current without running the operator's handlers.
  virtual void SelectPlanItem(const std::string& name) = 0;
  // Shows only that item in red bold.
  virtual void HighlightPlanItem(const std::string& name) = 0;

  // The diagram: the period and count edits, the axis and the four
  // timelines.
  virtual void ShowPlanValues(int period_s, int count) = 0;
  virtual void SetTimelinePeriod(int period_s) = 0;
  virtual void ClearTimelines() = 0;
  virtual void AddTimelineSignal(const CCountedPtr<CStimulusSignal>& signal) = 0;
  // Removes the timeline entry holding that very object.
  virtual void RemoveTimelineSignal(const CStimulusSignal* signal) = 0;
  // The two edits and the sound, light and electric buttons.
  virtual void EnablePlanEditing(bool enable) = 0;
  // The two edits only.
  virtual void EnablePlanEdits(bool enable) = 0;

  // The plan name dialog (its save-as form when asked); nullopt on Cancel.
  virtual std::optional<std::string> AskPlanName(bool save_as) = 0;
  // The parameter dialog of `kind` filled with `values`; nullopt on Cancel.
  virtual std::optional<SignalValues> AskSignalValues(int kind, const SignalValues& values) = 0;

  // WM_PLANS_CHANGED to the track events view.
  virtual void PlansChanged() = 0;
};

// What the page reads of the rest of the program.
struct PlanFormEnvironment {
  // Stored tracks that use a plan, over every experiment of the user.
  std::function<bool(std::string_view plan)> is_plan_used;
  // Moves every stored track of one plan to another; false on failure.
  std::function<bool(std::string_view old_name, std::string_view new_name)> rename_plan;
  // 0 no experiment, 1 new, 2 opened from a file.
  std::function<int()> experiment_mode;
  // The new experiment has its first track.
  std::function<bool()> experiment_started;
  // A test runs on some channel.
  std::function<bool()> acquisition_running;
};

// The decisions of the stimulus plan page: the current plan and its edits,
// the plan list, saving, deleting and saving under a new name. Every change
// of a signal is stored at once; period and count changes wait for the next
// save. A plan that stored tracks use cannot be changed, only copied under a
// new name, which takes the tracks along.
class CPlanFormPresenter {
 public:
  CPlanFormPresenter(CPlanCollection& library, IPromptService& prompt,
                     PlanFormEnvironment environment, IPlanFormView& view);
  ~CPlanFormPresenter();
  CPlanFormPresenter(const CPlanFormPresenter&) = delete;
  CPlanFormPresenter& operator=(const CPlanFormPresenter&) = delete;

  // Fills the tree from the library and shows its first plan.
  void FillPlanTree();

  const CStimulusPlan* CurrentPlan() const { return current_.get(); }
  bool IsModified() const { return modified_; }
  // The plan names in the tree, in their order.
  const std::vector<std::string>& TreeNames() const { return tree_names_; }

  // The operator's commands.
  void OnNewPlan();
  void OnSave();
  // `item`: the selected tree item's text; nullopt for none or the root.
  void OnDeletePlan(const std::optional<std::string>& item);
  void OnSaveAs();
  // A plan item became current in the tree.
  void OnSelectPlan(const std::string& item);
  void OnAddSignal(int kind);
  // A double click on the signal's bar.
  void OnModifySignal(const CCountedPtr<CStimulusSignal>& signal);
  // The Delete key over the signal's bar.
  void OnDeleteSignal(const CCountedPtr<CStimulusSignal>& signal);
  // A period or count the operator finished typing; returns the value the
  // edit shows afterwards (the old one after a refusal).
  int OnPeriodEdited(int period_s);
  int OnCountEdited(int count);

  // True, after telling the operator, when stored tracks use the current
  // plan; every edit of a plan asks this first.
  bool CheckPlanLocked();
  // Stores the current plan when it has unsaved changes, asking first when
  // `ask` is set. The changes stay marked when the store fails.
  void SaveIfModified(bool ask);

 private:
  void ShowPlan();
  void ShowTimelineSignals();
  void InsertTreeName(const std::string& name);
  bool AcceptsSignal(int kind, const SignalValues& values, bool modifying, const CStimulusSignal* old);
  void StoreSignalChange();
  bool LengthFits(int period_s, int count, const char* caption);

  CPlanCollection& library_;
  IPromptService& prompt_;
  PlanFormEnvironment environment_;
  IPlanFormView& view_;
  std::unique_ptr<CStimulusPlan> current_;
  bool modified_ = false;
  std::vector<std::string> tree_names_;
};

// "声音", "光", "电" and "白噪声": the kind's word in the page's texts.
const char* StimulusKindWord(int kind);
