/*
 * Stores stimulus plans as "IOPlan" rows and converts the signals of a plan to one id list per
 * kind and back. AddPlan and UpdatePlan bind the name to ?1 and leave the rest to BindPlanColumns;
 * signals need their row ids before either is called, since the lists are built from them.
 * Reading, updating and deleting all pick the lowest rowid of a name, so they agree on the row
 * when names repeat. ReadPlan returns the lists as text, for the caller to check and parse.
 */
#include "storage/io_plan_table.h"

#include <climits>

#include "storage/sql_statement.h"
#include "storage/stored_row_check.h"

namespace {

// The standard text-to-integer rule, saturating instead of overflowing.
int ParseLeadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capped after each digit, so the product cannot overflow. The cap is one above INT_MAX
    // because its negative is exactly INT_MIN: "-99999999999" gives INT_MIN, while "99999999999"
    // is trimmed to INT_MAX below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

}  // namespace

CIOPlanTable::CIOPlanTable(CAdoConnection& connection) : CTableAccess(connection, "IOPlan") {
  // A snapshot: AddPlan and DeletePlan leave names_ as it is, so a caller that needs a current
  // list keeps its own or calls ReadNames.
  names_ = ReadNames();
}

std::string CIOPlanTable::FormatIdList(const CStimulusPlan& plan, int kind) {
  std::string list;
  for (const auto& signal : plan.signals) {
    // Null entries and other kinds are skipped. With ids 12 and 13 of kind 0 and 5 of kind 1, kind
    // 0 gives "_12_13" and kind 1 "_5". A real list starts with "_", so it cannot be mistaken for
    // "1".
    if (signal && signal->GetKind() == kind) list += "_" + std::to_string(signal->ID);
  }
  return list.empty() ? "1" : list;
}

std::vector<int> CIOPlanTable::ParseIdList(std::string_view text) {
  std::vector<int> ids;
  if (text.empty()) return ids;
  // For "_12_13" the rest is "12_13", cut into 12 and 13. For "1" the rest is empty and its one
  // piece reads 0.
  std::string_view rest = text.substr(1);
  for (;;) {
    const std::size_t cut = rest.find('_');
    ids.push_back(ParseLeadingInt(rest.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return ids;
}

void CIOPlanTable::BindPlanColumns(CSqlStatement& statement, const CStimulusPlan& plan) {
  statement.BindInt(2, plan.PeriodTime);
  statement.BindInt(3, plan.PeriodCount);
  // Kinds 0 to 3 land in ?4 to ?7, so both statements must name the list columns in the order of
  // kListColumns.
  for (int kind = 0; kind < kStimulusKindCount; ++kind) {
    const std::string list = FormatIdList(plan, kind);
    // A kind without signals is stored as the integer 1, as it always was.
    if (list == "1") {
      statement.BindInt(4 + kind, 1);
    } else {
      statement.BindText(4 + kind, list);
    }
  }
}

// Checks the shape, not the size of the numbers: "_12_-1" passes, "12" and "_12_" do not.
bool CIOPlanTable::IsWellFormedIdList(std::string_view text) {
  if (text.empty() || text == "1") return true;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i++] != '_') return false;
    if (i < text.size() && text[i] == '-') ++i;  // a signal whose row was never added
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits) return false;
  }
  return true;
}

bool CIOPlanTable::ReadPlan(std::string_view name, std::unique_ptr<CStimulusPlan>& plan,
                            std::array<std::string, kStimulusKindCount>& id_lists,
                            bool* damaged) {
  if (damaged != nullptr) *damaged = false;
  if (!OpenTable()) return false;
  CSqlStatement select(connection_, R"(SELECT "PeriodTime", "PeriodCount", "VoiceSignal",
      "LightSignal", "ElectricSignal", "WhiteNoiseSignal" FROM "IOPlan"
      WHERE "IOPlanName" = ?1 ORDER BY rowid LIMIT 1)");
  select.BindText(1, name);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report("读取IOPLAN表失败");
    return false;
  }
  if (step == CSqlStatement::kDone) return false;
  // The types are checked before any value is taken, because SQLite converts a foreign type
  // silently and the damage would no longer show.
  CStoredRowCheck check(select);
  check.Int(0);
  check.Int(1);
  for (int kind = 0; kind < kStimulusKindCount; ++kind) check.Text(2 + kind);
  if (damaged != nullptr) *damaged = check.Damaged();
  auto read = std::make_unique<CStimulusPlan>(std::string(name));
  // A damaged row still gives a plan and true, with id_lists left untouched, so `damaged` must be
  // looked at before the plan is used.
  if (!check.Damaged()) {
    read->PeriodTime = select.Int(0);
    read->PeriodCount = select.Int(1);
    for (int kind = 0; kind < kStimulusKindCount; ++kind) {
      id_lists[kind] = select.Text(2 + kind).value_or("");
    }
  }
  plan = std::move(read);
  return true;
}

// Does not look for an existing row of the name; a second one would stay hidden behind the first.
bool CIOPlanTable::AddPlan(const CStimulusPlan& plan) {
  if (!OpenTable()) return false;
  CSqlStatement insert(connection_, R"(INSERT INTO "IOPlan" ("IOPlanName", "PeriodTime",
      "PeriodCount", "VoiceSignal", "LightSignal", "ElectricSignal", "WhiteNoiseSignal")
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7))");
  insert.BindText(1, plan.name);
  BindPlanColumns(insert, plan);
  if (insert.Run()) return true;
  Report("保存IOPLAN表失败");
  return false;
}

bool CIOPlanTable::UpdatePlan(const CStimulusPlan& plan) {
  if (!OpenTable()) return false;
  // Without a matching name min(rowid) is NULL, which equals no rowid; nothing changes and the
  // result is false.
  CSqlStatement update(connection_, R"(UPDATE "IOPlan" SET "PeriodTime" = ?2,
      "PeriodCount" = ?3, "VoiceSignal" = ?4, "LightSignal" = ?5, "ElectricSignal" = ?6,
      "WhiteNoiseSignal" = ?7
      WHERE rowid = (SELECT min(rowid) FROM "IOPlan" WHERE "IOPlanName" = ?1))");
  update.BindText(1, plan.name);
  BindPlanColumns(update, plan);
  if (!update.Run()) {
    Report("更新IOPLAN表失败");
    return false;
  }
  return connection_.Changes() > 0;
}

// Removes one row, so a later row with the same name becomes the one found.
bool CIOPlanTable::DeletePlan(std::string_view name) {
  if (!OpenTable()) return false;
  CSqlStatement remove(connection_, R"(DELETE FROM "IOPlan"
      WHERE rowid = (SELECT min(rowid) FROM "IOPlan" WHERE "IOPlanName" = ?1))");
  remove.BindText(1, name);
  if (!remove.Run()) {
    Report("删除IOPLAN表失败");
    return false;
  }
  return connection_.Changes() > 0;
}

std::vector<std::string> CIOPlanTable::ReadNames() {
  std::vector<std::string> names;
  if (!OpenTable()) return names;
  CSqlStatement select(connection_, R"(SELECT "IOPlanName" FROM "IOPlan"
      WHERE "IOPlanName" IS NOT NULL ORDER BY rowid)");
  while (select.Step() == CSqlStatement::kRow) names.push_back(select.Text(0).value_or(""));
  // The loop ends on an error as well as after the last row; this tells them apart.
  if (select.Failed()) Report("读取IOPLAN表名失败");
  return names;
}
