#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stimulus/stimulus_plan.h"
#include "storage/table_access.h"

// Table "IOPlan": one row per stimulus plan. "IOPlanName" is found by exact,
// case-sensitive comparison (the first row in table order wins);
// "PeriodTime" and "PeriodCount" are the plan's; "VoiceSignal",
// "LightSignal", "ElectricSignal" and "WhiteNoiseSignal" list the row ids of
// its signals in the table of each kind.
//
// Id list format: each id as "_" and its decimal text, in plan order (ids
// 12 and 13 give "_12_13"). A kind without signals is written as the
// integer 1, so the column reads "1"; parsed, that is the single id 0, which
// no row has.
class CIOPlanTable : public CTableAccess {
 public:
  // The id-list columns, indexed by stimulus kind.
  static constexpr std::array<const char*, kStimulusKindCount> kListColumns = {
      "VoiceSignal", "LightSignal", "ElectricSignal", "WhiteNoiseSignal"};

  // Reads the plan names once (ReadNames).
  explicit CIOPlanTable(CAdoConnection& connection);

  // The first row named `name`, as a new plan (name, PeriodTime and
  // PeriodCount, NULL reading 0) without signals, and the four id-list
  // texts (NULL reads empty). False when no row has the name;
  // "读取IOPLAN表失败" on failure. `damaged` (when given) tells a row whose
  // values have types the program never writes (a period that is no 32-bit
  // integer, an id list that is no text); the caller refuses the plan.
  bool ReadPlan(std::string_view name, std::unique_ptr<CStimulusPlan>& plan,
                std::array<std::string, kStimulusKindCount>& id_lists, bool* damaged = nullptr);

  // Adds a row for the plan with its columns (WritePlanColumns).
  // "保存IOPLAN表失败" on failure.
  bool AddPlan(const CStimulusPlan& plan);

  // Rewrites the columns of the first row with the plan's name. False when
  // there is none; "更新IOPLAN表失败" on failure.
  bool UpdatePlan(const CStimulusPlan& plan);

  // Deletes the first row with that name. False when there is none;
  // "删除IOPLAN表失败" on failure.
  bool DeletePlan(std::string_view name);

  // The "IOPlanName" of every row in table order, NULL names skipped. On
  // failure "读取IOPLAN表名失败" and the names read before it.
  std::vector<std::string> ReadNames();

  // The names read by the constructor.
  const std::vector<std::string>& GetNames() const { return names_; }

  // The id-list text of the plan's signals of one kind, "1" for none.
  static std::string FormatIdList(const CStimulusPlan& plan, int kind);
  // The ids of an id-list text: the first character skipped, the rest split
  // at every "_", each piece read as a decimal integer (leading blanks and a
  // sign allowed, reading stops at the first other character, 0 when there
  // is no number). An empty text gives no ids.
  static std::vector<int> ParseIdList(std::string_view text);
  // True for a text the program writes: empty (a NULL column), "1", or one
  // or more ids each written as "_" and its decimal text.
  static bool IsWellFormedIdList(std::string_view text);

 private:
  // Binds PeriodTime, PeriodCount and the four lists to ?2 .. ?7.
  static void BindPlanColumns(class CSqlStatement& statement, const CStimulusPlan& plan);

  std::vector<std::string> names_;
};
