// The data management page and the list options dialog as widgets, on
// Qt's offscreen platform: the layout, the grid as the model gives it, the
// commands, and the dialog's check boxes under mouse and keyboard. The
// pictures of both land in the build folder.

#include "tracking/ui/data_management.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>
#include <string>
#include <vector>

#include "app/ui/kelvora_app.h"
#include "model/platform_change_flags.h"
#include "model/ruler_element.h"
#include "storage/platform_manager.h"
#include "tests/support/scripted_ui_prompt.h"
#include "tests/tracking/check_box_click.h"
#include "tests/tracking/data_page_fixture.h"
#include "tests/tracking/track_page_fixture.h"
#include "tracking/ui/list_option_dlg.h"
#include "widgets/caption_group_box.h"
#include "widgets/color_ref.h"
#include "widgets/grid_ctrl.h"
#include "widgets/hover_button.h"
#include "widgets/message_hub.h"
#include "widgets/shared_resources.h"
#include "widgets/tree_ctrl_x.h"

namespace {

using Names = std::vector<std::string>;

// Pending layout and paint events run first so that the grab sees the widget in its final shape.
// The ASSERT returns from this helper only: a picture that can't be written marks the test as
// failed, but the calling test goes on.
void SavePicture(QWidget& widget, const char* name) {
  QApplication::processEvents();
  const QString path = QStringLiteral(KELVORA_BUILD_DIR "/%1").arg(QLatin1String(name));
  ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
}

// The track page's tree of the world's experiment.
void FillTree(CTrackTree& tree, const CTrackManager& tracks, const CAnimalGroupSet& groups) {
  // The levels are root, group, animal, track. The dialog tests rely on this shape:
  // children[0]->children[0] of the root is the first animal of group A. Track names are read from
  // the manager at this moment, so the tracks must exist before the tree is filled.
  CTrackTree::Node* root = tree.InsertRoot("恐惧记忆实验");
  for (int g = 0; g < groups.GetGroupCount(); ++g) {
    const AnimalGroupRecord* group = groups.GetGroupAt(g);
    CTrackTree::Node* group_item = tree.Insert(root, group->name);
    // Animals are numbered from 1, so the loop includes animal_count: group A with a count of 2
    // gives "A-动物 1" and "A-动物 2".
    for (int n = 1; n <= group->animal_count; ++n) {
      const std::string animal = CAnimalGroupSet::AnimalName(group->name, n);
      CTrackTree::Node* animal_item = tree.Insert(group_item, animal);
      for (const std::string& name : tracks.GetTrackNamesOfMouse(animal)) tree.Insert(animal_item, name);
    }
  }
}

// The page is a member, so it is built before the constructor body fills the context. Tests may
// change context, acquiring or the tree afterwards and the page sees the new values on its next
// command.
class DataManagementPageTest : public testing::Test {
 protected:
  // Runs before the first fixture of a suite builds its page. ListOptionDlgTest inherits it, so
  // both calls happen again for that suite in the same process.
  static void SetUpTestSuite() {
    ChooseProgramFont();
    CreateSharedGdiResources();
  }

  DataManagementPageTest() {
    // Two fields give the grid its columns 7 and 8, in this order, and bring it to 21 columns. The
    // values passed to SetGroup below follow the same order: "25.5" for the first field, "C57" for
    // the second.
    world.platform.AddAnimalField("体重", CAnimalField::kNumeric, "g", "");
    world.platform.AddAnimalField("品系", CAnimalField::kText, "", "");
    world.channel->SetRuler(CCountedPtr<CRulerElement>(new CRulerElement("Ruler", 10, 110, 20)));
    world.groups.SetGroup(0, "A", 2, {"25.5", "C57"});
    // The flag tells whether the track has been tested. Three tracks are, so the grid lists three
    // data rows; A-动物 2-1 is not and gets no row, though it still counts in the export row count.
    world.AddTrack("A-动物 1-1", true);
    world.AddTrack("A-动物 1-2", true);
    world.AddTrack("A-动物 2-1", false);
    world.AddTrack("C-动物 1-1", true);
    for (const char* name : {"A-动物 1-1", "A-动物 1-2", "C-动物 1-1"}) {
      CTrackRecord* track = world.manager.FindTrack(name);
      track->SetTrackDate("2026-12-26 19:30:00");
      // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return from the function
      // and can't be used in a constructor.
      EXPECT_TRUE(world.manager.SaveTrack(*track));
    }
    context.tracks = &world.manager;
    context.platforms = &platforms;
    context.platform = &world.platform;
    context.groups = &world.groups;
    context.user_folder = world.db.folder().path();
    context.experiment_name = "恐惧记忆实验";
    FillTree(tree, world.manager, world.groups);
    // This size gives the grid a height of 559 - 31 = 528 pixels, which is 33 rows of 16.
    page.resize(1200, 560);
    page.show();
    QApplication::processEvents();
    // The fields were added after the page was built, so the column headings must be brought up to
    // date. This leaves headings only; a test that needs data rows emits WM_RESULTS_CHANGED or
    // WM_EXPERIMENT_OPENED itself.
    Q_EMIT hub.WM_FIELD_COLUMNS_CHANGED(-1);
  }

