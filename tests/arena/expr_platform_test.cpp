// The platform view on Qt's offscreen platform: its tree and pages for a
// platform, the operator's clicks, keys and context menus, its dialogs, and
// the pictures of the page with a video frame and of each page of the tree.

#include "arena/ui/expr_platform.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidgetItem>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "arena/ui/my_pic_box.h"
#include "arena/ui/my_tree_ctrl.h"
#include "arena/ui/my_video_display_window.h"
#include "arena/ui/platform_dialogs.h"
#include "arena/ui/platform_pages.h"
#include "program/globals.h"
#include "program/program_objects.h"
#include "tests/arena/expr_platform_fixture.h"
#include "tests/support/scripted_ui_prompt.h"
#include "widgets/hover_button.h"
#include "widgets/message_hub.h"
#include "widgets/shared_resources.h"

namespace {

// The labels and channel names here hold Chinese text, so the literals are converted as UTF-8.
// QLatin1String would garble them, and it is used below for plain ASCII names alone.
QString Q(const char* text) { return QString::fromUtf8(text); }

// Renders the widget offscreen and writes the picture into the build directory. The adjacent
// literals join at compile time, so the macro has to expand to a string literal. A failed write
// marks the test as failed but lets it run on.
void Save(QWidget& widget, const QString& name) {
  EXPECT_TRUE(widget.grab().save(QStringLiteral(KELVORA_BUILD_DIR "/") + name)) << name.toStdString();
}

// The program's objects over a temporary database, a fake camera with two
// devices, and the view on a hub.
struct PlatformView : testing::Test {
  // The members are already constructed when this body runs, so the globals can be pointed at them
  // here. The view comes last, once the managers, the camera and the current experiment are in
  // place for it.
  PlatformView() : installer(prompt) {
    CreateSharedGdiResources();
    // The two cameras become items 0 and 1 of the source list, which puts the file item at index
    // 2. The tests of the source list rely on these positions.
    camera_script->names = {"USB Camera", "Capture Card"};
    camera_script->fps = 20.0;
    experiment = experiments.CreateExperiment();
    g_pPlatformManager = &platforms;
    g_pTrackManager = &tracks;
    g_pExperimentResultTable = &experiments;
    g_pPlatformChangeFlags = &change_flags;
    g_pCameraSource = &camera;
    g_pCurExperiment = experiment.get();
    g_nExperimentMode = 1;
    g_bExperimentStarted = false;
    g_nPlatformModifiedFlags = 0;
    g_nModifiedFlags = 0;
    context.AddPlan("方案1", 10, 2, 2, 3);
    groups.SetGroup(0, "A", 10, {});
    view = std::make_unique<CExprPlatform>(nullptr, &hub);
    view->resize(1280, 900);
    view->show();
  }
  // Takes things down in the reverse sense: the view goes first, while the globals and shared
  // resources it was built on still exist. The globals are then cleared because the members they
  // point to are destroyed right after this body.
  ~PlatformView() override {
    view.reset();
    ReplaceCurrentPlatform(nullptr);
    // The detectors are owned through these globals, so the fixture frees them. Deleting null does
    // nothing, which covers a test that ends without detectors. Clearing the pointers afterwards
    // keeps the next test from seeing freed objects.
    delete g_pDetector1;
    delete g_pDetector2;
    g_pDetector1 = g_pDetector2 = nullptr;
    g_pPlatformManager = nullptr;
    g_pTrackManager = nullptr;
    g_pExperimentResultTable = nullptr;
    g_pPlatformChangeFlags = nullptr;
    g_pCameraSource = nullptr;
    g_pCurExperiment = nullptr;
    g_nExperimentMode = 0;
    DeleteSharedGdiResources();
  }

  // A platform with channels 2 and 5 side by side playing a video of an
  // animal in each, stored.
  std::string StoreArena(const std::string& name) {
    // Forty frames at 20 frames per second give a two second video. One disc stays at (160, 240)
    // inside channel 2. The other walks 2 pixels a frame from x = 440 to 440 + 2 * 39 = 518, so it
    // stays inside channel 5, which spans 340 to 620.
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 40; ++i) frames.push_back(DiscFrame({{160, 240}, {440 + 2 * i, 200}}));
    const auto path = files / "arena.avi";
    EXPECT_TRUE(WriteFramesVideo(path, 20, frames));
    CPlatform platform;
    platform.SetName(name);
    platform.VideoSourceType = 1;
    platform.SetVideoFilePath(path.string());
    // The four numbers are left, top, right and bottom: channel 5 with 340, 20, 620, 460 later
    // reads as "340,20 280x440" on its contour page.
    platform.AddPlatformChannel(PlacedChannel("通道2", 20, 20, 300, 460));
    platform.AddPlatformChannel(PlacedChannel("通道5", 340, 20, 620, 460));
    // This stores the platform without making it current. A test has to call Load with the same
    // name before it can use g_pCurPlatform or the tree.
    EXPECT_TRUE(platforms.SaveNewPlatform(platform));
    return path.string();
  }

