/*
 * Keeps a results table as plain texts in one row-by-row vector, together with the merged heading
 * blocks and the column widths. Build comes first: it fixes the columns from the field names,
 * sizes the cells and writes the headings. AddTrackRow then fills one data row per call and moves
 * the caller's row index on, while FitHeight can change the number of rows later without touching
 * the columns. Heading and track texts all go through SetText, which drops any position outside
 * the grid.
 */
#include "tracking/result_grid.h"

#include <algorithm>
#include <array>

#include "base/legacy_text.h"
#include "model/animal_field.h"
#include "model/animal_group_set.h"
#include "model/track_record.h"
#include "stimulus/segment_stats.h"
#include "tracking/track_analyzer.h"

namespace {

struct IdentityColumn {
  const char* heading;
  int width;
};
// Entry i describes column i, so the order here must match the column numbers AddTrackRow writes
// to: entry 3 heads the track name in column 3.
constexpr std::array<IdentityColumn, CResultGrid::kIdentityColumns> kIdentity = {{
    {"序号", 40},
    {"实验名称", 65},
    {"动物名称", 80},
    {"实验轨迹", 100},
    {"通道名称", 100},
    {"刺激方案", 100},
    {"实验日期时间", 140},
}};

// The headings of the twelve index columns in row 1; the distance heading
// carries its closing parenthesis twice, as the program has always shown it.
constexpr std::array<const char*, CResultGrid::kIndexColumns> kIndexHeadings = {
    "持续时间(s)", "路程(mm))", "平均速度(mm/s)", "时间(s)", "次数(次)", "潜伏期(s)",
    "时间(s)",     "次数(次)",  "潜伏期(s)",     "时间(s)", "次数(次)", "潜伏期(s)"};
constexpr std::array<int, CResultGrid::kIndexColumns> kIndexWidths = {100, 80,  100, 100, 100, 100,
                                                                      100, 100, 100, 100, 100, 100};
// The groups of row 0 over the index columns: their offset from the first
// index column and their text; each spans three columns.
constexpr std::array<std::pair<int, const char*>, 4> kIndexGroups = {{
    {0, "路程信息"}, {3, "Freezing"}, {6, "Immobility"}, {9, "Mobility"}}};

// Text returns a reference, so the blank it gives for a position outside the grid has to be an
// object that outlives the call.
const std::string kEmpty;

}  // namespace

// Build writes field names unchanged, so a unit appears only when the name passed in already
// carries it. A numeric field "W" with unit "g" becomes "W(g)"; with an empty unit the parentheses
// stay, as "W()".
std::string FieldColumnHeading(const std::string& name, int type, const std::string& unit) {
  if (type == CAnimalField::kNumeric) return name + "(" + unit + ")";
  return name;
}

void CResultGrid::Build(const std::vector<std::string>& field_names, int used_rows, int height_px) {
  // The names and the export count are stored first because FieldCount and RowsFor read them
  // below. Two field names give 19 + 2 = 21 columns.
  field_names_ = field_names;
  export_rows_ = std::max(used_rows, 0);
  rows_ = RowsFor(height_px);
  columns_ = kFixedColumns + FieldCount();
  cells_.assign(static_cast<std::size_t>(rows_) * columns_, std::string());
  // WriteHeadings appends its spans, so a rebuild has to start from an empty list.
  spans_.clear();
  widths_.assign(columns_, kDefaultWidth);
  WriteHeadings();
}

int CResultGrid::RowsFor(int height_px) const {
  // A height of 400 pixels gives 400 / 16 = 25 rows, but 30 export rows raise that to 30. A
  // negative height counts as 0.
  return std::max(std::max(height_px, 0) / kFillerRowPx, export_rows_);
}

bool CResultGrid::FitHeight(int height_px) {
  // A grid never built has no columns to fit rows to.
  if (columns_ == 0) return false;
  const int rows = RowsFor(height_px);
  // A grid too small for its headings is no layout to keep.
  if (rows == rows_ || rows < kHeadingRows) return false;
  // A grid too small for them had none written (nor their spans).
  const bool had_headings = rows_ >= kHeadingRows;
  rows_ = rows;
  // The column count stays the same, so resizing only adds blank rows or cuts rows at the bottom,
  // and every remaining text keeps its row and column. The cut never reaches the export rows,
  // since RowsFor does not go below them.
  cells_.resize(static_cast<std::size_t>(rows_) * columns_);
  if (!had_headings) WriteHeadings();
  return true;
}

