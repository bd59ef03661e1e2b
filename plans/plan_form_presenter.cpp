/*
 * Carries out the operator's actions on the plan form around one open plan, current_, with
 * modified_ marking changes not yet stored and tree_names_ mirroring the names in the view's tree.
 * A handler checks that the action is allowed, asks the view for input, changes current_ and shows
 * the result. Signal changes are stored at once through StoreSignalChange, while period and count
 * edits only set modified_ and wait for a later SaveIfModified. The environment's hooks may be
 * unset, and each use tests for that first.
 */
#include "plans/plan_form_presenter.h"

#include <algorithm>
#include <utility>

#include "base/legacy_text.h"
#include "base/prompt_service.h"
#include "storage/plan_collection.h"

namespace {

constexpr const char* kPlanCaption = "刺激方案";
constexpr const char* kSaveAsCaption = "刺激方案另存为";
constexpr const char* kDeleteCaption = "删除刺激方案";
constexpr const char* kPeriodCaption = "修改周期";
constexpr const char* kCountCaption = "修改循环次数";

std::string AddCaption(int kind) {
  return kind == kStimulusWhiteNoise ? "添加白噪声" : std::string("添加") + StimulusKindWord(kind) + "刺激";
}

std::string ModifyCaption(int kind) {
  return kind == kStimulusWhiteNoise ? "修改白噪声" : std::string("修改") + StimulusKindWord(kind) + "刺激";
}

std::string OutOfPeriodText(int kind) {
  return std::string("该") + StimulusKindWord(kind) + "刺激信号时间段越界!";
}

std::string OverlapText(int kind, bool modifying) {
  const std::string word = StimulusKindWord(kind);
  return (modifying ? "修改后" : "该") + word + "刺激信号与已有的" + word + "刺激信号时间上存在冲突!";
}

// Lets OnModifySignal stop when the dialog comes back unchanged, before the signal is replaced by
// a new object and the plan is stored for nothing.
bool SameValues(const SignalValues& a, const SignalValues& b) {
  return a.start_s == b.start_s && a.duration_s == b.duration_s && a.intensity == b.intensity &&
         a.interval == b.interval && a.frequency == b.frequency;
}

// Removes that very object (not another with equal values).
void RemoveSignalObject(CStimulusPlan& plan, const CStimulusSignal* signal) {
  const auto found = std::find_if(plan.signals.begin(), plan.signals.end(),
                                  [signal](const auto& s) { return s.Get() == signal; });
  if (found != plan.signals.end()) plan.signals.erase(found);
}

}  // namespace

// A kind outside the range gets the white noise word, which keeps the lookup in bounds.
const char* StimulusKindWord(int kind) {
  static constexpr const char* kWords[kStimulusKindCount] = {"声音", "光", "电", "白噪声"};
  return kind >= 0 && kind < kStimulusKindCount ? kWords[kind] : kWords[kStimulusWhiteNoise];
}

CPlanFormPresenter::CPlanFormPresenter(CPlanCollection& library, IPromptService& prompt,
                                       PlanFormEnvironment environment, IPlanFormView& view)
    : library_(library), prompt_(prompt), environment_(std::move(environment)), view_(view) {}

CPlanFormPresenter::~CPlanFormPresenter() = default;

void CPlanFormPresenter::FillPlanTree() {
  const std::vector<std::string> names = library_.GetPlanNames();
  if (names.empty()) return;
  for (const std::string& name : names) InsertTreeName(name);
  // The load may fail and leave current_ null; ShowPlan handles that case.
  current_ = library_.LoadPlan(names.front());
  modified_ = false;
  ShowPlan();
  view_.SelectPlanItem(names.front());
  view_.HighlightPlanItem(names.front());
}

// Every insertion into the tree goes through here, because OnDeletePlan takes the next plan to
// open from tree_names_ and the two lists must agree.
void CPlanFormPresenter::InsertTreeName(const std::string& name) {
  tree_names_.push_back(name);
  view_.InsertPlanItem(name);
}

void CPlanFormPresenter::ShowPlan() {
  if (!current_) {
    view_.ClearTimelines();
    view_.EnablePlanEdits(false);
    return;
  }
  view_.ShowPlanValues(current_->PeriodTime, current_->PeriodCount);
  view_.SetTimelinePeriod(current_->PeriodTime);
  ShowTimelineSignals();
  view_.EnablePlanEditing(true);
}