  // Opens a stored platform the way the operator does. The script must be queued before the click,
  // because the dialog is answered while the click is being handled. A failed ASSERT leaves this
  // helper or the lambda, not the calling test, which then runs on.
  void Load(const std::string& name) {
    prompt.dialog_scripts.push_back([name](QDialog& dialog) {
      auto* list = dialog.findChild<QComboBox*>(QStringLiteral("names"));
      ASSERT_NE(list, nullptr);
      list->setCurrentText(QString::fromStdString(name));
      dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    view->Button(1013)->click();
    ASSERT_NE(g_pCurPlatform, nullptr);
    ASSERT_EQ(g_pCurPlatform->GetName(), name);
  }

  // Changes the current item without a mouse event. The null check catches a child that was not
  // found by its text before it reaches the tree.
  void Select(QTreeWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    view->Tree()->setCurrentItem(item);
  }

  QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* text) {
    return view->Tree()->FindChildByText(parent, Q(text));
  }

  // The cast gives null both for an item without a page and for a page of another type, so a test
  // that asserts a non-null result checks the page's type as well.
  template <typename Page>
  Page* PageOf(QTreeWidgetItem* item) {
    return qobject_cast<Page*>(view->Tree()->FindPage(item));
  }

  // The result is empty when no platform is current or when the channel is not found, so tests can
  // use it as a condition. It is looked up afresh on each call and so follows channels being added
  // and removed.
  CCountedPtr<CChannel> Channel(const char* name) {
    CCountedPtr<CChannel> channel;
    if (g_pCurPlatform != nullptr) g_pCurPlatform->FindChannel(name, channel);
    return channel;
  }

  // Needs a loaded platform, since the track is stored against g_pCurPlatform. Tests use it to
  // bring about the state in which changes to channels and shapes are refused.
  void StoreTrack(const char* channel) { StoreTestedTrack(tracks, context, groups, g_pCurPlatform, channel); }

  // The item is scrolled into view first, since the rectangle of an item outside the visible part
  // would give a point outside the viewport. That rectangle is in viewport coordinates, so the
  // click goes to the viewport and not to the tree widget.
  void RightClick(QTreeWidgetItem* item) {
    view->Tree()->scrollToItem(item);
    const QPoint at = view->Tree()->visualItemRect(item).center();
    QTest::mouseClick(view->Tree()->viewport(), Qt::RightButton, {}, at);
  }

  // The order of these members matters, as they are built from top to bottom and destroyed in
  // reverse. The prompt precedes its installer, the script precedes the camera, and the database
  // and tracking context precede the managers that are constructed from them.
  CScriptedUiPrompt prompt;
  CPromptInstaller installer;
  std::shared_ptr<FakeCameraScript> camera_script = std::make_shared<FakeCameraScript>();
  // The camera shares the script with the fixture, so a test can still change it after
  // construction, for instance by setting connect_fails to make the next opening fail.
  CCameraFrameSource camera{640, 480, std::make_unique<CFakeCamera>(camera_script)};
  CTestDatabase db;
  CTestTrackingContext context;
  CAnimalGroupSet groups;
  CPlatformManager platforms{db.connection()};
  CTrackManager tracks{db.connection(), context};
  CExperimentResultTable experiments{db.connection()};
  CPlatformChangeFlags change_flags;
  std::unique_ptr<CExperimentInfo> experiment;
  CMessageHub hub;
  CTempDir files;
  std::unique_ptr<CExprPlatform> view;
};

TEST_F(PlatformView, ShowsTheDefaultPageUntilAPlatformIsCurrent) {
  EXPECT_EQ(view->ShownPage()->objectName(), QStringLiteral("default_page"));
  EXPECT_EQ(view->Tree()->topLevelItemCount(), 0);
  // The layout of a 1280 x 900 view: the page area under the tree, the
  // 640 x 480 display centred in the video half.
  EXPECT_EQ(view->Tree()->geometry(), QRect(1, 56, 378, 302));
  EXPECT_EQ(view->PageArea(), QRect(1, 392, 381, 507));
  // The display's centre is at x = 512 + 320 = 832 and y = 237 + 240 = 477. This leaves 1280 - 512
  // - 640 = 128 pixels to the right edge of the view.
  EXPECT_EQ(view->Display()->geometry(), QRect(512, 237, 640, 480));
  EXPECT_EQ(view->Button(1013)->geometry(), QRect(1, 30, 27, 25));
  EXPECT_EQ(view->Button(1018)->geometry(), QRect(76, 30, 27, 25));
  EXPECT_EQ(view->Button(1017)->toolTip(), Q("新建平台"));
  Save(*view, QStringLiteral("platform_page_empty.png"));
}

TEST_F(PlatformView, APlatformWithChannelsTwoAndFiveHasSixteenChannelItemsTwoWithPages) {
  StoreArena("ARENA");
  Load("ARENA");
  QTreeWidgetItem* root = view->RootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), Q("ARENA"));
  std::vector<QString> sections;
  for (int i = 0; i < root->childCount(); ++i) sections.push_back(root->child(i)->text(0));
  EXPECT_EQ(sections, (std::vector<QString>{Q("视频源"), Q("识别算法"), Q("视频通道"), Q("状态阈值"), Q("动物属性")}));
  QTreeWidgetItem* channels = Child(root, "视频通道");
  ASSERT_EQ(channels->childCount(), 16);
  // The tree has an item and a page for all sixteen channels, present or not, so that a missing
  // one can be switched on by its check box. What tells them apart is the check and the three
  // child items.
  for (int n = 1; n <= 16; ++n) {
    SCOPED_TRACE(n);
    QTreeWidgetItem* item = channels->child(n - 1);
    EXPECT_EQ(item->text(0), QStringLiteral("通道%1").arg(n));
    const bool present = n == 2 || n == 5;
    EXPECT_EQ(item->childCount(), present ? 3 : 0);
    auto* page = PageOf<CChannelDiscriptionDlg>(item);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->CheckBox()->isChecked(), present);
    if (present) {
      EXPECT_EQ(item->child(0)->text(0), Q("平台轮廓图"));
      EXPECT_EQ(item->child(1)->text(0), Q("标尺设置"));
      EXPECT_EQ(item->child(2)->text(0), Q("跟踪参数"));
    }
  }
  // Children count from zero, so child(4) is channel 5. The text is left, top, width and height:
  // 620 - 340 = 280 and 460 - 20 = 440.
  EXPECT_EQ(PageOf<CContourParamDlg>(Child(channels->child(4), "平台轮廓图"))->Text(), QStringLiteral("340,20 280x440"));
  // Loading leaves the platform's own page on show, without the test selecting an item.
  EXPECT_EQ(view->ShownPage(), view->Tree()->FindPage(root));
  EXPECT_EQ(view->Display()->Editor().VideoShapes().GetShapes().size(), 2u);
}

