// The stimulus plan page offscreen: the operator's paths through its
// buttons, timelines, edits and dialogs, with a scripted prompt and a test
// database.

#include "plans/ui/io_plan_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/kelvora_app.h"
#include "plans/ui/axis_picture_box.h"
#include "plans/ui/io_plan_name_dlg.h"
#include "plans/ui/signal_input_picture_box.h"
#include "plans/ui/signal_param_dlg.h"
#include "plans/ui/tracking_tip.h"
#include "storage/plan_collection.h"
#include "tests/plans/plan_library_fixture.h"
#include "tests/support/scripted_ui_prompt.h"
#include "widgets/message_hub.h"
#include "widgets/tree_ctrl_x.h"

namespace {

using Texts = std::vector<std::string>;

// Finds the button by its object name and presses it in code, which moves no focus. A dialog that
// the press opens runs before click() returns, so its script must be queued first. A failed ASSERT
// leaves just this helper, and the calling test goes on.
void Click(QWidget& parent, const char* name) {
  auto* button = parent.findChild<QPushButton*>(QLatin1String(name));
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

// Fills a signal dialog's shown fields (empty texts are left) and presses
// OK; Cancel when OK is refused.
std::function<void(QDialog&)> SignalDialog(std::vector<const char*> texts) {
  // The texts are copied into the returned function, which runs later, when the dialog opens. The
  // vector holds bare pointers, so pass string literals.
  return [texts](QDialog& dialog) {
    // The position in the list picks the edit: {"80", "20"} fills field0 and field1, while {"",
    // "", "", "9"} leaves the first three as the dialog set them and changes field3.
    for (std::size_t field = 0; field < texts.size(); ++field) {
      if (*texts[field] == '\0') continue;
      auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("field%1").arg(field));
      ASSERT_NE(edit, nullptr) << field;
      edit->setText(QString::fromUtf8(texts[field]));
    }
    Click(dialog, "ok");
    // A dialog's result is Rejected until it is accepted, so a refused OK shows here. Without the
    // cancel the dialog would stay open.
    if (dialog.result() != QDialog::Accepted) Click(dialog, "cancel");
  };
}

// Works as SignalDialog does, for the single edit of the name dialog: a refused name ends in a
// cancel, so the script cannot leave the dialog open.
std::function<void(QDialog&)> NameDialog(const char* name) {
  return [name](QDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("name"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromUtf8(name));
    Click(dialog, "ok");
    if (dialog.result() != QDialog::Accepted) Click(dialog, "cancel");
  };
}

// The Delete key as the operator presses it: to the widget with the focus,
// or to the page when nothing in it has the focus.
void PressDelete(QWidget& page) {
  QWidget* focus = QApplication::focusWidget();
  // A focused widget of another window is not inside the page, so the key then goes to the page as
  // well.
  QTest::keyClick(focus != nullptr && page.isAncestorOf(focus) ? focus : &page, Qt::Key_Delete);
}

// A sound of strength 3 and 300 Hz, the values the tooltip test expects to read. Start and
// duration are in seconds, so Sound(10, 20) covers 10 to 30.
CCountedPtr<CStimulusSignal> Sound(int start, int duration) {
  return CCountedPtr<CStimulusSignal>(new CVoiceStimulus(start, duration, 3, 0, 300));
}

// Joins the plan library with a scripted prompt and a message hub. A test stores its plans, opens
// the page, queues answers and dialog scripts, acts, and then compares the messages, the page and
// the database.
class PlanPage : public ::testing::Test, protected CPlanLibraryFixture {
 protected:
  PlanPage() : installer_(prompt_) {
    ChooseProgramFont();
    // Counts the notices that the plans changed, so a test can tell that the other pages were
    // told, and how often.
    QObject::connect(&hub_, &CMessageHub::WM_PLANS_CHANGED, [this] { ++plans_changed_; });
  }

