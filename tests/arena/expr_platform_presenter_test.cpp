// The platform view's decisions: the platform commands and their refusals,
// the page messages on the platform, its channels and both detectors, the
// video sources with their timers, background sampling and the live
// preview, driven through fakes over a temporary database.

#include "arena/expr_platform_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tests/arena/expr_platform_fixture.h"
#include "tests/support/animal_video.h"

namespace {

using Kind = CScriptedPrompt::Kind;

// Collects the questions in the order asked, each as caption|text. The log runs from the start of
// the test or from the last prompt.log.clear(), so earlier questions count unless it was cleared.
std::vector<std::string> Questions(const CScriptedPrompt& prompt) {
  std::vector<std::string> lines;
  for (const auto& e : prompt.log)
    if (e.kind == Kind::Question) lines.push_back(e.caption + "|" + e.text);
  return lines;
}

std::vector<std::string> Messages(const CScriptedPrompt& prompt) {
  std::vector<std::string> lines;
  for (const auto& e : prompt.log)
    if (e.kind == Kind::Message) lines.push_back(e.caption + "|" + e.text);
  return lines;
}

int ChannelId(const CPlatform& platform, const char* name) { return platform.ChannelIdByName(name); }

// The red of the preview's labels somewhere in the box.
bool HasRedIn(const std::vector<unsigned char>& frame, int left, int top, int right, int bottom) {
  // Right and bottom are not included. The box must lie in a frame 640 pixels wide with 3 bytes a
  // pixel, since the index is worked out with that width.
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const unsigned char* p = &frame[(static_cast<std::size_t>(y) * 640 + x) * 3];
      // The bytes are in blue, green, red order. The grey 220 of the discs passes the first
      // condition but not the other two, so a disc is not taken for a label.
      if (p[2] > 180 && p[1] < 80 && p[0] < 80) return true;
    }
  }
  return false;
}

// --- refusals and the platform commands ----------------------------------------