TEST_F(PlatformView, EnablingChannelsTwoAndFiveOnANewPlatformGivesThemTheirPages) {
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("box"));
    dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  view->Button(1017)->click();
  ASSERT_NE(g_pCurPlatform, nullptr);
  // Compare the dialog test below, where "box 2" comes back as "BOX 2" once another name is taken.
  // Here the list of names is empty and the typed case survives.
  EXPECT_EQ(g_pCurPlatform->GetName(), "box") << "no platform stored yet: the case is kept";
  EXPECT_EQ(view->Presenter().GetSourceKind(), CExprPlatformPresenter::kCameraSource);
  // A click is used and not setChecked, because it also emits the clicked signal, as it does for
  // an operator.
  for (const char* name : {"通道2", "通道5"}) {
    PageOf<CChannelDiscriptionDlg>(view->ChannelItem(Q(name)))->CheckBox()->click();
  }
  QTreeWidgetItem* channels = Child(view->RootItem(), "视频通道");
  ASSERT_EQ(channels->childCount(), 16);
  std::vector<int> with_pages;
  // Three children are the outline, the ruler and the tracking parameters. Collecting the channel
  // numbers makes a failure show which channels have them.
  for (int i = 0; i < 16; ++i)
    if (channels->child(i)->childCount() == 3) with_pages.push_back(i + 1);
  EXPECT_EQ(with_pages, (std::vector<int>{2, 5}));
  EXPECT_EQ(g_pCurPlatform->GetChannelCount(), 2);
  EXPECT_TRUE(view->Display()->Editor().VideoRulers().Contains("通道5"));
  // The comparison is for equality, so the new channel must carry this flag and no other.
  EXPECT_EQ(change_flags.GetFlags("通道2"), CHANNEL_MOD_NEW);
}

TEST_F(PlatformView, ThePageWithAVideoFrameAndEachPageOfTheTreeArePictured) {
  StoreArena("ARENA");
  Load("ARENA");
  // The test announces the page's tab as chosen before it looks for a running timer.
  Q_EMIT hub.WM_TAB_CHANGED(1);
  ASSERT_EQ(view->Presenter().GetSourceKind(), CExprPlatformPresenter::kFileSource);
  EXPECT_TRUE(view->Timer(0)->isActive());
  // The interval follows the file's rate: 1000 ms / 20 frames per second = 50 ms. The loop below
  // calls OnTimer directly, so the test need not wait for the clock, and its 35 calls stay below
  // the file's 40 frames.
  EXPECT_EQ(view->Timer(0)->interval(), 50);
  // Two seconds: the still animal of channel 2 is confirmed Freezing at the
  // end of its third window, the walking one of channel 5 stays Mobility.
  for (int i = 0; i < 35; ++i) view->Presenter().OnTimer(0);
  // Channel 2's ruler selected on the video.
  QTreeWidgetItem* channel2 = view->ChannelItem(Q("通道2"));
  Select(Child(channel2, "标尺设置"));
  EXPECT_TRUE(view->Display()->Editor().InRulerMode());
  // The frame shows on the display: the disc of channel 2 is bright.
  const QImage picture = view->Display()->Picture();
  // The frames and the display are both 640 x 480, so frame coordinates serve as picture
  // coordinates. The second point lies in channel 2 as well but far from the disc, and so shows
  // the dark background.
  EXPECT_GT(qGray(picture.pixel(160, 240)), 150);
  EXPECT_LT(qGray(picture.pixel(100, 400)), 40);
  Save(*view, QStringLiteral("platform_page.png"));

  QTreeWidgetItem* root = view->RootItem();
  QTreeWidgetItem* fields = view->FieldsItem();
  // The dialog's answers are queued and the menu runner set before the right click, since menu,
  // action and dialog all run within that one call.
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("name"))->setText(Q("体重"));
    dialog.findChild<QLineEdit*>(QStringLiteral("unit"))->setText(Q("g"));
    dialog.findChild<QTextEdit*>(QStringLiteral("remark"))->setPlainText(Q("入组时称量"));
    dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  view->SetMenuRunner([](QMenu& menu, const QPoint&) { return menu.actions().value(0); });
  RightClick(fields);
  ASSERT_EQ(fields->childCount(), 1);
  // The table is built after the field was added, because fields->child(0) does not exist before
  // that. The second part of each pair ends up in the picture's file name.
  const std::pair<QTreeWidgetItem*, const char*> pages[] = {
      {root, "root"},
      {Child(root, "视频源"), "video_source"},
      {Child(root, "识别算法"), "algorithm"},
      {Child(root, "视频通道"), "channels"},
      {channel2, "channel"},
      {Child(channel2, "平台轮廓图"), "contour"},
      {Child(channel2, "标尺设置"), "ruler"},
      {Child(channel2, "跟踪参数"), "track_thresholds"},
      {Child(root, "状态阈值"), "state_thresholds"},
      {fields, "animal_fields"},
      {fields->child(0), "animal_field"},
  };
  for (const auto& [item, name] : pages) {
    SCOPED_TRACE(name);
    Select(item);
    // This stops the test before a wrong page could be saved under the name of another.
    ASSERT_EQ(view->ShownPage(), view->Tree()->FindPage(item));
    EXPECT_EQ(view->ShownPage()->geometry(), view->PageArea());
    Save(*view, QStringLiteral("platform_page_%1.png").arg(QLatin1String(name)));
  }
}

