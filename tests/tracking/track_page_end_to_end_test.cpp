// The track events page driven as the operator drives it, offscreen, with
// the program's own parts: a generated video file (or a simulated camera),
// the detector, the analyser, the track manager, plans and experiment on a
// temporary database, the recorder, the result pages and the dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arena/ui/my_video_display_window.h"
#include "model/animal_group_set.h"
#include "model/experiment_info.h"
#include "model/platform_change_flags.h"
#include "model/track_record.h"
#include "program/experiment_workflow.h"
#include "stimulus/stimulus_plan.h"
#include "storage/experiment_ini_texts.h"
#include "storage/experiment_result_table.h"
#include "storage/plan_collection.h"
#include "storage/platform_manager.h"
#include "tests/support/scripted_ui_prompt.h"
#include "tests/support/test_database.h"
#include "tests/tracking/acquisition_fixture.h"
#include "tests/tracking/arena_scene.h"
#include "tests/tracking/track_page_gui.h"
#include "tracking/acquisition_sources.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"
#include "tracking/ui/add_track_dlg.h"
#include "tracking/ui/my_axis_pic_box.h"
#include "tracking/ui/start_all_dlg.h"
#include "tracking/ui/state_relation_dlg.h"
#include "tracking/ui/statis_analyze_dlg.h"
#include "tracking/ui/tab_sheet.h"
#include "tracking/ui/track_analyze_form.h"
#include "widgets/grid_ctrl.h"
#include "widgets/hover_button.h"
#include "widgets/message_hub.h"
#include "widgets/tree_ctrl_x.h"

namespace {

namespace fs = std::filesystem;

// The user's database with its plans, platforms, experiment and tracks, as
// the program holds them, and the page's view of them.
class CProgramWorld final : public ITrackPageContext {
 public:
  // Group 0 is "A" with two animals, which gives the tree items "A-动物 1" and "A-动物 2" that the
  // tests click. The null check is an EXPECT because ASSERT macros contain a return statement that
  // a constructor cannot hold.
  CProgramWorld() {
    groups.SetGroup(0, "A", 2, {});
    experiment = experiments.CreateExperiment();
    EXPECT_NE(experiment, nullptr);
    experiment->SetName("实验E");
  }

  // Makes the platform current and sets the detector up for it.
  void UsePlatform() {
    // Call this after the platform's fields and channels are filled in, since the detector is set
    // up from the platform as it stands at this moment.
    context.SetCurrentPlatform(platform.get());
    ConfigureArenaDetector(sightrel, *platform);
  }

  void StorePlan(const std::string& name, int period_s, int sound_start_s, int sound_duration_s) {
    StoreSoundPlan(plans, name, period_s, sound_start_s, sound_duration_s);
  }

  std::string Column(const std::string& column, int track_record_id) {
    // Reads the value back from the database, so a check made with it covers what was written and
    // not just what the record holds in memory.
    return TrackRecordColumn(db, column, track_record_id);
  }

  // ITrackPageContext
  ITrackingContext& TrackingContext() override { return context; }
  CPlatform* CurrentPlatform() override { return context.GetCurrentPlatform(); }
  CAnimalGroupSet* AnimalGroups() override { return &groups; }
  CTrackManager* Tracks() override { return &tracks; }
  std::string ExperimentName() override { return experiment->GetName(); }
  CExperimentInfo* CurrentExperiment() override { return experiment.get(); }
  CExperimentResultTable* ExperimentTable() override { return &experiments; }
  fs::path UserFolder() override { return db.folder().path(); }
  std::vector<std::string> PlanNames() override { return plans.GetPlanNames(); }
  // The platform is saved first and the experiment is bound to its name afterwards. If the
  // platform cannot be saved, the function returns before the experiment's name for it changes, so
  // the experiment does not point to a platform that was not stored.
  bool StoreExperimentPlatform() override {
    if (!platforms.SaveCurrentPlatform(*platform, platform_bits, change_flags)) return false;
    experiment->SetPlatformName(platform->GetName());
    return experiment->SavePlatformName(experiments);
  }

