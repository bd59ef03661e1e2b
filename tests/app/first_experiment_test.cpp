// A first experiment as a new user runs it, through the program's own
// start-up, login and pages, offscreen: from an empty program folder,
// register and log in, name an experiment with two groups, make a platform
// on the generated demo video with a channel over each animal and an
// animal attribute, make a plan, add a track per animal, test both channels
// at once, then refresh, choose and export the results on the data
// management page; close the program, start it again, open the experiment
// and find every track, index and attribute back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/kelvora_app.h"
#include "app/ui/main_frame.h"
#include "arena/ui/expr_platform.h"
#include "arena/ui/my_tree_ctrl.h"
#include "arena/ui/my_video_display_window.h"
#include "arena/ui/platform_pages.h"
#include "base/legacy_text.h"
#include "experiment/ui/new_expr_form.h"
#include "model/animal_group_set.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "plans/ui/io_plan_form.h"
#include "program/globals.h"
#include "program/program_objects.h"
#include "stimulus/stimulus_plan.h"
#include "storage/plan_collection.h"
#include "tests/support/demo_video.h"
#include "tests/support/scripted_ui_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/typed_text.h"
#include "tests/tracking/check_box_click.h"
#include "tests/tracking/track_page_gui.h"
#include "tests/xls/xlrd_reader.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"
#include "tracking/ui/add_track_dlg.h"
#include "tracking/ui/data_management.h"
#include "tracking/ui/list_option_dlg.h"
#include "tracking/ui/start_all_dlg.h"
#include "tracking/ui/statis_analyze_dlg.h"
#include "tracking/ui/track_analyze_form.h"
#include "widgets/grid_ctrl.h"
#include "widgets/hover_button.h"
#include "widgets/tree_ctrl_x.h"
#include "xls/compound_file.h"

namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

constexpr int kFps = 15;
constexpr int kVideoSeconds = 36;
// The plan: 30 s with a sound from 10 to 20 s, once, after 2 s of
// adaptation: each test lasts 32 s.
constexpr int kAdaptSeconds = 2;

QString Q(const char* text) { return QString::fromUtf8(text); }

