// The track commands' dialogs: adding a track, editing an animal's
// attributes, and the replay with its re-test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "arena/ui/my_video_display_window.h"
#include "model/animal_group_set.h"
#include "model/platform.h"
#include "tests/support/scripted_ui_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/typed_text.h"
#include "tests/tracking/replay_fixture.h"
#include "tracking/ui/add_track_dlg.h"
#include "tracking/ui/edit_animal_field_dlg.h"
#include "tracking/ui/replay_track_or_re_test_record_dlg.h"
#include "widgets/hover_button.h"

namespace {

// Builds each dialog around models held in memory, works it with clicks and key presses sent from
// the test, then reads back its widgets, its result code and the data behind it. The attribute
// dialog gets a callback that records each store, so a test can tell when an edit reaches the
// animal and not just what the list shows. The replay dialog runs on a fixture track, and its
// session is ticked by hand so that no test waits for the timer. Pictures of the dialogs go to the
// build folder, and one that cannot be written counts as a failure.
void SavePicture(QWidget& widget, const char* name) {
  const QString path = QStringLiteral(KELVORA_BUILD_DIR "/") + QLatin1String(name);
  EXPECT_TRUE(widget.grab().save(path)) << name;
}

// --- CAddTrackDlg ----------------------------------------------------------

TEST(AddTrackDlg, ProposesANameAndReturnsItAsTyped) {
  CAddTrackDlg dialog(QStringLiteral("对照组-动物 1-3"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("添加新轨迹"));
  EXPECT_EQ(dialog.TrackName(), QStringLiteral("对照组-动物 1-3"));
  const QLabel* hint = dialog.findChild<QLabel*>(QStringLiteral("hint"));
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), QString::fromUtf8(
                              "轨迹名称按照\"分组-动物序号-轨迹序号\"的格式命名, 如\"对照组-动物1-1\"  "));
  // The proposed name is removed first, so that what comes back can be nothing but the typed text.
  dialog.NameEdit()->clear();
  // The text has a blank at each end and does not follow the pattern in the hint: the dialog must
  // neither trim nor refuse it.
  TypeText(dialog.NameEdit(), QStringLiteral(" 不合格式 "));
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.TrackName(), QStringLiteral(" 不合格式 "));
  dialog.show();
  SavePicture(dialog, "add_track_dialog.png");
}

// --- CEditAnimalFieldDlg ---------------------------------------------------

class EditAnimalFieldDlgTest : public testing::Test {
 protected:
  // Values belong to fields by position: "25" is the 体重 and "C57" the 品系, in the order the fields
  // are added below. The second argument of AddAnimalField decides what can be typed later: the
  // field with 0 takes digits, the one with 1 takes free text.
  EditAnimalFieldDlgTest() : animal("对照组-动物 1", {"25", "C57"}) {
    platform.AddAnimalField("体重", 0, "g", "");
    platform.AddAnimalField("品系", 1, "", "");
  }

  std::unique_ptr<CEditAnimalFieldDlg> Open() {
    // The callback copies all of the animal's values at each store and reports success. Both it
    // and the dialog point into the fixture, so the dialog must be destroyed first; the tests hold
    // it in a local variable for that.
    auto dialog = std::make_unique<CEditAnimalFieldDlg>(&animal, nullptr, &platform, [this] {
      stored.push_back(animal.GetFieldValues());
      return true;
    });
    dialog->show();
    dialog->activateWindow();
    // A widget has the keyboard focus only while its window is active, and the in-place edit needs
    // the focus to end by losing it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    return dialog;
  }

  static void DoubleClick(CAnimalInfoList& list, int row, int column) {
    // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
    // list itself.
    const QRect cell = list.visualItemRect(list.item(row, column));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
  }

  // Types into the open in-place edit and moves the focus away.
  static void Type(CEditAnimalFieldDlg& dialog, const QString& text) {
    CListInPlaceEdit* edit = dialog.List()->InPlaceEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    // Losing the focus is what ends the edit and stores it. The button is not pressed, so the
    // dialog stays open for a further edit.
    dialog.OkButton()->setFocus();
  }

  CPlatform platform;
  CAnimal animal;
  std::vector<std::vector<std::string>> stored;
};