// --- the operator's actions -------------------------------------------------------------

TEST_F(PlatformView, ChannelChecksActOnTheirOwnPageAndARefusalPutsTheCheckBack) {
  StoreArena("ARENA");
  Load("ARENA");
  // A right click elsewhere makes another item current; the check box still
  // acts on its own channel.
  RightClick(view->ChannelItem(Q("通道7")));
  EXPECT_EQ(view->CurrentChannelItem(), view->ChannelItem(Q("通道7")));
  EXPECT_NE(view->ShownPage(), view->Tree()->FindPage(view->ChannelItem(Q("通道7")))) << "no page on right click";
  auto* page3 = PageOf<CChannelDiscriptionDlg>(view->ChannelItem(Q("通道3")));
  // Channel 7 is the current item at this point. A handler that went by the current item would add
  // channel 7, which the next two checks tell apart from the right result.
  page3->CheckBox()->click();
  EXPECT_TRUE(Channel("通道3"));
  EXPECT_FALSE(Channel("通道7"));
  EXPECT_EQ(view->ChannelItem(Q("通道3"))->childCount(), 3);
  EXPECT_TRUE(view->Display()->Editor().VideoRulers().Contains("通道3"));

  // Disabling channel 2 takes its pages and its ruler off.
  Select(Child(view->ChannelItem(Q("通道2")), "标尺设置"));
  // The ruler of channel 2 was selected just before, so removing the channel has to end ruler mode
  // too and not leave the editor on a ruler that is gone.
  PageOf<CChannelDiscriptionDlg>(view->ChannelItem(Q("通道2")))->CheckBox()->click();
  EXPECT_FALSE(Channel("通道2"));
  EXPECT_EQ(view->ChannelItem(Q("通道2"))->childCount(), 0);
  EXPECT_FALSE(view->Display()->Editor().VideoRulers().Contains("通道2"));
  // The count is 2 again by a different set: channels 2 and 5 at first, then 3 added and 2
  // removed, which leaves 3 and 5.
  EXPECT_EQ(view->Display()->Editor().VideoShapes().GetShapes().size(), 2u);
  EXPECT_FALSE(view->Display()->Editor().InRulerMode());

  // Once tracks are stored, a click is refused and the box goes back.
  prompt.yes_no_answers = {true};
  view->Button(1014)->click();  // stores channel 3 and the removal of channel 2
  StoreTrack("通道5");
  // Earlier prompts are dropped so that the single entry expected below can be none but the
  // refusal.
  prompt.log.clear();
  auto* page9 = PageOf<CChannelDiscriptionDlg>(view->ChannelItem(Q("通道9")));
  page9->CheckBox()->click();
  // The click has already toggled the box when the refusal comes, so an unchecked box here means
  // that the view has set it back.
  EXPECT_FALSE(page9->CheckBox()->isChecked());
  EXPECT_FALSE(Channel("通道9"));
  ASSERT_EQ(prompt.log.size(), 1u);
  EXPECT_EQ(prompt.log[0].caption, "增加/删除通道");
}

