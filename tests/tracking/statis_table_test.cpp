/*
 * Builds the statistics table from a worked example track and checks the text of its cells, the
 * naming of segments, and the .xls file written from it. Shown() turns the rows into plain
 * strings, and both the direct comparisons and the export tests work on those strings. The index
 * arithmetic relies on a fixed layout: two header rows, the total row, then one row per segment.
 * Each test makes its own track or temporary folder, so no state passes between them.
 */
#include "tracking/statis_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/legacy_text.h"
#include "tests/support/temp_dir.h"
#include "tests/tracking/worked_track.h"
#include "tests/xls/xlrd_reader.h"
#include "xls/compound_file.h"

namespace {

// Reduces each cell to the text it displays, so the tests compare what a reader sees and not the
// cell's type or span.
std::vector<std::vector<std::string>> Shown(const std::vector<StatisRow>& rows) {
  std::vector<std::vector<std::string>> texts;
  for (const StatisRow& row : rows) {
    std::vector<std::string> line;
    for (const StatisCell& cell : row) line.push_back(cell.Shown());
    texts.push_back(line);
  }
  return texts;
}

// The two header rows as the table's reader sees them: each merged text in
// the first cell of its span.
const std::vector<std::vector<std::string>> kHeader = {
    {"刺激事件", "", "持续时间", "路程", "平均速度", "Freezing", "", "", "Immobility", "", "",
     "Mobility", "", ""},
    {"时段(s)", "名称", "s", "mm", "mm/s", "时间 (s)", "次数 (次)", "潜伏期 (s)", "时间 (s)",
     "次数 (次)", "潜伏期 (s)", "时间 (s)", "次数 (次)", "潜伏期 (s)"},
};

TEST(StatisTable, SegmentRowsGiveEndTimeNameAndDuration) {
  CWorkedTrack worked;
  ASSERT_TRUE(worked.Test());
  const auto texts = Shown(BuildStatisTable(&worked.analyser));
  ASSERT_EQ(worked.analyser.GetSegmentCount(), 11);
  ASSERT_EQ(texts.size(), 3u + 11u);
  EXPECT_EQ(texts[0], kHeader[0]);
  EXPECT_EQ(texts[1], kHeader[1]);

  struct Case {
    int segment;
    const char* end;
    const char* name;
    const char* duration;
  };
  // End times add up along the plan: segment 4 ends at 70 and segment 5 lasts 50, so segment 5
  // ends at 120. A stretch without a stimulus has an empty name.
  const Case cases[] = {
      {0, "30", "适应期", "30.00"}, {1, "40", "", "10.00"},  {2, "50", "声", "10.00"},
      {3, "60", "声电", "10.00"},   {4, "70", "电", "10.00"},  {5, "120", "", "50.00"},
      {6, "130", "", "10.00"},      {8, "150", "声电", "10.00"}, {10, "210", "", "50.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "segment " << c.segment);
    const auto& row = texts[3 + c.segment];
    EXPECT_EQ(row[0], c.end);
    EXPECT_EQ(row[1], c.name);
    EXPECT_EQ(row[2], c.duration);
  }
}

TEST(StatisTable, NumbersAreShownAsTheSegmentHoldsThem) {
  CWorkedTrack worked;
  ASSERT_TRUE(worked.Test());
  const auto texts = Shown(BuildStatisTable(&worked.analyser));
  // The expected texts are in column order from the duration onward. Durations, distance, speed
  // and latencies have two decimals, while the counts are whole numbers.
  auto check = [](const std::vector<std::string>& row, const CSegmentStats& s) {
    const std::vector<std::string> numbers = {
        FormatFixed(s.EndTime - s.StartTime, 2), FormatFixed(s.Distance, 2),
        FormatFixed(s.GetMeanSpeed(), 2),         FormatFixed(s.FreezingDuration, 2),
        FormatInt(s.FreezingCount),               FormatFixed(s.FreezingLatency, 2),
        FormatFixed(s.ImmobilityDuration, 2),     FormatInt(s.ImmobilityCount),
        FormatFixed(s.ImmobilityLatency, 2),      FormatFixed(s.MobilityDuration, 2),
        FormatInt(s.MobilityCount),               FormatFixed(s.MobilityLatency, 2)};
    // Columns 0 and 1 hold the end time and the name, so the 12 statistics start at column 2.
    EXPECT_EQ(std::vector<std::string>(row.begin() + 2, row.end()), numbers);
  };
  EXPECT_EQ(texts[2][0], "总计");
  EXPECT_EQ(texts[2][1], "");
  check(texts[2], worked.analyser.GetWholeTrack());
  for (int k = 0; k < worked.analyser.GetSegmentCount(); ++k) {
    SCOPED_TRACE(testing::Message() << "segment " << k);
    check(texts[3 + k], *worked.analyser.GetSegment(k));
  }
  // The walk has every state, so the counts are not all 0.
  EXPECT_GT(worked.analyser.GetWholeTrack().FreezingCount, 1);
  // Column 6 is the Freezing count: columns 2 to 4 are duration, path and speed, and column 5 is
  // the Freezing time.
  EXPECT_EQ(texts[2][6], FormatInt(worked.analyser.GetWholeTrack().FreezingCount));
}

TEST(StatisTable, APlanWithoutStimuliShowsItsAdaptationAndItsPeriod) {
  CWorkedTrack worked;
  worked.track.SetIOPlanName("无刺激");  // one period of 60 s, no signal
  // The adaptation ends at 30 s and the period of 60 s follows it, so the two segments end at 30
  // and 90 though the walk itself stops at 20 s.
  ASSERT_TRUE(worked.Test(20));
  const auto texts = Shown(BuildStatisTable(&worked.analyser));
  ASSERT_EQ(texts.size(), 3u + 2u);
  EXPECT_EQ(texts[3][0], "30");
  EXPECT_EQ(texts[3][1], "适应期");
  EXPECT_EQ(texts[3][2], "30.00");
  EXPECT_EQ(texts[4][0], "90");
  EXPECT_EQ(texts[4][1], "");
  EXPECT_EQ(texts[4][2], "60.00");
  // The 20 s walk lies in the adaptation and has every state.
  EXPECT_GT(worked.analyser.GetWholeTrack().FreezingCount, 1);
  EXPECT_EQ(texts[2][6], FormatInt(worked.analyser.GetWholeTrack().FreezingCount));
  EXPECT_EQ(texts[3][6], texts[2][6]);
}

TEST(StatisTable, WithoutSegmentsOrAnalyserOnlyHeaderAndTotalRemain) {
  CWorkedTrack worked;
  // An analyser bound to no track yet has no segments.
  ASSERT_EQ(worked.analyser.GetSegmentCount(), 0);
  const auto no_segments = Shown(BuildStatisTable(&worked.analyser));
  ASSERT_EQ(no_segments.size(), 3u);
  EXPECT_EQ(no_segments[2][0], "总计");
  // With an analyser the total row has numbers even without segments; with a null analyser, tested
  // next, it has its label and blanks.
  EXPECT_FALSE(no_segments[2][2].empty());

  const auto cleared = Shown(BuildStatisTable(nullptr));
  ASSERT_EQ(cleared.size(), 3u);
  EXPECT_EQ(cleared[0], kHeader[0]);
  EXPECT_EQ(cleared[1], kHeader[1]);
  std::vector<std::string> total(kStatisColumnCount);
  total[0] = "总计";
  EXPECT_EQ(cleared[2], total);
}

TEST(StatisTable, SegmentNamesJoinTheActiveKindsInOrder) {
  struct Case {
    int k;
    int voice, light, electric, noise;
    const char* name;
  };
  // Index 0 gives 适应期 whatever the flags are. For later segments a kind counts when its flag is 1:
  // the value 2 for voice in the last case adds nothing, so the name stays empty.
  const Case cases[] = {
      {0, 1, 1, 1, 1, "适应期"}, {1, 0, 0, 0, 0, ""},     {1, 1, 0, 1, 0, "声电"},
      {2, 0, 1, 0, 1, "光噪"},   {3, 1, 1, 1, 1, "声光电噪"}, {4, 2, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StatisSegmentName(c.k, CSegmentStats(0, 10, c.voice, c.light, c.electric, c.noise)),
              c.name);
  }
}

// Cells as the xlrd checker expects them: every non-empty text.
std::vector<CXlrdCell> Cells(const std::vector<std::vector<std::string>>& texts) {
  std::vector<CXlrdCell> cells;
  for (std::size_t r = 0; r < texts.size(); ++r) {
    for (std::size_t c = 0; c < texts[r].size(); ++c) {
      // Blank cells are left out, which also drops the positions covered by a merged header text.
      if (texts[r][c].empty()) continue;
      cells.push_back({static_cast<uint32_t>(r), static_cast<uint32_t>(c),
                       Utf8ToUtf16(texts[r][c]), false, 0});
    }
  }
  return cells;
}

TEST(StatisTableExport, ReadBackByXlrdAsTextCells) {
  // A machine without a working xlrd fails here, with the reason as the message, instead of
  // passing without a check.
  ASSERT_EQ(XlrdUnavailableReason(), "");
  CTempDir dir;
  {
    SCOPED_TRACE("emptied table: the header rows and 总计 only");
    const auto texts = Shown(BuildStatisTable(nullptr));
    ASSERT_TRUE(ExportTextTable(texts, dir / "empty.xls"));
    const CXlrdResult r = CheckCellsWithXlrd(dir / "empty.xls", {{u"Sheet1", Cells(texts)}});
    EXPECT_TRUE(r.ok) << r.output;
    // 7 merged texts in the first header row, 14 column titles in the second, and 总计.
    EXPECT_EQ(Cells(texts).size(), 7u + 14u + 1u);
  }
  {
    SCOPED_TRACE("worked track: every number as the text shown, counts included");
    CWorkedTrack worked;
    ASSERT_TRUE(worked.Test());
    const auto texts = Shown(BuildStatisTable(&worked.analyser));
    ASSERT_TRUE(ExportTextTable(texts, dir / "worked.xls"));
    const CXlrdResult r = CheckCellsWithXlrd(dir / "worked.xls", {{u"Sheet1", Cells(texts)}});
    EXPECT_TRUE(r.ok) << r.output;
  }
}

TEST(StatisTableExport, FailedWriteIsReportedAndKeepsTheOldFile) {
  CTempDir dir;
  const auto texts = Shown(BuildStatisTable(nullptr));
  EXPECT_FALSE(ExportTextTable(texts, dir / "missing folder" / "a.xls"));

  const auto target = dir / "old.xls";
  { std::ofstream(target) << "old"; }
  // An .xls sheet has at most 256 columns, so a row of 300 cells cannot be stored. The export has
  // to fail without having replaced the target, or the old content would be lost.
  std::vector<std::vector<std::string>> too_wide = {std::vector<std::string>(300, "x")};
  EXPECT_FALSE(ExportTextTable(too_wide, target));
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

}  // namespace
