// The results grid of the data management page without widgets: its
// headings, merges, sizes and rows, and the rows of tracks.

#include "tracking/result_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "model/animal_field.h"
#include "model/animal_group_set.h"
#include "tests/tracking/worked_track.h"

namespace {

using Span = CResultGrid::Span;

// Reads as many cells as the grid has columns, so comparing the result with a full list also
// checks the column count.
std::vector<std::string> Row(const CResultGrid& grid, int r) {
  std::vector<std::string> texts;
  for (int c = 0; c < grid.ColumnCount(); ++c) texts.push_back(grid.Text(r, c));
  return texts;
}

// The columns run in a fixed order: seven for identity, one for each animal field, then twelve for
// the indexes. With n fields the distance group therefore starts at column 7 + n, which the three
// cases check for n = 0, 2 and 1.
TEST(ResultGridLayout, HeadingsMergesAndWidthsWithAndWithoutFields) {
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    std::vector<std::string> row0, row1;
    std::vector<int> widths;
    std::vector<Span> spans;
  };
  // Second-row headings of the index columns: three for distance, then time, count and latency for
  // each of the three states. They are the same in each case and only move right with the fields.
  const std::vector<std::string> index_row1 = {
      "持续时间(s)", "路程(mm))", "平均速度(mm/s)", "时间(s)", "次数(次)", "潜伏期(s)",
      "时间(s)",     "次数(次)",  "潜伏期(s)",     "时间(s)", "次数(次)", "潜伏期(s)"};
  // Takes the first list by value, so the shared heading lists stay unchanged from case to case.
  auto concat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The first text is empty because the heading of column 0 sits in row 0 and its span covers both
  // heading rows.
  const std::vector<std::string> identity_row1 = {"",         "实验名称", "动物名称",    "实验轨迹",
                                                  "通道名称", "刺激方案", "实验日期时间"};
  // A span reads row, column, rows, columns: {0, 7, 1, 3} merges columns 7 to 9 of row 0. The
  // cells a span covers hold empty texts. A width of -1 is what the grid reports for a field
  // column. A single field has no span of its own, so that case has six spans, like the one
  // without fields.
  const std::vector<Case> cases = {
      {"no animal field: the distance group starts at column 7",
       {},
       {"序号", "实验信息", "", "", "", "", "", "路程信息", "", "", "Freezing", "", "", "Immobility",
        "", "", "Mobility", "", ""},
       concat(identity_row1, index_row1),
       {40, 65, 80, 100, 100, 100, 140, 100, 80, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
       {{0, 0, 2, 1}, {0, 1, 1, 6}, {0, 7, 1, 3}, {0, 10, 1, 3}, {0, 13, 1, 3}, {0, 16, 1, 3}}},
      {"two fields under one merged 动物属性 heading",
       {"W(g)", "品系"},
       {"序号", "实验信息", "", "", "", "", "", "动物属性", "", "路程信息", "", "", "Freezing", "", "",
        "Immobility", "", "", "Mobility", "", ""},
       concat(concat(identity_row1, {"W(g)", "品系"}), index_row1),
       {40, 65, 80, 100, 100, 100, 140, -1, -1, 100, 80, 100, 100, 100, 100, 100, 100, 100, 100,
        100, 100},
       {{0, 0, 2, 1}, {0, 1, 1, 6}, {0, 7, 1, 2}, {0, 9, 1, 3}, {0, 12, 1, 3}, {0, 15, 1, 3},
        {0, 18, 1, 3}}},
      {"one field: its heading needs no merge",
       {"W(g)"},
       {"序号", "实验信息", "", "", "", "", "", "动物属性", "路程信息", "", "", "Freezing", "", "",
        "Immobility", "", "", "Mobility", "", ""},
       concat(concat(identity_row1, {"W(g)"}), index_row1),
       {40, 65, 80, 100, 100, 100, 140, -1, 100, 80, 100, 100, 100, 100, 100, 100, 100, 100, 100,
        100},
       {{0, 0, 2, 1}, {0, 1, 1, 6}, {0, 8, 1, 3}, {0, 11, 1, 3}, {0, 14, 1, 3}, {0, 17, 1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CResultGrid grid;
    // A height of 0 adds no filler rows, so just the two heading rows exist.
    grid.Build(c.fields, 2, 0);
    ASSERT_EQ(grid.ColumnCount(), 19 + static_cast<int>(c.fields.size()));
    EXPECT_EQ(Row(grid, 0), c.row0);
    EXPECT_EQ(Row(grid, 1), c.row1);
    std::vector<int> widths;
    for (int col = 0; col < grid.ColumnCount(); ++col) widths.push_back(grid.ColumnWidth(col));
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(grid.Spans(), c.spans);
  }
}

// The row count is the larger of the used rows and height / 16 rounded down: 415 / 16 gives 25,
// while 102 used rows win over the 25 that 400 px hold. The export count follows the used rows
// alone, so it is 0 without a platform although the headings are on screen.
TEST(ResultGridLayout, RowsFillTheHeightAndTheExportCountsTheUsedRows) {
  struct Case {
    const char* name;
    int used_rows, height_px;
    int rows, export_rows;
  };
  const Case cases[] = {
      {"no track: the heading rows and as many empty rows as 16 px each hold", 2, 400, 25, 2},
      {"no platform: nothing is exported", 0, 400, 25, 0},
      {"more tracks than the height holds", 102, 400, 102, 102},
      {"a height that is not a multiple of 16", 2, 415, 25, 2},
      {"before the first layout", 5, 0, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CResultGrid grid;
    grid.Build({}, c.used_rows, c.height_px);
    EXPECT_EQ(grid.RowCount(), c.rows);
    EXPECT_EQ(grid.ExportRowCount(), c.export_rows);
    // Only the top heading row is taller.
    EXPECT_EQ(grid.RowHeight(0), 23);
    EXPECT_EQ(grid.RowHeight(1), 15);
    EXPECT_EQ(grid.RowHeight(c.rows - 1), 15);
    // Starts at 2 because rows 0 and 1 hold the headings.
    for (int r = 2; r < grid.RowCount(); ++r) {
      for (int col = 0; col < grid.ColumnCount(); ++col) ASSERT_EQ(grid.Text(r, col), "");
    }
  }
}

// FitHeight returns true only when it changes the number of rows. At 20 px there is room for one
// row, fewer than the two heading rows, so the grid stays empty. 400 px give 25 rows and bring the
// texts and spans of the earlier Build with them. 415 px give 25 again, hence false.
TEST(ResultGridLayout, AGridBuiltBeforeItHadAHeightGetsItsHeadingsAndRowsLater) {
  CResultGrid grid;
  grid.Build({"W(g)"}, 0, -2);  // laid out at Qt's default child size
  ASSERT_EQ(grid.RowCount(), 0);
  EXPECT_FALSE(grid.FitHeight(20)) << "too small for the headings";
  ASSERT_TRUE(grid.FitHeight(400));
  EXPECT_EQ(grid.RowCount(), 25);
  EXPECT_EQ(grid.Text(0, 0), "序号");
  EXPECT_EQ(grid.Text(1, 7), "W(g)");
  EXPECT_EQ(grid.ColumnWidth(6), 140);
  EXPECT_EQ(grid.Spans().size(), 6u);
  EXPECT_FALSE(grid.FitHeight(415)) << "the same number of rows";

  CResultGrid never_built;
  EXPECT_FALSE(never_built.FitHeight(400)) << "no columns to fit";
  EXPECT_EQ(never_built.RowCount(), 0);
}

TEST(ResultGridLayout, FieldHeadingNamesAUnitOnlyForNumbers) {
  EXPECT_EQ(FieldColumnHeading("W", CAnimalField::kNumeric, "g"), "W(g)");
  EXPECT_EQ(FieldColumnHeading("体重", CAnimalField::kNumeric, "克"), "体重(克)");
  EXPECT_EQ(FieldColumnHeading("品系", CAnimalField::kText, "g"), "品系");
}

// A worked track in the grid: row 2 shows it under the headings, numbers
// as "%.2f" and counts as "%d".
class ResultGridRows : public ::testing::Test {
 protected:
  // The analyser has to run before a row is added, because the index columns are read from its
  // statistics. The two group values stand in the order of the field columns.
  void SetUp() override {
    ASSERT_TRUE(worked.Test());
    worked.track.SetTrackDate("2024-05-06 07:08:09");
    groups.SetGroup(0, "A", 2, {"25.5", "C57"});
  }
  CWorkedTrack worked;
  CAnimalGroupSet groups;
};

// The row argument goes in as the target and comes back as the next free row, so a caller can add
// tracks one after another. The number in column 0 counts from the first data row: row 2 shows 1.
TEST_F(ResultGridRows, ATrackRowSitsUnderItsHeadings) {
  CResultGrid grid;
  grid.Build({"W(g)", "品系"}, 3, 0);
  int row = 2;
  ASSERT_TRUE(grid.AddTrackRow(row, "实验一", worked.track, worked.analyser, &groups));
  EXPECT_EQ(row, 3);

  const CSegmentStats& s = worked.analyser.GetWholeTrack();
  auto f2 = [](float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
    return std::string(text);
  };
  // Built from the same statistics the grid reads, so this checks the place and format of each
  // value, not the analysis. The fixed 209.00 below does not depend on them.
  const std::vector<std::string> expected = {
      "1", "实验一", "A-动物 1", "A-动物 1-1", "通道1", "声电方案", "2024-05-06 07:08:09", "25.5",
      "C57", f2(s.EndTime - s.StartTime), f2(s.Distance), f2(s.GetMeanSpeed()),
      f2(s.FreezingDuration), std::to_string(s.FreezingCount), f2(s.FreezingLatency),
      f2(s.ImmobilityDuration), std::to_string(s.ImmobilityCount), f2(s.ImmobilityLatency),
      f2(s.MobilityDuration), std::to_string(s.MobilityCount), f2(s.MobilityLatency)};
  EXPECT_EQ(Row(grid, 2), expected);
  // The walk's 836 points lie 0.25 s apart from 0.25 s on, so the track
  // lasts until 209 s; the three states all occur.
  EXPECT_EQ(grid.Text(2, 9), "209.00");
  // With two fields the state groups start at columns 12, 15 and 18, and the count is the second
  // column of each.
  for (int col : {13, 16, 19}) EXPECT_NE(grid.Text(2, col), "0") << col;
}

// Group B does not hold the track's animal, so the lookup finds no values. The field columns must
// still be kept, or the duration would slip from column 9 to 7. A null group set gives the same
// result.
TEST_F(ResultGridRows, AnUnknownAnimalLeavesTheFieldColumnsEmpty) {
  CResultGrid grid;
  grid.Build({"W(g)", "品系"}, 4, 0);
  int row = 2;
  CAnimalGroupSet other;
  other.SetGroup(0, "B", 1, {"30"});
  ASSERT_TRUE(grid.AddTrackRow(row, "实验一", worked.track, worked.analyser, &other));
  EXPECT_EQ(grid.Text(2, 7), "");
  EXPECT_EQ(grid.Text(2, 8), "");
  EXPECT_EQ(grid.Text(2, 9), "209.00");
  row = 3;
  ASSERT_TRUE(grid.AddTrackRow(row, "实验一", worked.track, worked.analyser, nullptr));
  EXPECT_EQ(grid.Text(3, 7), "");
  EXPECT_EQ(grid.Text(3, 0), "2");
}

// The number of fields given to Build decides where the index columns start, not the number of
// values the animal has. With one field, C57 is dropped and column 8 holds the duration. With
// three fields, column 9 stays empty and the duration moves to column 10.
TEST_F(ResultGridRows, ValuesNeverSpillIntoTheIndexColumns) {
  // The animal holds two values, the grid was built with one field name.
  CResultGrid grid;
  grid.Build({"W(g)"}, 3, 0);
  int row = 2;
  ASSERT_TRUE(grid.AddTrackRow(row, "实验一", worked.track, worked.analyser, &groups));
  EXPECT_EQ(grid.Text(2, 7), "25.5");
  EXPECT_EQ(grid.Text(2, 8), "209.00");
  // And an animal with fewer values than columns leaves the rest empty.
  CResultGrid wide;
  wide.Build({"W(g)", "品系", "年龄(周)"}, 3, 0);
  row = 2;
  ASSERT_TRUE(wide.AddTrackRow(row, "实验一", worked.track, worked.analyser, &groups));
  EXPECT_EQ(wide.Text(2, 9), "");
  EXPECT_EQ(wide.Text(2, 10), "209.00");
}

// Three used rows leave row 2 as the only data row: 0 and 1 are headings, 3 lies past the end. A
// refused call leaves the row argument unchanged.
TEST_F(ResultGridRows, RowsOutsideTheDataRowsAreRefused) {
  CResultGrid grid;
  grid.Build({}, 3, 0);
  for (int bad : {0, 1, 3, -1}) {
    int row = bad;
    EXPECT_FALSE(grid.AddTrackRow(row, "实验一", worked.track, worked.analyser, &groups)) << bad;
    EXPECT_EQ(row, bad);
  }
  EXPECT_EQ(Row(grid, 0)[0], "序号");
  EXPECT_EQ(Row(grid, 1)[1], "实验名称");
}

// The heights give 50 rows, then 3, then 10: 32 px hold only two, but the row count may not fall
// below the used rows, or the listed track would be lost. Growing and shrinking must not touch
// texts, headings or the seven spans, and rows added on growing come up empty.
TEST_F(ResultGridRows, FittingTheHeightKeepsTheRowsTexts) {
  CResultGrid grid;
  grid.Build({"W(g)", "品系"}, 3, 160);  // 10 rows
  int row = 2;
  ASSERT_TRUE(grid.AddTrackRow(row, "实验一", worked.track, worked.analyser, &groups));
  const std::vector<std::string> listed = Row(grid, 2);
  for (const int height : {800, 32, 160}) {
    SCOPED_TRACE(height);
    grid.FitHeight(height);
    EXPECT_EQ(grid.RowCount(), std::max(height / 16, 3)) << "never below the export rows";
    EXPECT_EQ(Row(grid, 2), listed);
    EXPECT_EQ(grid.Text(1, 9), "持续时间(s)");
    EXPECT_EQ(grid.ExportRowCount(), 3);
    EXPECT_EQ(grid.Spans().size(), 7u);
    for (int r = 3; r < grid.RowCount(); ++r) ASSERT_EQ(Row(grid, r), std::vector<std::string>(21)) << r;
  }
}

// The export takes the 4 used rows, not the 10 on screen. Row 3 was reserved but never filled, so
// it is exported as 20 empty texts.
TEST_F(ResultGridRows, ClearingKeepsTheHeadingsAndExportTakesTheUsedRows) {
  CResultGrid grid;
  grid.Build({"W(g)"}, 4, 160);  // 10 rows on screen, 4 exported
  int row = 2;
  ASSERT_TRUE(grid.AddTrackRow(row, "实验一", worked.track, worked.analyser, &groups));
  auto texts = grid.ExportTexts();
  ASSERT_EQ(texts.size(), 4u);
  for (const auto& r : texts) EXPECT_EQ(r.size(), 20u);
  EXPECT_EQ(texts[2][3], "A-动物 1-1");
  EXPECT_EQ(texts[3], std::vector<std::string>(20));

  // Clearing empties the texts from row 2 down but removes no rows.
  grid.ClearDataRows();
  EXPECT_EQ(Row(grid, 2), std::vector<std::string>(20));
  EXPECT_EQ(grid.Text(0, 0), "序号");
  EXPECT_EQ(grid.Text(1, 8), "持续时间(s)");
  EXPECT_EQ(grid.RowCount(), 10);
}

}  // namespace