TEST_F(PlatformView, SlidersApplyOnEveryKeyAndPageStepOfTheirOwnChannel) {
  StoreArena("ARENA");
  Load("ARENA");
  auto* params = PageOf<CTrackThreshDlg>(Child(view->ChannelItem(Q("通道5")), "跟踪参数"));
  ASSERT_NE(params, nullptr);
  // An arrow key moves the slider by 1 and a page key by 10, so the lower threshold goes from 130
  // to 131 and then to 141.
  QTest::keyClick(params->LowerSlider(), Qt::Key_Right);
  EXPECT_EQ(Channel("通道5")->LowThreshold, 131);
  QTest::keyClick(params->LowerSlider(), Qt::Key_PageUp);
  EXPECT_EQ(Channel("通道5")->LowThreshold, 141);
  QTest::keyClick(params->UpperSlider(), Qt::Key_Left);
  EXPECT_EQ(Channel("通道5")->HighThreshold, 254);
  // Channel 2 still has the starting values 130 and 255, which shows that the sliders write to the
  // channel of their own page.
  EXPECT_EQ(Channel("通道2")->LowThreshold, 130);
  EXPECT_EQ(Channel("通道2")->HighThreshold, 255);
  EXPECT_EQ(params->findChild<QLabel*>(QStringLiteral("lower_text"))->text(), QStringLiteral("141"));
  EXPECT_EQ(change_flags.GetFlags("通道5"), CHANNEL_MOD_THRESHOLDS);
  EXPECT_EQ(change_flags.GetFlags("通道2"), 0);

  auto* states = view->StatePage();
  ASSERT_NE(states, nullptr);
  QTest::keyClick(states->MobilitySlider(), Qt::Key_Right);
  EXPECT_EQ(g_pCurPlatform->MobilityThreshold, 26);
  // Widget coordinates grow downwards, so the line's height is subtracted from the chart's height.
  // The expected value is cut to an integer after the subtraction. Rounding the product first
  // could differ by a pixel.
  EXPECT_EQ(states->DistanceChart()->ThresholdLineY(),
            static_cast<int>(states->DistanceChart()->height() - 26 * states->DistanceChart()->VerticalScale()));
  QTest::keyClick(states->AreaSlider(), Qt::Key_PageDown);
  EXPECT_EQ(g_pCurPlatform->AreaMobilityThreshold, 0);
  // The duration edit holds tenths of a second: 1000 ms shows as 10.
  EXPECT_EQ(states->DurationEdit()->text(), QStringLiteral("10"));
  // The digit is appended to the text "10", giving 105 tenths of a second, which is 10500 ms.
  QTest::keyClick(states->DurationEdit(), Qt::Key_5);
  EXPECT_EQ(g_pCurPlatform->StateContinuesThresh, 10500);
  // Checked before the algorithm page is touched, so that the flags hold nothing but the changes
  // to the state thresholds.
  EXPECT_EQ(g_nPlatformModifiedFlags, PLATFORM_MOD_STATES);

  auto* algorithm = PageOf<CTrackParamDlg>(Child(view->RootItem(), "识别算法"));
  QTest::keyClick(algorithm->findChild<QSlider*>(QStringLiteral("band_slider")), Qt::Key_Right);
  EXPECT_EQ(g_pCurPlatform->ElecBandWidthThresh, 3);
  // Changing the spin box alone leaves the platform at 20. The value reaches it with the click on
  // the apply button.
  algorithm->findChild<QSpinBox*>(QStringLiteral("width_min"))->setValue(30);
  EXPECT_EQ(g_pCurPlatform->MouseWidthMin, 20) << "sent by 设置 only";
  algorithm->findChild<QPushButton*>(QStringLiteral("apply_size"))->click();
  EXPECT_EQ(g_pCurPlatform->MouseWidthMin, 30);
  // The choice of algorithm belongs to the platform, yet it also affects the tracking page of a
  // channel: the sample button of channel 5 is enabled after it.
  algorithm->findChild<QRadioButton*>(QStringLiteral("uneven_background"))->click();
  EXPECT_EQ(g_pCurPlatform->Arithmetic, 1);
  EXPECT_TRUE(params->SampleButton()->isEnabled());
}

TEST_F(PlatformView, TheSourceListChoosesTheFileItemAndActsOnTheOperatorsChoiceOnly) {
  const std::string path = StoreArena("ARENA");
  Load("ARENA");
  prompt.log.clear();
  auto* source = PageOf<CVideoSourceDlg>(Child(view->RootItem(), "视频源"));
  QComboBox* list = source->SourceList();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(0), Q("摄像机:USB Camera"));
  // The stored type is not a list index. Type 1 used as an index would pick the second camera,
  // while the file item comes after the cameras, here at 2.
  EXPECT_EQ(list->currentIndex(), 2) << "type 1 is the file item, with two cameras";
  // A combo box emits activated for a user's choice but not for setCurrentIndex, so this call
  // changes what the list shows and leaves the source alone.
  list->setCurrentIndex(1);  // not the operator: nothing opens
  EXPECT_EQ(view->Presenter().GetSourceKind(), CExprPlatformPresenter::kFileSource);
  EXPECT_TRUE(prompt.log.empty());
  // The operator picks the second camera.
  Q_EMIT list->activated(1);
  EXPECT_EQ(view->Presenter().GetSourceKind(), CExprPlatformPresenter::kCameraSource);
  // For the cameras the list index is also the camera index, so item 1 opens camera 1.
  EXPECT_EQ(camera.GetCameraIndex(), 1);
  EXPECT_EQ(g_pCurPlatform->VideoSourceType, 0);
  // And the file again, through the file dialog.
  prompt.file_answers.push_back(std::filesystem::path(path));
  Q_EMIT list->activated(2);
  ASSERT_EQ(prompt.log.size(), 1u);
  EXPECT_EQ(prompt.log[0].request.filter, "avi file(*.avi)");
  EXPECT_EQ(view->Presenter().GetSourceKind(), CExprPlatformPresenter::kFileSource);
  EXPECT_EQ(g_pCurPlatform->VideoSourceType, 1);
  // Taking the file as the source also stops the camera that was running.
  EXPECT_FALSE(camera.IsRunning());
}