TEST_F(EditAnimalFieldDlgTest, ListsEachAttributeWithItsUnit) {
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("编辑动物属性"));
  EXPECT_EQ(dialog->AnimalLabel()->text(), QStringLiteral("对照组-动物 1"));
  CAnimalInfoList& list = *dialog->List();
  ASSERT_EQ(list.rowCount(), 2);
  EXPECT_EQ(list.horizontalHeaderItem(0)->text(), QStringLiteral("序号"));
  EXPECT_EQ(list.horizontalHeaderItem(1)->text(), QStringLiteral("属性项"));
  EXPECT_EQ(list.horizontalHeaderItem(2)->text(), QStringLiteral("属性值"));
  EXPECT_EQ(list.item(0, 0)->text(), QStringLiteral("1"));
  // The unit follows the name in brackets; 品系 has an empty unit and so gets no brackets.
  EXPECT_EQ(list.item(0, 1)->text(), QStringLiteral("体重(g)"));
  EXPECT_EQ(list.item(0, 2)->text(), QStringLiteral("25"));
  EXPECT_EQ(list.item(1, 1)->text(), QStringLiteral("品系"));
  SavePicture(*dialog, "edit_animal_field_dialog.png");
}

TEST_F(EditAnimalFieldDlgTest, OnlyTheValueColumnIsEdited) {
  auto dialog = Open();
  CAnimalInfoList& list = *dialog->List();
  // The edit widget exists even when no cell is being edited, so its visibility tells whether an
  // edit is open.
  for (int column : {0, 1}) {
    SCOPED_TRACE(column);
    DoubleClick(list, 0, column);
    EXPECT_FALSE(list.InPlaceEdit()->isVisible());
  }
  DoubleClick(list, 0, 2);
  EXPECT_TRUE(list.InPlaceEdit()->isVisible());
  EXPECT_EQ(list.InPlaceEdit()->text(), QStringLiteral("25"));
  EXPECT_TRUE(list.InPlaceEdit()->hasFocus());
  QTest::keyClicks(list.InPlaceEdit(), QStringLiteral("0"));
  // Destroying the dialog is not closing it: the half-typed value must be dropped without a call
  // to the store callback.
  dialog.reset();  // with the edit still open
  EXPECT_TRUE(stored.empty());
}

TEST_F(EditAnimalFieldDlgTest, ClosingEndsARunningEditAndStoresIt) {
  auto dialog = Open();
  DoubleClick(*dialog->List(), 0, 2);
  QTest::keyClicks(dialog->List()->InPlaceEdit(), QStringLiteral("7"));
  // The key goes to the dialog, not to the edit, so it closes the window. The result is Rejected,
  // yet the edit is still stored.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(stored, (std::vector<std::vector<std::string>>{{"7", "C57"}})) << "typing replaces the selected value";
}

TEST_F(EditAnimalFieldDlgTest, EditsAreStoredAtOnceAndCancelKeepsThem) {
  auto dialog = Open();
  CAnimalInfoList& list = *dialog->List();

  DoubleClick(list, 0, 2);
  Type(*dialog, QStringLiteral("3x1.5"));  // only the digits get in
  EXPECT_FALSE(list.InPlaceEdit()->isVisible());
  EXPECT_EQ(list.item(0, 2)->text(), QStringLiteral("315"));

  DoubleClick(list, 1, 2);
  Type(*dialog, QStringLiteral("BALB c"));
  EXPECT_EQ(list.item(1, 2)->text(), QStringLiteral("BALB c"));

  // One store per finished edit, and each entry holds the full list, so the second still shows 315
  // from the first.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], (std::vector<std::string>{"315", "C57"}));
  EXPECT_EQ(stored[1], (std::vector<std::string>{"315", "BALB c"}));

  // Cancel closes the dialog but takes nothing back, because both edits are already in the animal.
  dialog->CancelButton()->click();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(animal.GetFieldValues(), (std::vector<std::string>{"315", "BALB c"}));
}

// --- CReplayTrackOrReTestRecordDlg -------------------------------------------

class ReplayDialogTest : public testing::Test {
 protected:
  // The prompt is declared before its installer, so it is built earlier and outlives it.
  ReplayDialogTest() : installer(prompt) {
    recording = (dir / "记录.avi").string();
    EXPECT_TRUE(CReplayFixture::WriteRecording(recording, 10));
    EXPECT_TRUE(f.StoreTestedTrack(recording));
  }

