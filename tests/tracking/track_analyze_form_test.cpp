/*
 * Drives the real track page widget and checks its layout, tree, menus, results panel and plan
 * list. The fixture shows the form at a fixed size and processes events, so geometry and
 * visibility are settled before a test starts. Tests act through key presses, mouse clicks, tree
 * signals and hub messages, then read the widgets and, where it matters, the presenter behind
 * them. Tracks added to the fixture's experiment reach the tree once OnExperimentOpened() has run.
 */
#include "tracking/ui/track_analyze_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>

#include "arena/ui/my_video_display_window.h"
#include "tests/support/scripted_ui_prompt.h"
#include "tests/tracking/track_page_fixture.h"
#include "tests/tracking/track_page_gui.h"
#include "tracking/ui/tab_sheet.h"
#include "widgets/message_hub.h"
#include "widgets/tree_ctrl_x.h"

namespace {

class TrackAnalyzeFormTest : public testing::Test, public CTrackPageWorld {
 protected:
  static void SetUpTestSuite() { PrepareProgramLook(); }

  TrackAnalyzeFormTest() {
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
  }

  QTreeWidgetItem* Item(const std::string& name) { return FindTreeItem(*form.Tree(), name); }

  void SavePicture(const char* name) {
    SaveWidgetPicture(form, QStringLiteral(KELVORA_BUILD_DIR), name);
  }