  QString Cell(int r, int c) const { return page.Grid()->GetItemText(r, c); }

  CTrackPageWorld world;
  // Declared after world, whose database connection it takes, and so destroyed before it.
  CPlatformManager platforms{world.db.connection()};
  FakeDataContext context;
  CTrackTree tree;
  CScriptedUiPrompt prompt;
  CPromptInstaller installer{prompt};
  CMessageHub hub;
  int platform_bits = 0;
  bool acquiring = false;
  std::vector<std::chrono::milliseconds> waits;
  // Declared last because its arguments refer to the members above; it is also destroyed first,
  // while they still exist. The last function records each wait instead of sleeping, so a refresh
  // costs the tests no time and its waits can be counted.
  CDataManagement page{context,
                       {platform_bits, acquiring},
                       &hub,
                       [this] { return &tree; },
                       [this](std::chrono::milliseconds d) { waits.push_back(d); }};
};

TEST_F(DataManagementPageTest, PlacesItsControlsByTheClientSize) {
  const int w = page.width();
  const int h = page.height();
  // 324 for the page's width of 1200, so the grid starts at x = 327 and the buttons end at 304.
  const int a = static_cast<int>(w * 0.27);
  // Right and bottom are exclusive here, while QRect built from two points includes both corners,
  // hence the - 1. For example, edges(1, 1, 75, 559) is 74 pixels wide.
  const auto edges = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };
  EXPECT_EQ(page.Label(CDataManagement::kStrip)->geometry(), edges(1, 1, 75, h - 1));
  EXPECT_EQ(page.Label(CDataManagement::kTitle)->geometry(), edges(76, 1, w - 1, 30));
  EXPECT_EQ(page.GroupBox()->geometry(), edges(75, 25, a - 5, h - 2));
  EXPECT_EQ(page.Label(CDataManagement::kPanelTitle)->geometry(), edges(78, 35, a - 8, 65));
  // Each button holds its picture and its words.
  EXPECT_EQ(page.Button(CDataManagement::kRefreshButton)->geometry(), edges(85, 65, a - 20, 85));
  EXPECT_EQ(page.Button(CDataManagement::kListButton)->geometry(), edges(85, 100, a - 20, 120));
  EXPECT_EQ(page.Button(CDataManagement::kExportButton)->geometry(), edges(85, 135, a - 20, 155));
  ASSERT_NE(page.Grid(), nullptr);
  EXPECT_EQ(page.Grid()->geometry(), edges(a + 3, 31, w - 1, h - 1));
  EXPECT_EQ(page.Grid()->property("controlId").toInt(), CDataManagement::kGridId);
  EXPECT_EQ(page.Button(CDataManagement::kRefreshButton)->text(), "刷新实验结果");
  EXPECT_EQ(page.Button(CDataManagement::kListButton)->text(), "轨迹显示选项");
  EXPECT_EQ(page.Button(CDataManagement::kExportButton)->text(), "导出数据至表格");
  EXPECT_EQ(page.GroupBox()->FrameStyle(), CCaptionGroupBox::kSingleLine);
  for (int id : {CDataManagement::kRefreshButton, CDataManagement::kListButton, CDataManagement::kExportButton})
    EXPECT_FALSE(page.Button(id)->icon().isNull()) << id;