TEST_F(PlatformView, ASourceThatIsNotTakenPutsTheListBackOnThePlatformsSource) {
  const std::string path = StoreArena("ARENA");
  Load("ARENA");
  prompt.log.clear();
  QComboBox* list = PageOf<CVideoSourceDlg>(Child(view->RootItem(), "视频源"))->SourceList();
  ASSERT_EQ(list->currentIndex(), 2);
  // One way in which a source is not taken: the item chosen, a setup that brings the failure
  // about, and the prompts expected. Each prompt is written as two parts joined by a bar, and the
  // file dialog's entry has nothing before it.
  struct Case {
    const char* name;
    int item;
    std::function<void()> setup;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"a camera that cannot be opened", 0, [this] { camera_script->connect_fails = true; },
       {"打开摄像机|打开摄像机失败"}},
      {"the file dialog cancelled", 2, [this] { prompt.file_answers.push_back(std::nullopt); }, {"|打开视频文件"}},
      {"a file that is not a video", 2,
       [this] {
         // The file exists and has the right extension, so the failure comes from opening it as a
         // video and not from the file dialog. That is why this case expects two prompts.
         const auto junk = files / "junk.avi";
         std::ofstream(junk) << "not a video";
         prompt.file_answers.push_back(junk);
       },
       {"|打开视频文件", "打开视频|打开视频失败"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The platform's source is the second camera here.
    camera_script->connect_fails = false;
    // Each case starts again from a camera that opens. Without clearing connect_fails above, the
    // failure set up by the first case would also break this step in the next ones.
    list->setCurrentIndex(1);
    Q_EMIT list->activated(1);
    ASSERT_EQ(g_pCurPlatform->VideoSourceType, 0);
    ASSERT_EQ(list->currentIndex(), 1);
    prompt.log.clear();

    c.setup();
    // In a real choice the list already shows the new item when activated is emitted. Without this
    // line it would still stand at 1, and the check that it went back would prove nothing.
    list->setCurrentIndex(c.item);  // the operator's choice, as the list shows it
    Q_EMIT list->activated(c.item);
    EXPECT_EQ(prompt.Transcript(), c.shown);
    EXPECT_EQ(g_pCurPlatform->VideoSourceType, 0);
    EXPECT_EQ(list->currentIndex(), 1) << "back on the platform's source";
  }
  Save(*view, QStringLiteral("platform_page_source_not_taken.png"));
  // A source that opens stays chosen.
  prompt.file_answers.push_back(std::filesystem::path(path));
  list->setCurrentIndex(2);
  Q_EMIT list->activated(2);
  EXPECT_EQ(g_pCurPlatform->VideoSourceType, 1);
  EXPECT_EQ(list->currentIndex(), 2);
}

TEST_F(PlatformView, TheLastFrameGoesWithThePlatform) {
  StoreArena("ARENA");
  Load("ARENA");
  Q_EMIT hub.WM_TAB_CHANGED(1);
  for (int i = 0; i < 5; ++i) view->Presenter().OnTimer(0);
  ASSERT_FALSE(view->Display()->Picture().isNull());
  // The widget itself is grabbed here, in addition to the stored picture, so that the later check
  // of what is painted has a proven starting point.
  ASSERT_GT(qGray(view->Display()->grab().toImage().pixel(160, 240)), 150) << "the disc shows";

  // The answer to the confirmation has to be queued before the click on the delete button.
  prompt.yes_no_answers.push_back(true);
  view->Button(1018)->click();
  ASSERT_EQ(g_pCurPlatform, nullptr);
  EXPECT_TRUE(view->Display()->Picture().isNull());
  const QImage shown = view->Display()->grab().toImage();
  // The points cover the disc of channel 2, the dark background and the starting place of the
  // walking disc. All have to be white, so neither bright nor dark remains of the frame can pass.
  for (const QPoint at : {QPoint(160, 240), QPoint(100, 400), QPoint(440, 200)})
    EXPECT_EQ(shown.pixel(at), qRgb(255, 255, 255)) << at.x() << "," << at.y();
  Save(*view, QStringLiteral("platform_page_deleted.png"));
}

TEST_F(PlatformView, ContextMenusSaveAsAndDeleteExactlyTheClickedField) {
  StoreArena("ARENA");
  Load("ARENA");
  g_pCurPlatform->AddAnimalField("体重", 0, "g", "");
  g_pCurPlatform->AddAnimalField("品系", 1, "", "");
  g_pCurPlatform->AddAnimalField("年龄", 0, "周", "");
  prompt.yes_no_answers = {true};
  // The fields were added directly to the platform and not through the view, so the test sets the
  // modified flag itself before it saves.
  g_nPlatformModifiedFlags |= PLATFORM_MOD_FIELDS;
  view->Button(1014)->click();
  // Loading again builds the field items from what was stored, which also shows that all three
  // fields were saved.
  Load("ARENA");
  ASSERT_EQ(view->FieldsItem()->childCount(), 3);

  std::vector<QString> offered;
  // Records the labels offered, with a mark on disabled ones, and then picks the second action as
  // the operator would. The list is cleared first so that it describes the latest menu alone.
  view->SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
    offered.clear();
    for (QAction* a : menu.actions()) offered.push_back(a->text() + (a->isEnabled() ? "" : " (grey)"));
    return menu.actions().value(1);  // "删除动物属性项"
  });
  // The middle of the three fields is clicked, so deleting the first or the last by mistake would
  // show in the names that remain.
  RightClick(view->FieldsItem()->child(1));
  EXPECT_EQ(offered, (std::vector<QString>{Q("添加动物属性项 (grey)"), Q("删除动物属性项")}));
  ASSERT_EQ(g_pCurPlatform->GetAnimalFieldCount(), 2);
  EXPECT_EQ(g_pCurPlatform->GetAnimalFieldPtr(0)->GetName(), "体重");
  EXPECT_EQ(g_pCurPlatform->GetAnimalFieldPtr(1)->GetName(), "年龄");
  EXPECT_EQ(view->FieldsItem()->childCount(), 2);
  // The page of the deleted field is gone, so the view falls back to the page of the parent item.
  EXPECT_EQ(view->ShownPage(), view->Tree()->FindPage(view->FieldsItem()));

  // Save As from the root's menu, under a name typed in lower case.
  view->SetMenuRunner([](QMenu& menu, const QPoint&) { return menu.actions().value(0); });
  prompt.dialog_scripts.push_back([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), Q("实验平台另存为"));
    dialog.findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("copy"));
    dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  RightClick(view->RootItem());
  // A stored platform exists by now, and the name typed as "copy" is kept in capitals. The checks
  // below follow it into the tree, the database and the root's page.
  EXPECT_EQ(g_pCurPlatform->GetName(), "COPY");
  EXPECT_EQ(view->RootItem()->text(0), QStringLiteral("COPY"));
  EXPECT_TRUE(platforms.HasPlatform("COPY"));
  EXPECT_EQ(PageOf<CNewPlatformDiscriptionDlg>(view->RootItem())->Name(), QStringLiteral("COPY"));
}