  CScriptedUiPrompt prompt;
  CPromptInstaller installer{prompt};
  CMessageHub hub;
  int experiment_mode = 2;
  int modified_flags = 0;
  bool experiment_started = false;
  bool acquisition_running = false;
  // Members are built in the order written and destroyed in reverse. The form takes the context,
  // the four variables and the hub, so it has to stay last and is the first to go.
  CTrackAnalyzeForm form{context,
                         {},
                         {experiment_mode, modified_flags, experiment_started, acquisition_running},
                         &hub};
};

TEST_F(TrackAnalyzeFormTest, PlacesItsControlsByTheClientSize) {
  const int w = form.width();
  const int h = form.height();
  const int a = static_cast<int>(w * 0.3);
  const int g = static_cast<int>(h * 0.65);
  // For a client area of 1280 by 800, a is 384 and g is 520. A QRect built from two points
  // includes both corners, so the tree runs from x 78 to 378 and is 301 wide.
  EXPECT_EQ(form.Tree()->geometry(), QRect(QPoint(78, 30), QPoint(a - 6, h - 26)));
  EXPECT_EQ(form.Display()->geometry(),
            QRect((w - (a + 2) - 695) / 2 + a + 2, (g - 419) / 2 + 56, 480, 360));
  EXPECT_EQ(form.PictureButton(CTrackAnalyzeForm::kPlay)->geometry(), QRect(a + 2, 30, 27, 25));
  EXPECT_EQ(form.PictureButton(CTrackAnalyzeForm::kStartMenu)->geometry(), QRect(a + 2 + 52, 30, 41, 25));
  EXPECT_EQ(form.PictureButton(CTrackAnalyzeForm::kCopyMenu)->geometry().right(), a + 2 + 26 * 6 + 14 + 26);
  EXPECT_EQ(form.ResultPanel()->geometry(), QRect(QPoint(a + 2, g + 34), QPoint(w - 83, h - 9)));
  EXPECT_EQ(form.Label(1064)->geometry(), QRect(QPoint(w - 211, 70), QPoint(w - 85, 99)));
  EXPECT_EQ(form.Label(1037)->geometry(), QRect(QPoint(w - 120, g - 20), QPoint(w - 86, g - 3)));
  EXPECT_FALSE(form.PictureButton(CTrackAnalyzeForm::kWideButton)->isEnabled());
  EXPECT_EQ(form.PictureButton(CTrackAnalyzeForm::kShowShapes)->toolTip(), QStringLiteral("显示/隐藏平台"));
  EXPECT_EQ(form.PictureButton(CTrackAnalyzeForm::kCopyMenu)->toolTip(), QStringLiteral("保存轨迹数据"));

  // The title font has every character of the page's own texts.
  for (const int id : {1022, 1053, 1054}) {
    const QFontMetrics metrics(form.Label(id)->font());
    for (const char32_t ch : form.Label(id)->text().toStdU32String())
      EXPECT_TRUE(metrics.inFontUcs4(ch)) << id;
  }
}

TEST_F(TrackAnalyzeFormTest, TreeMirrorsTheExperimentAndTheKeyboardSelectsTracks) {
  AddTrack("A-动物 1-1", true);
  AddTrack("A-动物 1-2", false);
  form.OnExperimentOpened();
  QApplication::processEvents();

  EXPECT_EQ(form.Tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* tested = Item("A-动物 1-1");
  ASSERT_NE(tested, nullptr);
  EXPECT_EQ(tested->parent()->text(0), QStringLiteral("A-动物 1"));
  EXPECT_TRUE(tested->parent()->isExpanded());
  EXPECT_EQ(form.Tree()->GetItemFormatState(QStringLiteral("A-动物 1-1")), CTreeCtrlX::kTested);
  EXPECT_EQ(form.Tree()->GetItemFormatState(QStringLiteral("A-动物 1-2")), CTreeCtrlX::kPlain);
  EXPECT_EQ(form.Tree()->currentItem(), form.Tree()->topLevelItem(0));
  EXPECT_EQ(form.Tree()->currentItem()->text(0), QStringLiteral("实验一"));

  // Down from the root: the group, its first animal, then the tested track.
  // The mouse stays away from the tree; the keyboard's item is the one
  // shown.
  form.Tree()->setFocus();
  // Down moves to the next visible item, so three steps reach the track just because the group and
  // the animal were expanded on opening.
  for (int i = 0; i < 3; ++i) QTest::keyClick(form.Tree(), Qt::Key_Down);
  EXPECT_EQ(form.Tree()->currentItem(), tested);
  EXPECT_EQ(form.Presenter().SelectedTrackName(), "A-动物 1-1");
  const cv::Mat& picture = form.Presenter().TrajectoryImage();
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(picture.cols, form.FrameWidth());
  SavePicture("track_page_selected_track.png");

  QTest::keyClick(form.Tree(), Qt::Key_Down);
  EXPECT_EQ(form.Presenter().SelectedTrackName(), "A-动物 1-2");

  // A collapse by the operator is kept when the tree is mirrored again.
  tested->parent()->setExpanded(false);
  // The collapse has to reach the presenter's tree, because that tree is what the widget is filled
  // from again.
  EXPECT_FALSE(form.Presenter().Tree().FindAnimal("A-动物 1")->expanded);
  form.TreeChanged();
  // Looked up by name again, since the pointer from before the mirroring may no longer be valid.
  EXPECT_FALSE(Item("A-动物 1")->isExpanded());
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(TrackAnalyzeFormTest, RightClickPopsUpTheItemsMenu) {
  AddTrack("A-动物 1-1", true);
  form.OnExperimentOpened();
  QApplication::processEvents();
  struct Case {
    const char* item;
    int action;  // in the menu that pops up, or 0 for no menu
    bool enabled;
  };
  // An animal without tracks still gets its menu, with the edit action disabled; a group gets no
  // menu at all.
  const Case cases[] = {{"A-动物 1", CTrackAnalyzeForm::kEditAnimal, true},
                        {"C-动物 1", CTrackAnalyzeForm::kEditAnimal, false},
                        {"A-动物 1-1", CTrackAnalyzeForm::kReplayTrack, true},
                        {"A", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    QTreeWidgetItem* item = Item(c.item);
    ASSERT_NE(item, nullptr);
    const QPoint at = form.Tree()->visualItemRect(item).center();
    // The signal is emitted directly at the item's centre, so the test depends neither on the real
    // mouse nor on how the platform sends context menu events.
    Q_EMIT form.Tree()->customContextMenuRequested(at);
    QApplication::processEvents();
    QMenu* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (c.action == 0) {
      EXPECT_EQ(shown, nullptr);
      continue;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->actions().contains(form.MenuAction(c.action)));
    EXPECT_EQ(form.MenuAction(c.action)->isEnabled(), c.enabled);
    // An open popup would still be the active one in the next case, and the group's check for no
    // menu would fail.
    shown->close();
    QApplication::processEvents();
  }
}

TEST_F(TrackAnalyzeFormTest, ResultsTitleTogglesTheEnlargedPanel) {
  const QRect normal = form.ResultPanel()->geometry();
  QTest::mouseClick(form.Label(1054), Qt::LeftButton);
  // The flag is asked of the class and not of this form, so the second click below also puts it
  // back for forms made later.
  EXPECT_TRUE(CTrackAnalyzeForm::IsResultsPanelExpanded());
  EXPECT_EQ(form.Label(1054)->text(), QStringLiteral("轨迹数据︾"));
  // The panel grows upward: at 800 high its top moves from 554 to 354 while its bottom stays at
  // 791.
  EXPECT_EQ(form.ResultPanel()->geometry().top(), normal.top() - 200);
  EXPECT_EQ(form.ResultPanel()->geometry().bottom(), normal.bottom());
  EXPECT_FALSE(form.Label(1048)->isVisible());
  EXPECT_FALSE(form.ChannelCombo()->isVisible());
  SavePicture("track_page_results_expanded.png");

  QTest::mouseClick(form.Label(1054), Qt::LeftButton);
  EXPECT_FALSE(CTrackAnalyzeForm::IsResultsPanelExpanded());
  EXPECT_EQ(form.Label(1054)->text(), QStringLiteral("轨迹数据︽"));
  EXPECT_EQ(form.ResultPanel()->geometry(), normal);
  EXPECT_TRUE(form.Label(1048)->isVisible());
}

TEST_F(TrackAnalyzeFormTest, PlansChangedLeavesNoPlanChosen) {
  context.plan_names = {"方案1", "方案2"};
  Q_EMIT hub.WM_PLANS_CHANGED();
  EXPECT_EQ(form.PlanCombo()->count(), 2);
  // Qt selects the first item put into an empty combo box, so the refill has to leave the index at
  // -1 explicitly.
  EXPECT_EQ(form.PlanCombo()->currentIndex(), -1);
  form.SelectPlan("方案2");
  EXPECT_EQ(form.PlanCombo()->currentText(), QStringLiteral("方案2"));
  // A name that is not in the list leaves the present choice alone.
  form.SelectPlan("没有");
  EXPECT_EQ(form.PlanCombo()->currentText(), QStringLiteral("方案2"));
  Q_EMIT hub.WM_PLANS_CHANGED();
  // A refill drops the choice even when the names are the same.
  EXPECT_EQ(form.PlanCombo()->currentIndex(), -1);
}

}  // namespace