TEST_F(PresenterFixture, NewLoadAndDeleteAreRefusedInAnOpenedOrStartedExperiment) {
  StorePlatform("P");
  LoadPlatform("P");
  using Command = void (CExprPlatformPresenter::*)();
  struct Case {
    const char* name;
    int mode;
    bool started;
    Command command;
    const char* shown;
  };
  // The third case sets both conditions and expects the text for the opened experiment, which
  // fixes the order of the two checks for a new platform. For loading and deleting the combination
  // is not tried.
  const Case cases[] = {
      {"new, opened", 2, false, &CExprPlatformPresenter::OnNewPlatform, "新建平台|打开实验时, 不能创建平台"},
      {"new, started", 1, true, &CExprPlatformPresenter::OnNewPlatform, "新建平台|实验过程中, 不能创建新平台"},
      {"new, both: opened first", 2, true, &CExprPlatformPresenter::OnNewPlatform,
       "新建平台|打开实验时, 不能创建平台"},
      {"load, opened", 2, false, &CExprPlatformPresenter::OnLoadPlatform, "加载平台|打开实验时, 不能加载平台"},
      {"load, started", 1, true, &CExprPlatformPresenter::OnLoadPlatform, "加载平台|实验过程中, 不能加载平台"},
      {"delete, opened", 2, false, &CExprPlatformPresenter::OnDeletePlatform,
       "删除平台|正在打开保存的实验, 此时不能删除平台"},
      {"delete, started", 1, true, &CExprPlatformPresenter::OnDeletePlatform, "删除平台|实验过程中, 不能删除平台"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.mode = c.mode;
    host.started = c.started;
    prompt.log.clear();
    dialogs.asked.clear();
    (presenter.*c.command)();
    // The transcript holds one entry, so no question came with the message; the empty list after
    // it shows that the refusal comes before the name dialog.
    EXPECT_EQ(prompt.Transcript(), std::vector<std::string>{c.shown});
    EXPECT_TRUE(dialogs.asked.empty());
    ASSERT_NE(host.current, nullptr);
    EXPECT_EQ(host.current->GetName(), "P");
    EXPECT_TRUE(host.platforms.HasPlatform("P"));
  }
}

// Follows one platform from a load without edits to the update of one stored channel. The log is
// not cleared on the way, so the single question expected after the second save also shows that
// neither the load nor the first save asked.
TEST_F(PresenterFixture, LoadThenSaveAsksNothingAndAChannelChangeIsAskedAndStored) {
  StorePlatform("P");
  LoadPlatform("P");
  EXPECT_TRUE(Questions(prompt).empty());
  EXPECT_EQ(host.modified & 0x08, 0x08);
  EXPECT_EQ(host.experiment->GetPlatformName(), "P");
  EXPECT_EQ(host.notices, std::vector<std::string>{"columns -1"});
  presenter.OnSavePlatform();
  EXPECT_TRUE(Questions(prompt).empty());

  // A change of one channel alone is a change to save.
  presenter.OnGreyThresholdChanged("通道5", 0, 240);
  prompt.yes_no_answers = {true};
  presenter.OnSavePlatform();
  EXPECT_EQ(Questions(prompt), std::vector<std::string>{"保存平台|是否保存对平台:P的修改?"});
  EXPECT_EQ(Messages(prompt).back(), "保存平台|平台更新成功");
  EXPECT_FALSE(host.change_flags.AnyChanged());
  // Saving the change keeps the channel's id, so a track that refers to the channel by id still
  // finds it.
  EXPECT_EQ(host.platforms.LoadPlatform("P")->ChannelIdByName("通道5"),
            ChannelId(*host.current, "通道5"));
  CCountedPtr<CChannel> stored;
  // Read from the database again: the platform in memory held 240 before the save and would prove
  // nothing.
  auto reloaded = host.platforms.LoadPlatform("P");
  ASSERT_TRUE(reloaded->FindChannel("通道5", stored));
  EXPECT_EQ(stored->HighThreshold, 240);
}

// A ruler length belongs to a channel and not to the platform's own settings, so the question has
// to come from the channel flags.
TEST_F(PresenterFixture, ReplacingAPlatformAsksWhenOnlyItsChannelsChanged) {
  StorePlatform("P");
  LoadPlatform("P");
  presenter.OnRulerLengthChanged("通道2", 350);
  prompt.yes_no_answers = {true};
  dialogs.names = {std::string("NEW")};
  presenter.OnNewPlatform();
  // A stored platform is asked about as changes to P; one never stored is asked about as a whole,
  // which is the text expected for NEW below.
  EXPECT_EQ(Questions(prompt), std::vector<std::string>{"平台|是否保存对平台P的修改?"});
  CCountedPtr<CChannel> channel;
  ASSERT_TRUE(host.platforms.LoadPlatform("P")->FindChannel("通道2", channel));
  EXPECT_EQ(channel->CalibrationValue, 350);
  EXPECT_EQ(host.current->GetName(), "NEW");
  EXPECT_EQ(host.current->GetChannelCount(), 0);

  // A platform never stored is offered whole; No drops it.
  prompt.log.clear();
  prompt.yes_no_answers = {false};
  dialogs.names = {std::string("P")};
  presenter.OnLoadPlatform();
  EXPECT_EQ(Questions(prompt), std::vector<std::string>{"平台|是否保存平台NEW?"});
  EXPECT_FALSE(host.platforms.HasPlatform("NEW"));
  EXPECT_EQ(host.current->GetName(), "P");
}

// A save that breaks off must not leave NEW listed as stored and must keep the unsaved marks, so
// that the save can be tried again.
TEST_F(PresenterFixture, AFailedSaveKeepsTheChangesAndTheExperimentsPlatform) {
  dialogs.names = {std::string("NEW")};
  presenter.OnNewPlatform();
  // Gives the platform a channel with a ruler, so that the save needs the table dropped next.
  ASSERT_TRUE(presenter.OnChannelEnabled("通道1", true));
  db.Exec(R"(DROP TABLE "Ruler")");
  prompt.yes_no_answers = {true};
  presenter.OnSavePlatform();
  EXPECT_EQ(Questions(prompt), std::vector<std::string>{"保存平台|是否保存平台:NEW?"});
  EXPECT_TRUE(Messages(prompt).empty());
  EXPECT_FALSE(db.sink.texts.empty());
  EXPECT_FALSE(host.platforms.HasPlatform("NEW"));
  EXPECT_TRUE(host.change_flags.AnyChanged());
  EXPECT_EQ(host.experiment->GetPlatformName(), "");
  // The experiment's row must not name a platform that is not stored. Memory and database agree:
  // an empty name there, NULL here.
  EXPECT_EQ(db.QueryText(R"(SELECT "PlatformName" FROM "ExperimentResult")"), "NULL");
}

// The new platform's channels get ids of their own, and P stays stored beside it. The track has to
// follow to the new id of channel 2, because its row refers to the channel by id.
TEST_F(PresenterFixture, SaveAsStoresNewChannelsAndRepointsTheTracks) {
  StorePlatform("P");
  LoadPlatform("P");
  StoreTrackOnChannel2();
  const int old_id = ChannelId(*host.current, "通道2");
  dialogs.names = {std::string("P2")};
  presenter.OnSavePlatformAs();
  EXPECT_EQ(host.current->GetName(), "P2");
  EXPECT_TRUE(host.platforms.HasPlatform("P2"));
  EXPECT_TRUE(host.platforms.HasPlatform("P"));
  const int new_id = ChannelId(*host.current, "通道2");
  EXPECT_NE(new_id, old_id);
  EXPECT_GE(new_id, 0);
  EXPECT_EQ(db.QueryText(R"(SELECT "ChannelID" FROM "TrackRecord")"), std::to_string(new_id));
  EXPECT_EQ(host.experiment->GetPlatformName(), "P2");
  EXPECT_EQ(db.QueryText(R"(SELECT "PlatformName" FROM "ExperimentResult")"), "P2");
  EXPECT_EQ(view.tree_name, "P2");
  EXPECT_EQ(presenter.GetPlatformName(), "P2");
  EXPECT_EQ(Messages(prompt).back(), "保存平台|平台保存成功");
  EXPECT_FALSE(display.locked);
}

// The name belongs to another stored platform, so the save fails after a name was given. The
// platform, the tree and the experiment must then still say P, or they would disagree with the
// database.
TEST_F(PresenterFixture, AFailedSaveAsKeepsTheOldName) {
  StorePlatform("P");
  StorePlatform("TAKEN");
  LoadPlatform("P");
  dialogs.names = {std::string("TAKEN")};
  presenter.OnSavePlatformAs();
  EXPECT_EQ(host.current->GetName(), "P");
  EXPECT_EQ(view.tree_name, "P");
  EXPECT_EQ(host.experiment->GetPlatformName(), "P");
  EXPECT_TRUE(Messages(prompt).empty());
}

// Goes through three outcomes: a platform that was never stored, a stored one kept by answering No
// to the second question, and one deleted with two Yes answers.
TEST_F(PresenterFixture, DeleteAsksAndDeletesOnlyAStoredPlatform) {
  // Never stored: nothing happens after the question.
  dialogs.names = {std::string("NEW")};
  presenter.OnNewPlatform();
  prompt.yes_no_answers = {true};
  presenter.OnDeletePlatform();
  EXPECT_EQ(Questions(prompt), std::vector<std::string>{"删除平台|是否从数据库中删除平台:NEW?"});
  ASSERT_NE(host.current, nullptr);

  StorePlatform("P");
  prompt.yes_no_answers = {false};
  dialogs.names = {std::string("P")};
  presenter.OnLoadPlatform();  // declines to store NEW
  StoreTrackOnChannel2();
  // Stored tracks: No to the second question keeps the platform.
  prompt.log.clear();
  // The first answer is for deleting at all, the second for the warning about stored records,
  // which is asked when the platform has tracks.
  prompt.yes_no_answers = {true, false};
  presenter.OnDeletePlatform();
  // Asserted before the second entry is read, since indexing past the end would be undefined.
  ASSERT_EQ(Questions(prompt).size(), 2u);
  EXPECT_EQ(Questions(prompt)[1],
            "删除平台|该平台下已经保存了实验记录,删除平台, 其对应的实验记录也将删除,是否继续删除"
            "(删除前请备份数据库.mdb文件, 删除后请重启软件使其生效)? ");
  EXPECT_TRUE(host.platforms.HasPlatform("P"));
  ASSERT_NE(host.current, nullptr);

  prompt.yes_no_answers = {true, true};
  presenter.OnDeletePlatform();
  EXPECT_FALSE(host.platforms.HasPlatform("P"));
  // The detectors, the tree, the source and the shapes go with the platform. A source left open
  // would go on delivering frames for a platform that no longer exists.
  EXPECT_EQ(host.current, nullptr);
  EXPECT_EQ(host.detectors[0], nullptr);
  EXPECT_EQ(view.page, "default");
  EXPECT_TRUE(view.tree_name.empty());
  EXPECT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kNoSource);
  EXPECT_FALSE(camera.IsRunning());
  EXPECT_TRUE(display.shapes.empty());
  EXPECT_EQ(Messages(prompt).back(), "删除平台|删除平台成功");
}