  // A larger page moves the grid and fills its height with rows, keeping
  // what it lists.
  Q_EMIT hub.WM_EXPERIMENT_OPENED();
  page.resize(1400, 800);
  QApplication::processEvents();
  EXPECT_EQ(page.Grid()->geometry(), edges(static_cast<int>(1400 * 0.27) + 3, 31, 1399, 799));
  // 768 / 16 = 48 rows, up from 33 at the first size.
  EXPECT_EQ(page.Grid()->rowCount(), (799 - 31) / 16);
  EXPECT_EQ(page.Grid()->GetItemText(3, 3), "A-动物 1-2");
  EXPECT_EQ(page.Grid()->rowSpan(0, 0), 2);
}

TEST_F(DataManagementPageTest, APageFirstLaidOutBeforeItHasASizeShowsItsEmptyGrid) {
  // As the main frame makes it: a page of the tab window, laid out once at
  // Qt's default child size, shown later at its real size, with no track
  // and no platform yet (File > New).
  context.tracks = nullptr;
  context.platform = nullptr;
  QWidget frame;
  // The frame is the parent and must be declared first: the page is then destroyed before it and
  // leaves its child list. In the other order the frame would delete a page that lives on the
  // stack.
  CDataManagement later_page{context, {platform_bits, acquiring}, &hub, {}, {}, &frame};
  // Qt gives a child 100 by 30 pixels by default, so the grid's height would be 29 - 31 = -2, and
  // no grid is made for that.
  EXPECT_EQ(later_page.Grid(), nullptr);
  frame.resize(1200, 560);
  later_page.setGeometry(0, 0, 1200, 560);
  frame.show();
  QApplication::processEvents();
  CGridCtrl* grid = later_page.Grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->rowCount(), later_page.GridRect().height() / 16);
  EXPECT_EQ(grid->GetItemText(0, 0), "序号");
  EXPECT_EQ(grid->GetItemText(1, 1), "实验名称");
  EXPECT_EQ(grid->GetItemText(0, 7), "路程信息");
  SavePicture(later_page, "data_management_page_after_new.png");
}

TEST_F(DataManagementPageTest, TheGridShowsTheModel) {
  Q_EMIT hub.WM_RESULTS_CHANGED();
  CGridCtrl* grid = page.Grid();
  ASSERT_NE(grid, nullptr);
  const CResultGrid& model = page.Presenter().Grid();
  // The sizes are asserted before the cells are compared, so the loops below stay within both
  // grids.
  ASSERT_EQ(grid->rowCount(), model.RowCount());
  ASSERT_EQ(grid->columnCount(), 21);
  // As many rows as the grid's height holds, one per 16 pixels.
  EXPECT_EQ(grid->rowCount(), page.GridRect().height() / 16);
  // Two heading rows and all four tracks, the untested one included, although only rows 2 to 4
  // hold data.
  EXPECT_EQ(grid->GetExportRowCount(), 6);
  for (int r = 0; r < model.RowCount(); ++r)
    for (int c = 0; c < model.ColumnCount(); ++c)
      ASSERT_EQ(Cell(r, c).toStdString(), model.Text(r, c)) << r << "," << c;
  EXPECT_EQ(Cell(1, 7), "体重(g)");
  EXPECT_EQ(Cell(1, 8), "品系");
  EXPECT_EQ(Cell(2, 7), "25.5");
  EXPECT_EQ(Cell(2, 1), "恐惧记忆实验");
  EXPECT_EQ(Cell(4, 3), "C-动物 1-1");
  EXPECT_EQ(Cell(5, 3), "");

  EXPECT_EQ(grid->rowSpan(0, 0), 2);
  // The top headings are merged: column 1 covers 1 to 6, column 7 covers the two field columns,
  // and column 18 covers 18 to 20. With another number of fields, everything from column 9 on
  // would shift.
  EXPECT_EQ(grid->columnSpan(0, 1), 6);
  EXPECT_EQ(grid->columnSpan(0, 7), 2);
  EXPECT_EQ(grid->columnSpan(0, 18), 3);
  EXPECT_EQ(grid->columnWidth(6), 140);
  EXPECT_EQ(grid->columnWidth(10), 80);
  EXPECT_EQ(grid->rowHeight(0), 23);
  EXPECT_EQ(grid->rowHeight(1), 15);
  EXPECT_EQ(grid->rowHeight(3), 15);
  // The colour has equal red and blue parts, so this check would not notice the two being swapped.
  EXPECT_EQ(grid->item(1, 3)->background().color(), ColorFromColorRef(0xB4FFB4));
  EXPECT_EQ(grid->item(2, 3)->background().style(), Qt::NoBrush);
  EXPECT_EQ(grid->item(3, 9)->textAlignment(), Qt::AlignCenter);
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(grid->dragEnabled());
  SavePicture(page, "data_management_page.png");
}