  // The services point into the fixture: library, tracks and hub. The page must therefore go
  // before the fixture does, which holds because the tests keep it in a local variable.
  std::unique_ptr<CIOPlanForm> Open() {
    PlanPageServices services;
    services.library = library_.get();
    // Asks the real track manager, so a row added by AddTrackOfPlan is enough to lock a plan.
    services.environment.is_plan_used = [this](std::string_view p) { return tracks_.IsPlanUsed(p); };
    services.environment.rename_plan = [this](std::string_view a, std::string_view b) {
      return tracks_.RenamePlan(a, b);
    };
    services.environment.experiment_mode = [] { return 1; };
    services.environment.experiment_started = [] { return false; };
    services.environment.acquisition_running = [] { return false; };
    services.hub = &hub_;
    auto form = std::make_unique<CIOPlanForm>(std::move(services));
    form->resize(1280, 800);
    form->show();
    // Lets the pending layout and show events run, so the rows have their final width before
    // AtSecond measures them.
    QApplication::processEvents();
    return form;
  }

  // Takes the messages out of the prompt, so each check sees those shown since the last one. An
  // entry reads "title|text".
  Texts Messages() { return prompt_.TakeMessages(); }
  // The middle of second t of a timeline row, in the row's pixels.
  static QPoint AtSecond(const CSignalInputPictureBox& row, double t) {
    // Uses the row's current width and period, so a position must be worked out again once the
    // period changes. A row 450 wide with period 90 puts second 15.5 at pixel 77. The period must
    // not be 0.
    return QPoint(static_cast<int>(t * row.width() / row.Period()), row.height() / 2);
  }

  CScriptedUiPrompt prompt_;
  // Takes prompt_ by reference, so it has to be declared after it: members are built in order and
  // destroyed in reverse.
  CPromptInstaller installer_;
  CMessageHub hub_;
  int plans_changed_ = 0;
};

}  // namespace

TEST_F(PlanPage, TheSoundButtonRefusesASignalBeyondThePeriodAndAcceptsOneEndingWithIt) {
  StorePlan("P", 90, {});
  auto form = Open();
  // 80 + 20 = 100 lies beyond the period of 90, so the signal must be refused and the row stay
  // empty.
  prompt_.dialog_scripts.push_back(SignalDialog({"80", "20"}));
  Click(*form, "kind0");
  EXPECT_EQ(Messages(), Texts{"添加声音刺激|该声音刺激信号时间段越界!"});
  EXPECT_TRUE(form->Timeline(kStimulusVoice)->Signals().empty());

  // 60 + 30 = 90 ends exactly with the period, which is still allowed.
  prompt_.dialog_scripts.push_back(SignalDialog({"60", "30"}));
  Click(*form, "kind0");
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(form->Timeline(kStimulusVoice)->Signals().size(), 1u);
  // Nothing pressed the save button: an accepted signal reaches the database at once.
  const auto stored = Stored("P");
  ASSERT_EQ(stored->signals.size(), 1u);
  EXPECT_EQ(stored->signals[0]->start, 60);
  EXPECT_EQ(stored->signals[0]->duration, 30);
  // The script filled just start and duration, so 300 is the value the dialog itself offers.
  EXPECT_EQ(stored->signals[0]->GetFrequency(), 300);
}

TEST_F(PlanPage, AValueOutOfRangeKeepsTheDialogOpen) {
  StorePlan("P", 90, {});
  auto form = Open();
  // The checks sit inside the script because the dialog has to be looked at between two presses of
  // OK, and it is finished by the time the click on the page returns.
  prompt_.dialog_scripts.push_back([this](QDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("field2"))->setText(QStringLiteral("401"));
    Click(dialog, "ok");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);  // still open
    EXPECT_EQ(Messages(), Texts{"电刺激参数设置|请输入一个介于0和400之间的整数"});
    dialog.findChild<QLineEdit*>(QStringLiteral("field2"))->setText(QStringLiteral("400"));
    Click(dialog, "ok");
  });
  Click(*form, "kind2");
  ASSERT_EQ(Stored("P")->signals.size(), 1u);
  // The upper limit itself is accepted: 401 was refused, 400 is stored.
  EXPECT_EQ(Stored("P")->signals[0]->intensity, 400);
}

