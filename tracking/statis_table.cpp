/*
 * Turns an analyser's results into a table of typed cells, and separately writes any table of
 * texts to a workbook. BuildStatisTable puts two heading rows first, then a total row, then one
 * row per segment; FillNumbers gives the total and the segments the same column layout. Numbers
 * stay numbers in the cells until Shown formats them.
 */
#include "tracking/statis_table.h"

#include "base/legacy_text.h"
#include "stimulus/segment_stats.h"
#include "tracking/track_analyzer.h"
#include "xls/compound_file.h"
#include "xls/xls_workbook.h"

namespace {

// The blanks after columns 0, 5, 8 and 11 are the cells that StatisHeaderSpans merges into the
// heading on their left, so the two must change together.
constexpr std::array<const char*, kStatisColumnCount> kHeaderRow0 = {
    "刺激事件", "", "持续时间", "路程", "平均速度", "Freezing", "", "", "Immobility", "", "",
    "Mobility", "", ""};
constexpr std::array<const char*, kStatisColumnCount> kHeaderRow1 = {
    "时段(s)",   "名称",      "s",          "mm",        "mm/s",       "时间 (s)",  "次数 (次)",
    "潜伏期 (s)", "时间 (s)", "次数 (次)", "潜伏期 (s)", "时间 (s)", "次数 (次)", "潜伏期 (s)"};

StatisRow TextRow(const std::array<const char*, kStatisColumnCount>& texts) {
  StatisRow row;
  for (int c = 0; c < kStatisColumnCount; ++c) row[c] = StatisCell::Text(texts[c]);
  return row;
}

// Columns 2 to 13 of a row: duration, distance, mean speed, then time,
// count and latency of Freezing, Immobility and Mobility.
void FillNumbers(StatisRow& row, const CSegmentStats& s) {
  // Columns 0 and 1 are left to the caller, because the total row and the segment rows label
  // themselves differently.
  row[2] = StatisCell::Float(s.EndTime - s.StartTime);
  row[3] = StatisCell::Float(s.Distance);
  row[4] = StatisCell::Float(s.GetMeanSpeed());
  row[5] = StatisCell::Float(s.FreezingDuration);
  row[6] = StatisCell::Int(s.FreezingCount);
  row[7] = StatisCell::Float(s.FreezingLatency);
  row[8] = StatisCell::Float(s.ImmobilityDuration);
  row[9] = StatisCell::Int(s.ImmobilityCount);
  row[10] = StatisCell::Float(s.ImmobilityLatency);
  row[11] = StatisCell::Float(s.MobilityDuration);
  row[12] = StatisCell::Int(s.MobilityCount);
  row[13] = StatisCell::Float(s.MobilityLatency);
}

}  // namespace

std::string StatisCell::Shown() const {
  switch (kind) {
    case kInt:
      return FormatInt(int_value);
    case kFloat:
      return FormatFixed(static_cast<double>(float_value), 2);
    case kText:
      // Text needs no formatting and is returned below the switch.
      break;
  }
  return text;
}

const std::array<StatisSpan, 4>& StatisHeaderSpans() {
  static const std::array<StatisSpan, 4> spans = {
      StatisSpan{0, 0, 1, 2}, StatisSpan{0, 5, 1, 3}, StatisSpan{0, 8, 1, 3},
      StatisSpan{0, 11, 1, 3}};
  return spans;
}

// The first segment gets its fixed name whatever its flags say. Later ones join a sign per flag
// that equals 1, in this order: voice and electric give "声电", and no flag gives an empty name.
std::string StatisSegmentName(int k, const CSegmentStats& segment) {
  if (k == 0) return "适应期";
  std::string name;
  if (segment.VoiceFlag == 1) name += "声";
  if (segment.LightFlag == 1) name += "光";
  if (segment.ElectricFlag == 1) name += "电";
  if (segment.WhiteNoiseFlag == 1) name += "噪";
  return name;
}

std::vector<StatisRow> BuildStatisTable(const CTrackAnalyzer* analyser) {
  std::vector<StatisRow> rows;
  rows.push_back(TextRow(kHeaderRow0));
  rows.push_back(TextRow(kHeaderRow1));
  StatisRow total;
  total[0] = StatisCell::Text("总计");
  // Without an analyser the total row keeps its label but gets no figures, and the table ends
  // after these three rows.
  if (analyser) FillNumbers(total, analyser->GetWholeTrack());
  rows.push_back(total);
  if (!analyser) return rows;

  const std::vector<const CSegmentStats*> segments = analyser->GetSegments();
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const CSegmentStats& s = *segments[k];
    StatisRow row;
    // The segment is labelled by its end time in whole seconds; the cast drops the fraction, so
    // 59.9 shows as 59.
    row[0] = StatisCell::Int(static_cast<int>(s.EndTime));
    row[1] = StatisCell::Text(StatisSegmentName(static_cast<int>(k), s));
    FillNumbers(row, s);
    rows.push_back(row);
  }
  return rows;
}

// Every cell is stored as a string, numbers included. False comes back if the sheet or a cell
// cannot be had, in which case SaveAs is never reached, or if saving itself fails.
bool ExportTextTable(const std::vector<std::vector<std::string>>& texts,
                     const std::filesystem::path& path) {
  CXlsWorkbook book;
  book.New(1);
  CXlsWorksheet* sheet = book.GetWorksheet(0);
  if (!sheet) return false;
  for (std::size_t r = 0; r < texts.size(); ++r) {
    for (std::size_t c = 0; c < texts[r].size(); ++c) {
      const std::string& text = texts[r][c];
      // Blank texts create no cell, yet the others keep their own row and column, so gaps in the
      // table stay gaps in the sheet.
      if (text.empty()) continue;
      CXlsCell* cell = sheet->Cell(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
      if (!cell) return false;
      cell->SetWideString(Utf8ToUtf16(text));
    }
  }
  return book.SaveAs(path);
}