  // The member order matters: the database comes first because the plans, platforms, experiments
  // and tracks take its connection, the plans come before the context that points to them, and the
  // context before the track manager that uses it. Destruction runs the other way round, so each
  // user goes before what it uses.
  CTestDatabase db;
  CPlanCollection plans{db.connection()};
  CTrackingContext context{&plans, db.sink};
  CPlatformManager platforms{db.connection()};
  CPlatformChangeFlags change_flags;
  int platform_bits = 0;
  std::unique_ptr<CPlatform> platform = std::make_unique<CPlatform>();
  CAnimalGroupSet groups;
  CExperimentResultTable experiments{db.connection()};
  std::unique_ptr<CExperimentInfo> experiment;
  CTrackManager tracks{db.connection(), context};
  CSightrel sightrel;
};

class TrackPageEndToEnd : public testing::Test {
 protected:
  // googletest runs this once for each suite built on the fixture, so once for VideoFilePage and
  // once for CameraPage, before their first page is created.
  static void SetUpTestSuite() { PrepareProgramLook(); }

  // The page over the world, with the detector and `camera` (null: none).
  void MakePage(std::unique_ptr<ICameraFrames> camera = nullptr,
                CAcquisitionLoop::SteadyClock clock = {}) {
    STrackPageParts parts;
    parts.detector = std::make_unique<CSightrelDetector>([this] { return &world.sightrel; });
    parts.camera = std::move(camera);
    parts.sink = &world.db.sink;
    if (clock) parts.clock = std::move(clock);
    form = std::make_unique<CTrackAnalyzeForm>(
        world, std::move(parts),
        STrackPageFlags{experiment_mode, modified_flags, experiment_started, acquisition_running},
        &hub);
    QObject::connect(&hub, &CMessageHub::WM_EXPERIMENT_STARTED,
                     [this](int receivers) { started_messages.push_back(receivers); });
    QObject::connect(&hub, &CMessageHub::WM_RESULTS_CHANGED, [this] { ++results_messages; });
    form->resize(1280, 800);
    form->show();
    QApplication::processEvents();
  }

  QTreeWidgetItem* Item(const std::string& text) { return FindTreeItem(*form->Tree(), text); }

  // A right click on the item, then the entry of the menu that pops up.
  void RunItemCommand(const std::string& item_text, int command) {
    // The ASSERT checks in this helper and the ones below leave only the helper when they fail;
    // the calling test carries on with its next statement.
    QTreeWidgetItem* item = Item(item_text);
    ASSERT_NE(item, nullptr) << item_text;
    // The signal is emitted directly with the item's centre in viewport coordinates, in place of a
    // real right click. The menu is then looked up as the active popup, which works only because
    // the handler returns while the menu is still open.
    Q_EMIT form->Tree()->customContextMenuRequested(form->Tree()->visualItemRect(item).center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* action = form->MenuAction(command);
    ASSERT_TRUE(menu->actions().contains(action));
    ASSERT_TRUE(action->isEnabled());
    // The menu is closed before the action is triggered, so that a command which opens a dialog
    // does not run underneath an open popup.
    menu->close();
    action->trigger();
  }

  // A click on the item, as the operator selects a track.
  void ClickItem(const std::string& item_text) {
    QTreeWidgetItem* item = Item(item_text);
    ASSERT_NE(item, nullptr) << item_text;
    QTest::mouseClick(form->Tree()->viewport(), Qt::LeftButton, {},
                      form->Tree()->visualItemRect(item).center());
  }

  // The start button's menu pops up; its entry for the channel starts.
  void StartOnChannel(int channel) {
    QTest::mouseClick(form->PictureButton(CTrackAnalyzeForm::kStartMenu), Qt::LeftButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_EQ(menu, form->StartMenu());
    // Channel commands are numbered from a base: kStartChannel + 0 is the first channel,
    // kStartChannel + 1 the second, and the stop commands follow the same pattern.
    QAction* entry = form->ChannelAction(CTrackAnalyzeForm::kStartChannel + channel);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isEnabled());
    menu->close();
    entry->trigger();
  }

  void ChoosePlanAndAdaptation(const QString& plan, int adapt_time_s) {
    // findText returns -1 when no entry matches, so a plan missing from the combo box stops the
    // helper here instead of clearing the selection.
    const int index = form->PlanCombo()->findText(plan);
    ASSERT_GE(index, 0);
    form->PlanCombo()->setCurrentIndex(index);
    // Selecting the old text first makes the typed digits replace it; otherwise they would be
    // inserted into the number already there.
    form->AdaptEdit()->selectAll();
    QTest::keyClicks(form->AdaptEdit(), QString::number(adapt_time_s));
  }

  void SavePicture(const char* name) {
    SaveWidgetPicture(*form, QStringLiteral(KELVORA_BUILD_DIR), name);
  }

  QString LabelText(int id) { return form->Label(id)->text(); }

  CProgramWorld world;
  CScriptedUiPrompt prompt;
  CPromptInstaller installer{prompt};
  CMessageHub hub;
  int experiment_mode = 1;
  int modified_flags = 0;
  bool experiment_started = false;
  bool acquisition_running = false;
  std::vector<int> started_messages;  // the receivers of each
  int results_messages = 0;
  std::unique_ptr<CTrackAnalyzeForm> form;
};

// ---------------------------------------------------------------------------
// A new experiment, one animal, a test on a video file to its own end.

class VideoFilePage : public TrackPageEndToEnd {
 protected:
  // At 16 frames per second a frame lasts 0.0625 s, which a double holds exactly, so the frame
  // times compared with the plan's whole seconds carry no rounding error.
  static constexpr int kFps = 16;