TEST_F(DataManagementPageTest, CommandsRunThroughTheButtons) {
  Q_EMIT hub.WM_RESULTS_CHANGED();
  QSignalSpy progress_spy(&hub, &CMessageHub::WM_SET_PROGRESS);

  // Refused while a test runs. A click on the words runs the command as
  // one on the picture does.
  acquiring = true;
  const QPoint words(150, 75);  // on "刷新实验结果"
  // The click goes to whichever widget lies on top at that point, with the point mapped to its
  // coordinates. A label covering the button's words would therefore receive it, as it would from
  // a real mouse.
  QWidget* under_words = page.childAt(words);
  ASSERT_NE(under_words, nullptr);
  QTest::mouseClick(under_words, Qt::LeftButton, {}, under_words->mapFrom(&page, words));
  QTest::mouseClick(page.Button(CDataManagement::kListButton), Qt::LeftButton, {}, QPoint(10, 10));
  // The list button is refused with the refresh caption and text too, so the same entry appears
  // twice.
  EXPECT_EQ(prompt.Transcript(), (Names{"刷新指标|正在采集分析数据,此时不能刷新指标",
                                        "刷新指标|正在采集分析数据,此时不能刷新指标"}));
  acquiring = false;
  prompt.log.clear();

  // A refresh reports its progress through the hub.
  QTest::mouseClick(page.Button(CDataManagement::kRefreshButton), Qt::LeftButton);
  // Ten reports from 0 to 90 in steps of 10, then a final 0 that resets the bar: index 9 holds 90
  // and index 10 holds 0.
  ASSERT_EQ(progress_spy.count(), 11);
  EXPECT_EQ(progress_spy.at(9).at(0).toInt(), 90);
  EXPECT_EQ(progress_spy.at(10).at(0).toInt(), 0);
  // Ten waits go with the progress steps and one follows each of the three tested tracks. The
  // refused click added none.
  EXPECT_EQ(waits.size(), 10u + 3u);
  EXPECT_EQ(Cell(4, 3), "C-动物 1-1");
  EXPECT_TRUE(prompt.log.empty());

  // List options: the dialog copies the track page's tree; unchecking A's
  // first animal leaves A-动物 2-1 (untested) and C-动物 1-1.
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    auto& options = dynamic_cast<CListOptionDlg&>(dialog);
    EXPECT_EQ(options.windowTitle(), "列表选项");
    CListOptionTree& model = options.Model();
    ASSERT_NE(model.Root(), nullptr);
    model.ClickCheckBox(model.Root()->children[0]->children[0].get());
    QTest::mouseClick(options.OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(page.Button(CDataManagement::kListButton), Qt::LeftButton);
  EXPECT_EQ(Cell(2, 3), "C-动物 1-1");
  EXPECT_EQ(Cell(3, 3), "");
  // Numbering counts the listed rows, so C's track, formerly number 3, is now number 1.
  EXPECT_EQ(Cell(2, 0), "1");

  // Cancel leaves the grid as it was.
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    QTest::mouseClick(dynamic_cast<CListOptionDlg&>(dialog).CancelButton(), Qt::LeftButton);
  });
  QTest::mouseClick(page.Button(CDataManagement::kListButton), Qt::LeftButton);
  EXPECT_EQ(Cell(2, 3), "C-动物 1-1");

  // Export.
  const auto path = world.db.folder() / "导出.xls";
  prompt.file_answers.push_back(path);
  QTest::mouseClick(page.Button(CDataManagement::kExportButton), Qt::LeftButton);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(prompt.Transcript().back(), "导出指标|表格导出成功");
}

// --- the list options dialog -----------------------------------------------------

