#include "experiment/new_expr_presenter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "base/ini_file.h"
#include "base/legacy_text.h"
#include "base/prompt_service.h"
#include "model/animal_field.h"
#include "model/animal_group_set.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "tracking/track_manager.h"

namespace {

const char* const kHeadings[CGroupGrid::kFirstFieldColumn] = {"序号", "实验分组", "动物数量"};

// atoi of a cell: optional blanks and sign, then the leading digits; no
// digits give 0, and the value is held inside the int range.
int CellNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::string RowLabel(int row) { return FormatInt(row) + " :"; }

}  // namespace

// --- the grid ----------------------------------------------------------------

void CGroupGrid::Reset(int rows, int columns) {
  cells_.assign(static_cast<size_t>(std::max(rows, 0)), std::vector<SGroupGridCell>(static_cast<size_t>(columns)));
  columns_ = columns;
}

void CGroupGrid::SetColumnCount(int columns) {
  columns_ = std::max(columns, 0);
  for (auto& row : cells_) row.resize(static_cast<size_t>(columns_));
}

void CGroupGrid::EnsureRows(int rows) {
  while (RowCount() < rows) cells_.emplace_back(static_cast<size_t>(columns_));
}

const SGroupGridCell& CGroupGrid::Cell(int row, int column) const {
  static const SGroupGridCell kNone;
  if (row < 0 || row >= RowCount() || column < 0 || column >= columns_) return kNone;
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

SGroupGridCell* CGroupGrid::MutableCell(int row, int column) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= columns_) return nullptr;
  return &cells_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void CGroupGrid::SetText(int row, int column, const std::string& text) {
  if (SGroupGridCell* cell = MutableCell(row, column)) cell->text = text;
}

// --- layout ------------------------------------------------------------------

SInfoLayout ComputeInfoLayout(int w, int h) {
  const int m = w / 2;
  SInfoLayout layout;
  layout.strip = {1, 0, 80, h};
  layout.info_title = {81, 1, m - 2, 30};
  layout.groups_title = {m + 2, 1, w - 1, 30};
  layout.separator = {m - 2, 1, m + 2, h - 1};
  layout.name_label = {82, 50, 130, 70};
  layout.name_edit = {132, 50, m - 10, 75};
  layout.description = {132, 78, m - 10, h - 5};
  layout.grid = {m + 10, 50, w - 2, h - 3};
  return layout;
}

// --- the presenter -----------------------------------------------------------

CNewExprPresenter::CNewExprPresenter(IExprInfoContext& context, IPromptService& prompt,
                                     InfoChanged info_changed)
    : context_(context), prompt_(prompt), info_changed_(std::move(info_changed)) {}

void CNewExprPresenter::Warn(const char* text) { prompt_.ShowMessage("警告", text, PromptIcon::Warning); }

void CNewExprPresenter::BuildGroupGrid(int grid_height) {
  // Rows past 19 would stand for group indexes the model does not have.
  const int rows = std::clamp(grid_height / 30, 1, CGroupGrid::kMaxRows);
  grid_.Reset(rows, CGroupGrid::kFirstFieldColumn);
  grid_.editable = false;
  fields_.clear();
  for (int c = 0; c < CGroupGrid::kFirstFieldColumn; ++c) {
    SGroupGridCell* cell = grid_.MutableCell(0, c);
    cell->text = kHeadings[c];
    cell->read_only = true;
  }
  for (int r = 1; r < rows; ++r) PrepareRow(r);
}

bool CNewExprPresenter::GrowGroupGrid(int grid_height) {
  const int rows = std::clamp(grid_height / 30, 1, CGroupGrid::kMaxRows);
  const int had = grid_.RowCount();
  if (rows <= had) return false;
  grid_.EnsureRows(rows);
  for (int r = had; r < rows; ++r) PrepareRow(r);
  return true;
}

void CNewExprPresenter::PrepareRow(int row) {
  SGroupGridCell* label = grid_.MutableCell(row, 0);
  label->text = RowLabel(row);
  label->read_only = true;
  grid_.MutableCell(row, 2)->numeric = true;
  for (size_t i = 0; i < fields_.size(); ++i) {
    grid_.MutableCell(row, CGroupGrid::kFirstFieldColumn + static_cast<int>(i))->numeric = fields_[i].numeric;
  }
}