void CResultGrid::WriteHeadings() {
  // The headings need both rows; a grid too small for them stays blank.
  if (rows_ < kHeadingRows) return;
  for (int c = 0; c < kIdentityColumns; ++c) {
    // The row number's heading stands in row 0 because its cell spans both heading rows; the other
    // six stand in row 1, below their shared title.
    SetText(c == 0 ? 0 : 1, c, kIdentity[c].heading);
    widths_[c] = kIdentity[c].width;
  }
  SetText(0, 1, "实验信息");
  spans_.push_back({0, 0, 2, 1});
  spans_.push_back({0, 1, 1, kIdentityColumns - 1});

  const int f = FieldCount();
  if (f > 0) {
    SetText(0, kIdentityColumns, "动物属性");
    if (f > 1) spans_.push_back({0, kIdentityColumns, 1, f});
    for (int k = 0; k < f; ++k) SetText(1, kIdentityColumns + k, field_names_[k]);
  }

  // With two field columns h is 9, so the four groups start at columns 9, 12, 15 and 18.
  const int h = IndexColumn();
  for (const auto& [offset, text] : kIndexGroups) {
    SetText(0, h + offset, text);
    spans_.push_back({0, h + offset, 1, 3});
  }
  for (int i = 0; i < kIndexColumns; ++i) {
    SetText(1, h + i, kIndexHeadings[i]);
    widths_[h + i] = kIndexWidths[i];
  }
}

void CResultGrid::ClearDataRows() {
  if (rows_ <= kHeadingRows) return;
  std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(kHeadingRows) * columns_, cells_.end(),
            std::string());
}

bool CResultGrid::AddTrackRow(int& row, const std::string& experiment_name,
                              const CTrackRecord& track, const CTrackAnalyzer& analyser,
                              const CAnimalGroupSet* groups) {
  if (row < kHeadingRows || row >= rows_) return false;
  // Row 2 is the first data row, so it shows the number 1.
  SetInt(row, 0, row - 1);
  SetText(row, 1, experiment_name);
  SetText(row, 2, track.GetMouseName());
  SetText(row, 3, track.GetTrackName());
  SetText(row, 4, track.GetChannelName());
  SetText(row, 5, track.GetIOPlanName());
  SetText(row, 6, track.GetTrackDate());

  // The values fill the field columns the grid has, never the index
  // columns after them, whatever number of values the animal holds.
  const CAnimal* animal = groups != nullptr ? groups->FindAnimal(track.GetMouseName()) : nullptr;
  if (animal != nullptr) {
    for (int k = 0; k < FieldCount(); ++k) {
      std::string value;
      // An attribute that yields no value leaves its cell untouched, so a reused row keeps the
      // earlier text there unless ClearDataRows ran first.
      if (animal->GetFieldValue(k, value)) SetText(row, kIdentityColumns + k, std::move(value));
    }
  }

  const CSegmentStats& s = analyser.GetWholeTrack();
  const int h = IndexColumn();
  SetFloat(row, h, s.EndTime - s.StartTime);
  SetFloat(row, h + 1, s.Distance);
  SetFloat(row, h + 2, s.GetMeanSpeed());
  SetFloat(row, h + 3, s.FreezingDuration);
  SetInt(row, h + 4, s.FreezingCount);
  SetFloat(row, h + 5, s.FreezingLatency);
  SetFloat(row, h + 6, s.ImmobilityDuration);
  SetInt(row, h + 7, s.ImmobilityCount);
  SetFloat(row, h + 8, s.ImmobilityLatency);
  SetFloat(row, h + 9, s.MobilityDuration);
  SetInt(row, h + 10, s.MobilityCount);
  SetFloat(row, h + 11, s.MobilityLatency);
  ++row;
  return true;
}

// The reference points into the grid's own cells: a later Build or FitHeight can invalidate it,
// and writing the same cell changes the text it shows.
const std::string& CResultGrid::Text(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return kEmpty;
  return cells_[static_cast<std::size_t>(row) * columns_ + column];
}

int CResultGrid::ColumnWidth(int column) const {
  if (column < 0 || column >= columns_) return kDefaultWidth;
  return widths_[column];
}

std::vector<std::vector<std::string>> CResultGrid::ExportTexts() const {
  const int rows = std::min(export_rows_, rows_);
  std::vector<std::vector<std::string>> texts(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(r) * columns_;
    texts[r].assign(first, first + columns_);
  }
  return texts;
}

void CResultGrid::SetText(int row, int column, std::string text) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  // With 21 columns, row 2 and column 3 land at index 2 * 21 + 3 = 45. The cast widens the product
  // before it is computed.
  cells_[static_cast<std::size_t>(row) * columns_ + column] = std::move(text);
}

void CResultGrid::SetFloat(int row, int column, float value) {
  SetText(row, column, FormatFixed(static_cast<double>(value), 2));
}

void CResultGrid::SetInt(int row, int column, int value) { SetText(row, column, FormatInt(value)); }