// Both names hold quotes and statements that would end a literal early if they were pasted into
// SQL text. The test passes when they go through save, load and delete as plain data.
TEST_F(PresenterFixture, NamesWithQuotesAreStoredLoadedAndDeletedLiterally) {
  const std::string name = "X'; DROP TABLE \"PlatformSetting\";--";
  const std::string field = "体重'); DELETE FROM \"AnimalField\";--";
  dialogs.names = {name};
  presenter.OnNewPlatform();
  dialogs.field_inputs = {AnimalFieldInput{field, 0, "g", ""}};
  presenter.OnAddAnimalField();
  prompt.yes_no_answers = {true};
  presenter.OnSavePlatform();
  EXPECT_EQ(Messages(prompt).back(), "保存平台|平台保存成功");
  dialogs.names = {name};
  presenter.OnLoadPlatform();
  ASSERT_NE(host.current, nullptr);
  EXPECT_EQ(host.current->GetName(), name);
  ASSERT_EQ(host.current->GetAnimalFieldCount(), 1);
  EXPECT_EQ(host.current->GetAnimalFieldPtr(0)->GetName(), field);
  prompt.yes_no_answers = {true};
  presenter.OnDeletePlatform();
  EXPECT_FALSE(host.platforms.HasPlatform(name));
  EXPECT_EQ(db.CountRows(R"(SELECT 1 FROM "PlatformSetting")"), 0);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(PresenterFixture, ALoadThatFindsNoPlatformShowsTheDefaultPage) {
  StorePlatform("P");
  LoadPlatform("P");
  dialogs.names = {std::string("GONE")};
  presenter.OnLoadPlatform();
  EXPECT_EQ(host.current, nullptr);
  EXPECT_EQ(view.page, "default");
  EXPECT_FALSE(presenter.HasTree());
  // Every command and message copes with no platform.
  presenter.OnSavePlatform();
  presenter.OnSavePlatformAs();
  presenter.OnDeletePlatform();
  presenter.OnGreyThresholdChanged("通道2", 0, 10);
  presenter.OnMobilityThresholdChanged(5);
  presenter.OnShapeChanged(0);
  EXPECT_FALSE(presenter.OnChannelEnabled("通道3", true));
  EXPECT_FALSE(view.checks["通道3"]);
  // A tick can still arrive after the platform is gone. Timer 0 belongs to a file and timer 1 to
  // the camera, and both must cope without a platform.
  presenter.OnTimer(0);
  presenter.OnTimer(1);
  EXPECT_TRUE(Questions(prompt).empty());
}

TEST_F(PresenterFixture, AnOpenedExperimentShowsItsPlatformLockedWhenTracksAreStored) {
  // Opened without a platform: the default page and nothing else.
  host.mode = 2;
  presenter.OnExperimentOpened();
  EXPECT_EQ(view.page, "default");
  EXPECT_EQ(view.trees_built, 0);
  EXPECT_EQ(host.notices, std::vector<std::string>{"columns -1"});

  // Loading by command is refused in mode 2, so the mode goes back to 1 while the platform is
  // stored, loaded and given a track.
  host.mode = 1;
  StorePlatform("P");
  LoadPlatform("P");
  EXPECT_FALSE(display.locked);
  StoreTrackOnChannel2();
  // The session of an opened experiment makes its platform current.
  host.SetCurrentPlatform(host.platforms.LoadPlatform("P"));
  host.mode = 2;
  host.notices.clear();
  presenter.OnExperimentOpened();
  EXPECT_EQ(view.tree_name, "P");
  EXPECT_TRUE(display.locked);
  EXPECT_TRUE(presenter.IsEditingLocked());
  EXPECT_EQ(host.notices, std::vector<std::string>{"columns -1"});
  EXPECT_EQ(display.shapes.size(), 2u);
  prompt.log.clear();
  presenter.OnEditRefused();
  EXPECT_EQ(prompt.Transcript(),
            std::vector<std::string>{"实验平台另存为|该平台下已经保存了实验记录,标尺或图元不能移动,"
                                     "请先执行实验平台另存为操作"});
  // Save As gives a platform without stored tracks: editable again.
  dialogs.names = {std::string("P2")};
  presenter.OnSavePlatformAs();
  EXPECT_FALSE(display.locked);
}

// The lock follows the platform being shown: loading P again locks it because of its track, and a
// new platform, which has none, releases it.
TEST_F(PresenterFixture, ANewPlatformIsEditableAndLoadedSettingsReachBothDetectors) {
  StorePlatform("P");
  LoadPlatform("P");
  StoreTrackOnChannel2();
  dialogs.names = {std::string("P")};
  presenter.OnLoadPlatform();
  EXPECT_TRUE(display.locked);
  dialogs.names = {std::string("NEW")};
  presenter.OnNewPlatform();
  EXPECT_FALSE(display.locked);
  EXPECT_EQ(host.current->GetName(), "NEW");
  EXPECT_EQ(view.page, "root");
  ASSERT_NE(host.detectors[0], nullptr);
  ASSERT_NE(host.detectors[1], nullptr);
}

// --- channels --------------------------------------------------------------------

TEST_F(PresenterFixture, EnablingAndDisablingChannelsActsOnTheNamedChannel) {
  dialogs.names = {std::string("NEW")};
  presenter.OnNewPlatform();
  ASSERT_TRUE(presenter.OnChannelEnabled("通道2", true));
  ASSERT_TRUE(presenter.OnChannelEnabled("通道5", true));
  EXPECT_EQ(host.current->GetChannelCount(), 2);
  EXPECT_EQ(view.channel_pages, (std::vector<std::string>{"通道2", "通道5"}));
  EXPECT_EQ(display.rulers.size(), 2u);
  // A channel just added carries the mark for new alone; later marks are added to it and do not
  // replace it.
  EXPECT_EQ(host.change_flags.GetFlags("通道5"), CHANNEL_MOD_NEW);

  // Channel 5's region is dragged to the right; the drag goes to the channel
  // the display has selected.
  presenter.SelectChannelShape("通道5", CChannel::kContourTitle);
  EXPECT_EQ(presenter.GetDisplayChannel(), "通道5");
  // The display holds the same shape object as the channel, so this moves the region without
  // telling the presenter, as a drag does before its message.
  ASSERT_TRUE(display.shapes["通道5"]->Move(300, 0));
  presenter.OnShapeChanged(1);  // not a contour: ignored
  EXPECT_TRUE(view.contours.empty());
  presenter.OnShapeChanged(0);
  // The default region spans 100 to 200 both ways; moved by 300 it starts at x 400, with its size
  // still 100 by 100.
  EXPECT_EQ(view.contours["通道5"], std::make_tuple(400, 100, 100, 100));
  EXPECT_EQ(host.change_flags.GetFlags("通道5"), CHANNEL_MOD_NEW | CHANNEL_MOD_RECT);
  EXPECT_EQ(host.change_flags.GetFlags("通道2"), CHANNEL_MOD_NEW);

  // One disc lies in each region: x 150 within 100 to 200 and x 450 within 400 to 500. The second
  // is found where the drag has reached the detector.
  const cv::Mat frame = DiscFrame({{150, 150}, {450, 150}});
  std::vector<SR_MouseTarget> targets;
  for (int d = 0; d < 2; ++d) EXPECT_EQ(Detections(d, frame), 2) << d;

  ASSERT_TRUE(presenter.OnChannelEnabled("通道2", false));
  EXPECT_EQ(host.current->GetChannelCount(), 1);
  EXPECT_EQ(display.rulers.count("通道2"), 0u);
  EXPECT_EQ(display.shapes.count("通道2"), 0u);
  EXPECT_EQ(view.channel_pages, std::vector<std::string>{"通道5"});
  for (int d = 0; d < 2; ++d) {
    // The disc at 150 is still in the frame, but no region covers it any more. Finding 450 shows
    // that the named channel was removed, and not just one of the two.
    ASSERT_EQ(Detections(d, frame, &targets), 1) << d;
    EXPECT_NEAR(targets[0].x, 450, 1);
  }
  EXPECT_EQ(presenter.GetDisplayChannel(), "通道5");
  // Unchecking a channel the platform does not have changes nothing.
  EXPECT_TRUE(presenter.OnChannelEnabled("通道9", false));
  EXPECT_EQ(host.change_flags.GetFlags("通道9"), 0);
}

TEST_F(PresenterFixture, ChannelsCannotBeAddedOrRemovedOnceTracksAreStored) {
  StorePlatform("P");
  LoadPlatform("P");
  StoreTrackOnChannel2();
  host.change_flags.Clear();
  struct Case {
    const char* name;
    bool checked;
  };
  // One addition and one removal. Channel 5 has no track of its own, so the refusal rests on the
  // tracks of the platform as a whole.
  for (const Case& c : {Case{"通道3", true}, Case{"通道5", false}}) {
    SCOPED_TRACE(c.name);
    prompt.log.clear();
    view.checks[c.name] = c.checked;  // the operator's click
    EXPECT_FALSE(presenter.OnChannelEnabled(c.name, c.checked));
    EXPECT_EQ(prompt.Transcript(),
              std::vector<std::string>{"增加/删除通道|该平台下已经保存了实验记录,不能增加/删除通道,\t"
                                       "请先执行平台另存为操作"});
    EXPECT_EQ(view.checks[c.name], !c.checked) << "the check box is put back";
    EXPECT_EQ(host.current->GetChannelCount(), 2);
    EXPECT_FALSE(host.change_flags.AnyChanged());
  }
}

TEST_F(PresenterFixture, ChannelChecksAreLockedOnceTheExperimentStarts) {
  StorePlatform("P");
  LoadPlatform("P");
  EXPECT_FALSE(view.checks_locked);
  presenter.OnExperimentStarted();
  EXPECT_TRUE(view.checks_locked);
  // A tree built later is locked as well.
  view.checks_locked = false;
  host.started = true;
  host.SetCurrentPlatform(host.platforms.LoadPlatform("P"));
  // The recording view's BuildTree does not touch the lock mark, so a true value after this call
  // means that the presenter locked the checks again itself.
  presenter.BuildPlatformTree();
  EXPECT_TRUE(view.checks_locked);
}

// --- page messages -------------------------------------------------------------

TEST_F(PresenterFixture, AGreyThresholdEditsOnlyItsChannelOnBothDetectors) {
  StorePlatform("P");
  LoadPlatform("P");
  const cv::Mat frame = DiscFrame({{160, 240}, {480, 240}});
  // The starting point: one disc in each channel, at x 160 and x 480, and both are found.
  for (int d = 0; d < 2; ++d) ASSERT_EQ(Detections(d, frame), 2) << d;

  struct Case {
    const char* channel;
    int which;
    int value;
    int expected_x;  // of the one target left
  };
  // The discs are grey 220: a lower bound above it, or an upper one below
  // it, makes the channel lose its animal.
  for (const Case& c : {Case{"通道2", 1, 230, 480}, Case{"通道5", 0, 200, 160}}) {
    SCOPED_TRACE(c.channel);
    // Clears the mark left by the case before, so that loading the next platform asks no question
    // about it.
    host.change_flags.Clear();
    // Each case gets its own platform, named Q通道2 or Q通道5, so the thresholds start from 130 and
    // 255 again.
    StorePlatform(std::string("Q") + c.channel);
    LoadPlatform(std::string("Q") + c.channel);
    presenter.OnGreyThresholdChanged(c.channel, c.which, c.value);
    for (int d = 0; d < 2; ++d) {
      std::vector<SR_MouseTarget> targets;
      ASSERT_EQ(Detections(d, frame, &targets), 1) << d;
      // The edited channel lost its disc, so the target left is the one in the other channel: 480
      // after the edit of channel 2, 160 after that of channel 5.
      EXPECT_NEAR(targets[0].x, c.expected_x, 1) << d;
    }
    CCountedPtr<CChannel> edited, other;
    ASSERT_TRUE(host.current->FindChannel(c.channel, edited));
    ASSERT_TRUE(host.current->FindChannel(std::string(c.channel) == "通道2" ? "通道5" : "通道2", other));
    EXPECT_EQ(c.which == 0 ? edited->HighThreshold : edited->LowThreshold, c.value);
    EXPECT_EQ(other->HighThreshold, 255);
    EXPECT_EQ(other->LowThreshold, 130);
    EXPECT_EQ(host.change_flags.GetFlags(c.channel), CHANNEL_MOD_THRESHOLDS);
    EXPECT_EQ(host.change_flags.GetFlags(other->GetName()), 0);
  }
}

TEST_F(PresenterFixture, DetectionSettingsReachBothDetectorsAndMarkThePlatform) {
  StorePlatform("P");
  LoadPlatform("P");
  const cv::Mat frame = DiscFrame({{160, 240}});
  // The disc's box is 29 pixels wide: a minimum of 40 drops it.
  presenter.OnTargetSizeChanged(40, 400, 20, 400);
  for (int d = 0; d < 2; ++d) EXPECT_EQ(Detections(d, frame), 0) << d;
  EXPECT_EQ(host.current->MouseWidthMin, 40);
  EXPECT_EQ(host.platform_bits, PLATFORM_MOD_DETECTION);
  presenter.OnTargetSizeChanged(20, 400, 20, 400);
  for (int d = 0; d < 2; ++d) EXPECT_EQ(Detections(d, frame), 1) << d;

  presenter.OnFenceBandChanged(20);  // an opening wider than the disc
  for (int d = 0; d < 2; ++d) EXPECT_EQ(Detections(d, frame), 0) << d;
  EXPECT_EQ(host.current->ElecBandWidthThresh, 20);
  // Put back, or the disc would be missing in the check of the algorithm as well.
  presenter.OnFenceBandChanged(2);

  presenter.OnAlgorithmChanged(1);
  EXPECT_EQ(host.current->Arithmetic, 1);
  EXPECT_EQ(view.algorithm, 1);
  // Uneven background without a sampled one: compared with black, the disc
  // still stands out.
  for (int d = 0; d < 2; ++d) EXPECT_EQ(Detections(d, frame), 1) << d;
  // 7 is not an algorithm the presenter takes: the platform keeps 1.
  presenter.OnAlgorithmChanged(7);
  EXPECT_EQ(host.current->Arithmetic, 1);
  EXPECT_EQ(host.platform_bits, PLATFORM_MOD_DETECTION);
}

TEST_F(PresenterFixture, StateThresholdsReachThePreviewExceptTheDuration) {
  StorePlatform("P");
  LoadPlatform("P");
  host.notices.clear();
  presenter.OnMobilityThresholdChanged(40);
  presenter.OnAreaThresholdChanged(30);
  // The classifier gets scaled values: the mobility setting of 40 arrives as 20.0 and the area
  // setting of 30 as 0.15.
  EXPECT_FLOAT_EQ(presenter.Classifier().GetSlot(0).distance_threshold, 20.0f);
  EXPECT_FLOAT_EQ(presenter.Classifier().GetSlot(1).area_threshold, 0.15f);
  presenter.OnStateDurationChanged(1500);
  EXPECT_EQ(host.current->StateContinuesThresh, 1500);
  // The platform has the 1500 ms at once, while the preview still works with 1.0 s until another
  // threshold is changed.
  EXPECT_FLOAT_EQ(presenter.Classifier().GetSlot(0).debounce.min_duration_s, 1.0f);
  EXPECT_EQ(host.notices, (std::vector<std::string>{"thresholds", "thresholds", "thresholds"}));
  EXPECT_EQ(host.platform_bits, PLATFORM_MOD_STATES);
  presenter.OnMobilityThresholdChanged(41);  // the duration comes along
  EXPECT_FLOAT_EQ(presenter.Classifier().GetSlot(0).debounce.min_duration_s, 1.5f);
}

TEST_F(PresenterFixture, RulerEditsGoToTheirChannel) {
  StorePlatform("P");
  LoadPlatform("P");
  host.change_flags.Clear();
  presenter.OnRulerLengthChanged("通道5", 120);
  CCountedPtr<CChannel> channel;
  ASSERT_TRUE(host.current->FindChannel("通道5", channel));
  EXPECT_EQ(channel->CalibrationValue, 120);
  EXPECT_EQ(host.change_flags.GetFlags("通道5"), CHANNEL_MOD_CALIBRATION);
  EXPECT_EQ(host.change_flags.GetFlags("通道2"), 0);
  // A drag of the ruler on the video goes to the channel whose ruler the
  // display has selected; none selected, none marked.
  presenter.OnDisplayRulerChanged();
  EXPECT_EQ(host.change_flags.GetFlags("通道2"), 0);
  presenter.SelectChannelRuler("通道2");
  EXPECT_EQ(display.selected, "通道2/ruler");
  presenter.SelectChannelShape("通道5", "标尺设置");  // no such shape: the ruler stays
  presenter.OnDisplayRulerChanged();
  EXPECT_EQ(host.change_flags.GetFlags("通道2"), CHANNEL_MOD_RULER);
  presenter.DeselectAll();
  EXPECT_TRUE(presenter.GetDisplayChannel().empty());
}

// --- animal fields ---------------------------------------------------------------

TEST_F(PresenterFixture, AnimalFieldsAreAddedAndDeletedWithTheirRefusals) {
  StorePlatform("P");
  LoadPlatform("P");
  host.notices.clear();
  // Kind 0 keeps its unit and kind 1 is the text field. The third input repeats the first name
  // with the other kind, so it is the name alone that makes a duplicate.
  dialogs.field_inputs = {AnimalFieldInput{"体重", 0, "g", "入组时"},
                          AnimalFieldInput{"品系", 1, "ignored", ""},
                          AnimalFieldInput{"体重", 1, "", ""}};
  presenter.OnAddAnimalField();
  presenter.OnAddAnimalField();
  presenter.OnAddAnimalField();
  ASSERT_EQ(host.current->GetAnimalFieldCount(), 2);
  EXPECT_EQ(host.current->GetAnimalFieldPtr(0)->GetUnit(), "g");
  EXPECT_EQ(host.current->GetAnimalFieldPtr(1)->GetUnit(), "") << "a text field has no unit";
  EXPECT_EQ(prompt.Transcript(), std::vector<std::string>{"添加动物属性|不能为两个动物属性项取相同的名字"});
  EXPECT_EQ(view.fields, (std::vector<std::string>{"体重", "品系"}));
  // Each accepted field sends two notices in this order. The refused one sends none, which is why
  // there are four entries and not six.
  EXPECT_EQ(host.notices, (std::vector<std::string>{"fields", "columns 3", "fields", "columns 3"}));
  EXPECT_EQ(host.platform_bits, PLATFORM_MOD_FIELDS);

  presenter.OnDeleteAnimalField("体重");
  ASSERT_EQ(host.current->GetAnimalFieldCount(), 1);
  EXPECT_EQ(host.current->GetAnimalFieldPtr(0)->GetName(), "品系");
  EXPECT_EQ(view.fields, std::vector<std::string>{"品系"});
  EXPECT_EQ(view.page, "动物属性");

  using Command = void (*)(CExprPlatformPresenter&);
  struct Case {
    const char* name;
    int mode;
    bool started;
    bool tracks;
    Command command;
    const char* shown;
  };
  const Command add = [](CExprPlatformPresenter& p) { p.OnAddAnimalField(); };
  const Command remove = [](CExprPlatformPresenter& p) { p.OnDeleteAnimalField("品系"); };
  // The two cases with tracks come last, because a track, once stored, stays for the rest of the
  // test.
  const Case cases[] = {
      {"add, opened", 2, false, false, add, "动物属性|打开实验时, 不能添加动物属性"},
      {"add, started", 1, true, false, add, "动物属性|实验过程中, 不能添加动物属性"},
      {"delete, opened", 2, false, false, remove, "动物属性|打开实验时, 不能删除动物属性"},
      {"delete, started", 1, true, false, remove, "动物属性|实验过程中, 不能删除动物属性"},
      {"add, tracks", 1, false, true, add, "添加动物属性|该平台下已经保存了实验记录,请先执行平台另存为操作"},
      {"delete, tracks", 1, false, true, remove, "删除动物属性|该平台下已经保存了实验记录,请先执行平台另存为操作"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tracks are stored once, when the first case needs them; the second finds them there.
    if (c.tracks && !host.tracks.PlatformHasTracks(*host.current)) StoreTrackOnChannel2();
    host.mode = c.mode;
    host.started = c.started;
    prompt.log.clear();
    c.command(presenter);
    EXPECT_EQ(prompt.Transcript(), std::vector<std::string>{c.shown});
    // The field 品系 is neither joined by another nor removed. No input is queued, so a dialog
    // opened before the refusal would fail the test by itself.
    EXPECT_EQ(host.current->GetAnimalFieldCount(), 1);
  }
}

// --- sources, timers and the preview ---------------------------------------------

TEST_F(PresenterFixture, WithoutACameraNewPlatformsSaySoOnceAndTheOperatorsChoiceAlways) {
  // Each new platform tries the camera, and the failure is reported once for these attempts. A
  // camera that the operator picks reports its failure again.
  camera_script->connect_fails = true;
  for (const char* name : {"A", "B", "C"}) {
    SCOPED_TRACE(name);
    dialogs.names = {std::string(name)};
    // From the second name on, the unsaved platform before it is asked about; No drops it.
    if (host.current != nullptr) prompt.yes_no_answers.push_back(false);  // not stored
    presenter.OnNewPlatform();
    ASSERT_NE(host.current, nullptr);
    EXPECT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kNoSource);
  }
  EXPECT_EQ(prompt.Transcript(), (std::vector<std::string>{"打开摄像机|打开摄像机失败", "平台|是否保存平台A?",
                                                           "平台|是否保存平台B?"}));
  prompt.log.clear();
  EXPECT_FALSE(presenter.OnVideoSourceSelected(0, 0, ""));
  EXPECT_EQ(prompt.Transcript(), std::vector<std::string>{"打开摄像机|打开摄像机失败"});
}

TEST_F(PresenterFixture, RefusedSourcesAreStoppedAndNotRecorded) {
  dialogs.names = {std::string("NEW")};
  presenter.OnNewPlatform();
  ASSERT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kCameraSource);
  presenter.OnTabChanged(1);
  const auto slow = files / "slow.avi";
  // Five black frames at half a frame a second: the file exists and is refused for its rate.
  ASSERT_TRUE(WriteFramesVideo(slow, 0.5, std::vector<cv::Mat>(5, DiscFrame({}))));
  struct Case {
    const char* name;
    int kind;
    int camera;
    std::string path;
    const char* shown;
  };
  const Case cases[] = {
      {"below one frame a second", 1, 0, slow.string(), "打开视频|打开视频失败"},
      {"missing file", 1, 0, (files / "none.avi").string(), "打开视频|打开视频失败"},
      {"no such camera", 0, 3, "", "打开摄像机|打开摄像机失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case a running camera to start from. A refusal has to stop it and leave no
    // source, and does not go back to it.
    presenter.OpenCameraSource(0, true);
    host.platform_bits = 0;
    prompt.log.clear();
    presenter.OnVideoSourceSelected(c.kind, c.camera, c.path);
    EXPECT_EQ(prompt.Transcript(), std::vector<std::string>{c.shown});
    EXPECT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kNoSource);
    EXPECT_TRUE(view.timers.empty());
    EXPECT_FALSE(camera.IsRunning());
    // The platform still records the camera, type 0, and no file: a source that could not be used
    // must not be stored with it.
    EXPECT_EQ(host.current->VideoSourceType, 0);
    EXPECT_EQ(host.current->GetVideoFilePath(), "");
    EXPECT_EQ(host.platform_bits, 0);
    EXPECT_EQ(host.current->VideoWidth, 640);
  }
}