  void SetUp() override {
    video = world.db.folder() / "arena.avi";
    // Eight seconds make 128 frames, more than the 6 s test needs, so it is the plan and not the
    // end of the file that finishes the test.
    WriteArenaVideo(video, kFps, 8);
    CPlatform& platform = *world.platform;
    platform.SetName("平台E");
    platform.VideoWidth = 320;
    platform.VideoHeight = 240;
    platform.VideoSourceType = 1;
    platform.VideoFilePath = video.string();
    // The corners are inclusive: 0 to 319 and 0 to 239 cover the whole 320 by 240 picture with one
    // channel.
    AddArenaChannel(platform, "通道1", 0, 0, 319, 239);
    world.UsePlatform();
    world.StorePlan("方案A", 4, 1, 2);  // adaptation 2 s, then 4 s: 6 s
    MakePage();

    // The information view names the experiment and its groups.
    form->OnExperimentInfoChanged(0, QStringLiteral("实验E"));
    form->OnExperimentInfoChanged(1, QString());
  }

  // Adds "A-动物 1-1" as the operator does: the animal's menu, the dialog
  // with the proposed name, OK.
  void AddFirstTrack() {
    // The script is queued before the command because the dialog opens and closes inside
    // RunItemCommand. The reference cast throws std::bad_cast if some other dialog appears. The
    // proposed name is the animal's name followed by "-1" for its first track.
    prompt.dialog_scripts.push_back([](QDialog& dialog) {
      auto& add = dynamic_cast<CAddTrackDlg&>(dialog);
      EXPECT_EQ(add.TrackName(), QStringLiteral("A-动物 1-1"));
      add.accept();
    });
    RunItemCommand("A-动物 1", CTrackAnalyzeForm::kAddTrack);
  }

  // The first track, tested on channel 0 from the start of the file; the
  // test ticks the frames itself.
  void StartFirstTest() {
    AddFirstTrack();
    ChoosePlanAndAdaptation(QStringLiteral("方案A"), 2);
    QTest::mouseClick(form->PictureButton(CTrackAnalyzeForm::kPlay), Qt::LeftButton);
    // Only the timer stops here; the loop is still playing. Without this, a timer event handled
    // during a click could add a frame of its own, and the exact tick and point counts would no
    // longer hold.
    form->PlaybackTimer()->stop();
    ClickItem("A-动物 1-1");
    StartOnChannel(0);
  }