// Needs a current plan. Clearing first makes it repeatable without drawing a signal twice.
void CPlanFormPresenter::ShowTimelineSignals() {
  view_.ClearTimelines();
  for (const auto& signal : current_->signals) {
    if (signal) view_.AddTimelineSignal(signal);
  }
}

// True means the edit must stop and the operator has already been told why, so callers simply
// return. Without a plan or without the hook nothing counts as locked; callers test current_
// themselves.
bool CPlanFormPresenter::CheckPlanLocked() {
  if (!current_) return false;
  if (!environment_.is_plan_used || !environment_.is_plan_used(current_->name)) return false;
  prompt_.ShowMessage(kSaveAsCaption, "该刺激方案下已经保存了实验记录,请先执行刺激方案另存为操作",
                      PromptIcon::Warning);
  return true;
}

// Does nothing unless a plan is open and marked. With `ask` the operator confirms first and is
// told of success; without it the store is silent apart from what the library reports.
void CPlanFormPresenter::SaveIfModified(bool ask) {
  if (!current_ || !modified_) return;
  // Looked up once before the store, because the steps after it still need to know whether the
  // plan was new.
  const bool stored = library_.HasPlan(current_->name);
  if (ask) {
    const std::string question = stored ? "是否保存对方案" + current_->name + "的修改?"
                                        : "是否保存方案" + current_->name + "?";
    if (!prompt_.AskYesNo(kPlanCaption, question)) {
      // Declining clears the mark, so the same changes are not offered again until another edit or
      // OnSave sets it.
      modified_ = false;
      return;
    }
  }
  const bool saved = stored ? library_.SavePlan(*current_) : library_.SaveNewPlan(*current_);
  // A failed store was reported by the library; the changes stay marked so
  // that they are offered again.
  if (!saved) return;
  // A new plan now holds its own copies of its signals.
  if (!stored) ShowTimelineSignals();
  modified_ = false;
  if (ask) {
    prompt_.ShowMessage(kPlanCaption, "方案" + current_->name + "保存成功", PromptIcon::Information);
  }
}

void CPlanFormPresenter::OnNewPlan() {
  // The open plan's changes are dealt with before current_ is replaced below.
  SaveIfModified(true);
  const std::optional<std::string> name = view_.AskPlanName(false);
  if (!name) return;
  current_ = std::make_unique<CStimulusPlan>(*name);
  // The new plan exists only in memory so far; the mark makes the next SaveIfModified store it.
  modified_ = true;
  InsertTreeName(*name);
  view_.SelectPlanItem(*name);
  view_.HighlightPlanItem(*name);
  ShowPlan();
}

void CPlanFormPresenter::OnSave() {
  if (current_) {
    // Marks even an unchanged plan, since SaveIfModified would otherwise return without asking.
    modified_ = true;
    SaveIfModified(true);
  }
  if (!environment_.acquisition_running || !environment_.acquisition_running()) view_.PlansChanged();
}

void CPlanFormPresenter::OnDeletePlan(const std::optional<std::string>& item) {
  if (!item) {
    prompt_.ShowMessage(kDeleteCaption, "请选择待删除的刺激方案", PromptIcon::Warning);
    return;
  }
  if (environment_.experiment_mode && environment_.experiment_mode() == 2) {
    prompt_.ShowMessage(kDeleteCaption, "正在打开保存的实验, 此时不能删除刺激方案",
                        PromptIcon::Warning);
    return;
  }
  if (environment_.experiment_started && environment_.experiment_started()) {
    prompt_.ShowMessage(kDeleteCaption, "实验过程中, 不能删除刺激方案", PromptIcon::Warning);
    return;
  }
  if (!prompt_.AskYesNo(kDeleteCaption, "是否确定删除方案" + *item + "?")) return;
  // The second question is asked only for a plan already used, after the first has been confirmed;
  // a no to either leaves everything in place.
  if (environment_.is_plan_used && environment_.is_plan_used(*item) &&
      !prompt_.AskYesNo(kDeleteCaption,
                        "该刺激方案已经进行过实验,删除刺激方案, 其对应的实验记录也将删除,"
                        "是否继续删除(删除前请备份数据库.mdb文件, 删除后请重启软件使其生效)? ")) {
    return;
  }
  // Only the plan's row goes; its tracks stay stored. A plan that was never
  // stored (its save was declined) has no row to delete.
  if (library_.HasPlan(*item) && !library_.DeletePlan(*item)) return;
  const auto found = std::find(tree_names_.begin(), tree_names_.end(), *item);
  if (found != tree_names_.end()) tree_names_.erase(found);
  view_.RemovePlanItem(*item);
  current_.reset();
  modified_ = false;
  // The first remaining plan is opened. When no name is left or the load fails, current_ stays
  // null and ShowPlan clears the timelines.
  if (!tree_names_.empty()) {
    const std::string first = tree_names_.front();
    view_.SelectPlanItem(first);
    view_.HighlightPlanItem(first);
    current_ = library_.LoadPlan(first);
  }
  ShowPlan();
  view_.PlansChanged();
}