// The geometry of a channel: its region's left, top, right and bottom, then
// its ruler's start x, end x and y.
using Geometry = std::array<int, 7>;
// Gives seven zeros when the channel, a rectangular region or the ruler is missing, so a
// comparison with the expected values fails instead of reading through null.
Geometry GeometryOf(const CPlatform& platform, const char* name) {
  CCountedPtr<CChannel> channel;
  if (!platform.FindChannel(name, channel) || !channel) return {};
  auto* rect = dynamic_cast<CRectRegionShape*>(channel->GetShape().Get());
  const CCountedPtr<CRulerElement> ruler = channel->GetRuler();
  if (rect == nullptr || !ruler) return {};
  rect->Normalize();
  return {rect->GetLeft(), rect->GetTop(), rect->GetLeft() + rect->GetWidth(),
          rect->GetTop() + rect->GetHeight(), ruler->GetStartX(), ruler->GetEndX(), ruler->GetY()};
}

// A platform without stored tracks takes the size of the file it opens. Its
// channels (通道2 over 20-300 x 20-460 with its ruler 50-150 at y 60,
// 通道5 over 340-620 x 20-460 with its ruler 370-470) stay where they fit and
// are clipped where they do not; a ruler beside the frame moves in against
// its edge with its length. Everything is stored with the platform.
TEST_F(PresenterFixture, APlatformWithoutTracksTakesTheSizeOfTheFileItOpens) {
  struct Case {
    const char* name;
    int width, height;
    Geometry channel2, channel5;
    int bits2, bits5;
    const char* shown;  // "" when nothing had to change
  };
  const Geometry placed2{20, 20, 300, 460, 50, 150, 60};
  const Geometry placed5{340, 20, 620, 460, 370, 470, 60};
  // Coordinates are limited to the last pixel, width - 1 and height - 1. At 320 x 240 channel 2
  // keeps 20 to 300 and its bottom goes from 460 to 239; channel 5 lies wholly to the right, so
  // both its sides end at 319. Its ruler of 100 pixels is shifted to 219 to 319, which adds the
  // ruler mark. A frame of the same or a larger size changes neither channel and brings no
  // message.
  const Case cases[] = {
      {"320 x 240", 320, 240, {20, 20, 300, 239, 50, 150, 60}, {319, 20, 319, 239, 219, 319, 60},
       CHANNEL_MOD_RECT, CHANNEL_MOD_RECT | CHANNEL_MOD_RULER,
       "打开视频|平台的视频分辨率已改为320x240, 以下通道的轮廓图或标尺超出画面, "
       "已裁剪到画面之内, 请检查: 通道2, 通道5"},
      {"640 x 480", 640, 480, placed2, placed5, 0, 0, ""},
      {"1280 x 720", 1280, 720, placed2, placed5, 0, 0, ""},
      {"333 x 251, odd", 333, 251, {20, 20, 300, 250, 50, 150, 60}, {332, 20, 332, 250, 232, 332, 60},
       CHANNEL_MOD_RECT, CHANNEL_MOD_RECT | CHANNEL_MOD_RULER,
       "打开视频|平台的视频分辨率已改为333x251, 以下通道的轮廓图或标尺超出画面, "
       "已裁剪到画面之内, 请检查: 通道2, 通道5"},
  };
  presenter.OnTabChanged(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string platform_name = std::string("P ") + c.name;
    StorePlatform(platform_name);
    LoadPlatform(platform_name);
    ASSERT_EQ(host.current->VideoWidth, 640);
    const auto path = files / (std::to_string(c.width) + "x" + std::to_string(c.height) + ".avi");
    // Written by our own MJPG writer: OpenCV's rounds odd sizes to even.
    ASSERT_TRUE(WriteMjpgFrames(
        path.string(), std::vector<cv::Mat>(3, DiscFrame({{160, 200}}, {c.width, c.height})), 15));
    prompt.log.clear();
    view.contours.clear();

    presenter.OnVideoSourceSelected(1, 0, path.string());
    EXPECT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kFileSource);
    EXPECT_EQ(prompt.Transcript(),
              *c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
    EXPECT_EQ(host.current->VideoWidth, c.width);
    EXPECT_EQ(host.current->VideoHeight, c.height);
    EXPECT_EQ(presenter.GetFrameWidth(), c.width);
    EXPECT_EQ(display.frame_size, std::make_pair(c.width, c.height));
    EXPECT_EQ(GeometryOf(*host.current, "通道2"), c.channel2);
    EXPECT_EQ(GeometryOf(*host.current, "通道5"), c.channel5);
    EXPECT_EQ(host.change_flags.GetFlags("通道2"), c.bits2);
    EXPECT_EQ(host.change_flags.GetFlags("通道5"), c.bits5);
    // Set at 640 x 480 as well, where the size stays the same: the source type and the path have
    // changed.
    EXPECT_EQ(host.platform_bits, PLATFORM_MOD_VIDEO);
    if (c.bits2 != 0) {
      const Geometry& g = c.channel2;
      // The view is given width and height: 20, 20, 300, 239 becomes 20, 20, 280, 219.
      EXPECT_EQ(view.contours.at("通道2"), std::make_tuple(g[0], g[1], g[2] - g[0], g[3] - g[1]));
    }
    // Both detectors work on the new frames, in the fitted region.
    const cv::Mat frame = DiscFrame({{160, 200}}, {c.width, c.height});
    for (int d : {0, 1}) {
      std::vector<SR_MouseTarget> found;
      // The disc at (160, 200) lies in channel 2 at each size, as the lowest bottom edge is 239.
      // Channel 5 holds none, hence one target.
      ASSERT_EQ(Detections(d, frame, &found), 1) << "detector " << d;
      EXPECT_NEAR(found[0].x, 160, 1);
    }

    prompt.yes_no_answers = {true};
    presenter.OnSavePlatform();
    const std::unique_ptr<CPlatform> stored = host.platforms.LoadPlatform(platform_name);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->VideoWidth, c.width);
    EXPECT_EQ(stored->VideoHeight, c.height);
    EXPECT_EQ(stored->GetVideoFilePath(), path.string());
    EXPECT_EQ(GeometryOf(*stored, "通道2"), c.channel2);
    EXPECT_EQ(GeometryOf(*stored, "通道5"), c.channel5);
    presenter.ClosePlatform();
  }
}