TEST_F(PlanPage, DoubleClickingABarChangesItsIntervalAndStoresIt) {
  StorePlan("P", 90, {Sound(10, 20)});
  auto form = Open();
  CSignalInputPictureBox& row = *form->Timeline(kStimulusVoice);
  // The bar's first second does not hit.
  QTest::mouseDClick(&row, Qt::LeftButton, {}, AtSecond(row, 10.5));
  // The bar covers seconds 10 to 30 and the click fell at 10.5. Neither the question nor the
  // dialog came up.
  EXPECT_TRUE(prompt_.log.empty());

  // The question comes before the dialog, so both the answer and the script must be waiting before
  // the double click.
  prompt_.yes_no_answers.push_back(true);
  prompt_.dialog_scripts.push_back(SignalDialog({"", "", "", "9"}));
  QTest::mouseDClick(&row, Qt::LeftButton, {}, AtSecond(row, 15.5));
  EXPECT_EQ(Messages(), Texts{"修改刺激|是否修改该段刺激?"});
  // The change must show in both places: the database, read back afresh, and the row on the page.
  // The start is checked too, since the script left that field alone.
  const auto stored = Stored("P");
  ASSERT_EQ(stored->signals.size(), 1u);
  EXPECT_EQ(stored->signals[0]->interval, 9);
  EXPECT_EQ(stored->signals[0]->start, 10);
  ASSERT_EQ(row.Signals().size(), 1u);
  EXPECT_EQ(row.Signals()[0]->interval, 9);
}

TEST_F(PlanPage, TheDeleteKeyOverABarDeletesIt) {
  StorePlan("P", 90, {Sound(10, 20), Sound(40, 10)});
  auto form = Open();
  CSignalInputPictureBox& row = *form->Timeline(kStimulusVoice);
  // A key press carries no position, so the bar is chosen by where the mouse cursor stands. Second
  // 45.5 lies in the bar from 40 to 50.
  QCursor::setPos(row.mapToGlobal(AtSecond(row, 45.5)));
  prompt_.yes_no_answers.push_back(true);
  PressDelete(*form);
  EXPECT_EQ(Messages(),
            Texts{"删除声音刺激信号|是否删除 \"起始时间:40 持续时间:10\" 的声音刺激信号?"});
  ASSERT_EQ(row.Signals().size(), 1u);
  EXPECT_EQ(row.Signals()[0]->start, 10);
  EXPECT_EQ(Stored("P")->signals.size(), 1u);
  // Away from the bars the key does nothing.
  QCursor::setPos(row.mapToGlobal(AtSecond(row, 80.5)));
  PressDelete(*form);
  // No answer is queued here, and a question would have left an entry in the log.
  EXPECT_TRUE(prompt_.log.empty());
}

TEST_F(PlanPage, TheDeleteKeyAsksOnceWhicheverControlHasTheFocus) {
  StorePlan("A", 90, {Sound(40, 10)});
  StorePlan("P", 90, {Sound(40, 10)});
  AddTrackOfPlan("P");
  // Both texts are compared whole, so a key press handled twice, once by the focused control and
  // once by the page, would show as a second entry.
  const Texts ask = {"删除声音刺激信号|是否删除 \"起始时间:40 持续时间:10\" 的声音刺激信号?"};
  const Texts locked = {"刺激方案另存为|该刺激方案下已经保存了实验记录,请先执行刺激方案另存为操作"};
  struct Case {
    const char* focus;  // object name of the focused control
    const char* plan;
    Texts shown;
  };
  // The focus moves between the tree, buttons and an edit. Plan A has no track and leads to the
  // question; plan P has one and leads to the refusal, with no question at all.
  const Case cases[] = {
      {"plan_tree", "A", ask},   {"new_plan", "A", ask},   {"period", "A", ask},
      {"plan_tree", "P", locked}, {"delete_plan", "P", locked},
  };
  auto form = Open();
  form->activateWindow();
  // Qt gives a widget the keyboard focus only in the active window, so setFocus() below would have
  // no effect on focusWidget() before this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focus) + " on plan " + c.plan);
    QTreeWidgetItem* root = form->PlanTree()->topLevelItem(0);
    // The tree lists A before P. The next line checks that the wanted plan really became the
    // current one.
    form->PlanTree()->setCurrentItem(root->child(c.plan[0] == 'A' ? 0 : 1));
    ASSERT_EQ(form->Presenter().CurrentPlan()->name, c.plan);
    auto* focus = form->findChild<QWidget*>(QLatin1String(c.focus));
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focus);
    CSignalInputPictureBox& row = *form->Timeline(kStimulusVoice);
    QCursor::setPos(row.mapToGlobal(AtSecond(row, 45.5)));
    // No keeps the bar; a second question would find no answer.
    if (c.shown == ask) prompt_.yes_no_answers.push_back(false);
    PressDelete(*form);
    EXPECT_EQ(Messages(), c.shown);
    // A queued "no" that was left over would mean that the question was never asked.
    EXPECT_TRUE(prompt_.AllAnswersUsed());
    EXPECT_EQ(row.Signals().size(), 1u);
  }
}

