// The pieces of the track events view's result panel: the scrollable result
// page, the tab sheet and the start-all dialog.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTest>

#include "tests/support/scripted_ui_prompt.h"
#include "tracking/ui/scroll_dialog.h"
#include "tracking/ui/start_all_dlg.h"
#include "tracking/ui/tab_sheet.h"
#include "widgets/hover_button.h"

namespace {

// A result page built at 300 x 300 with one label at (10, 100).
struct Page : CScrollDialog {
  // The size set here is the one OnInitDialog finds, and it becomes the scroll range of 300. The
  // label serves as a probe: its position shows how far the content has moved.
  Page() {
    resize(300, 300);
    label = new QLabel(QStringLiteral("统计"), this);
    label->move(10, 100);
  }
  QLabel* label;
};

// The page has to be initialised at 300 x 300 before it shrinks, since the range comes from the
// size at initialisation and later resizing changes only the visible part.
struct ScrollPage : testing::Test {
  ScrollPage() {
    // The bar's thickness depends on the widget style, so the expected values are computed from
    // it.
    extent = page.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &page);
    page.show();
    page.OnInitDialog();
    page.resize(100, 100);  // both bars shown, each page 100 - extent
  }
  // triggerAction emits the signal that a user's click on the bar emits, which setValue alone does
  // not.
  void Act(Qt::Orientation bar, QAbstractSlider::SliderAction action) {
    page.Bar(bar)->triggerAction(action);
  }
  int Y() const { return page.label->y(); }

  Page page;
  int extent = 0;
};