  fs::path video;
};

TEST_F(VideoFilePage, OnlyATrackReallyAddedTellsTheInformationView) {
  // The first add-track dialog, cancelled: the platform is bound and the
  // platform and plan views lock, the information view is not told.
  prompt.dialog_scripts.push_back([](QDialog& dialog) { dialog.reject(); });
  RunItemCommand("A-动物 1", CTrackAnalyzeForm::kAddTrack);
  EXPECT_TRUE(experiment_started);
  EXPECT_TRUE(world.platforms.HasPlatform("平台E"));
  EXPECT_EQ(started_messages, std::vector<int>{CMessageHub::kPlatformAndPlanViews});

  // Two tracks added: the information view is told of each; the other
  // views are not told again.
  AddFirstTrack();
  prompt.dialog_scripts.push_back([](QDialog& dialog) { dialog.accept(); });
  RunItemCommand("A-动物 2", CTrackAnalyzeForm::kAddTrack);
  ASSERT_NE(world.tracks.FindTrack("A-动物 2-1"), nullptr);
  EXPECT_EQ(started_messages, (std::vector<int>{CMessageHub::kPlatformAndPlanViews, CMessageHub::kInfoView,
                                                CMessageHub::kInfoView}));
}

TEST_F(VideoFilePage, TheOperatorRunsATestToItsEndAndSeesItsResults) {
  AddFirstTrack();
  // The first track stored and bound the platform and locked the views.
  EXPECT_TRUE(experiment_started);
  EXPECT_TRUE(world.platforms.HasPlatform("平台E"));
  EXPECT_EQ(world.experiments.ReadExperiment(world.experiment->id).info->GetPlatformName(), "平台E");
  EXPECT_EQ(started_messages,
            (std::vector<int>{CMessageHub::kPlatformAndPlanViews, CMessageHub::kInfoView}));
  ASSERT_NE(Item("A-动物 1-1"), nullptr);
  CTrackRecord* track = world.tracks.FindTrack("A-动物 1-1");
  ASSERT_NE(track, nullptr);

  ChoosePlanAndAdaptation(QStringLiteral("方案A"), 2);
  QTest::mouseClick(form->PictureButton(CTrackAnalyzeForm::kPlay), Qt::LeftButton);
  ASSERT_TRUE(form->Loop().IsPlaying());
  EXPECT_EQ(LabelText(1065), QStringLiteral("arena.avi"));
  EXPECT_EQ(LabelText(1064), QStringLiteral("平台E"));
  EXPECT_EQ(form->PlaybackTimer()->interval(), 62);
  EXPECT_FALSE(form->RecordCheck()->isChecked()) << "tests on a file never record";
  // The test drives the frames itself.
  form->PlaybackTimer()->stop();

  ClickItem("A-动物 1-1");
  StartOnChannel(0);
  ASSERT_EQ(form->Tests().FindTrack(0), track);
  EXPECT_EQ(form->Tree()->GetItemFormatState(QStringLiteral("A-动物 1-1")), CTreeCtrlX::kRunning);
  EXPECT_EQ(form->ChannelCombo()->currentText(), QStringLiteral("通道1"));
  EXPECT_EQ(LabelText(1048), QStringLiteral("A"));
  EXPECT_EQ(LabelText(1050), QStringLiteral("1"));
  EXPECT_TRUE(acquisition_running);
  EXPECT_FALSE(form->ChannelAction(CTrackAnalyzeForm::kStartChannel)->isEnabled());
  EXPECT_TRUE(form->ChannelAction(CTrackAnalyzeForm::kStopChannel)->isEnabled());

  // Five seconds in: the animal stands still since 3 s and is labelled.
  for (int k = 0; k < 5 * kFps; ++k) form->Loop().Tick();
  ASSERT_FALSE(form->Tests().IsEmpty());
  EXPECT_EQ(LabelText(1030), QStringLiteral("0.00"));
  EXPECT_EQ(LabelText(1036).toInt(), ArenaSquareX(3.0, 40) + kArenaSquare / 2);
  EXPECT_EQ(LabelText(1037).toInt(), 100 + kArenaSquare / 2);
  // While playing, a click elsewhere in the tree changes nothing on the
  // page; the running item shows its colour.
  ClickItem("A-动物 2");
  EXPECT_EQ(form->Tests().FindTrack(0), track);
  SavePicture("track_page_during_test.png");

  int ticks = 5 * kFps;
  while (!form->Tests().IsEmpty() && ticks < 8 * kFps) {
    form->Loop().Tick();
    ++ticks;
  }
  ASSERT_TRUE(form->Tests().IsEmpty()) << "the test ends by itself";
  EXPECT_EQ(ticks, 98) << "the frame at 6.0625 s ends it";
  EXPECT_TRUE(world.db.sink.texts.empty()) << world.db.sink.texts.front();
  EXPECT_TRUE(prompt.MessageTexts().empty());

  // The page: green item, the statistics and the chart of the track, the
  // channel free again.
  EXPECT_EQ(form->Tree()->GetItemFormatState(QStringLiteral("A-动物 1-1")), CTreeCtrlX::kTested);
  CTrackAnalyzer* analyser = world.tracks.FindAnalyzer("A-动物 1-1");
  ASSERT_NE(form->StatisticsPage()->Grid(), nullptr);
  EXPECT_EQ(form->StatisticsPage()->Grid()->rowCount(), analyser->GetSegmentCount() + 3);
  EXPECT_EQ(form->StatisticsPage()->Grid()->item(3, 1)->text(), QStringLiteral("适应期"));
  EXPECT_EQ(form->StateRelationPage()->Chart()->Model().GetSpan(), 6);
  EXPECT_EQ(form->StateRelationPage()->Chart()->Model().GetStates().GetCount(), 2);
  EXPECT_EQ(form->ChannelCombo()->count(), 0);
  EXPECT_TRUE(LabelText(1048).isEmpty());
  EXPECT_TRUE(form->ChannelAction(CTrackAnalyzeForm::kStartChannel)->isEnabled());
  EXPECT_FALSE(acquisition_running);
  EXPECT_EQ(results_messages, 1);
  EXPECT_NE(modified_flags & CTrackAnalyzePresenter::kTracksModified, 0);
  SavePicture("track_page_after_test.png");
  form->ResultPanel()->SetCurrentPage(1);
  SavePicture("track_page_after_test_chart.png");

  // Stored: the row with one point per frame, and the experiment's list.
  const int id = track->TrackRecordID;
  ASSERT_GT(id, 0);
  EXPECT_EQ(world.Column("IOPlanName", id), "方案A");
  EXPECT_EQ(world.Column("VideoSourceType", id), "1");
  EXPECT_EQ(world.Column("AdaptTime", id), "2");
  const ExperimentRow row = world.experiments.ReadExperiment(world.experiment->id);
  ASSERT_TRUE(row.track_list.has_value());
  EXPECT_EQ(ParseTrackIdListText(*row.track_list), std::vector<int>{id});
  ASSERT_TRUE(world.tracks.LoadTrackSet(*track));
  EXPECT_EQ(track->GetPointSet()->GetCount(), 98);
  track->ClearTrackSet();

  // Once the playback stops, selecting the track shows its path.
  QTest::mouseClick(form->PictureButton(CTrackAnalyzeForm::kStopPlay), Qt::LeftButton);
  EXPECT_FALSE(form->Loop().IsPlaying());
  ClickItem("A-动物 1");
  ClickItem("A-动物 1-1");
  EXPECT_FALSE(form->Presenter().TrajectoryImage().empty());
  EXPECT_EQ(form->PlanCombo()->currentText(), QStringLiteral("方案A"));
  SavePicture("track_page_tested_track.png");
}

TEST_F(VideoFilePage, ClosingDuringATestAsksThenStoresWhatWasMeasured) {
  StartFirstTest();
  for (int k = 0; k < 2 * kFps; ++k) form->Loop().Tick();

  // The frame's close request, as the program wires it.
  class CNoStore final : public IExperimentStore {
   public:
    bool CreateExperiment() override { return true; }
    OpenResult OpenExperiment(const fs::path&) override { return OpenResult::kOpened; }
    std::string ExperimentName() const override { return "实验E"; }
    std::string ExperimentTime() const override { return "20240101000000"; }
    bool HasExperimentFile() const override { return true; }
    bool HasCurrentPlatform() const override { return true; }
    bool SavePlatform() override { return true; }
    bool BindPlatformName() override { return true; }
    bool SaveTracks() override { return true; }
    bool SaveExperimentFile(const fs::path&) override { return true; }
  } store;
  CExperimentWorkflow workflow(store, static_cast<IUiPromptService&>(prompt), world.db.folder().path(),
                               {experiment_mode, modified_flags}, {}, {});
  workflow.SetRunningTestsGuard(&form->Controller());

  const std::string exit = std::string("关闭|") + CExperimentWorkflow::kExitQuestion;
  const std::string stop = std::string("关闭|") + CExperimentWorkflow::kStopTestsQuestion;
  // No to quitting, or to stopping the tests, keeps everything running.
  for (const std::deque<bool>& answers : {std::deque<bool>{false}, std::deque<bool>{true, false}}) {
    prompt.log.clear();
    prompt.yes_no_answers = answers;
    EXPECT_FALSE(workflow.CloseRequest());
    EXPECT_FALSE(form->Tests().IsEmpty());
  }
  EXPECT_EQ(prompt.Transcript(), (std::vector<std::string>{exit, stop}));

  // Yes to both, then No to saving: the test is stopped and stored as the
  // program closes.
  prompt.log.clear();
  prompt.yes_no_answers = {true, true, false};
  EXPECT_TRUE(workflow.CloseRequest());
  EXPECT_EQ(prompt.Transcript(),
            (std::vector<std::string>{exit, stop, "保存实验|是否保存对当前实验的修改?"}));
  EXPECT_TRUE(form->Tests().IsEmpty());
  CTrackRecord* track = world.tracks.FindTrack("A-动物 1-1");
  ASSERT_GT(track->TrackRecordID, 0);
  EXPECT_EQ(form->Tree()->GetItemFormatState(QStringLiteral("A-动物 1-1")), CTreeCtrlX::kTested);
  ASSERT_TRUE(world.tracks.LoadTrackSet(*track));
  EXPECT_EQ(track->GetPointSet()->GetCount(), 2 * kFps);
  track->ClearTrackSet();
}

TEST_F(VideoFilePage, DeletingIsRefusedWhileTheChannelRunsATest) {
  // A tested track, stored earlier, on the channel that then runs another
  // animal's test: its data shares the channel's buffers.
  StartFirstTest();
  while (!form->Tests().IsEmpty()) form->Loop().Tick();
  // Ends the first playback, so that the play button pressed below starts a new one for the second
  // animal's test.
  form->Loop().StopPlay();

  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    dynamic_cast<CAddTrackDlg&>(dialog).NameEdit()->setText(QStringLiteral("A-动物 2-1"));
    dialog.accept();
  });
  RunItemCommand("A-动物 2", CTrackAnalyzeForm::kAddTrack);
  QTest::mouseClick(form->PictureButton(CTrackAnalyzeForm::kPlay), Qt::LeftButton);
  form->PlaybackTimer()->stop();
  ClickItem("A-动物 2-1");
  StartOnChannel(0);
  ASSERT_FALSE(form->Tests().IsEmpty());