TEST_F(PlanPage, APeriodOrCountBeingTypedIsTakenBeforeABarChanges) {
  StorePlan("P", 90, {Sound(10, 20), Sound(40, 10)});
  auto form = Open();
  CSignalInputPictureBox& row = *form->Timeline(kStimulusVoice);
  auto* period = form->findChild<QLineEdit*>(QStringLiteral("period"));
  auto* count = form->findChild<QLineEdit*>(QStringLiteral("count"));

  // Changing a bar while the period is being typed: the bars take no
  // focus, so its typing has not ended.
  period->setFocus();
  period->selectAll();
  QTest::keyClicks(period, QStringLiteral("120"));
  prompt_.yes_no_answers.push_back(true);
  prompt_.dialog_scripts.push_back(SignalDialog({"", "", "", "9"}));
  // The row still has period 90 when the position is computed, because the typed 120 has not been
  // taken yet.
  QTest::mouseDClick(&row, Qt::LeftButton, {}, AtSecond(row, 15.5));
  EXPECT_EQ(Messages(), Texts{"修改刺激|是否修改该段刺激?"});
  EXPECT_EQ(period->text(), QStringLiteral("120"));
  // The period was stored together with the changed bar, though neither Return nor the save button
  // was pressed.
  EXPECT_EQ(Stored("P")->PeriodTime, 120);

  // Deleting a bar while the count is being typed.
  count->setFocus();
  count->selectAll();
  QTest::keyClicks(count, QStringLiteral("5"));
  // The row now spans 120 seconds, so second 45.5 lies at another pixel than before and must be
  // computed anew.
  QCursor::setPos(row.mapToGlobal(AtSecond(row, 45.5)));
  prompt_.yes_no_answers.push_back(true);
  // The key goes to the edit itself. Its text cursor stands behind the "5", where Delete has
  // nothing to remove, so the typed count survives while the bar is deleted.
  QTest::keyClick(count, Qt::Key_Delete);
  EXPECT_EQ(Messages(), Texts{"删除声音刺激信号|是否删除 \"起始时间:40 持续时间:10\" 的声音刺激信号?"});
  EXPECT_EQ(Stored("P")->PeriodCount, 5);
  EXPECT_EQ(Stored("P")->signals.size(), 1u);

  // Adding a bar while the period is being typed.
  period->setFocus();
  period->selectAll();
  QTest::keyClicks(period, QStringLiteral("150"));
  // The signal ends at 100 + 30 = 130. That is past the stored period of 120 and within the typed
  // 150, so it passes only if the typed value is taken first.
  prompt_.dialog_scripts.push_back(SignalDialog({"100", "30"}));
  Click(*form, "kind1");
  EXPECT_TRUE(Messages().empty()) << "100 to 130 fits the typed period, not the old one";
  EXPECT_EQ(Stored("P")->PeriodTime, 150);
  // One sound was left after the deletion, and the new signal makes two.
  EXPECT_EQ(Stored("P")->signals.size(), 2u);
}

