// The experiment information page on the offscreen platform: typed names,
// grid edits through the grid's own end of edit, and the other views'
// messages through the hub.

#include "experiment/ui/new_expr_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QValidator>

#include <memory>

#include "model/animal_field.h"
#include "model/animal_group_set.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "storage/experiment_result_table.h"
#include "tests/support/scripted_ui_prompt.h"
#include "tests/support/test_database.h"
#include "tests/support/typed_text.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/track_manager.h"
#include "widgets/grid_ctrl.h"
#include "widgets/message_hub.h"

namespace {

// The fixture is itself the context the form asks for its model, so a test can change a member
// directly and then send the hub message that makes the form read it again.
struct InfoPage : testing::Test, IExprInfoContext {
  InfoPage() {
    // This body runs after every member is built, so CurrentExperiment() could only return null
    // while the form was being constructed.
    experiment = table.CreateExperiment();
    platform.AddAnimalFieldPtr(std::make_unique<CAnimalField>("体重", CAnimalField::kNumeric, "g", ""));
    platform.AddAnimalFieldPtr(std::make_unique<CAnimalField>("品系", CAnimalField::kText, "", ""));
    form.resize(1000, 600);
    form.show();
  }

  CExperimentInfo* CurrentExperiment() override { return experiment.get(); }
  CAnimalGroupSet* AnimalGroups() override { return &groups; }
  const CPlatform* CurrentPlatform() override { return &platform; }
  CExperimentResultTable* ExperimentTable() override { return &table; }
  const CTrackManager* Tracks() override { return &tracks; }

  // An in-place edit ended by the operator, and the queued handling of it.
  void Edit(int row, int column, const QString& text) {
    form.Grid()->EndCellEdit(row, column, text);
    QApplication::processEvents();
  }
  QString Cell(int row, int column) const { return form.Grid()->GetItemText(row, column); }