void Click(QWidget& parent, const char* name) {
  auto* button = parent.findChild<QPushButton*>(QLatin1String(name));
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

void Type(QWidget& parent, const char* name, const QString& text) {
  auto* edit = parent.findChild<QLineEdit*>(QLatin1String(name));
  ASSERT_NE(edit, nullptr) << name;
  edit->setText(text);
}

// Replaces a line edit's text by typing, then Return.
void Retype(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// A press on `from`, a move and a release on `to`, as a drag with the mouse.
void Drag(QWidget* widget, QPoint from, QPoint to) {
  QTest::mousePress(widget, Qt::LeftButton, {}, from);
  QTest::mouseMove(widget, (from + to) / 2);
  QTest::mouseMove(widget, to);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

class FirstExperiment : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(XlrdUnavailableReason(), ""); }

  FirstExperiment() : installer(prompt) {
    // A program folder that does not exist yet: start-up makes it and copies
    // the template beside the executable into it.
    setenv("KELVORA_HOME", program_folder.c_str(), 1);
    ResetRunState();
    video = files.path() / "demo.avi";
    EXPECT_TRUE(SDemoVideo::Write(video.string(), kVideoSeconds, kFps));
  }
  ~FirstExperiment() override {
    Quit();
    unsetenv("KELVORA_HOME");
  }

  static void ResetRunState() {
    g_nExperimentMode = 0;
    g_nModifiedFlags = 0;
    g_nPlatformModifiedFlags = 0;
    g_bExperimentStarted = false;
    g_bAcquisitionRunning = false;
    g_strUserName.clear();
    g_strUserDir.clear();
  }

  // Starts the program; the login dialog registers the user first when
  // asked, then logs in.
  CMainFrame& Start(bool register_first) {
    prompt.dialog_scripts.push_back([register_first](QDialog& login) {
      if (register_first) Click(login, "register");
      Type(login, "password", QStringLiteral("pw1"));
      Click(login, "login");
    });
    if (register_first) {
      prompt.dialog_scripts.push_back([](QDialog& reg) {
        Type(reg, "name", QStringLiteral("研究员"));
        Type(reg, "password", QStringLiteral("pw1"));
        Type(reg, "confirmation", QStringLiteral("pw1"));
        Click(reg, "ok");
      });
    }
    app = std::make_unique<CKelvoraApp>();
    app->hash_iterations = 1000;
    app->open_self_test = false;  // it would open the machine's serial port
    EXPECT_TRUE(app->InitInstance());
    EXPECT_NE(app->MainFrame(), nullptr);
    return *app->MainFrame();
  }

  // Ends the program as its shutdown does.
  void Quit() {
    if (!app) return;
    app->ExitInstance();
    app.reset();
    ResetRunState();
  }

  static CNewExprForm& InfoPage() { return *dynamic_cast<CNewExprForm*>(g_pInfoPage); }
  static CExprPlatform& PlatformPage() { return *dynamic_cast<CExprPlatform*>(g_pPlatformPage); }
  static CIOPlanForm& PlanPage() { return *dynamic_cast<CIOPlanForm*>(g_pPlanPage); }
  static CTrackAnalyzeForm& TrackPage() { return *dynamic_cast<CTrackAnalyzeForm*>(g_pTrackPage); }
  static CDataManagement& DataPage() { return *dynamic_cast<CDataManagement*>(g_pDataPage); }

  QTreeWidgetItem* PlatformChild(QTreeWidgetItem* parent, const char* text) {
    return PlatformPage().Tree()->FindChildByText(parent, Q(text));
  }
  template <typename Page>
  Page* PlatformPageOf(QTreeWidgetItem* item) {
    return qobject_cast<Page*>(PlatformPage().Tree()->FindPage(item));
  }

  // A right click on a track page item, then the entry of its menu.
  void RunTrackItemCommand(const std::string& item_text, int command) {
    CTrackAnalyzeForm& form = TrackPage();
    QTreeWidgetItem* item = FindTreeItem(*form.Tree(), item_text);
    ASSERT_NE(item, nullptr) << item_text;
    Q_EMIT form.Tree()->customContextMenuRequested(form.Tree()->visualItemRect(item).center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* action = form.MenuAction(command);
    ASSERT_TRUE(menu->actions().contains(action));
    menu->close();
    action->trigger();
  }

  // The data rows of the data management page's grid as the operator sees
  // them, up to the first empty row.
  static std::vector<Texts> ShownRows() {
    std::vector<Texts> rows;
    CGridCtrl* grid = DataPage().Grid();
    for (int r = 2; r < grid->rowCount() && !grid->GetItemText(r, 3).isEmpty(); ++r) {
      Texts row;
      for (int c = 0; c < grid->columnCount(); ++c) row.push_back(grid->GetItemText(r, c).toStdString());
      rows.push_back(row);
    }
    return rows;
  }

  void Picture(QWidget& widget, const char* name) {
    SaveWidgetPicture(widget, QStringLiteral(KELVORA_BUILD_DIR), name);
  }

  CTempDir home;
  const fs::path program_folder = home.path() / "kelvora";
  CTempDir files;
  fs::path video;
  CScriptedUiPrompt prompt;
  CPromptInstaller installer;
  std::unique_ptr<CKelvoraApp> app;
};

TEST_F(FirstExperiment, FromAnEmptyProgramFolderToResultsThatComeBack) {
  ASSERT_FALSE(fs::exists(program_folder));
  CMainFrame& frame = Start(true);
  ASSERT_TRUE(fs::exists(program_folder / "Kelvora.mdb"));
  EXPECT_EQ(g_strUserName, "研究员");

  // --- 实验设计: a new experiment, its name and two groups of one animal.
  frame.OnNew();
  ASSERT_TRUE(frame.IsPageEnabled(kInfoPage));
  frame.OnTabChanged(kInfoPage);
  TypeText(InfoPage().NameEdit(), Q("恐惧记忆实验"));
  ASSERT_NE(g_pCurExperiment, nullptr);
  EXPECT_EQ(g_pCurExperiment->GetName(), "恐惧记忆实验");
  auto edit_group_cell = [](int row, int column, const char* text) {
    InfoPage().Grid()->EndCellEdit(row, column, Q(text));
    QApplication::processEvents();
  };
  edit_group_cell(1, 1, "对照组");
  edit_group_cell(1, 2, "1");
  edit_group_cell(2, 1, "条件组");
  edit_group_cell(2, 2, "1");
  ASSERT_NE(g_pAnimalGroupSet, nullptr);
  ASSERT_EQ(g_pAnimalGroupSet->GetGroupCount(), 2)
      << InfoPage().Grid()->rowCount() << " rows, " << InfoPage().size().width() << "x"
      << InfoPage().size().height() << testing::PrintToString(prompt.Transcript());

  // --- 实验设置: a platform on the demo video, two channels, one attribute.
  frame.OnTabChanged(kPlatformPage);
  CExprPlatform& platform_page = PlatformPage();
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("name"))->setText(Q("恐惧箱"));
    Click(dialog, "ok");
  });
  platform_page.Button(1017)->click();
  ASSERT_NE(g_pCurPlatform, nullptr);
  auto* source = PlatformPageOf<CVideoSourceDlg>(PlatformChild(platform_page.RootItem(), "视频源"));
  ASSERT_NE(source, nullptr);
  prompt.file_answers.push_back(video);
  Q_EMIT source->SourceList()->activated(source->SourceList()->count() - 1);
  ASSERT_EQ(platform_page.Presenter().GetSourceKind(), CExprPlatformPresenter::kFileSource);
  EXPECT_EQ(g_pCurPlatform->VideoSourceType, 1);
  EXPECT_EQ(g_pCurPlatform->VideoWidth, SDemoVideo::kWidth);

  // A channel over each half: enabled on its page, its region dragged by
  // its corners on the video (shown at its own size).
  struct Region {
    const char* channel;
    QPoint top_left, bottom_right;
  };
  const Region regions[] = {{"通道1", {8, 8}, {312, 472}}, {"通道2", {328, 8}, {632, 472}}};
  for (const Region& region : regions) {
    SCOPED_TRACE(region.channel);
    QTreeWidgetItem* channel_item = platform_page.ChannelItem(Q(region.channel));
    PlatformPageOf<CChannelDiscriptionDlg>(channel_item)->CheckBox()->click();
    platform_page.Tree()->setCurrentItem(PlatformChild(channel_item, "平台轮廓图"));
    // A new channel's region is (100, 100) to (200, 200).
    Drag(platform_page.Display(), {200, 200}, region.bottom_right);
    Drag(platform_page.Display(), {100, 100}, region.top_left);
    CCountedPtr<CChannel> channel;
    ASSERT_TRUE(g_pCurPlatform->FindChannel(region.channel, channel));
    const auto* rect = dynamic_cast<const CRectRegionShape*>(channel->GetShape().Get());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetLeft(), region.top_left.x());
    EXPECT_EQ(rect->GetTop(), region.top_left.y());
    EXPECT_EQ(rect->GetLeft() + rect->GetWidth(), region.bottom_right.x());
    EXPECT_EQ(rect->GetTop() + rect->GetHeight(), region.bottom_right.y());
  }
  ASSERT_EQ(g_pCurPlatform->GetChannelCount(), 2);

  // The attribute "体重" in grams, from the menu of "动物属性".
  platform_page.SetMenuRunner([](QMenu& menu, const QPoint&) { return menu.actions().value(0); });
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    Type(dialog, "name", Q("体重"));
    Type(dialog, "unit", QStringLiteral("g"));
    Click(dialog, "ok");
  });
  QTreeWidgetItem* fields = platform_page.FieldsItem();
  platform_page.Tree()->scrollToItem(fields);
  QTest::mouseClick(platform_page.Tree()->viewport(), Qt::RightButton, {},
                    platform_page.Tree()->visualItemRect(fields).center());
  ASSERT_EQ(g_pCurPlatform->GetAnimalFieldCount(), 1);

  // Back on the information page: each animal's weight.
  frame.OnTabChanged(kInfoPage);
  ASSERT_EQ(InfoPage().Grid()->columnCount(), 4);
  edit_group_cell(1, 3, "25");
  edit_group_cell(2, 3, "27");

  // --- 刺激方案: one period of 30 s with a sound from 10 s to 20 s.
  frame.OnTabChanged(kPlanPage);
  CIOPlanForm& plan_page = PlanPage();
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    Type(dialog, "name", Q("声音方案"));
    Click(dialog, "ok");
  });
  Click(plan_page, "new_plan");
  Retype(plan_page.findChild<QLineEdit*>(QStringLiteral("period")), QStringLiteral("30"));
  Retype(plan_page.findChild<QLineEdit*>(QStringLiteral("count")), QStringLiteral("1"));
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    Type(dialog, "field0", QStringLiteral("10"));
    Type(dialog, "field1", QStringLiteral("10"));
    Click(dialog, "ok");
  });
  Click(plan_page, "kind0");
  ASSERT_TRUE(g_pPlanLibrary->HasPlan("声音方案"));
  // Saving tells the track page about the plan.
  prompt.yes_no_answers.push_back(true);
  Click(plan_page, "save_plan");
  EXPECT_EQ(prompt.Transcript().back(), "刺激方案|方案声音方案保存成功");

  // --- 采集分析: a track per animal, then both channels at once.
  frame.OnTabChanged(kTrackPage);
  CTrackAnalyzeForm& track_page = TrackPage();
  for (const char* animal : {"对照组-动物 1", "条件组-动物 1"}) {
    prompt.dialog_scripts.push_back([](QDialog& dialog) { dynamic_cast<CAddTrackDlg&>(dialog).accept(); });
    RunTrackItemCommand(animal, CTrackAnalyzeForm::kAddTrack);
  }
  ASSERT_NE(g_pTrackManager->FindTrack("对照组-动物 1-1"), nullptr);
  ASSERT_NE(g_pTrackManager->FindTrack("条件组-动物 1-1"), nullptr);
  EXPECT_TRUE(g_bExperimentStarted);

  const int plan_index = track_page.PlanCombo()->findText(Q("声音方案"));
  ASSERT_GE(plan_index, 0) << "the plan page told the track page";
  track_page.PlanCombo()->setCurrentIndex(plan_index);
  track_page.AdaptEdit()->selectAll();
  QTest::keyClicks(track_page.AdaptEdit(), QString::number(kAdaptSeconds));
  QTest::mouseClick(track_page.PictureButton(CTrackAnalyzeForm::kPlay), Qt::LeftButton);
  ASSERT_TRUE(track_page.Loop().IsPlaying());
  track_page.PlaybackTimer()->stop();  // the test drives the frames itself
  QTest::mouseClick(track_page.Tree()->viewport(), Qt::LeftButton, {},
                    track_page.Tree()->visualItemRect(FindTreeItem(*track_page.Tree(), "对照组-动物 1-1")).center());
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    auto& pairing = dynamic_cast<CStartAllDlg&>(dialog);
    QTest::mouseClick(pairing.OkButton(), Qt::LeftButton);
  });
  QAction* start_all = track_page.ChannelAction(CTrackAnalyzeForm::kStartAll);
  ASSERT_NE(start_all, nullptr);
  start_all->trigger();
  ASSERT_FALSE(track_page.Tests().IsEmpty());
  EXPECT_TRUE(g_bAcquisitionRunning);

  // While the tests run the data page refuses to refresh.
  DataPage().Button(CDataManagement::kRefreshButton)->click();
  EXPECT_EQ(prompt.Transcript().back(), "刷新指标|正在采集分析数据,此时不能刷新指标");

  int frames = 0;
  while (!track_page.Tests().IsEmpty() && frames < kVideoSeconds * kFps) {
    track_page.Loop().Tick();
    ++frames;
  }
  ASSERT_TRUE(track_page.Tests().IsEmpty()) << "both tests end by themselves";
  EXPECT_FALSE(g_bAcquisitionRunning);
  EXPECT_NEAR(frames, (30 + kAdaptSeconds) * kFps, 2);
  for (const char* name : {"对照组-动物 1-1", "条件组-动物 1-1"}) {
    SCOPED_TRACE(name);
    const CTrackRecord* track = g_pTrackManager->FindTrack(name);
    EXPECT_TRUE(track->HasData);
    EXPECT_GT(track->TrackRecordID, 0);
    const CSegmentStats& whole = g_pTrackManager->FindAnalyzer(name)->GetWholeTrack();
    // Every animal walks and freezes in the video.
    EXPECT_GT(whole.MobilityCount, 0);
    EXPECT_GT(whole.FreezingCount, 0);
    EXPECT_GT(whole.Distance, 0);
  }
  // The statistics show the selected track, whichever test ended last.
  const CSegmentStats& selected = g_pTrackManager->FindAnalyzer("对照组-动物 1-1")->GetWholeTrack();
  const CSegmentStats& other = g_pTrackManager->FindAnalyzer("条件组-动物 1-1")->GetWholeTrack();
  ASSERT_NE(FormatFixed(selected.Distance, 2), FormatFixed(other.Distance, 2));
  ASSERT_NE(track_page.StatisticsPage()->Grid(), nullptr);
  EXPECT_EQ(track_page.StatisticsPage()->Grid()->GetItemText(2, 3).toStdString(),
            FormatFixed(selected.Distance, 2));
  Picture(track_page, "first_experiment_track_page.png");
  QTest::mouseClick(track_page.PictureButton(CTrackAnalyzeForm::kStopPlay), Qt::LeftButton);

  // --- 数据管理: the grid lists both tracks with their attributes.
  frame.OnTabChanged(kDataPage);
  CDataManagement& data_page = DataPage();
  std::vector<Texts> rows = ShownRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], "恐惧记忆实验");
  EXPECT_EQ(rows[0][3], "对照组-动物 1-1");
  EXPECT_EQ(rows[0][4], "通道1");
  EXPECT_EQ(rows[0][5], "声音方案");
  EXPECT_EQ(rows[0][7], "25");
  EXPECT_EQ(rows[1][3], "条件组-动物 1-1");
  EXPECT_EQ(rows[1][4], "通道2");
  EXPECT_EQ(rows[1][7], "27");
  EXPECT_EQ(data_page.Grid()->GetItemText(1, 7), Q("体重(g)"));

  // A stricter Mobility threshold on the platform page, then a refresh:
  // the stored results follow the new threshold.
  frame.OnTabChanged(kPlatformPage);
  QSlider* mobility = platform_page.StatePage()->MobilitySlider();
  for (int i = 0; i < 4; ++i) QTest::keyClick(mobility, Qt::Key_PageUp);
  const int threshold = g_pCurPlatform->MobilityThreshold;
  ASSERT_GT(threshold, 25);
  frame.OnTabChanged(kDataPage);
  prompt.log.clear();
  data_page.Button(CDataManagement::kRefreshButton)->click();
  EXPECT_TRUE(prompt.log.empty()) << prompt.Transcript().front();
  EXPECT_EQ(g_nPlatformModifiedFlags & 0x10, 0) << "stored with the results";
  const std::vector<Texts> refreshed = ShownRows();
  ASSERT_EQ(refreshed.size(), 2u);
  Picture(data_page, "first_experiment_data_page.png");

  // List options: only the conditioned group's track.
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    auto& options = dynamic_cast<CListOptionDlg&>(dialog);
    QTreeWidget& tree = *options.Tree();
    QTreeWidgetItem* control = FindTreeItem(tree, "对照组");
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, CheckBoxCentre(tree, control));
    EXPECT_EQ(FindTreeItem(tree, "对照组-动物 1-1")->checkState(0), Qt::Unchecked);
    QTest::mouseClick(options.OkButton(), Qt::LeftButton);
  });
  data_page.Button(CDataManagement::kListButton)->click();
  rows = ShownRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][3], "条件组-动物 1-1");
  EXPECT_EQ(rows[0][0], "1");
  EXPECT_EQ(Texts(rows[0].begin() + 1, rows[0].end()), Texts(refreshed[1].begin() + 1, refreshed[1].end()));

  // Export, read back by an independent reader: every text the grid shows
  // in its used rows, headings included.
  const fs::path workbook = files.path() / "结果.xls";
  prompt.file_answers.push_back(workbook);
  data_page.Button(CDataManagement::kExportButton)->click();
  EXPECT_EQ(prompt.Transcript().back(), "导出指标|表格导出成功");
  std::vector<CXlrdCell> cells;
  CGridCtrl* grid = data_page.Grid();
  ASSERT_EQ(grid->GetExportRowCount(), 4);
  for (int r = 0; r < grid->GetExportRowCount(); ++r) {
    for (int c = 0; c < grid->columnCount(); ++c) {
      const std::string text = grid->GetItemText(r, c).toStdString();
      if (!text.empty()) cells.push_back({uint32_t(r), uint32_t(c), Utf8ToUtf16(text), false, 0});
    }
  }
  const CXlrdResult read = CheckCellsWithXlrd(workbook, {{u"Sheet1", cells}});
  EXPECT_TRUE(read.ok) << read.output;

  // The indexes of every segment of both tracks, as the analysers hold them.
  const auto segment_indexes = [] {
    std::vector<std::string> all;
    for (const char* name : {"对照组-动物 1-1", "条件组-动物 1-1"}) {
      for (const CSegmentStats* s : std::as_const(*g_pTrackManager->FindAnalyzer(name)).GetSegments()) {
        all.push_back(std::string(name) + " " + std::to_string(s->StartTime) + "-" + std::to_string(s->EndTime) +
                      " " + std::to_string(s->Distance) + " " + std::to_string(s->FreezingDuration) + "/" +
                      std::to_string(s->FreezingCount) + "/" + std::to_string(s->FreezingLatency) + " " +
                      std::to_string(s->ImmobilityDuration) + "/" + std::to_string(s->ImmobilityCount) + "/" +
                      std::to_string(s->ImmobilityLatency) + " " + std::to_string(s->MobilityDuration) + "/" +
                      std::to_string(s->MobilityCount) + "/" + std::to_string(s->MobilityLatency));
      }
    }
    return all;
  };
  const std::vector<std::string> indexes = segment_indexes();
  ASSERT_EQ(indexes.size(), 2u * 4u) << "adaptation, before, during and after the sound";

  // --- Close: the program asks, then saves the experiment into a file.
  const fs::path experiment_file = fs::path(g_strUserDir) / "恐惧记忆实验.kelvora";
  prompt.yes_no_answers = {true, true};
  prompt.file_answers.push_back(experiment_file);
  EXPECT_TRUE(frame.close());
  ASSERT_TRUE(fs::exists(experiment_file));
  EXPECT_TRUE(prompt.AllAnswersUsed());
  Quit();

  // --- Start again, log in, open the experiment.
  CMainFrame& again = Start(false);
  prompt.file_answers.push_back(experiment_file);
  again.OnOpen();
  ASSERT_EQ(g_nExperimentMode, 2);
  ASSERT_NE(g_pCurPlatform, nullptr);
  EXPECT_EQ(g_pCurPlatform->GetName(), "恐惧箱");
  EXPECT_EQ(g_pCurPlatform->GetChannelCount(), 2);
  EXPECT_EQ(g_pCurPlatform->MobilityThreshold, threshold);
  ASSERT_EQ(g_pCurPlatform->GetAnimalFieldCount(), 1);
  std::string value;
  ASSERT_NE(g_pAnimalGroupSet->FindAnimal("对照组-动物 1"), nullptr);
  EXPECT_TRUE(g_pAnimalGroupSet->FindAnimal("对照组-动物 1")->GetFieldValue(0, value));
  EXPECT_EQ(value, "25");
  EXPECT_TRUE(g_pAnimalGroupSet->FindAnimal("条件组-动物 1")->GetFieldValue(0, value));
  EXPECT_EQ(value, "27");
  ASSERT_EQ(g_pTrackManager->GetTrackCount(), 2);
  EXPECT_EQ(segment_indexes(), indexes);
  EXPECT_TRUE(FindTreeItem(*TrackPage().Tree(), "条件组-动物 1-1") != nullptr);
  // The information page shows both groups again in their rows.
  again.OnTabChanged(kInfoPage);
  const CGridCtrl& groups = *InfoPage().Grid();
  ASSERT_GE(groups.rowCount(), 3);
  EXPECT_EQ(groups.GetItemText(1, 1), Q("对照组"));
  EXPECT_EQ(groups.GetItemText(1, 2), Q("1"));
  EXPECT_EQ(groups.GetItemText(1, 3), Q("25"));
  EXPECT_EQ(groups.GetItemText(2, 1), Q("条件组"));
  EXPECT_EQ(groups.GetItemText(2, 3), Q("27"));
  EXPECT_EQ(groups.GetItemText(3, 1), Q(""));
  Picture(InfoPage(), "first_experiment_info_page_opened.png");
  // The opened experiment's grid shows the refreshed results again, number
  // for number.
  again.OnTabChanged(kDataPage);
  EXPECT_EQ(ShownRows(), refreshed);
}

}  // namespace
