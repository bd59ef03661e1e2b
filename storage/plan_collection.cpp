#include "storage/plan_collection.h"

#include <algorithm>
#include <utility>

#include "storage/sql_statement.h"

CPlanCollection::CPlanCollection(CAdoConnection& connection)
    : connection_(connection),
      voice_table_(connection),
      light_table_(connection),
      electric_table_(connection),
      plan_table_(connection),
      white_noise_table_(connection) {
  names_ = plan_table_.GetNames();
}

CSignalTable& CPlanCollection::TableOf(int kind) {
  switch (kind) {
    case kStimulusVoice:
      return voice_table_;
    case kStimulusLight:
      return light_table_;
    case kStimulusElectric:
      return electric_table_;
    default:
      return white_noise_table_;
  }
}

bool CPlanCollection::HasPlan(std::string_view name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

std::string CPlanCollection::DamagedPlanText(std::string_view name) {
  return "刺激方案" + std::string(name) + "的数据已损坏, 无法使用";
}

std::string CPlanCollection::TooLongPlanText(std::string_view name) {
  return "刺激方案" + std::string(name) + "的测试时长超过24小时, 无法使用";
}

std::unique_ptr<CStimulusPlan> CPlanCollection::LoadPlan(std::string_view name) {
  std::unique_ptr<CStimulusPlan> plan;
  std::array<std::string, kStimulusKindCount> lists;
  bool damaged = false;
  if (!plan_table_.ReadPlan(name, plan, lists, &damaged)) return nullptr;
  // A stored row can hold any int: a negative period or count is damage,
  // and a plan longer than a day would build a segment and an executor
  // slot per period (billions of them) before anything ran. So is a value
  // of a foreign type, or an id list the program never writes: the plan
  // would run without the signals it was meant to have.
  for (const std::string& list : lists) damaged = damaged || !CIOPlanTable::IsWellFormedIdList(list);
  if (damaged || plan->PeriodTime < 0 || plan->PeriodCount < 0) {
    connection_.Sink().Report(DamagedPlanText(name));
    return nullptr;
  }
  if (!plan->IsWithinMaxLength()) {
    connection_.Sink().Report(TooLongPlanText(name));
    return nullptr;
  }
  for (int kind = 0; kind < kStimulusKindCount; ++kind) {
    for (const int id : CIOPlanTable::ParseIdList(lists[kind])) {
      CCountedPtr<CStimulusSignal> signal;
      bool failed = false;
      bool signal_damaged = false;
      if (TableOf(kind).ReadSignal(id, signal, &failed, &signal_damaged)) {
        plan->AddSignal(signal);
      } else if (failed) {
        return nullptr;  // reported by the table
      } else if (signal_damaged) {
        connection_.Sink().Report(DamagedPlanText(name));
        return nullptr;
      }
    }
  }
  return plan;
}

bool CPlanCollection::SavePlan(CStimulusPlan& plan) {
  CSqlTransaction transaction(connection_);
  if (!transaction.Ok()) {
    connection_.Sink().Report(transaction.ErrorText());
    return false;
  }
  // IDs given to signals on the way, undone when the save is dropped.
  std::vector<std::pair<CStimulusSignal*, int>> given;
  auto undo = [&given] {
    for (auto& [signal, old_id] : given) signal->ID = old_id;
    return false;
  };
  for (const auto& signal : plan.signals) {
    if (!signal) continue;
    CSignalTable& table = TableOf(signal->GetKind());
    bool failed = false;
    if (signal->ID != -1 && table.UpdateSignal(*signal, &failed)) continue;
    if (failed) return undo();
    // New, or its row has gone: a new row keeps the signal.
    int id = -1;
    if (!table.AddSignal(*signal, id)) return undo();
    given.emplace_back(signal.Get(), signal->ID);
    signal->ID = id;
  }
  if (!plan_table_.UpdatePlan(plan)) return undo();
  if (!transaction.Commit()) {
    connection_.Sink().Report(transaction.ErrorText());
    return undo();
  }
  return true;
}

bool CPlanCollection::SaveNewPlan(CStimulusPlan& plan) {
  // A second row of the name would never be found again.
  if (HasPlan(plan.name)) return false;
  CSqlTransaction transaction(connection_);
  if (!transaction.Ok()) {
    connection_.Sink().Report(transaction.ErrorText());
    return false;
  }
  CStimulusPlan stored(plan.name);
  stored.PeriodTime = plan.PeriodTime;
  stored.PeriodCount = plan.PeriodCount;
  for (const auto& signal : plan.signals) {
    if (!signal) continue;
    CCountedPtr<CStimulusSignal> copy = CopySignal(*signal);
    int id = -1;
    if (!TableOf(copy->GetKind()).AddSignal(*copy, id)) return false;
    copy->ID = id;
    stored.AddSignal(copy);
  }
  if (!plan_table_.AddPlan(stored)) return false;
  if (!transaction.Commit()) {
    connection_.Sink().Report(transaction.ErrorText());
    return false;
  }
  plan.signals = std::move(stored.signals);
  names_.push_back(plan.name);
  return true;
}

bool CPlanCollection::DeletePlan(std::string_view name) {
  if (!plan_table_.DeletePlan(name)) return false;
  const auto found = std::find(names_.begin(), names_.end(), name);
  if (found != names_.end()) names_.erase(found);
  return true;
}