void CNewExprPresenter::BuildFieldColumns() {
  const CPlatform* platform = context_.CurrentPlatform();
  if (platform == nullptr) return;
  // The values already typed follow their field, wherever it now stands.
  std::map<std::string, int> old_column;
  for (size_t i = 0; i < fields_.size(); ++i) {
    old_column.emplace(fields_[i].name, CGroupGrid::kFirstFieldColumn + static_cast<int>(i));
  }
  std::vector<std::vector<std::string>> old_values(static_cast<size_t>(grid_.RowCount()));
  for (int r = 1; r < grid_.RowCount(); ++r) {
    for (int c = CGroupGrid::kFirstFieldColumn; c < grid_.ColumnCount(); ++c) {
      old_values[static_cast<size_t>(r)].push_back(grid_.Text(r, c));
    }
  }

  std::vector<FieldColumn> fields;
  for (int i = 0; i < platform->GetAnimalFieldCount(); ++i) {
    const CAnimalField* field = platform->GetAnimalFieldPtr(i);
    if (field == nullptr) continue;
    const bool numeric = field->GetType() == 0;
    fields.push_back({field->GetName(), numeric,
                      numeric ? field->GetName() + "(" + field->GetUnit() + ")" : field->GetName()});
  }
  grid_.SetColumnCount(CGroupGrid::kFirstFieldColumn + static_cast<int>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    const int column = CGroupGrid::kFirstFieldColumn + static_cast<int>(i);
    if (SGroupGridCell* heading = grid_.MutableCell(0, column)) {
      heading->text = fields[i].heading;
      heading->read_only = true;
    }
    const auto old = old_column.find(fields[i].name);
    for (int r = 1; r < grid_.RowCount(); ++r) {
      SGroupGridCell* cell = grid_.MutableCell(r, column);
      const auto& row_values = old_values[static_cast<size_t>(r)];
      const size_t old_index = old == old_column.end() ? SIZE_MAX
                                                       : static_cast<size_t>(old->second - CGroupGrid::kFirstFieldColumn);
      cell->text = old_index < row_values.size() ? row_values[old_index] : std::string();
      cell->numeric = fields[i].numeric;
      cell->read_only = false;
    }
  }
  fields_ = std::move(fields);
  field_columns_built_ = true;
}

std::vector<int> CNewExprPresenter::ColumnWidths(int grid_width) const {
  std::vector<int> widths(static_cast<size_t>(grid_.ColumnCount()), 0);
  if (widths.empty()) return widths;
  widths[0] = 40;
  int w = 0;
  if (field_columns_built_) {
    w = (grid_width - 48) / (static_cast<int>(fields_.size()) + 2);
  } else {
    w = static_cast<int>(std::trunc((grid_width - 45) * 0.5));
  }
  w = std::max(w, 0);
  for (size_t c = 1; c < widths.size(); ++c) widths[c] = w;
  return widths;
}

void CNewExprPresenter::OnNameEdited(const std::string& name) {
  CExperimentInfo* experiment = context_.CurrentExperiment();
  // The experiment starts for this view with its first track really added,
  // not when the first add-track dialog opens.
  if (started_) {
    prompt_.ShowMessage("提示", kStartedNameText, PromptIcon::Warning);
    // The name field shows what is stored, not a name that was refused.
    if (experiment != nullptr) name_text_ = experiment->GetName();
    return;
  }
  name_text_ = name;
  grid_.editable = true;
  info_changed_(0, name);
  if (experiment == nullptr) return;
  experiment->SetName(name);
  if (CExperimentResultTable* table = context_.ExperimentTable()) experiment->SaveName(*table);
}

void CNewExprPresenter::OnDescriptionEdited(const std::string& text) {
  description_text_ = text;
  CExperimentInfo* experiment = context_.CurrentExperiment();
  if (experiment == nullptr) return;
  experiment->SetDescription(text);
  if (CExperimentResultTable* table = context_.ExperimentTable()) experiment->SaveDescription(*table);
}