// A platform without tracks follows its source in both directions. It has no channels either, so
// there is nothing to clip and neither change brings a message.
TEST_F(PresenterFixture, ANewPlatformTakesTheSizeOfAFileAndThenOfTheCamera) {
  dialogs.names = {std::string("NEW")};
  presenter.OnNewPlatform();
  const auto path = files / "small.avi";
  ASSERT_TRUE(WriteFramesVideo(path, 15, std::vector<cv::Mat>(3, DiscFrame({}, {320, 240}))));
  presenter.OnVideoSourceSelected(1, 0, path.string());
  EXPECT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kFileSource);
  EXPECT_EQ(host.current->VideoWidth, 320);
  EXPECT_EQ(host.current->VideoHeight, 240);
  presenter.OnVideoSourceSelected(0, 0, "");
  EXPECT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kCameraSource);
  EXPECT_EQ(host.current->VideoWidth, 640);
  EXPECT_EQ(host.current->VideoHeight, 480);
  EXPECT_TRUE(prompt.log.empty());
}

// A stored platform whose file is now of another size takes it when it is
// loaded, and the change is kept for the next save.
TEST_F(PresenterFixture, ALoadedPlatformTakesTheSizeOfItsFileAndKeepsTheChangeToStore) {
  const auto path = files / "small.avi";
  ASSERT_TRUE(WriteFramesVideo(path, 15, std::vector<cv::Mat>(3, DiscFrame({}, {320, 240}))));
  // Built by hand, because StorePlatform makes one without a file. The video size is left at its
  // default of 640, which differs from the file's 320.
  CPlatform platform;
  platform.SetName("P");
  platform.VideoSourceType = 1;
  platform.SetVideoFilePath(path.string());
  // The region ends at 300 x 200 and the ruler at x 150, both inside 320 x 240, so nothing is
  // clipped.
  platform.AddPlatformChannel(PlacedChannel("通道2", 20, 20, 300, 200));
  ASSERT_TRUE(host.platforms.SaveNewPlatform(platform));

  LoadPlatform("P");
  EXPECT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kFileSource);
  EXPECT_EQ(host.current->VideoWidth, 320);
  EXPECT_TRUE(prompt.log.empty()) << "the channel fits";
  // The load itself changed the platform, so it has to be marked; without the mark the save below
  // would ask nothing and the new size would be lost.
  EXPECT_EQ(host.platform_bits, PLATFORM_MOD_VIDEO);
  prompt.yes_no_answers = {true};
  presenter.OnSavePlatform();
  EXPECT_EQ(host.platforms.LoadPlatform("P")->VideoWidth, 320);
}

