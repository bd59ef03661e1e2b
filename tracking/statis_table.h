#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

class CSegmentStats;
class CTrackAnalyzer;

// The statistics table of one track: two header rows, the whole-track row
// and one row per time segment of the track's plan, 14 columns each. The
// page shows it in its grid and exports what the grid shows.

inline constexpr int kStatisColumnCount = 14;
inline constexpr int kStatisHeaderRows = 2;
// The header rows and the whole-track row: the table of a track without
// segments, and of an emptied page.
inline constexpr int kStatisFixedRows = 3;

// One cell: a text, or a number the grid writes as "%d" (counts) or "%.2f"
// (everything else).
struct StatisCell {
  enum Kind { kText, kInt, kFloat };
  Kind kind = kText;
  std::string text;
  int int_value = 0;
  float float_value = 0;

  static StatisCell Text(std::string t) { return {kText, std::move(t), 0, 0}; }
  static StatisCell Int(int v) { return {kInt, {}, v, 0}; }
  static StatisCell Float(float v) { return {kFloat, {}, 0, v}; }
  // The text the grid shows for the cell.
  std::string Shown() const;
};

using StatisRow = std::array<StatisCell, kStatisColumnCount>;

// A merged block of header cells; its text stands in its first cell.
struct StatisSpan {
  int row;
  int column;
  int rows;
  int columns;
};

// The four merges of header row 0.
const std::array<StatisSpan, 4>& StatisHeaderSpans();

// The name of segment k in column 1: "适应期" for k = 0; otherwise "声", "光",
// "电" and "噪" for the stimulus flags that are set, in that order (empty
// when none is).
std::string StatisSegmentName(int k, const CSegmentStats& segment);

// The rows of the table: the header rows, "总计" with the whole-track totals
// and a row per segment. Without an analyser, the header rows and "总计"
// with no numbers.
std::vector<StatisRow> BuildStatisTable(const CTrackAnalyzer* analyser);

// Writes a table of texts as an Excel 97-2003 workbook of one sheet: every
// non-empty text as a UTF-16 text cell at its row and column, empty texts not
// written. False when the file cannot be written (an existing file is then
// left as it was) or the table does not fit a sheet.
bool ExportTextTable(const std::vector<std::vector<std::string>>& texts,
                     const std::filesystem::path& path);