std::vector<std::string> CNewExprPresenter::RowValues(int row) const {
  const CPlatform* platform = context_.CurrentPlatform();
  std::vector<std::string> values;
  const int fields = platform == nullptr ? 0 : platform->GetAnimalFieldCount();
  for (int i = 0; i < fields; ++i) values.push_back(grid_.Text(row, CGroupGrid::kFirstFieldColumn + i));
  return values;
}

void CNewExprPresenter::FillGroupRow(int row, const std::string& name, int count,
                                     const std::vector<std::string>& values) {
  grid_.SetText(row, 1, name);
  grid_.SetText(row, 2, FormatInt(count));
  for (size_t i = 0; i < fields_.size(); ++i) {
    grid_.SetText(row, CGroupGrid::kFirstFieldColumn + static_cast<int>(i), i < values.size() ? values[i] : "");
  }
}

void CNewExprPresenter::RestoreRow(int row) {
  const CAnimalGroupSet* groups = context_.AnimalGroups();
  const AnimalGroupRecord* record = groups == nullptr ? nullptr : groups->FindGroupByIndex(row);
  if (record != nullptr) {
    FillGroupRow(row, record->name, record->animal_count, record->field_values);
  } else {
    for (int c = 1; c < grid_.ColumnCount(); ++c) grid_.SetText(row, c, "");
  }
}

void CNewExprPresenter::StoreGroups() {
  CExperimentInfo* experiment = context_.CurrentExperiment();
  CExperimentResultTable* table = context_.ExperimentTable();
  if (experiment != nullptr && table != nullptr) experiment->UpdateAnimalInfo(*table, context_.AnimalGroups());
}

void CNewExprPresenter::OnCellEdited(int column, int row, const std::string& text) {
  const SGroupGridCell* edited = grid_.MutableCell(row, column);
  if (row <= 0 || edited == nullptr || edited->read_only || !grid_.editable) return;
  CAnimalGroupSet* groups = context_.AnimalGroups();
  if (groups == nullptr) return;
  // What the stored text will give back: blanks and quotes around a name
  // or value cannot be kept, so they go here, where the operator sees it,
  // and a name that only they told apart counts as taken.
  grid_.SetText(row, column, StorableIniValue(text));
  const std::string name = grid_.Text(row, 1);
  const int count = CellNumber(grid_.Text(row, 2));
  const AnimalGroupRecord* present = groups->FindGroupByIndex(row);

  if (column == 1) {
    const AnimalGroupRecord* same_name = groups->FindGroup(name);
    if (same_name != nullptr && same_name->index != row) {
      Warn(kDuplicateGroupText);
      // The row keeps the group it had (an empty name for a row without one).
      grid_.SetText(row, 1, present != nullptr ? present->name : "");
      return;
    }
    if (LegacyByteLength(name) > CAnimalGroupSet::kMaxGroupNameBytes) {
      Warn(kGroupNameTooLongText);
      grid_.SetText(row, 1, present != nullptr ? present->name : "");
      return;
    }
  }
  if (column == 2) {
    const CTrackManager* tracks = context_.Tracks();
    if (tracks != nullptr && tracks->HasTrackOfGroup(name) && count < groups->GetAnimalCount(name)) {
      Warn(kFewerAnimalsText);
      grid_.SetText(row, 2, FormatInt(groups->GetAnimalCount(name)));
      return;
    }
    if (count > CAnimalGroupSet::kMaxAnimalCount) {
      Warn(kTooManyAnimalsText);
      grid_.SetText(row, 2, present != nullptr ? FormatInt(present->animal_count) : "");
      return;
    }
  }
  if (!groups->SetGroup(row, name, count, RowValues(row))) {
    Warn(kGroupRefusedText);
    RestoreRow(row);
    return;
  }
  // Show what the model keeps.
  if (const AnimalGroupRecord* stored = groups->FindGroupByIndex(row)) {
    grid_.SetText(row, 1, stored->name);
    grid_.SetText(row, 2, FormatInt(stored->animal_count));
    for (size_t i = 0; i < stored->field_values.size() && i < fields_.size(); ++i) {
      grid_.SetText(row, CGroupGrid::kFirstFieldColumn + static_cast<int>(i), stored->field_values[i]);
    }
  }
  StoreGroups();
  info_changed_(1, "");
}