TEST_F(PlanPage, APeriodIsTakenWhenItsTypingEnds) {
  StorePlan("P", 90, {Sound(10, 20)});
  auto form = Open();
  auto* period = form->findChild<QLineEdit*>(QStringLiteral("period"));
  ASSERT_NE(period, nullptr);
  period->setFocus();
  period->selectAll();
  QTest::keyClicks(period, QStringLiteral("120"));
  // "1" and "12" are below the latest end, yet nothing was refused.
  EXPECT_TRUE(prompt_.log.empty());
  // While the keys arrive the plan keeps its old period; Return makes it take the new one.
  EXPECT_EQ(form->Presenter().CurrentPlan()->PeriodTime, 90);
  QTest::keyClick(period, Qt::Key_Return);
  EXPECT_TRUE(prompt_.log.empty());
  EXPECT_EQ(form->Presenter().CurrentPlan()->PeriodTime, 120);
  // One period serves the whole page: a row without bars and the axis follow it as well.
  EXPECT_EQ(form->Timeline(kStimulusLight)->Period(), 120);
  EXPECT_EQ(form->Axis()->Period(), 120);

  period->selectAll();
  // The sound ends at 10 + 20 = 30, so a period of 25 would cut it off. The refusal puts the last
  // accepted value back into the edit.
  QTest::keyClicks(period, QStringLiteral("25"));
  QTest::keyClick(period, Qt::Key_Return);
  EXPECT_EQ(Messages(), Texts{"修改周期|当前周期不能小于30秒"});
  EXPECT_EQ(period->text(), QStringLiteral("120"));
  // Letters and signs cannot be typed.
  QTest::keyClicks(period, QStringLiteral("-x"));
  EXPECT_EQ(period->text(), QStringLiteral("120"));

  auto* count = form->findChild<QLineEdit*>(QStringLiteral("count"));
  count->selectAll();
  // With a period of 120 the total would be 120,000,000,000 seconds, more than a 32-bit int holds.
  // It must come out as too long, not wrap round to a small number. The largest count allowed here
  // is 86400 / 120 = 720.
  QTest::keyClicks(count, QStringLiteral("1000000000"));
  QTest::keyClick(count, Qt::Key_Return);
  EXPECT_EQ(Messages(),
            Texts{"修改循环次数|刺激方案的总时长(周期×循环次数)不能超过86400秒(24小时)"});
  EXPECT_EQ(count->text(), QStringLiteral("2"));
  // Saving asks, stores and tells the track page.
  prompt_.yes_no_answers.push_back(true);
  Click(*form, "save_plan");
  EXPECT_EQ(Messages(), (Texts{"刺激方案|是否保存对方案P的修改?", "刺激方案|方案P保存成功"}));
  EXPECT_EQ(Stored("P")->PeriodTime, 120);
  // Exactly one notice: the edits before the save sent none.
  EXPECT_EQ(plans_changed_, 1);
}

// The page goes (the program closes) with the cursor still in the period:
// Qt takes the focus from the edit only after the page's own members are
// gone, so the typed value must be taken before.
TEST_F(PlanPage, APeriodStillBeingTypedIsOfferedForSavingWhenThePageGoes) {
  StorePlan("P", 90, {Sound(10, 20)});
  auto form = Open();
  auto* period = form->findChild<QLineEdit*>(QStringLiteral("period"));
  ASSERT_NE(period, nullptr);
  period->setFocus();
  period->selectAll();
  QTest::keyClicks(period, QStringLiteral("120"));
  // Makes sure the typing has not ended by a loss of focus, or the test would no longer cover the
  // case it is for.
  ASSERT_TRUE(period->hasFocus());
  // The page asks while it is being destroyed, so the answer has to be queued before the reset.
  prompt_.yes_no_answers.push_back(true);
  form.reset();
  EXPECT_EQ(Messages(), (Texts{"刺激方案|是否保存对方案P的修改?", "刺激方案|方案P保存成功"}));
  EXPECT_EQ(Stored("P")->PeriodTime, 120);
}