void CPlanFormPresenter::OnSaveAs() {
  if (environment_.experiment_mode && environment_.experiment_mode() == 2) {
    prompt_.ShowMessage(kSaveAsCaption, "正在打开保存的实验, 此时不能执行刺激方案另存为操作",
                        PromptIcon::Warning);
    return;
  }
  if (environment_.experiment_started && environment_.experiment_started()) {
    prompt_.ShowMessage(kSaveAsCaption, "实验过程中, 不能执行刺激方案另存为操作",
                        PromptIcon::Warning);
    return;
  }
  if (!current_) return;
  const std::optional<std::string> name = view_.AskPlanName(true);
  if (!name) return;
  // The copy is made from the plan in memory, so edits not yet stored go into it. current_ itself
  // stays the original plan.
  CStimulusPlan copy(*name, *current_);
  if (!library_.SaveNewPlan(copy)) return;
  InsertTreeName(*name);
  ShowPlan();
  if (!environment_.acquisition_running || !environment_.acquisition_running()) view_.PlansChanged();
  // An unset hook is reported just like one that fails; the copy stored above is kept in both
  // cases.
  if (!environment_.rename_plan || !environment_.rename_plan(current_->name, *name)) {
    prompt_.ShowMessage("方案另存为", "方案另存为操作失败!", PromptIcon::Information);
  }
}

void CPlanFormPresenter::OnSelectPlan(const std::string& item) {
  view_.HighlightPlanItem(item);
  // Choosing the open plan again must not reload it, which would discard its unsaved edits.
  if (current_ && current_->name == item) return;
  // Without a current plan (the last load failed) the chosen one is loaded
  // all the same.
  SaveIfModified(false);
  // Loaded into a local first, so a failed load leaves the open plan and its timelines as they
  // are.
  std::unique_ptr<CStimulusPlan> plan = library_.LoadPlan(item);
  if (!plan) return;
  current_ = std::move(plan);
  modified_ = false;
  ShowPlan();
}

// Needs a current plan, and a non-null `old` when modifying. The period is checked before the
// overlap, so a signal that breaks both rules gets one message, about the period.
bool CPlanFormPresenter::AcceptsSignal(int kind, const SignalValues& values, bool modifying,
                                       const CStimulusSignal* old) {
  const std::string caption = modifying ? ModifyCaption(kind) : AddCaption(kind);
  if (!current_->FitsInPeriod(values.start_s, values.duration_s)) {
    prompt_.ShowMessage(caption, OutOfPeriodText(kind), PromptIcon::Warning);
    return false;
  }
  // A changed signal is not compared with its own old span. Otherwise moving a 30 s signal from 10
  // s to 20 s would clash with its former place, 10 to 40 s.
  const bool overlaps =
      modifying ? current_->OverlapsSameKindExcept(kind, values.start_s, values.duration_s,
                                                    old->start, old->duration)
                : current_->OverlapsSameKind(kind, values.start_s, values.duration_s);
  if (overlaps) {
    prompt_.ShowMessage(caption, OverlapText(kind, modifying), PromptIcon::Warning);
    return false;
  }
  return true;
}

// Stores without a question. If the store fails, modified_ stays set, and a later save or change
// of plan tries again. A plan not stored before gets its first store here.
void CPlanFormPresenter::StoreSignalChange() {
  modified_ = true;
  SaveIfModified(false);
}

void CPlanFormPresenter::OnAddSignal(int kind) {
  if (!current_ || kind < 0 || kind >= kStimulusKindCount) return;
  // Asked before the dialog opens, so nobody fills in values for a plan that cannot be changed.
  if (CheckPlanLocked()) return;
  const std::optional<SignalValues> values = view_.AskSignalValues(kind, NewSignalValues(kind));
  if (!values || !AcceptsSignal(kind, *values, false, nullptr)) return;
  // The plan and the timeline share this object, and RemoveSignalObject later finds it by its
  // address. That is why SaveIfModified redraws the timelines once a new plan has taken its own
  // copies.
  const CCountedPtr<CStimulusSignal> signal = MakeSignal(kind, *values);
  current_->AddSignal(signal);
  view_.AddTimelineSignal(signal);
  StoreSignalChange();
}