// A platform with stored tracks keeps its size: its tracks' coordinates
// would lose their meaning.
TEST_F(PresenterFixture, APlatformWithStoredTracksRefusesAFileOfAnotherSize) {
  StorePlatform("P");
  LoadPlatform("P");
  StoreTrackOnChannel2();
  const auto path = files / "small.avi";
  ASSERT_TRUE(WriteFramesVideo(path, 15, std::vector<cv::Mat>(3, DiscFrame({}, {320, 240}))));
  host.platform_bits = 0;
  prompt.log.clear();
  presenter.OnVideoSourceSelected(1, 0, path.string());
  EXPECT_EQ(prompt.Transcript(), std::vector<std::string>{"打开视频|该视频与平台视频源分辨率不一致"});
  // The platform keeps its recorded size and camera type, yet no source runs: the refused file is
  // not replaced by the camera used before.
  EXPECT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kNoSource);
  EXPECT_TRUE(view.timers.empty());
  EXPECT_EQ(host.current->VideoWidth, 640);
  EXPECT_EQ(host.current->VideoHeight, 480);
  EXPECT_EQ(host.current->VideoSourceType, 0);
  EXPECT_EQ(host.platform_bits, 0);
  EXPECT_EQ(GeometryOf(*host.current, "通道5"), (Geometry{340, 20, 620, 460, 370, 470, 60}));
  EXPECT_FALSE(host.change_flags.AnyChanged());
}