TEST_F(PlanPage, ALockedPlanShowsQuietlyAndRefusesEveryEdit) {
  StorePlan("A", 90, {});
  StorePlan("P", 90, {Sound(10, 20)});
  AddTrackOfPlan("P");
  auto form = Open();
  // Choosing the plan fills the edits without a word.
  QTreeWidgetItem* root = form->PlanTree()->topLevelItem(0);
  form->PlanTree()->setCurrentItem(root->child(1));
  EXPECT_EQ(form->Presenter().CurrentPlan()->name, "P");
  EXPECT_TRUE(prompt_.log.empty());

  // Five ways to edit follow: add, double click, Delete key, period and count. Each must show this
  // one refusal and open no question or dialog.
  const Texts locked = {"刺激方案另存为|该刺激方案下已经保存了实验记录,请先执行刺激方案另存为操作"};
  Click(*form, "kind1");
  EXPECT_EQ(Messages(), locked);
  CSignalInputPictureBox& row = *form->Timeline(kStimulusVoice);
  QTest::mouseDClick(&row, Qt::LeftButton, {}, AtSecond(row, 15.5));
  EXPECT_EQ(Messages(), locked);
  QCursor::setPos(row.mapToGlobal(AtSecond(row, 15.5)));
  PressDelete(*form);
  EXPECT_EQ(Messages(), locked);
  auto* period = form->findChild<QLineEdit*>(QStringLiteral("period"));
  period->selectAll();
  // 100 is past the end of the sound at 30, so the period would be valid and the lock alone
  // refuses it. The same goes for the count of 3 below, which gives 270 seconds.
  QTest::keyClicks(period, QStringLiteral("100"));
  QTest::keyClick(period, Qt::Key_Return);
  EXPECT_EQ(Messages(), locked);
  EXPECT_EQ(period->text(), QStringLiteral("90"));
  auto* count = form->findChild<QLineEdit*>(QStringLiteral("count"));
  count->selectAll();
  QTest::keyClicks(count, QStringLiteral("3"));
  QTest::keyClick(count, Qt::Key_Return);
  EXPECT_EQ(Messages(), locked);
  EXPECT_EQ(count->text(), QStringLiteral("2"));
  // The database is checked last, after all the attempts, since a refusal on screen alone would
  // not prove that nothing was stored.
  EXPECT_EQ(Stored("P")->signals.size(), 1u);
  EXPECT_EQ(Stored("P")->PeriodTime, 90);
}

TEST_F(PlanPage, SaveAsFromTheTreeMenuTakesTheTracksToTheCopy) {
  StorePlan("P", 90, {Sound(10, 20)});
  AddTrackOfPlan("P");
  auto form = Open();
  ASSERT_NE(form->PlanMenu(), nullptr);
  ASSERT_EQ(form->PlanMenu()->actions().size(), 1);
  QAction* save_as = form->PlanMenu()->actions().front();
  EXPECT_EQ(save_as->text(), QStringLiteral("刺激方案另存为"));
  // Once a plan exists the name is upper-cased.
  prompt_.dialog_scripts.push_back(NameDialog("copy"));
  // Runs the command without opening the menu. The name dialog is answered by the script during
  // this call.
  save_as->trigger();
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(library_->HasPlan("COPY"));
  // The lock follows the tracks: they now name COPY, so P is free and COPY is locked.
  EXPECT_FALSE(tracks_.IsPlanUsed("P"));
  EXPECT_TRUE(tracks_.IsPlanUsed("COPY"));
  EXPECT_EQ(plans_changed_, 1);
  QTreeWidgetItem* root = form->PlanTree()->topLevelItem(0);
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(1)->text(0), QStringLiteral("COPY"));
  // The old plan, without its tracks, can be changed again.
  prompt_.dialog_scripts.push_back(SignalDialog({"50", "10"}));
  Click(*form, "kind0");
  EXPECT_TRUE(Messages().empty());
  // The page still works on P after the copy was made. The new sound lands there, and COPY keeps
  // its single signal, so the two share no stored signals.
  EXPECT_EQ(Stored("P")->signals.size(), 2u);
  EXPECT_EQ(Stored("COPY")->signals.size(), 1u);
}

