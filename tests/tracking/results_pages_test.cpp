// The pages of the result panel: the statistics table with its export, and
// the state relation page with its speed and state chart.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>

#include "tests/support/scripted_ui_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/tracking/worked_track.h"
#include "tests/xls/xlrd_reader.h"
#include "tracking/statis_table.h"
#include "tracking/ui/my_axis_pic_box.h"
#include "tracking/ui/state_relation_dlg.h"
#include "tracking/ui/statis_analyze_dlg.h"
#include "widgets/color_ref.h"
#include "widgets/grid_ctrl.h"
#include "xls/compound_file.h"

namespace {

// Shows the two result pages with a track whose test has been worked through, and compares what
// they display with the track's known values. For the statistics page the path runs from the
// analyser to the grid and on to an .xls file, which a separate reader opens to check the cells; a
// scripted prompt answers the file question and logs the messages. The chart page is checked by
// its model, by single pixels and by mouse events sent straight to its widgets. ShowPage must come
// first in each page test, as it also initialises the page. A last test covers copying part of a
// window to the clipboard.
void SavePicture(QWidget& widget, const char* name) {
  const QString path = QStringLiteral(KELVORA_BUILD_DIR "/") + QLatin1String(name);
  EXPECT_TRUE(widget.grab().save(path)) << name;
}

// A page as the result panel shows it: built at its content size, shown,
// then initialised.
template <typename Page, typename... Args>
std::unique_ptr<Page> ShowPage(Args&&... args) {
  // The page gets no parent, so the returned pointer alone owns it. Further arguments, such as the
  // context of the chart page, follow the parent in the constructor.
  auto page = std::make_unique<Page>(nullptr, std::forward<Args>(args)...);
  page->show();
  page->OnInitDialog();
  return page;
}

// --- CStatisAnalyzeDlg ---------------------------------------------------------

class StatisAnalyzeDlgTest : public testing::Test {
 protected:
  // The track is tested before any page is made, since the pages read the finished analysis. The
  // prompt is declared before the installer and so outlives it.
  StatisAnalyzeDlgTest() : installer(prompt) { EXPECT_TRUE(worked.Test()); }