  // The order of these members matters. The table and the track manager take the connection of db,
  // the spy and the form take the hub, and the form takes this fixture. Being last, the form is
  // built when all of them exist and is destroyed before any of them.
  CScriptedUiPrompt prompt;
  CPromptInstaller installer{prompt};
  CTestDatabase db;
  CExperimentResultTable table{db.connection()};
  std::unique_ptr<CExperimentInfo> experiment;
  CAnimalGroupSet groups;
  CPlatform platform;
  CTestTrackingContext tracking;
  CTrackManager tracks{db.connection(), tracking};
  CMessageHub hub;
  QSignalSpy info_changed{&hub, &CMessageHub::WM_EXPERIMENT_INFO_CHANGED};
  CNewExprForm form{*this, &hub};
};

TEST_F(InfoPage, ATypedNameUnlocksTheGridAndEditsBuildGroups) {
  ASSERT_NE(form.Grid(), nullptr);
  // The grid gets the height below 50 less a margin of 3, at 30 a row: 547 / 30 gives 18 rows, the
  // heading row included.
  EXPECT_EQ(form.Grid()->rowCount(), (600 - 3 - 50) / 30);
  EXPECT_EQ(form.Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(form.Grid()->item(1, 1)->flags() & Qt::ItemIsEditable);

  TypeText(form.NameEdit(), QStringLiteral("实验一"));
  EXPECT_EQ(experiment->GetName(), "实验一");
  ASSERT_FALSE(info_changed.isEmpty());
  // The first argument is the kind of change: 0 for the name, with the name as the second
  // argument, and 1 for the groups.
  EXPECT_EQ(info_changed.last().at(0).toInt(), 0);
  EXPECT_EQ(info_changed.last().at(1).toString(), QStringLiteral("实验一"));
  EXPECT_TRUE(form.Grid()->item(1, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(form.Grid()->item(1, 0)->flags() & Qt::ItemIsEditable) << "row numbers";
  EXPECT_FALSE(form.Grid()->item(0, 1)->flags() & Qt::ItemIsEditable) << "headings";

  // Typing the name has sent its own notices; clearing them lets the count below stand for the two
  // grid edits, one notice each.
  info_changed.clear();
  Edit(1, 1, QStringLiteral("对照组"));
  Edit(1, 2, QStringLiteral("4"));
  ASSERT_NE(groups.FindGroupByIndex(1), nullptr);
  EXPECT_EQ(groups.FindGroupByIndex(1)->animal_count, 4);
  ASSERT_EQ(info_changed.count(), 2);
  EXPECT_EQ(info_changed.last().at(0).toInt(), 1);

  // A refused edit puts back what the model holds, after the message.
  Edit(2, 1, QStringLiteral("对照组"));
  ASSERT_EQ(prompt.MessageTexts(), (std::vector<std::string>{"不能创建两个同名的动物分组"}));
  // Row 2 has no group, so what the model holds for it is an empty name and the cell goes blank
  // again.
  EXPECT_EQ(Cell(2, 1), QString());
  EXPECT_EQ(groups.GetGroupCount(), 1);

  // The description is stored as typed.
  TypeText(form.DescriptionEdit(), QStringLiteral("说明"));
  EXPECT_EQ(experiment->GetDescription(), "说明");
}

TEST_F(InfoPage, TheNameLocksOnlyOnceATrackWasAdded) {
  TypeText(form.NameEdit(), QStringLiteral("实验一"));
  // The first add-track dialog opened and was cancelled: the platform and
  // plan views were told, this one was not.
  Q_EMIT hub.WM_EXPERIMENT_STARTED(CMessageHub::kPlatformAndPlanViews);
  // The signal's argument says which views it is meant for, and the form must leave the name field
  // open when it is not among them.
  EXPECT_TRUE(form.NameEdit()->isEnabled());
  TypeText(form.NameEdit(), QStringLiteral("二"));
  EXPECT_EQ(experiment->GetName(), "实验一二");
  EXPECT_TRUE(prompt.log.empty());
  EXPECT_TRUE(form.grab().save(QStringLiteral(KELVORA_BUILD_DIR "/experiment_info_page_add_cancelled.png")));

  // A track was added.
  Q_EMIT hub.WM_EXPERIMENT_STARTED(CMessageHub::kInfoView);
  EXPECT_FALSE(form.NameEdit()->isEnabled());
  EXPECT_EQ(form.NameEdit()->text(), QStringLiteral("实验一二"));
}

TEST_F(InfoPage, AGridFirstLaidOutWithoutASizeTakesItsRowsFromTheFirstRealSize) {
  // The tab window lays its hidden pages out once at 0 x 0.
  CNewExprForm page{*this, nullptr};
  page.resize(0, 0);
  // Qt holds back the resize event of a hidden widget until it is shown, so the event is sent by
  // hand to get the early layout.
  QResizeEvent empty(QSize(0, 0), QSize(100, 30));
  QApplication::sendEvent(&page, &empty);
  // No grid is made from an empty size, so Grid() can be null until the page has had a real one.
  EXPECT_EQ(page.Grid(), nullptr);
  page.resize(1000, 600);
  page.show();
  QApplication::processEvents();
  ASSERT_NE(page.Grid(), nullptr);
  EXPECT_EQ(page.Grid()->rowCount(), (600 - 3 - 50) / 30);
}

TEST_F(InfoPage, NumericCellsTakeOnlyNumbers) {
  QTest::keyClicks(form.NameEdit(), QStringLiteral("x"));
  form.OnAnimalFieldsChanged();
  // Three fixed columns, for the row number, the group name and the animal count, come before one
  // column for each of the platform's two fields.
  ASSERT_EQ(form.Grid()->columnCount(), 5);
  EXPECT_EQ(Cell(0, 3), QStringLiteral("体重(g)"));
  // The animal count and the field of numeric kind get a validator; the group name and the text
  // field take any text.
  const struct {
    int column;
    bool numeric;
  } cases[] = {{1, false}, {2, true}, {3, true}, {4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    // The editor the grid's delegate gives an in-place edit of the cell.
    const QModelIndex index = form.Grid()->model()->index(2, c.column);
    // The viewport is the editor's parent, yet the unique_ptr may own it: deleting a child widget
    // first takes it off its parent's list, so it is not deleted twice.
    std::unique_ptr<QWidget> widget(
        form.Grid()->itemDelegate()->createEditor(form.Grid()->viewport(), QStyleOptionViewItem(), index));
    auto* editor = qobject_cast<QLineEdit*>(widget.get());
    ASSERT_NE(editor, nullptr);
    const QValidator* validator = editor->validator();
    ASSERT_EQ(validator != nullptr, c.numeric);
    if (validator != nullptr) {
      QString text = QStringLiteral("12a");
      int position = 0;
      // Invalid, unlike Intermediate, makes a line edit refuse the keystroke, so the letter never
      // appears in the cell.
      EXPECT_EQ(validator->validate(text, position), QValidator::Invalid);
      text = QStringLiteral("25.5");
      EXPECT_EQ(validator->validate(text, position), QValidator::Acceptable);
    }
  }
}

TEST_F(InfoPage, AnOpenedExperimentIsShownWithoutRunningTheEditHandlers) {
  experiment->SetName("旧实验");
  experiment->SetDescription("第一轮");
  // The indexes leave out 3 on purpose, to tell a row's position from a group's index.
  groups.SetGroup(1, "对照组", 6, {"22", "C57BL/6"});
  groups.SetGroup(2, "恐惧组", 6, {"23", "C57BL/6"});
  groups.SetGroup(4, "消退组", 5, {"21", "BALB/c"});
  Q_EMIT hub.WM_EXPERIMENT_OPENED();
  EXPECT_EQ(form.NameEdit()->text(), QStringLiteral("旧实验"));
  EXPECT_FALSE(form.NameEdit()->isEnabled());
  EXPECT_EQ(form.DescriptionEdit()->toPlainText(), QStringLiteral("第一轮"));
  // The groups fill the rows in the order of their indexes.
  EXPECT_EQ(Cell(1, 1), QStringLiteral("对照组"));
  // Index 4 is the third group in order, so it lands in row 3 and row 4 stays empty.
  EXPECT_EQ(Cell(3, 1), QStringLiteral("消退组"));
  EXPECT_EQ(Cell(3, 4), QStringLiteral("BALB/c"));
  EXPECT_EQ(Cell(4, 1), QString());
  // Only the name notice; no group was stored again.
  ASSERT_EQ(info_changed.count(), 1);
  EXPECT_EQ(info_changed.at(0).at(0).toInt(), 0);
  // Filling the widgets must not look like typing. Had the edit handlers run, they would have
  // written these columns, which are still NULL because the values above were set on the objects
  // in memory only.
  EXPECT_EQ(db.QueryText("SELECT \"AnimalInfo\" FROM \"ExperimentResult\""), "NULL");
  EXPECT_EQ(db.QueryText("SELECT \"Discription\" FROM \"ExperimentResult\""), "NULL");
  EXPECT_TRUE(prompt.log.empty());

  QApplication::processEvents();
  EXPECT_TRUE(form.grab().save(QStringLiteral(KELVORA_BUILD_DIR "/experiment_info_page.png")));
}

}  // namespace