TEST_F(PlanPage, NewPlanNamesFollowTheNameRules) {
  auto form = Open();
  // With no plans at all the name stays as typed.
  prompt_.dialog_scripts.push_back(NameDialog("abc"));
  Click(*form, "new_plan");
  EXPECT_EQ(form->Presenter().CurrentPlan()->name, "abc");
  prompt_.dialog_scripts.push_back(SignalDialog({"0", "10"}));
  Click(*form, "kind1");  // stores the plan with its first signal
  EXPECT_TRUE(library_->HasPlan("abc"));

  // An empty name, then one equal apart from case, then a new one.
  prompt_.dialog_scripts.push_back([this](QDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("name"));
    Click(dialog, "ok");
    edit->setText(QStringLiteral("Abc"));
    Click(dialog, "ok");
    // The names are compared in upper case: "Abc" becomes "ABC" and meets the stored "abc". The
    // message names the upper-case form.
    EXPECT_EQ(Messages(), (Texts{"新建刺激方案|方案名称不能为空",
                                 "刺激方案|方案名不能重复:方案ABC已经存在!"}));
    edit->setText(QStringLiteral("方案b"));
    Click(dialog, "ok");
  });
  Click(*form, "new_plan");
  // Upper-casing changes the Latin letter and leaves the Chinese characters as they are.
  EXPECT_EQ(form->Presenter().CurrentPlan()->name, "方案B");
  EXPECT_EQ(form->PlanTree()->currentItem()->text(0), QStringLiteral("方案B"));
  // Leaving the page offers to store the new plan.
  prompt_.yes_no_answers.push_back(false);
  form.reset();
  EXPECT_EQ(Messages(), Texts{"刺激方案|是否保存方案方案B?"});
}

TEST_F(PlanPage, RightClickingTheRootShowsNoMenu) {
  StorePlan("P", 90, {});
  auto form = Open();
  QTreeWidget& tree = *form->PlanTree();
  const QRect root = tree.visualItemRect(tree.topLevelItem(0));
  // Emits the tree's signal directly in place of a mouse click. Its position is in viewport
  // coordinates, the same ones visualItemRect() returns.
  Q_EMIT tree.customContextMenuRequested(root.center());
  EXPECT_FALSE(form->PlanMenu()->isVisible());
  const QRect plan = tree.visualItemRect(tree.topLevelItem(0)->child(0));
  Q_EMIT tree.customContextMenuRequested(plan.center());
  // This check is reached while the menu is open, so the page must show it without waiting for a
  // choice.
  EXPECT_TRUE(form->PlanMenu()->isVisible());
  // An open popup holds the mouse and keyboard, so it is closed before the test ends.
  form->PlanMenu()->hide();
}

TEST_F(PlanPage, TheExperimentStartLeavesTheBoxTestAndRehearsalDisabled) {
  auto form = Open();
  Q_EMIT hub_.WM_EXPERIMENT_STARTED(CMessageHub::kPlatformAndPlanViews);
  EXPECT_FALSE(form->findChild<QPushButton*>(QStringLiteral("box_test"))->isEnabled());
  EXPECT_FALSE(form->findChild<QPushButton*>(QStringLiteral("rehearse"))->isEnabled());
  // A button that stays enabled shows that the message did not simply disable the whole page.
  EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("serial"))->isEnabled());
}

TEST_F(PlanPage, TimelinesDrawTheirBarsAndTellTheSignalUnderTheMouse) {
  CSignalInputPictureBox row;
  // At 450 pixels for the default period of 90 a second is 5 pixels wide, so the bar from 10 to 20
  // seconds covers pixels 50 to 99.
  row.resize(450, 40);
  auto signal = Sound(10, 10);
  row.AddSignal(signal);
  row.show();
  const QImage picture = row.grab().toImage();
  for (const int x : {50, 75, 99}) EXPECT_EQ(picture.pixelColor(x, 20), QColor(255, 0, 0)) << x;
  for (const int x : {48, 101}) EXPECT_EQ(picture.pixelColor(x, 20), QColor(Qt::white)) << x;
  CCountedPtr<CStimulusSignal> hit;
  // Pixel 52 is in the bar's first second, which is drawn but does not hit; 57 is in the next one.
  // The end is exclusive: 99 hits and 100 does not.
  EXPECT_FALSE(row.HitTest(52, hit));
  EXPECT_TRUE(row.HitTest(57, hit));
  // The row hands back the very object that was added, not a copy.
  EXPECT_EQ(hit.Get(), signal.Get());
  EXPECT_TRUE(row.HitTest(99, hit));
  EXPECT_FALSE(row.HitTest(100, hit));

  QTest::mouseMove(&row, QPoint(60, 20));
  ASSERT_TRUE(row.Tip()->isVisible());
  EXPECT_EQ(row.Tip()->text(),
            QStringLiteral("声音刺激\n开始时间: 10S 持续时间: 10S 刺激强度: 3dB  音频频率: 300Hz"));
  // The tip stands 10 pixels below the mouse: y 20 becomes 30.
  EXPECT_EQ(row.Tip()->pos(), row.mapToGlobal(QPoint(60, 30)));
  QTest::mouseMove(&row, QPoint(200, 20));
  EXPECT_FALSE(row.Tip()->isVisible());

  // A stored period of 0 draws the frame alone and never hits.
  row.SetPeriod(0);
  const QImage empty = row.grab().toImage();
  EXPECT_EQ(empty.pixelColor(75, 20), QColor(Qt::white));
  EXPECT_FALSE(row.HitTest(75, hit));

  CAxisPictureBox axis;
  axis.resize(450, 40);
  axis.show();
  QTest::mouseMove(&axis, QPoint(57, 30));
  // 57 / 5 = 11.4, and the tip shows the whole second that has begun, 11.
  EXPECT_EQ(axis.Tip()->text(), QStringLiteral("11S"));
  const QImage ticks = axis.grab().toImage();
  EXPECT_EQ(ticks.pixelColor(10, 15), QColor(Qt::black));  // second 2: long
  EXPECT_EQ(ticks.pixelColor(15, 15), QColor(Qt::white));  // second 3: short
  EXPECT_EQ(ticks.pixelColor(15, 5), QColor(Qt::black));
}

