#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAnimalGroupSet;
class CTrackAnalyzer;
class CTrackRecord;

// The results grid of the data management page, without widgets: one row
// per tested track below two heading rows, with the track's identity, the
// animal's attribute values and the whole-track indexes of its analyser.
// The page's grid widget shows these texts, spans and sizes, and the
// workbook export reads them.
//
// Columns, with F field columns: 0 the row number, 1 to 6 the identity
// ("实验信息"), 7 to 6 + F the animal's attributes ("动物属性", only when
// F > 0), then H = 7 + F: duration, distance and mean speed ("路程信息"),
// and the time, count and latency of Freezing, Immobility and Mobility.
class CResultGrid {
 public:
  static constexpr int kHeadingRows = 2;
  static constexpr int kIdentityColumns = 7;
  static constexpr int kIndexColumns = 12;
  // Every column but the field columns.
  static constexpr int kFixedColumns = kIdentityColumns + kIndexColumns;
  static constexpr int kFirstRowHeightPx = 23;
  static constexpr int kRowHeightPx = 15;
  // An empty grid still has a row for every 16 pixels of its height.
  static constexpr int kFillerRowPx = 16;
  static constexpr std::uint32_t kHeadingColour = 0xB4FFB4;  // COLORREF
  // The width of a column the grid leaves at its own default.
  static constexpr int kDefaultWidth = -1;

  // A merged block of heading cells; its text stands in its first cell.
  struct Span {
    int row;
    int column;
    int rows;
    int columns;
    bool operator==(const Span&) const = default;
  };

  // An empty grid: no rows, no columns, export row count 0.
  CResultGrid() = default;

  // Creates the grid anew with its headings and empty rows: the field
  // columns named by `field_names`, `used_rows` rows for the export (the
  // headings and a row per track) and at least as many rows as a grid of
  // `height_px` pixels holds.
  void Build(const std::vector<std::string>& field_names, int used_rows, int height_px);
  // Gives the grid as many rows as a grid of `height_px` pixels holds, and
  // never fewer than the export rows, keeping every text; a grid without
  // its headings yet gets them. False when the row count stays.
  bool FitHeight(int height_px);
  // Empties every cell of the data rows (row 2 on).
  void ClearDataRows();
  // Writes `track` and its analyser's whole-track record into `row` (the
  // animal's attribute values only when `groups` knows the animal) and
  // advances it. False, with nothing written, when the row is not a data
  // row of the grid.
  bool AddTrackRow(int& row, const std::string& experiment_name, const CTrackRecord& track,
                   const CTrackAnalyzer& analyser, const CAnimalGroupSet* groups);

  int RowCount() const { return rows_; }
  int ColumnCount() const { return columns_; }
  int FieldCount() const { return static_cast<int>(field_names_.size()); }
  // The number of rows the workbook export writes.
  int ExportRowCount() const { return export_rows_; }
  // The first index column ("持续时间(s)").
  int IndexColumn() const { return kIdentityColumns + FieldCount(); }

  // Empty outside the grid.
  const std::string& Text(int row, int column) const;
  const std::vector<Span>& Spans() const { return spans_; }
  int ColumnWidth(int column) const;
  int RowHeight(int row) const { return row == 0 ? kFirstRowHeightPx : kRowHeightPx; }
  static bool IsHeadingRow(int row) { return row >= 0 && row < kHeadingRows; }
  // The texts the export writes: the first ExportRowCount() rows (at most
  // the grid's rows), every column.
  std::vector<std::vector<std::string>> ExportTexts() const;

 private:
  void SetText(int row, int column, std::string text);
  void SetFloat(int row, int column, float value);
  void SetInt(int row, int column, int value);
  void WriteHeadings();
  // The rows of a grid `height_px` pixels high, never fewer than the export
  // rows.
  int RowsFor(int height_px) const;

  std::vector<std::string> field_names_;
  int rows_ = 0;
  int columns_ = 0;
  int export_rows_ = 0;
  std::vector<std::string> cells_;  // row by row
  std::vector<Span> spans_;
  std::vector<int> widths_;
};

// The heading of an animal field column: the name, followed by the unit in
// parentheses for a numeric field; a text field gets its name alone.
std::string FieldColumnHeading(const std::string& name, int type, const std::string& unit);