  CWorkedTrack worked;
  CScriptedUiPrompt prompt;
  CPromptInstaller installer;
  CTempDir dir;
};

TEST_F(StatisAnalyzeDlgTest, ShowsTheWorkedTrackRowByRow) {
  auto page = ShowPage<CStatisAnalyzeDlg>();
  page->ShowTrackStatistics(&worked.analyser);
  CGridCtrl& grid = *page->Grid();
  // Two heading rows and the total row make the 3; the 11 rows after them belong to the track.
  ASSERT_EQ(grid.rowCount(), 3 + 11) << "exactly the table, no filler rows";
  ASSERT_EQ(grid.columnCount(), 14);
  EXPECT_EQ(grid.GetExportRowCount(), 14);
  EXPECT_EQ(grid.GetItemText(0, 0), QStringLiteral("刺激事件"));
  // A heading that covers several columns keeps its text in the first of them; this one covers
  // columns 0 and 1.
  EXPECT_EQ(grid.columnSpan(0, 0), 2);
  EXPECT_EQ(grid.columnSpan(0, 5), 3);
  EXPECT_EQ(grid.GetItemText(0, 11), QStringLiteral("Mobility"));
  EXPECT_EQ(grid.GetItemText(1, 7), QStringLiteral("潜伏期 (s)"));
  EXPECT_EQ(grid.GetItemText(2, 0), QStringLiteral("总计"));
  EXPECT_EQ(grid.GetItemText(4, 0), QStringLiteral("40"));
  EXPECT_EQ(grid.GetItemText(4, 2), QStringLiteral("10.00"));
  EXPECT_EQ(grid.GetItemText(3, 1), QStringLiteral("适应期"));
  EXPECT_EQ(grid.GetItemText(6, 1), QStringLiteral("声电"));
  EXPECT_EQ(grid.GetItemText(4, 1), QString());
  EXPECT_EQ(grid.rowHeight(5), 15);
  // The green belongs to the heading row; the total row right below in the same column must not
  // have it.
  EXPECT_EQ(grid.item(1, 3)->background().color(), QColor(180, 255, 180));
  EXPECT_NE(grid.item(2, 3)->background().color(), QColor(180, 255, 180));
  SavePicture(*page, "statistics_table.png");
}

TEST_F(StatisAnalyzeDlgTest, EmptiedTableKeepsFillerRowsAndExportsItsThreeRows) {
  auto page = ShowPage<CStatisAnalyzeDlg>();
  page->ShowTrackStatistics(&worked.analyser);
  page->ClearStatistics();
  CGridCtrl& grid = *page->Grid();
  EXPECT_EQ(grid.geometry(), QRect(1, 1, CStatisAnalyzeDlg::kPageWidth - 23,
                                   CStatisAnalyzeDlg::kPageHeight - 25));
  // As many whole rows of 16 pixels as fit in the grid's height; the division drops a remainder.
  // These rows fill the view, while the export count stays at 3.
  EXPECT_EQ(grid.rowCount(), (CStatisAnalyzeDlg::kPageHeight - 25) / 16);
  EXPECT_EQ(grid.GetExportRowCount(), 3);
  EXPECT_EQ(grid.GetItemText(2, 2), QString());

  // Without a working reader the file could not be checked, so the test fails here with the reason
  // instead of later with a confusing one.
  ASSERT_EQ(XlrdUnavailableReason(), "");
  // Answers the file question that ExportStatistics is about to ask. The log then holds two
  // entries: the question and the message about the outcome.
  prompt.file_answers.push_back(dir / "空表.xls");
  page->ExportStatistics();
  ASSERT_EQ(prompt.log.size(), 2u);
  EXPECT_EQ(prompt.log[0].request.title, "请选择导出表格文件路径");
  EXPECT_EQ(prompt.log[0].request.filter, "excel file(*.xls)");
  EXPECT_EQ(prompt.log[0].request.default_suffix, "xls");
  EXPECT_EQ(prompt.log[1].caption, "导出指标");
  EXPECT_EQ(prompt.log[1].text, "统计分析数据导出成功");
  EXPECT_EQ(prompt.log[1].icon, PromptIcon::Information);

  // Headers stand in the first cell of their span only; Chinese intact.
  std::vector<CXlrdCell> cells;
  // A null analyser yields the bare table with its headings, which is the expected content of the
  // emptied page.
  const auto table = BuildStatisTable(nullptr);
  for (uint32_t r = 0; r < 3; ++r) {
    for (uint32_t c = 0; c < 14; ++c) {
      if (!table[r][c].text.empty()) cells.push_back({r, c, Utf8ToUtf16(table[r][c].text), false, 0});
    }
  }
  const CXlrdResult read = CheckCellsWithXlrd(dir / "空表.xls", {{u"Sheet1", cells}});
  EXPECT_TRUE(read.ok) << read.output;
}

TEST_F(StatisAnalyzeDlgTest, ExportOfATrackWritesWhatTheGridShows) {
  auto page = ShowPage<CStatisAnalyzeDlg>();
  page->ShowTrackStatistics(&worked.analyser);
  const CGridCtrl& grid = *page->Grid();
  // The expected cells are read from the grid itself, so the file is compared with what the user
  // sees and not with a second calculation.
  std::vector<CXlrdCell> cells;
  for (int r = 0; r < grid.rowCount(); ++r) {
    for (int c = 0; c < grid.columnCount(); ++c) {
      const QString text = grid.GetItemText(r, c);
      if (!text.isEmpty()) {
        cells.push_back({static_cast<uint32_t>(r), static_cast<uint32_t>(c), text.toStdU16String(),
                         false, 0});
      }
    }
  }
  // Goes past the file question and the message, so nothing has to be scripted for the prompt.
  ASSERT_TRUE(page->ExportToWorkbook(dir / "track.xls"));
  const CXlrdResult read = CheckCellsWithXlrd(dir / "track.xls", {{u"Sheet1", cells}});
  EXPECT_TRUE(read.ok) << read.output;
}

TEST_F(StatisAnalyzeDlgTest, FailedOrCancelledExport) {
  auto page = ShowPage<CStatisAnalyzeDlg>();
  // An empty answer stands for Cancel: the question is logged, but no file is written and no
  // message follows.
  prompt.file_answers.push_back(std::nullopt);
  page->ExportStatistics();
  EXPECT_EQ(prompt.log.size(), 1u) << "Cancel: nothing";

  prompt.log.clear();
  // The folder does not exist, so the file cannot be created and the export must end in a warning.
  prompt.file_answers.push_back(dir / "no such folder" / "a.xls");
  page->ExportStatistics();
  ASSERT_EQ(prompt.log.size(), 2u);
  EXPECT_EQ(prompt.log[1].caption, "导出指标");
  EXPECT_EQ(prompt.log[1].text, "统计分析数据导出失败");
  EXPECT_EQ(prompt.log[1].icon, PromptIcon::Warning);
}

TEST_F(StatisAnalyzeDlgTest, GridFollowsThePageSize) {
  auto page = ShowPage<CStatisAnalyzeDlg>();
  // The grid keeps its distance to the edges, so a page of 600 x 200 leaves it 577 x 175.
  page->resize(600, 200);
  EXPECT_EQ(page->Grid()->geometry(), QRect(1, 1, 600 - 23, 200 - 25));
}

// --- CStateRelationDlg and CMyAxisPicBox -----------------------------------

class StateRelationDlgTest : public testing::Test {
 protected:
  StateRelationDlgTest() { EXPECT_TRUE(worked.Test()); }

  static void Mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
    // The event carries both the button that changed and the buttons still held afterwards, which
    // is why a release passes NoButton for the latter. Sending it directly reaches the given
    // widget wherever the real pointer is.
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
  }
  static void Press(QWidget& w, QPoint at) {
    Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  }
  static void Release(QWidget& w, QPoint at) {
    Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }

  CWorkedTrack worked;
};

TEST_F(StateRelationDlgTest, ChartOfTheWorkedTrack) {
  auto page = ShowPage<CStateRelationDlg>(&worked.context);
  CMyAxisPicBox& chart = *page->Chart();
  EXPECT_EQ(chart.geometry(), QRect(11, 11, 816, 312));
  EXPECT_EQ(chart.CurrentLayout().margin, 25);
  SavePicture(*page, "state_relation_empty.png");

  page->ShowTrackChart(worked.track);
  EXPECT_EQ(chart.Model().GetSpan(), 210);
  ASSERT_EQ(chart.Model().GetBands().size(), 4u);
  const QImage picture = chart.grab().toImage();
  // Inside the first sound band (40 to 60 s) and the first shock band (50
  // to 70 s), by the chart's geometry.
  const std::vector<ChartRect> rects = ChartBandRects(chart.CurrentLayout(), chart.Model());
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ChartRect& r = rects[i];
    EXPECT_EQ(QColor(picture.pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2)),
              ColorFromColorRef(r.colour));
  }
  // The loop takes both place and colour from the same rectangles; this line ties the first band
  // to a fixed red.
  EXPECT_EQ(QColor(picture.pixel(rects[0].left + 1, rects[0].top + 1)), QColor(255, 0, 0));
  SavePicture(*page, "state_relation_chart.png");

  SCOPED_TRACE("an untested track leaves the chart; clearing empties it");
  CTrackRecord untested("A-动物 2");
  page->ShowTrackChart(untested);
  EXPECT_EQ(chart.Model().GetBands().size(), 4u);
  page->ClearChart();
  EXPECT_TRUE(chart.Model().GetBands().empty());
  // Clearing removes the bands but leaves the time axis at its 210 seconds.
  EXPECT_EQ(chart.Model().GetSpan(), 210);
}

TEST_F(StateRelationDlgTest, ClickShowsTheTipUntilReleaseOrLeavingTheChart) {
  auto page = ShowPage<CStateRelationDlg>(&worked.context);
  page->ShowTrackChart(worked.track);
  CMyAxisPicBox& chart = *page->Chart();
  const AxisChartLayout layout = chart.CurrentLayout();
  // 100 s into the time axis.
  const int x = static_cast<int>(layout.margin + layout.column_width +
                                 100 * ChartPixelsPerSecond(layout, 210)) + 1;
  const auto expected = ChartClickAt(layout, chart.Model(), x);
  ASSERT_TRUE(expected.has_value());

  Press(chart, QPoint(x, 100));
  EXPECT_TRUE(chart.IsTipVisible());
  EXPECT_EQ(chart.TipText(), QString::fromStdString(expected->tip));
  EXPECT_TRUE(chart.TipText().startsWith(QStringLiteral("当前时间 100.")));
  SavePicture(chart, "state_relation_click.png");
  Release(chart, QPoint(x, 100));
  EXPECT_FALSE(chart.IsTipVisible());

  // This is the chart's left edge, still in the column before the time axis, so there is no time
  // to show.
  Press(chart, QPoint(layout.margin, 100));  // left of the time origin
  EXPECT_FALSE(chart.IsTipVisible());
  Release(chart, QPoint(layout.margin, 100));

  Press(chart, QPoint(x, 100));
  ASSERT_TRUE(chart.IsTipVisible());
  // The move is sent to the page and not to the chart, as happens once the pointer has left the
  // chart.
  Mouse(*page, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(chart.IsTipVisible()) << "moved onto the page's margin";

  Press(chart, QPoint(x, 100));
  ASSERT_TRUE(chart.IsTipVisible());
  page->hide();
  EXPECT_FALSE(chart.IsTipVisible()) << "the page was hidden";
}

TEST_F(StateRelationDlgTest, ATrackWhosePlanIsGoneClearsTheChart) {
  auto page = ShowPage<CStateRelationDlg>(&worked.context);
  page->ShowTrackChart(worked.track);
  // The track still counts as tested, but its plan can no longer be found. Unlike an untested
  // track, which leaves the chart alone, it must not leave the former bands standing.
  worked.context.plans.clear();
  page->ShowTrackChart(worked.track);
  EXPECT_TRUE(page->Chart()->Model().GetBands().empty());
  EXPECT_EQ(page->Chart()->Model().GetStates().GetCount(), 0);
}

TEST(CopyWindowRectToClipboard, PutsThatRectangleOnTheClipboard) {
  QWidget window;
  window.resize(100, 80);
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(10, 200, 30));
  window.setPalette(palette);
  window.show();
  // The numbers are left, top, right and bottom, with the last two outside the rectangle: 60 - 10
  // gives a width of 50 and 50 - 20 a height of 30.
  CopyWindowRectToClipboard(window, 10, 20, 60, 50);
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), QSize(50, 30));
  EXPECT_EQ(QColor(copied.pixel(25, 15)), QColor(10, 200, 30));
}

}  // namespace