void CNewExprPresenter::OnExperimentOpened() {
  const CExperimentInfo* experiment = context_.CurrentExperiment();
  name_text_ = experiment != nullptr ? experiment->GetName() : "";
  name_enabled_ = false;
  description_text_ = experiment != nullptr ? experiment->GetDescription() : "";
  info_changed_(0, name_text_);
  const CPlatform* platform = context_.CurrentPlatform();
  if (platform != nullptr && platform->GetAnimalFieldCount() > 0) BuildFieldColumns();
  const CAnimalGroupSet* groups = context_.AnimalGroups();
  if (groups == nullptr) return;
  // The stored text keeps the groups, not their rows: an opened model
  // numbers them from 0 in their stored order, which is their rows' order.
  // So the groups fill the rows from row 1 in the order of their indexes.
  std::vector<const AnimalGroupRecord*> in_order;
  for (int k = 0; k < groups->GetGroupCount(); ++k) {
    if (const AnimalGroupRecord* record = groups->GetGroupAt(k)) in_order.push_back(record);
  }
  std::stable_sort(in_order.begin(), in_order.end(),
                   [](const AnimalGroupRecord* a, const AnimalGroupRecord* b) { return a->index < b->index; });
  for (std::size_t k = 0; k < in_order.size() && static_cast<int>(k) + 1 < CGroupGrid::kMaxRows; ++k) {
    const AnimalGroupRecord* record = in_order[k];
    const int row = static_cast<int>(k) + 1;
    // A short window still shows every group.
    for (int r = grid_.RowCount(); r <= row; ++r) {
      grid_.EnsureRows(r + 1);
      PrepareRow(r);
    }
    FillGroupRow(row, record->name, record->animal_count, record->field_values);
    grid_.MutableCell(row, 1)->read_only = true;
  }
}

void CNewExprPresenter::OnExperimentStarted() {
  started_ = true;
  name_enabled_ = false;
  const CAnimalGroupSet* groups = context_.AnimalGroups();
  const CTrackManager* tracks = context_.Tracks();
  if (groups == nullptr || tracks == nullptr) return;
  for (int k = 0; k < groups->GetGroupCount(); ++k) {
    const AnimalGroupRecord* record = groups->GetGroupAt(k);
    if (record == nullptr || record->animal_count < 1 || !tracks->HasTrackOfGroup(record->name)) continue;
    for (int r = 1; r < grid_.RowCount(); ++r) {
      if (grid_.Text(r, 1) == record->name) grid_.MutableCell(r, 1)->read_only = true;
    }
  }
}

void CNewExprPresenter::OnAnimalFieldsChanged() {
  BuildFieldColumns();
  CAnimalGroupSet* groups = context_.AnimalGroups();
  if (groups == nullptr) return;
  const CPlatform* platform = context_.CurrentPlatform();
  const int fields = platform == nullptr ? 0 : platform->GetAnimalFieldCount();
  groups->RebuildAllAnimals(std::vector<std::string>(static_cast<size_t>(fields)));
  // Every group is stored again from the row of its index, so that its
  // values are those of the new fields (none when no field is left).
  std::vector<int> indexes;
  for (int k = 0; k < groups->GetGroupCount(); ++k) {
    if (const AnimalGroupRecord* record = groups->GetGroupAt(k)) indexes.push_back(record->index);
  }
  for (const int index : indexes) {
    if (index >= 1 && index < grid_.RowCount() && !grid_.Text(index, 1).empty()) {
      groups->SetGroup(index, grid_.Text(index, 1), CellNumber(grid_.Text(index, 2)), RowValues(index));
    } else if (const AnimalGroupRecord* record = groups->FindGroupByIndex(index)) {
      const AnimalGroupRecord copy = *record;
      groups->SetGroup(index, copy.name, copy.animal_count, std::vector<std::string>(static_cast<size_t>(fields)));
    }
  }
  StoreGroups();
}