  prompt.log.clear();
  RunItemCommand("A-动物 1-1", CTrackAnalyzeForm::kDeleteTrack);
  // The refusal depends on the channel, not on the track: "A-动物 1-1" is no longer under test
  // itself, yet the message names the channel that another track now occupies.
  EXPECT_EQ(prompt.Transcript(),
            (std::vector<std::string>{"删除轨迹|通道通道1正在测试, 不能删除轨迹:A-动物 1-1"}));
  EXPECT_TRUE(world.tracks.FindTrack("A-动物 1-1")->HasData);
  EXPECT_EQ(form->Tree()->GetItemFormatState(QStringLiteral("A-动物 1-1")), CTreeCtrlX::kTested);
  EXPECT_TRUE(world.db.sink.texts.empty());
}

// ---------------------------------------------------------------------------
// An opened experiment on a camera: two channels recorded together.

class CameraPage : public TrackPageEndToEnd {
 protected:
  void SetUp() override {
    CPlatform& platform = *world.platform;
    platform.SetName("摄像机平台");
    platform.VideoSourceType = 0;
    // The two channels split the 640 by 480 picture into a left half, 0 to 319, and a right half,
    // 320 to 639, without sharing a column.
    AddArenaChannel(platform, "通道1", 0, 0, 319, 479);
    AddArenaChannel(platform, "通道2", 320, 0, 639, 479);
    // The platform is stored beforehand, as an opened experiment would find it; in the file tests
    // the first track has to store it.
    ASSERT_TRUE(world.platforms.SaveNewPlatform(platform));
    world.UsePlatform();
    world.StorePlan("声", 3, 0, 2);
    for (const char* name : {"A-动物 1-1", "A-动物 2-1"}) {
      // The animal's name is the track name up to its last hyphen: "A-动物 1-1" gives "A-动物 1".
      // Searching from the end matters because the group prefix contains a hyphen too.
      auto track = std::make_unique<CTrackRecord>(std::string(name).substr(0, std::string(name).rfind('-')));
      track->SetTrackName(name);
      ASSERT_TRUE(world.tracks.AddTrack(std::move(track), &world.groups));
    }
    auto camera = std::make_unique<CFakeCamera>();
    camera->fill = [this](unsigned char* pixels, int) {
      // The matrix wraps the camera's own buffer without copying, so drawing on it fills the frame
      // that is delivered. The positions follow from the fake clock's time since start, with one
      // square beginning at 40 in the left channel and one at 360 in the right.
      cv::Mat frame(480, 640, CV_8UC3, pixels);
      const double t = std::chrono::duration<double>(clock.now - start).count();
      DrawArenaScene(frame, {cv::Point(ArenaSquareX(t, 40), 200), cv::Point(ArenaSquareX(t, 360), 200)});
    };
    start = clock.now;
    experiment_mode = 2;
    MakePage(std::move(camera), clock.AsFunction());
    // The tracks went straight into the manager before the page existed; this call tells the page
    // that the experiment is open, and the tests then find those tracks in its tree.
    form->OnExperimentOpened();
  }