TEST_F(PresenterFixture, AFilePlaysAtItsRateWhileThePageIsShownAndRewindsAtItsEnd) {
  dialogs.names = {std::string("NEW")};
  presenter.OnNewPlatform();
  presenter.OnTabChanged(1);
  std::vector<cv::Mat> frames;
  // The discs stand at x 100, 150, 200, 250, 300 and 350, so the column found tells the frame.
  for (int i = 0; i < 6; ++i) frames.push_back(DiscFrame({{100 + 50 * i, 240}}));
  const auto path = files / "walk.avi";
  ASSERT_TRUE(WriteFramesVideo(path, 25, frames));
  presenter.OnVideoSourceSelected(1, 0, path.string());
  EXPECT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kFileSource);
  EXPECT_EQ(host.current->VideoSourceType, 1);
  EXPECT_EQ(host.current->GetVideoFilePath(), path.string());
  EXPECT_EQ(host.platform_bits, PLATFORM_MOD_VIDEO);
  // A file uses timer 0, here with 1000 / 25 = 40 ms. The map is compared whole, which also shows
  // that the camera's timer 1 is gone.
  EXPECT_EQ(view.timers, (std::map<int, int>{{0, 40}}));
  EXPECT_FALSE(camera.IsRunning());
  // Half a second of frames, rounded down: 25 / 2 gives 12.
  EXPECT_EQ(presenter.Classifier().WindowLength(), 12);
  EXPECT_EQ(display.frame_size, std::make_pair(640, 480));

  // The disc's column tells which frame is shown.
  auto shown_x = [&] {
    // Scans the row through the centres from the left. The first bright pixel is the disc's edge,
    // so 14 is added for the centre; 128 lies far enough from both 0 and 220 to bear the losses of
    // the compression. -1 means that the row is dark.
    const auto& f = display.last_frame;
    for (int x = 0; x < 640; ++x)
      if (f[(240 * 640 + x) * 3] > 128) return x + 14;
    return -1;
  };
  presenter.OnTimer(0);
  presenter.OnTimer(0);
  EXPECT_NEAR(shown_x(), 150, 2);
  // Leaving the page pauses; coming back goes on from the same frame.
  presenter.OnTabChanged(3);
  EXPECT_TRUE(view.timers.empty());
  EXPECT_FALSE(presenter.IsPreviewOn());
  presenter.OnTabChanged(1);
  EXPECT_EQ(view.timers, (std::map<int, int>{{0, 40}}));
  presenter.OnTimer(0);
  EXPECT_NEAR(shown_x(), 200, 2);
  EXPECT_EQ(presenter.GetFrameCounter(), 3);
  for (int i = 3; i < 6; ++i) presenter.OnTimer(0);
  EXPECT_EQ(display.frames_drawn, 6);
  presenter.OnTimer(0);  // the end: rewinds, draws nothing
  EXPECT_EQ(display.frames_drawn, 6);
  EXPECT_EQ(presenter.GetFrameCounter(), 0);
  // After the rewind the file starts over from its first frame, at x 100.
  presenter.OnTimer(0);
  EXPECT_NEAR(shown_x(), 100, 2);
}

TEST_F(PresenterFixture, AFileOfAFractionalRateIsTimedByItsExactRate) {
  dialogs.names = {std::string("NEW")};
  presenter.OnNewPlatform();
  presenter.OnTabChanged(1);
  const auto path = files / "pal_half.avi";
  // 1000 / 12.5 is exactly 80, so a rate rounded to 13 would show up in the timer as about 77.
  ASSERT_TRUE(WriteFramesVideo(path, 12.5, std::vector<cv::Mat>(4, DiscFrame({{150, 150}}))));
  presenter.OnVideoSourceSelected(1, 0, path.string());
  ASSERT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kFileSource);
  // 12.5 frames a second: a tick every 80 ms (not 1000 / 13), windows of
  // trunc(13 / 2) = 6 frames spanning 0.48 s.
  EXPECT_EQ(view.timers, (std::map<int, int>{{0, 80}}));
  EXPECT_EQ(presenter.Classifier().WindowLength(), 6);
  // 6 / 12.5 = 0.48, while the rounded rate would give 6 / 13, about 0.46, far outside the
  // tolerance.
  EXPECT_NEAR(presenter.Classifier().WindowSeconds(), 0.48, 1e-6);
}