void CPlanFormPresenter::OnModifySignal(const CCountedPtr<CStimulusSignal>& signal) {
  if (!current_ || !signal) return;
  if (CheckPlanLocked()) return;
  if (!prompt_.AskYesNo("修改刺激", "是否修改该段刺激?")) return;
  const int kind = signal->GetKind();
  const SignalValues old = ValuesOf(*signal);
  const std::optional<SignalValues> values = view_.AskSignalValues(kind, old);
  if (!values || SameValues(*values, old)) return;
  // The last check that can refuse. It has to come before the removal below, so that a refused
  // change leaves both the plan and the timeline untouched.
  if (!AcceptsSignal(kind, *values, true, signal.Get())) return;
  // The changed signal is a new object (ID -1): it gets a row of its own
  // when the plan is stored.
  RemoveSignalObject(*current_, signal.Get());
  view_.RemoveTimelineSignal(signal.Get());
  const CCountedPtr<CStimulusSignal> changed = MakeSignal(kind, *values);
  current_->AddSignal(changed);
  view_.AddTimelineSignal(changed);
  StoreSignalChange();
}

void CPlanFormPresenter::OnDeleteSignal(const CCountedPtr<CStimulusSignal>& signal) {
  if (!current_ || !signal) return;
  if (CheckPlanLocked()) return;
  const int kind = signal->GetKind();
  const std::string word = StimulusKindWord(kind);
  const std::string question = "是否删除 \"起始时间:" + FormatInt(signal->start) + " 持续时间:" +
                               FormatInt(signal->duration) + "\" 的" + word + "刺激信号?";
  if (!prompt_.AskYesNo("删除" + word + "刺激信号", question)) return;
  // Removed from the plan before StoreSignalChange runs, so that the stored plan is the one
  // without this signal.
  RemoveSignalObject(*current_, signal.Get());
  view_.RemoveTimelineSignal(signal.Get());
  StoreSignalChange();
}

bool CPlanFormPresenter::LengthFits(int period_s, int count, const char* caption) {
  // The length is tried on a separate plan, so current_ needs no undoing when it is refused. For
  // example, 3600 s times 24 is 86400 s and fits, while 3600 s times 25 is 90000 s and is refused.
  CStimulusPlan probe(current_->name);
  probe.PeriodTime = period_s;
  probe.PeriodCount = count;
  if (probe.IsWithinMaxLength()) return true;
  prompt_.ShowMessage(caption, "刺激方案的总时长(周期×循环次数)不能超过86400秒(24小时)",
                      PromptIcon::Warning);
  return false;
}

// Returns the period that holds afterwards: the new one when accepted, the old one when refused.
// Without a plan the typed number comes back as it is.
int CPlanFormPresenter::OnPeriodEdited(int period_s) {
  if (!current_) return period_s;
  const int old = current_->PeriodTime;
  // An unchanged value ends here, without a lock message and without marking the plan.
  if (period_s == old) return old;
  if (CheckPlanLocked()) return old;
  const int latest = current_->GetLatestEnd();
  // The period may not cut off a signal: with the latest one ending at 40 s, 40 is accepted and 39
  // refused.
  if (period_s < latest) {
    prompt_.ShowMessage(kPeriodCaption, "当前周期不能小于" + FormatInt(latest) + "秒",
                        PromptIcon::Warning);
    return old;
  }
  if (!LengthFits(period_s, current_->PeriodCount, kPeriodCaption)) return old;
  // A period of 0 (a plan without signals) leaves the timelines' scale.
  if (period_s > 0) view_.SetTimelinePeriod(period_s);
  current_->PeriodTime = period_s;
  // Only marked here; the new period is stored by the next save.
  modified_ = true;
  return period_s;
}

// Answers like OnPeriodEdited, with the count that holds afterwards.
int CPlanFormPresenter::OnCountEdited(int count) {
  if (!current_) return count;
  const int old = current_->PeriodCount;
  if (count == old) return old;
  if (CheckPlanLocked()) return old;
  // Tested with the plan's present period, since the limit applies to the product of the two.
  if (!LengthFits(current_->PeriodTime, count, kCountCaption)) return old;
  current_->PeriodCount = count;
  modified_ = true;
  return count;
}