  void Tick(int frames) {
    for (int i = 0; i < frames; ++i) {
      // The clock moves before the tick, so each frame gets a new time and a newly drawn position.
      // The integer division gives 66,666,666 ns, so 15 frames fall just short of one second.
      clock.Advance(std::chrono::nanoseconds(1'000'000'000 / 15));
      form->Loop().Tick();
    }
  }

  CFakeSteadyClock clock;
  std::chrono::steady_clock::time_point start;
};

TEST_F(CameraPage, TwoChannelsRecordedTogetherBothNameTheOneRecording) {
  ASSERT_NE(form->ChannelAction(CTrackAnalyzeForm::kStartAll), nullptr);
  EXPECT_TRUE(form->RecordCheck()->isChecked());
  ChoosePlanAndAdaptation(QStringLiteral("声"), 1);
  QTest::mouseClick(form->PictureButton(CTrackAnalyzeForm::kPlay), Qt::LeftButton);
  ASSERT_TRUE(form->Loop().IsPlaying());
  EXPECT_EQ(LabelText(1065), QStringLiteral("摄像机"));
  // 1000 ms / 15 frames is 66.67 ms, cut to 66.
  EXPECT_EQ(form->PlaybackTimer()->interval(), 66);
  form->PlaybackTimer()->stop();

  ClickItem("A-动物 1-1");
  StartOnChannel(0);
  ClickItem("A-动物 2-1");
  StartOnChannel(1);
  // Single starts: each test stops on its own; nothing starts together.
  EXPECT_FALSE(form->ChannelAction(CTrackAnalyzeForm::kStartAll)->isEnabled());
  EXPECT_FALSE(form->ChannelAction(CTrackAnalyzeForm::kStopAll)->isEnabled());
  EXPECT_EQ(form->ChannelCombo()->count(), 2);
  // The plan's 3 s plus 1 s of adaptation would take about 60 frames. The 20 ticks here and the 10
  // further down stay well below that, so both tests end by command and not by themselves.
  Tick(20);
  SavePicture("track_page_camera_during_test.png");

  // The first stops, and is stored while the recording still runs.
  prompt.yes_no_answers = {true};
  form->RunChannelCommand(CTrackAnalyzeForm::kStopChannel + 0);
  CTrackRecord* first = world.tracks.FindTrack("A-动物 1-1");
  ASSERT_GT(first->TrackRecordID, 0);
  EXPECT_EQ(form->ChannelCombo()->count(), 1);
  EXPECT_EQ(form->ChannelCombo()->currentText(), QStringLiteral("通道2"));
  Tick(10);
  prompt.yes_no_answers = {true};
  form->RunChannelCommand(CTrackAnalyzeForm::kStopChannel + 1);
  // The log has not been cleared since the start, so this exact match also shows that no other
  // prompt appeared during the test.
  EXPECT_EQ(prompt.Transcript(), (std::vector<std::string>{"停止测试|通道1 是否停止测试并分析轨迹数据?",
                                                           "停止测试|通道2 是否停止测试并分析轨迹数据?"}));
  CTrackRecord* second = world.tracks.FindTrack("A-动物 2-1");
  ASSERT_GT(second->TrackRecordID, 0);
  EXPECT_TRUE(world.db.sink.texts.empty()) << world.db.sink.texts.front();

  // The recording ended with the second test; its name reached the row of
  // the track stored before it.
  const std::string recording = world.Column("VideoRecordFileName", second->TrackRecordID);
  // The file name joins the experiment's name and the names of both recorded tracks with
  // underscores, in channel order.
  EXPECT_EQ(fs::path(recording).filename(), "实验E_A-动物 1-1_A-动物 2-1.avi");
  EXPECT_TRUE(fs::exists(recording));
  EXPECT_EQ(world.Column("VideoRecordFileName", first->TrackRecordID), recording);
  EXPECT_EQ(world.Column("VideoRecord", first->TrackRecordID), "1");
  // Opening the file again shows that the recording was closed in a readable form. Only a positive
  // frame count is required, not an exact one.
  cv::VideoCapture capture(recording);
  ASSERT_TRUE(capture.isOpened());
  EXPECT_GT(capture.get(cv::CAP_PROP_FRAME_COUNT), 0);
}

TEST_F(CameraPage, AFullDiskStopsTheRecordingAtOnceAndTheTestGoesOn) {
  form->Recorder().SetFreeSpaceProbe([](const fs::path&) { return std::optional<std::uintmax_t>(0); });
  ChoosePlanAndAdaptation(QStringLiteral("声"), 1);
  QTest::mouseClick(form->PictureButton(CTrackAnalyzeForm::kPlay), Qt::LeftButton);
  form->PlaybackTimer()->stop();
  ClickItem("A-动物 1-1");
  StartOnChannel(0);
  Tick(1);
  // Told after the frame step, not inside it, so no message box holds the
  // frames that follow.
  EXPECT_TRUE(world.db.sink.texts.empty());
  EXPECT_FALSE(form->Recorder().IsRecording());
  QApplication::processEvents();
  EXPECT_EQ(world.db.sink.texts, std::vector<std::string>{CVideoRecorder::kDiskFullText});
  Tick(14);
  CTrackRecord* track = world.tracks.FindTrack("A-动物 1-1");
  EXPECT_EQ(track->GetPointSet()->GetCount(), 15) << "the test goes on";
  prompt.yes_no_answers = {true};
  form->RunChannelCommand(CTrackAnalyzeForm::kStopChannel + 0);
  QApplication::processEvents();
  ASSERT_GT(track->TrackRecordID, 0);
  EXPECT_EQ(world.Column("VideoRecordFileName", track->TrackRecordID), "") << "no path to the cut file";
  EXPECT_EQ(world.db.sink.texts.size(), 1u) << "told once";
}

TEST_F(CameraPage, StartedTogetherTheTestsStopTogether) {
  ChoosePlanAndAdaptation(QStringLiteral("声"), 1);
  QTest::mouseClick(form->PictureButton(CTrackAnalyzeForm::kPlay), Qt::LeftButton);
  form->PlaybackTimer()->stop();
  // The selected track goes to the first channel unless the operator
  // reorders the list.
  ClickItem("A-动物 2-1");
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    auto& pairing = dynamic_cast<CStartAllDlg&>(dialog);
    // A failed ASSERT here leaves only this script, not the test, and the OK button is then not
    // pressed.
    ASSERT_EQ(pairing.TrackList()->count(), 2);
    EXPECT_EQ(pairing.TrackList()->item(0)->text(), QStringLiteral("A-动物 2-1"));
    QTest::mouseClick(pairing.OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(form->PictureButton(CTrackAnalyzeForm::kStartMenu), Qt::LeftButton);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_EQ(menu, form->StartMenu());
  menu->close();
  form->ChannelAction(CTrackAnalyzeForm::kStartAll)->trigger();

  EXPECT_EQ(form->Tests().FindTrack(0), world.tracks.FindTrack("A-动物 2-1"));
  EXPECT_EQ(form->Tests().FindTrack(1), world.tracks.FindTrack("A-动物 1-1"));
  // After a joint start, the single start and stop entries are disabled for both channels, and
  // only stopping all remains. After single starts it is the other way round, as the previous test
  // shows.
  for (const int command : {CTrackAnalyzeForm::kStartAll, CTrackAnalyzeForm::kStartChannel,
                            CTrackAnalyzeForm::kStartChannel + 1, CTrackAnalyzeForm::kStopChannel,
                            CTrackAnalyzeForm::kStopChannel + 1})
    EXPECT_FALSE(form->ChannelAction(command)->isEnabled()) << command;
  ASSERT_TRUE(form->ChannelAction(CTrackAnalyzeForm::kStopAll)->isEnabled());
  Tick(15);

  // One answer is enough, since stopping all asks a single question for both channels.
  prompt.yes_no_answers = {true};
  form->ChannelAction(CTrackAnalyzeForm::kStopAll)->trigger();
  EXPECT_EQ(prompt.Transcript().back(), "停止测试|所有通道下是否均停止测试并分析轨迹数据?");
  EXPECT_TRUE(form->Tests().IsEmpty());
  EXPECT_TRUE(form->ChannelAction(CTrackAnalyzeForm::kStartAll)->isEnabled());
  EXPECT_FALSE(form->ChannelAction(CTrackAnalyzeForm::kStopAll)->isEnabled());
  for (const char* name : {"A-动物 1-1", "A-动物 2-1"}) {
    EXPECT_EQ(form->Tree()->GetItemFormatState(QString::fromUtf8(name)), CTreeCtrlX::kTested) << name;
    EXPECT_GT(world.tracks.FindTrack(name)->TrackRecordID, 0) << name;
  }
  EXPECT_TRUE(world.db.sink.texts.empty()) << world.db.sink.texts.front();
}

}  // namespace