TEST_F(PlatformView, APressOnTheVideoOfAPlatformWithStoredTracksIsRefused) {
  StoreArena("ARENA");
  Load("ARENA");
  StoreTrack("通道2");
  // The platform is loaded again after the track is stored, and the display is then expected to be
  // locked against editing.
  Load("ARENA");
  EXPECT_TRUE(view->Display()->IsEditLocked());
  Select(Child(view->ChannelItem(Q("通道2")), "平台轮廓图"));
  prompt.log.clear();
  // The point (150, 200) lies inside channel 2, which spans 20 to 300 across and 20 to 460 down,
  // so the press lands on a shape. Press and release together must give a single notice.
  QTest::mousePress(view->Display(), Qt::LeftButton, {}, QPoint(150, 200));
  QTest::mouseRelease(view->Display(), Qt::LeftButton, {}, QPoint(150, 200));
  ASSERT_EQ(prompt.log.size(), 1u);
  EXPECT_EQ(prompt.log[0].caption, "实验平台另存为");
  EXPECT_EQ(prompt.log[0].text, "该平台下已经保存了实验记录,标尺或图元不能移动,请先执行实验平台另存为操作");
  CCountedPtr<CChannel> channel = Channel("通道2");
  auto* rect = dynamic_cast<CRectRegionShape*>(channel->GetShape().Get());
  EXPECT_EQ(rect->GetLeft(), 20);
}

TEST_F(PlatformView, DraggingARegionUpdatesItsPageAndBothDetectors) {
  StoreArena("ARENA");
  Load("ARENA");
  Select(Child(view->ChannelItem(Q("通道5")), "平台轮廓图"));
  // The press is inside channel 5 and the pointer moves by -10 in both directions. The region
  // follows from 340,20 to 330,10 and keeps its size of 280 x 440.
  QTest::mousePress(view->Display(), Qt::LeftButton, {}, QPoint(480, 240));
  QTest::mouseMove(view->Display(), QPoint(470, 230));
  QTest::mouseRelease(view->Display(), Qt::LeftButton, {}, QPoint(470, 230));
  auto* contour = PageOf<CContourParamDlg>(Child(view->ChannelItem(Q("通道5")), "平台轮廓图"));
  EXPECT_EQ(contour->Text(), QStringLiteral("330,10 280x440"));
  // Moving the region sets the flag for the rectangle and no other, and leaves channel 2 unmarked.
  EXPECT_EQ(change_flags.GetFlags("通道5"), CHANNEL_MOD_RECT);
  EXPECT_EQ(change_flags.GetFlags("通道2"), 0);
}