TEST_F(PlanPage, EachButtonShowsAPictureOfItsCommand) {
  auto form = Open();
  // Points of a 32 x 32 picture that are white (the drawing) and that keep
  // the button's colour: a plus has its arms and no corners, a cross its
  // corners and no arms, the serial port its pins in a row.
  struct Case {
    const char* button;
    std::vector<QPoint> white, plain;
  };
  const Case cases[] = {
      {"new_plan", {{16, 9}, {16, 23}, {9, 16}, {23, 16}}, {{10, 10}, {22, 10}, {10, 22}, {22, 22}}},
      {"delete_plan", {{10, 10}, {22, 10}, {10, 22}, {22, 22}}, {{16, 9}, {16, 23}, {9, 16}, {23, 16}}},
      {"serial", {{11, 14}, {16, 14}, {21, 14}, {13, 18}, {18, 18}}, {{16, 5}, {16, 27}, {14, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    auto* button = form->findChild<QPushButton*>(QLatin1String(c.button));
    ASSERT_NE(button, nullptr);
    // On a screen with a higher pixel ratio the pixmap is larger than asked for. Scaling it back
    // makes the points below fit in either case.
    const QImage picture = button->icon().pixmap(QSize(32, 32)).toImage().scaled(32, 32);
    // The two limits leave a gap from 200 to 220, so a blurred or washed-out drawing fails instead
    // of passing as either colour.
    for (const QPoint& at : c.white) EXPECT_GT(qGray(picture.pixel(at)), 220) << at.x() << "," << at.y();
    for (const QPoint& at : c.plain) EXPECT_LT(qGray(picture.pixel(at)), 200) << at.x() << "," << at.y();
  }
}

TEST_F(PlanPage, PictureOfAPlanWithFourSignals) {
  // The signals overlap in time, such as 10 to 30 and 25 to 40. They are of four kinds, so the
  // picture has a bar in each timeline.
  StorePlan("恐惧条件化", 90,
            {Sound(10, 20), CCountedPtr<CStimulusSignal>(new CLightStimulus(25, 15, 3, 0)),
             CCountedPtr<CStimulusSignal>(new CElectricStimulus(28, 2, 200, 0)),
             CCountedPtr<CStimulusSignal>(new CWhiteNoiseStimulus(50, 30, 9, 0))});
  StorePlan("习惯化", 60, {});
  auto form = Open();
  // The second plan has no signals, so one white noise bar shows that the page opened on the first
  // plan.
  EXPECT_EQ(form->Timeline(kStimulusWhiteNoise)->Signals().size(), 1u);
  const QString picture = QStringLiteral(KELVORA_BUILD_DIR "/plan_page.png");
  // The test checks that the picture is written, not what it looks like; that is left to whoever
  // opens it.
  ASSERT_TRUE(form->grab().save(picture));
}