TEST_F(PresenterFixture, TheCameraTickTakesOnlyFramesThatCameAndKeepsRunningOnOtherPages) {
  dialogs.names = {std::string("NEW")};
  presenter.OnNewPlatform();
  // A new platform starts on the camera with timer 1: 1000 / 20 = 50 ms, and the window is 20 / 2
  // = 10 frames.
  EXPECT_EQ(view.timers, (std::map<int, int>{{1, 50}}));
  EXPECT_EQ(presenter.Classifier().WindowLength(), 10);
  EXPECT_EQ(presenter.GetFrameRate(), 20);
  presenter.OnTimer(1);  // no frame yet
  EXPECT_EQ(display.frames_drawn, 0);
  camera_script->Push(DiscFrame({{150, 150}}));
  // Waits until the source has fetched the pushed frame; a tick before that would find nothing to
  // draw.
  ASSERT_TRUE(camera_script->WaitFetched(1));
  presenter.OnTimer(1);
  EXPECT_EQ(display.frames_drawn, 1);
  EXPECT_EQ(presenter.GetFrameCounter(), 1);
  presenter.OnTabChanged(4);
  // The camera's timer stays when the page changes, unlike a file's.
  EXPECT_EQ(view.timers, (std::map<int, int>{{1, 50}}));
  // The shared buffer the track events view copies from holds the frame.
  std::vector<unsigned char> copy(640 * 480 * 3);
  ASSERT_TRUE(camera.CopyFrame(copy.data()));
  EXPECT_EQ(copy[(150 * 640 + 150) * 3], 220);
}

TEST_F(PresenterFixture, ThePreviewLabelsStillAnimalsAndFeedsTheChartsOfTheFirstChannel) {
  StorePlatform("P");
  LoadPlatform("P");
  presenter.OnTabChanged(1);
  // A still animal in channel 2 (the first in the list) for two seconds at
  // 20 frames per second, one in channel 5 that moves 20 pixels a frame.
  std::vector<cv::Mat> frames;
  // In channel 5 the disc jumps between x 420 and 440, so it moves from each frame to the next
  // while both places stay inside its region of 340 to 620.
  for (int i = 0; i < 40; ++i) frames.push_back(DiscFrame({{160, 240}, {420 + (i % 2) * 20, 240}}));
  const auto path = files / "still.avi";
  ASSERT_TRUE(WriteFramesVideo(path, 20, frames));
  presenter.OnVideoSourceSelected(1, 0, path.string());
  ASSERT_EQ(presenter.GetSourceKind(), CExprPlatformPresenter::kFileSource);
  // At 20 frames a second a window has 10 frames, so 29 ticks end one frame before the third
  // window is full.
  for (int i = 0; i < 29; ++i) presenter.OnTimer(0);
  // Windows end at frames 9, 19 and 29: Mobility (measured from the
  // corner), then Freezing twice, confirmed at the end of the third.
  EXPECT_FALSE(HasRedIn(display.last_frame, 160, 240, 320, 270));
  presenter.OnTimer(0);
  EXPECT_TRUE(HasRedIn(display.last_frame, 160, 240, 320, 270)) << "\"Freezing\" at (x + 5, y + 5)";
  EXPECT_FALSE(HasRedIn(display.last_frame, 420, 240, 600, 270)) << "the moving animal";
  // Three windows give three values. Channel 5 went through as many, so further entries would mean
  // that its animal fed the charts too.
  EXPECT_EQ(view.distance_values.size(), 3u);
  EXPECT_EQ(view.area_values.size(), 3u);
  EXPECT_GT(view.distance_values[0], 25) << "the first step from (0, 0)";
  EXPECT_LE(view.distance_values[2], 4);
}

TEST_F(PresenterFixture, SamplingTheBackgroundNeverStoresAFrameThatDidNotCome) {
  // The second argument selects algorithm 1, the one for an uneven background, which compares with
  // a sampled picture.
  StorePlatform("P", 1);
  LoadPlatform("P");
  CCountedPtr<CChannel> channel;
  ASSERT_TRUE(host.current->FindChannel("通道2", channel));
  // No source: refused, nothing changes.
  presenter.StopVideoSource();
  EXPECT_FALSE(presenter.OnSampleBackground("通道2"));
  EXPECT_TRUE(prompt.log.empty());
  const std::uint8_t* picture = nullptr;
  int size = 0;
  EXPECT_FALSE(channel->GetBackgroundPicture(picture, size));

  ASSERT_TRUE(presenter.OpenCameraSource(0, true));
  // One grey frame is pushed, so the first sampling uses it up and the second has nothing to take.
  camera_script->Push(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(60)));
  ASSERT_TRUE(camera_script->WaitFetched(1));
  ASSERT_TRUE(presenter.OnSampleBackground("通道2"));
  ASSERT_TRUE(channel->GetBackgroundPicture(picture, size));
  EXPECT_EQ(size, 640 * 480 * 3);
  EXPECT_EQ(picture[12345], 60);
  EXPECT_EQ(host.change_flags.GetFlags("通道2"), CHANNEL_MOD_BACKGROUND);
  EXPECT_EQ(display.frames_drawn, 1);
  EXPECT_EQ(view.timers, (std::map<int, int>{{1, 50}}));

  // The camera gives nothing: the old background stays, and the operator
  // is told.
  host.change_flags.Clear();
  // Returns true although nothing was sampled; the message, the old picture and the clear flags
  // are what tell the two outcomes apart.
  ASSERT_TRUE(presenter.OnSampleBackground("通道2"));
  EXPECT_EQ(prompt.Transcript(), std::vector<std::string>{"背景采集|未能采集到视频图像, 背景未更新"});
  ASSERT_TRUE(channel->GetBackgroundPicture(picture, size));
  EXPECT_EQ(picture[12345], 60);
  EXPECT_FALSE(host.change_flags.AnyChanged());
  EXPECT_EQ(view.timers, (std::map<int, int>{{1, 50}}));

  // Stored and loaded again, the background reaches both detectors: the
  // grey floor is no animal, the disc on it is.
  host.change_flags.AddFlags("通道2", CHANNEL_MOD_BACKGROUND);
  // The flags were cleared for the check above; the mark set again lets the save see the picture
  // as a change, and this Yes answers its question.
  prompt.yes_no_answers = {true};
  presenter.OnSavePlatform();
  LoadPlatform("P");
  cv::Mat floor(480, 640, CV_8UC3, cv::Scalar::all(60));
  // The floor has the grey of the sampled picture, and the disc differs from it by 220 - 60 = 160.
  cv::circle(floor, {160, 240}, 14, cv::Scalar::all(220), cv::FILLED);
  for (int d = 0; d < 2; ++d) {
    std::vector<SR_MouseTarget> targets;
    ASSERT_EQ(Detections(d, floor, &targets), 1) << d;
    EXPECT_NEAR(targets[0].x, 160, 1);
  }
}

}  // namespace