// A stored 640 x 480 platform whose file is 320 x 240: loaded, it takes the
// file's size, and channel 5 (beyond the new frame) is clipped to its edge.
TEST_F(PlatformView, AFileOfAnotherSizeIsShownWithTheChannelsFittedIntoIt) {
  // Copies of a cv::Mat share their pixels, so the twenty entries are one image, which is fine as
  // they are only written out. The disc sits at the centre of the 320 x 240 frame.
  std::vector<cv::Mat> frames(20, DiscFrame({{160, 120}}, {320, 240}));
  const auto path = files / "small.avi";
  ASSERT_TRUE(WriteFramesVideo(path, 20, frames));
  CPlatform platform;
  platform.SetName("SMALL");
  platform.VideoSourceType = 1;
  platform.SetVideoFilePath(path.string());
  platform.AddPlatformChannel(PlacedChannel("通道2", 20, 20, 300, 460));
  platform.AddPlatformChannel(PlacedChannel("通道5", 340, 20, 620, 460));
  ASSERT_TRUE(platforms.SaveNewPlatform(platform));
  Load("SMALL");
  ASSERT_EQ(prompt.Transcript().size(), 2u);  // the load dialog, then the notice
  EXPECT_EQ(prompt.Transcript()[1],
            "打开视频|平台的视频分辨率已改为320x240, 以下通道的轮廓图或标尺超出画面, "
            "已裁剪到画面之内, 请检查: 通道2, 通道5");
  EXPECT_EQ(g_pCurPlatform->VideoWidth, 320);
  // The flag is masked out because other changes may be marked as well after the channels were
  // fitted.
  EXPECT_EQ(g_nPlatformModifiedFlags & PLATFORM_MOD_VIDEO, PLATFORM_MOD_VIDEO);
  Q_EMIT hub.WM_TAB_CHANGED(1);
  for (int i = 0; i < 3; ++i) view->Presenter().OnTimer(0);
  auto* contour = PageOf<CContourParamDlg>(Child(view->ChannelItem(Q("通道2")), "平台轮廓图"));
  // The bottom edge moves from 460 to the last row, 239, so the height is 239 - 20 = 219. The
  // right edge at 300 is still inside the 320 columns, so the width stays 280.
  EXPECT_EQ(contour->Text(), QStringLiteral("20,20 280x219"));
  Select(Child(view->ChannelItem(Q("通道2")), "平台轮廓图"));
  // The whole 320 x 240 frame fills the display: the disc in its middle.
  const QImage picture = view->Display()->Picture();
  // The middle is computed from the picture's own size, so the check does not depend on how far
  // the frame was scaled up.
  EXPECT_GT(qGray(picture.pixel(picture.width() / 2, picture.height() / 2)), 150);
  Save(*view, QStringLiteral("platform_page_320x240.png"));
}

// --- the dialogs ---------------------------------------------------------------------------

TEST_F(PlatformView, NewPlatformDialogRefusesEmptyAndTakenNamesAndStaysOpen) {
  CNewPlatformDlg dialog({"ARENA"}, false);
  EXPECT_EQ(dialog.windowTitle(), Q("新建平台"));
  dialog.show();
  auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("ok"));
  ok->click();
  // Lower case is used on purpose: the name has to be refused as equal to the taken "ARENA", so
  // case does not make a name different.
  dialog.NameEdit()->setText(QStringLiteral("arena"));
  ok->click();
  EXPECT_EQ(prompt.Transcript(), (std::vector<std::string>{"实验平台|平台名称不能为空",
                                                            "平台|平台名不能重复:平台ARENA已经存在!"}));
  EXPECT_TRUE(dialog.isVisible());
  // Rejected is also the result of a dialog that has not been closed yet, so this line says that
  // nothing was accepted, and the check for visibility says that it is still open.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  dialog.NameEdit()->setText(QStringLiteral("box 2"));
  ok->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Name(), "BOX 2");
}

TEST_F(PlatformView, OpenAndFieldDialogsWaitForWhatTheyNeed) {
  COpenPlatformDlg open({"A", "B"});
  open.show();
  open.findChild<QPushButton*>(QStringLiteral("ok"))->click();
  EXPECT_TRUE(open.isVisible()) << "no choice: OK does nothing";
  // The second name is chosen, so a dialog that returned the first by default would fail the check
  // on "B".
  open.NameList()->setCurrentIndex(1);
  open.findChild<QPushButton*>(QStringLiteral("ok"))->click();
  EXPECT_EQ(open.result(), QDialog::Accepted);
  EXPECT_EQ(open.Name(), "B");

  CAnimalFieldInputDlg field;
  field.show();
  auto* unit = field.findChild<QLineEdit*>(QStringLiteral("unit"));
  unit->setText(QStringLiteral("g"));
  // A text field has no unit, so the choice empties the edit as well as disabling it. Otherwise
  // the "g" typed before would remain behind a greyed box.
  field.findChild<QRadioButton*>(QStringLiteral("text"))->click();
  EXPECT_FALSE(unit->isEnabled());
  EXPECT_TRUE(unit->text().isEmpty());
  field.findChild<QRadioButton*>(QStringLiteral("numeric"))->click();
  EXPECT_TRUE(unit->isEnabled());
  // The name was never filled in, so OK shows the notice and leaves the dialog open, as the next
  // two checks confirm.
  field.findChild<QPushButton*>(QStringLiteral("ok"))->click();
  EXPECT_EQ(prompt.Transcript(), std::vector<std::string>{"动物属性|请输入属性名"});
  EXPECT_TRUE(field.isVisible());
  Save(field, QStringLiteral("animal_field_dialog.png"));
}

}  // namespace