// Positions count from 1, so the label stands at y = 100 - (position - 1): position 2 gives 99 and
// position 50 gives 51. The last position is the one where the visible part ends exactly at 300.
// With a bar 16 pixels thick, 84 pixels are visible, the last position is 217 and y is -116.
TEST_F(ScrollPage, ScrollRequestsMoveTheContentByTheChangeOfPosition) {
  ASSERT_TRUE(page.Bar(Qt::Vertical)->isVisible());
  ASSERT_TRUE(page.Bar(Qt::Horizontal)->isVisible());
  const int client = 100 - extent;
  EXPECT_EQ(page.BarInfo(Qt::Vertical).maximum, 300);
  EXPECT_EQ(page.BarInfo(Qt::Vertical).page, client);

  Act(Qt::Vertical, QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(page.ScrollPosition(Qt::Vertical), 2);
  EXPECT_EQ(Y(), 99);
  Act(Qt::Vertical, QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(page.ScrollPosition(Qt::Vertical), 2 + client);
  EXPECT_EQ(Y(), 100 - (1 + client));
  Act(Qt::Vertical, QAbstractSlider::SliderToMaximum);
  const int last = 300 - client + 1;
  EXPECT_EQ(page.ScrollPosition(Qt::Vertical), last);
  EXPECT_EQ(Y(), 100 - (last - 1));
  EXPECT_EQ(page.Bar(Qt::Vertical)->value(), last);
  Act(Qt::Vertical, QAbstractSlider::SliderSingleStepAdd);  // nowhere further
  EXPECT_EQ(page.ScrollPosition(Qt::Vertical), last);

  Act(Qt::Horizontal, QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(page.label->x(), 9);
  // The bars share the page with the label, so a scroll has to move the content without them.
  EXPECT_EQ(page.Bar(Qt::Vertical)->y(), 0) << "the bars stay where they are";

  // Dragging the thumb.
  page.Bar(Qt::Vertical)->setSliderPosition(50);
  EXPECT_EQ(page.ScrollPosition(Qt::Vertical), 50);
  EXPECT_EQ(Y(), 51);

  page.ScrollToTop();
  EXPECT_EQ(page.ScrollPosition(Qt::Vertical), 1);
  EXPECT_EQ(Y(), 100);
}

// A page 100 pixels taller lowers the last position by 100, with a 16 pixel bar from 217 to 117.
// The old position would then lie past the end, so it is cut back and the label moves down with
// it.
TEST_F(ScrollPage, ALargerPagePullsTheContentBackFromTheEnd) {
  Act(Qt::Vertical, QAbstractSlider::SliderToMaximum);
  page.resize(100, 200);
  const int client = 200 - extent;
  const int last = 300 - client + 1;
  EXPECT_EQ(page.ScrollPosition(Qt::Vertical), last);
  EXPECT_EQ(Y(), 100 - (last - 1));
  page.resize(400, 400);  // everything fits: back at the top, no bars
  EXPECT_EQ(page.ScrollPosition(Qt::Vertical), 1);
  EXPECT_EQ(Y(), 100);
  EXPECT_FALSE(page.Bar(Qt::Vertical)->isVisible());
  EXPECT_FALSE(page.Bar(Qt::Horizontal)->isVisible());
}

// A position shared between pages would make the second page move its label by 2 - 50 instead of
// one pixel.
TEST_F(ScrollPage, EachPageKeepsItsOwnPosition) {
  Page other;
  other.show();
  other.OnInitDialog();
  other.resize(100, 100);
  page.Bar(Qt::Vertical)->setSliderPosition(50);
  ASSERT_EQ(page.ScrollPosition(Qt::Vertical), 50);
  other.Bar(Qt::Vertical)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(other.ScrollPosition(Qt::Vertical), 2);
  EXPECT_EQ(other.label->y(), 99) << "one pixel, whatever the other page did";
  EXPECT_EQ(page.ScrollPosition(Qt::Vertical), 50);
  EXPECT_EQ(Y(), 51);
}

TEST(TabSheet, HoldsSixteenPagesAndShowsOneAtATime) {
  CTabSheet sheet;
  sheet.resize(200, 150);
  std::vector<QWidget*> pages;
  // Page 0 is a real result page, which makes the cast further down valid. The last argument is
  // the template id, 300 + i.
  for (int i = 0; i < CTabSheet::kMaxPages; ++i) {
    QWidget* page = i == 0 ? new Page : new QWidget;
    pages.push_back(page);
    ASSERT_TRUE(sheet.AddPage(QStringLiteral("页%1").arg(i), page, 300 + i));
  }
  auto* seventeenth = new QWidget;
  EXPECT_FALSE(sheet.AddPage(QStringLiteral("多"), seventeenth));
  // The sheet did not take the refused page, so the test still has to delete it.
  delete seventeenth;
  EXPECT_EQ(sheet.GetPageCount(), 16);

  // Show is the sheet's own method and show is the one from QWidget.
  sheet.Show();
  sheet.show();
  EXPECT_EQ(sheet.count(), 16);
  EXPECT_TRUE(pages[0]->isVisible());
  EXPECT_FALSE(pages[1]->isVisible());
  auto* result_page = static_cast<Page*>(pages[0]);
  EXPECT_TRUE(result_page->IsInitialised());
  EXPECT_EQ(result_page->BarInfo(Qt::Vertical).maximum, 300) << "initialised at the size it was built with";
  EXPECT_TRUE(result_page->Bar(Qt::Vertical)->isVisible()) << "placed smaller than its content";

  // SetCurrentPage returns the index of the page shown before. For an index outside 0 to 15 it
  // returns -1 and leaves the current page as it was.
  EXPECT_EQ(sheet.SetCurrentPage(-1), -1);
  EXPECT_EQ(sheet.SetCurrentPage(16), -1);
  EXPECT_EQ(sheet.GetCurrentPage(), 0);
  EXPECT_TRUE(pages[0]->isVisible());

  EXPECT_EQ(sheet.SetCurrentPage(2), 0);
  EXPECT_TRUE(pages[2]->isVisible());
  EXPECT_FALSE(pages[0]->isVisible());
  EXPECT_EQ(sheet.SetCurrentPage(1), 2);

  // A click on a tab makes it the current page.
  QTest::mouseClick(sheet.tabBar(), Qt::LeftButton, {}, sheet.tabBar()->tabRect(0).center());
  // The click reaches the tab bar directly, not SetCurrentPage, yet the sheet's own index has to
  // follow.
  EXPECT_EQ(sheet.GetCurrentPage(), 0);
  EXPECT_TRUE(pages[0]->isVisible());
  EXPECT_EQ(sheet.TemplateId(3), 303);
}

// The installer refers to the prompt, so the prompt is declared first and destroyed last. Messages
// of the dialog end up in its log, where the tests read them.
struct StartAll : testing::Test {
  CScriptedUiPrompt prompt;
  CPromptInstaller installer{prompt};
  std::vector<std::string> Items(QListWidget* list) const {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
    return items;
  }
};

// The second argument, the current track, is listed first and not repeated at its old place, the
// third. Moving row 3 up twice brings it to row 1. OK then pairs by position: three channels take
// the first three tracks and the fourth is left out.
TEST_F(StartAll, OkGivesTheChannelsTheFirstTracksAsTheOperatorOrderedThem) {
  CStartAllDlg dialog(CStartAllPairing({"通道1", "通道2", "通道3"}, "2-动物 1-1",
                                       {"1-动物 1-1", "1-动物 2-1", "2-动物 1-1", "2-动物 2-1"}));
  dialog.show();
  EXPECT_EQ(Items(dialog.ChannelList()), (std::vector<std::string>{"通道1", "通道2", "通道3"}));
  EXPECT_EQ(Items(dialog.TrackList()),
            (std::vector<std::string>{"2-动物 1-1", "1-动物 1-1", "1-动物 2-1", "2-动物 2-1"}));
  dialog.TrackList()->setCurrentRow(3);
  dialog.UpButton()->click();
  dialog.UpButton()->click();
  EXPECT_EQ(dialog.TrackList()->currentRow(), 1) << "the moved track stays selected";
  dialog.TrackList()->setCurrentRow(0);
  dialog.UpButton()->click();  // the first: nothing
  dialog.TrackList()->setCurrentRow(3);
  dialog.DownButton()->click();  // the last: nothing
  EXPECT_EQ(Items(dialog.TrackList()),
            (std::vector<std::string>{"2-动物 1-1", "2-动物 2-1", "1-动物 1-1", "1-动物 2-1"}));
  dialog.grab().save(QStringLiteral(KELVORA_BUILD_DIR "/start_all_dlg.png"));
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Result(), (std::vector<std::string>{"2-动物 1-1", "2-动物 2-1", "1-动物 1-1"}));
  EXPECT_TRUE(prompt.log.empty());
}

// Even with the current track a there are two tracks for three channels. OK then gives one
// warning, and the result stays empty so that no channel starts alone.
TEST_F(StartAll, TooFewWaitingTracksKeepTheDialogOpenWithAWarning) {
  CStartAllDlg dialog(CStartAllPairing({"通道1", "通道2", "通道3"}, "a", {"b"}));
  dialog.show();
  dialog.OkButton()->click();
  ASSERT_EQ(prompt.log.size(), 1u);
  EXPECT_EQ(prompt.log[0].caption, "所有通道同时开始");
  EXPECT_EQ(prompt.log[0].text, "当前待测轨迹数目小于总通道数目 请执行添加新轨迹操作");
  EXPECT_EQ(prompt.log[0].icon, PromptIcon::Warning);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.Result().empty());
}

}  // namespace