  std::unique_ptr<CReplayTrackOrReTestRecordDlg> Open() {
    // The last callback adds its flag to the counter, so a call that reports false leaves the
    // count as it was.
    CReplaySession::Services services{f.context, f.manager, static_cast<IUiPromptService&>(prompt),
                                      &f.detector,
                                      [this](CTrackRecord&, bool stored) { stores += stored; }};
    auto dialog = std::make_unique<CReplayTrackOrReTestRecordDlg>(f.track, services);
    dialog->show();
    return dialog;
  }

  static void Run(CReplayTrackOrReTestRecordDlg& dialog, int ticks) {
    // Calls the session directly instead of waiting for timer events. The loop ends as soon as the
    // replay stops its timer, so the tick count is an upper limit.
    for (int i = 0; i < ticks && dialog.Timer().isActive(); ++i) dialog.Session().Tick();
  }

  CTempDir dir;
  std::string recording;
  CReplayFixture f;
  CScriptedUiPrompt prompt;
  CPromptInstaller installer;
  int stores = 0;
};

TEST_F(ReplayDialogTest, ShowsTheTrackAndEndsThePathReplayOnItsPicture) {
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("回放轨迹/播放录像"));
  EXPECT_EQ(dialog->InfoText(0), QStringLiteral("A-动物 1-1"));
  EXPECT_EQ(dialog->InfoText(1), QStringLiteral("A"));
  EXPECT_EQ(dialog->InfoText(2), QStringLiteral("1"));
  EXPECT_EQ(dialog->InfoText(3), QStringLiteral("通道1"));
  EXPECT_TRUE(dialog->PathMode()->isChecked());
  EXPECT_TRUE(dialog->PlayButton()->isEnabled());
  EXPECT_FALSE(dialog->StopButton()->isEnabled());
  EXPECT_FALSE(dialog->StartTestButton()->isEnabled());
  EXPECT_FALSE(dialog->StopTestButton()->isEnabled());

  dialog->PlayButton()->click();
  // Run does nothing while the timer is idle, so the test stops here if the replay did not start.
  ASSERT_TRUE(dialog->Timer().isActive());
  EXPECT_EQ(dialog->Timer().interval(), 40);
  EXPECT_FALSE(dialog->PlayButton()->isEnabled());
  EXPECT_TRUE(dialog->StopButton()->isEnabled());
  Run(*dialog, 3);
  SavePicture(*dialog, "replay_dialog_playing.png");
  // Far more ticks than the path needs; the replay has to stop by itself before they run out.
  Run(*dialog, 1000);
  EXPECT_FALSE(dialog->Timer().isActive());
  EXPECT_TRUE(dialog->PlayButton()->isEnabled());
  // The end shows the whole path: the blue end disc at (230, 120) of the
  // 320 x 240 frame, drawn at twice the size.
  const QImage picture = dialog->Display()->Picture();
  EXPECT_EQ(QColor(picture.pixel(460, 240)), QColor(0, 0, 255));
  SavePicture(*dialog, "replay_dialog_end.png");
}

TEST_F(ReplayDialogTest, CancelIsRefusedWhilePlaying) {
  auto dialog = Open();
  // A re-test can be started while the recording plays, so this mode is chosen before Play.
  dialog->RecordingMode()->click();
  dialog->PlayButton()->click();
  ASSERT_TRUE(dialog->Timer().isActive());
  EXPECT_TRUE(dialog->StartTestButton()->isEnabled());
  // Escape and the window's close request are two ways out, and each must be refused with its own
  // prompt.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  dialog->close();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(prompt.Transcript(),
            (std::vector<std::string>{"退出|正在回放轨迹或播放录像,请停止后再退出",
                                      "退出|正在回放轨迹或播放录像,请停止后再退出"}));

  dialog->StartTestButton()->click();
  EXPECT_FALSE(dialog->StartTestButton()->isEnabled());
  EXPECT_TRUE(dialog->StopTestButton()->isEnabled());
  Run(*dialog, 25);
  SavePicture(*dialog, "replay_dialog_retest.png");
  // Stopping the replay also ends the re-test that runs on it, which gives exactly one successful
  // store.
  dialog->StopButton()->click();
  EXPECT_EQ(stores, 1);
  EXPECT_FALSE(dialog->StopTestButton()->isEnabled());

  dialog->reject();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(f.track->GetPointSet()->GetCount(), 0) << "closing empties the point set";
}

}  // namespace