class ListOptionDlgTest : public DataManagementPageTest {
 protected:
  // The match is exact and covers all levels, so "A" finds the group and not its animals. A text
  // that isn't in the tree gives null, which the callers use without a check.
  QTreeWidgetItem* Item(const char* text) {
    const auto found = dialog.Tree()->findItems(QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  // The leading :: is needed: this member hides the free function of the same name.
  QPoint CheckBoxCentre(QTreeWidgetItem* item) { return ::CheckBoxCentre(*dialog.Tree(), item); }
  // Item views take mouse input on their viewport, and item rectangles are in its coordinates too.
  void Click(QPoint at) { QTest::mouseClick(dialog.Tree()->viewport(), Qt::LeftButton, {}, at); }
  Names Checked() {
    Names names;
    for (QTreeWidgetItemIterator it(dialog.Tree()); *it != nullptr; ++it)
      if ((*it)->checkState(0) == Qt::Checked) names.push_back((*it)->text(0).toStdString());
    return names;
  }

  // Initialised after the base class constructor has run, so the tree is already filled when the
  // dialog reads it.
  CListOptionDlg dialog{&tree};
};

TEST_F(ListOptionDlgTest, ShowsTheTrackTreeAllChecked) {
  dialog.resize(340, 420);
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(dialog.windowTitle(), "列表选项");
  EXPECT_EQ(dialog.findChild<QLabel*>("prompt")->text(), "请选择在列表中显示的实验/动物/轨迹项目");
  EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 1);
  // Count covers every node, so the root, groups and animals must be checked as well as the
  // tracks.
  EXPECT_EQ(Checked().size(), static_cast<std::size_t>(tree.Count()));
  EXPECT_EQ(dialog.Tree()->currentItem(), dialog.Tree()->topLevelItem(0));
  EXPECT_TRUE(Item("A-动物 1")->isExpanded());
  EXPECT_FALSE(dialog.windowIcon().isNull());
  // Nothing can be renamed.
  EXPECT_EQ(dialog.Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(Item("A-动物 1-1")->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(dialog.OkButton()->text(), "确定");
  EXPECT_EQ(dialog.CancelButton()->text(), "取消");
  SavePicture(dialog, "list_option_dialog.png");
}

TEST_F(ListOptionDlgTest, AMouseClickOnACheckBoxSetsTheBranchTheSpaceBarOneItem) {
  dialog.resize(340, 420);
  dialog.show();
  QApplication::processEvents();

  // A click on the text selects the item and checks nothing.
  Click(dialog.Tree()->visualItemRect(Item("A-动物 1")).center());
  EXPECT_EQ(dialog.Tree()->currentItem(), Item("A-动物 1"));
  EXPECT_EQ(Item("A-动物 1")->checkState(0), Qt::Checked);

  // A click on the animal's check box unchecks it and its tracks.
  Click(CheckBoxCentre(Item("A-动物 1")));
  EXPECT_EQ(Item("A-动物 1")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(Item("A-动物 1-1")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(Item("A-动物 1-2")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(Item("A-动物 2")->checkState(0), Qt::Checked);

  // The space bar on the group changes the group alone.
  dialog.Tree()->setCurrentItem(Item("A"));
  // Keys go to the tree itself, not to the viewport, and act on the current item.
  QTest::keyClick(dialog.Tree(), Qt::Key_Space);
  EXPECT_EQ(Item("A")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(Item("A-动物 2")->checkState(0), Qt::Checked);
  EXPECT_EQ(Item("A-动物 2-1")->checkState(0), Qt::Checked);

  // A click on the group's check box, unchecked now, checks the whole group.
  Click(CheckBoxCentre(Item("A")));
  for (const char* text : {"A", "A-动物 1", "A-动物 1-1", "A-动物 1-2", "A-动物 2", "A-动物 2-1"})
    EXPECT_EQ(Item(text)->checkState(0), Qt::Checked) << text;

  // C is still checked, so this click clears its whole branch and C-动物 1-1 drops out of the
  // choice. The result names tracks only, without groups or animals, and includes the untested
  // A-动物 2-1: leaving that out is up to the grid.
  Click(CheckBoxCentre(Item("C")));
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetChosenTracks(), (Names{"A-动物 1-1", "A-动物 1-2", "A-动物 2-1"}));
}

TEST_F(ListOptionDlgTest, WithoutATrackTreeTheDialogIsEmpty) {
  // A null tree is accepted: the dialog has not even a root item, and accepting it yields an empty
  // choice.
  CListOptionDlg empty(nullptr);
  EXPECT_EQ(empty.Tree()->topLevelItemCount(), 0);
  empty.accept();
  EXPECT_TRUE(empty.GetChosenTracks().empty());
}

}  // namespace
