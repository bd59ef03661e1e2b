/*
 * Drives the page's presenter without a widget: edits go in as plain calls, and the results are
 * read from its grid, the group set, the stored row, the prompt log and the notices. The presenter
 * fetches its model through the fixture, so a test swaps a member and then calls the event method
 * that makes the presenter look again. Tests that edit groups name the experiment first, because a
 * new one without a name drops grid edits. While editing, a grid row is the index of its group;
 * opening an experiment instead packs the groups into rows in index order.
 */
#include "experiment/new_expr_presenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/animal_field.h"
#include "model/animal_group_set.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "storage/experiment_ini_texts.h"
#include "storage/experiment_result_table.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_database.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/track_manager.h"

namespace {

using Names = std::vector<std::string>;

struct InfoView : testing::Test, IExprInfoContext {
  InfoView() {
    experiment = table.CreateExperiment();
    platform->AddAnimalFieldPtr(std::make_unique<CAnimalField>("体重", CAnimalField::kNumeric, "g", ""));
    platform->AddAnimalFieldPtr(std::make_unique<CAnimalField>("品系", CAnimalField::kText, "", ""));
    // 300 / 30 gives 10 rows; row 0 holds the headings, which leaves rows 1 to 9 for groups.
    presenter.BuildGroupGrid(300);  // 10 rows
  }

  CExperimentInfo* CurrentExperiment() override { return experiment.get(); }
  // Setting opened switches the presenter to the groups read back, while groups keeps the set that
  // was edited.
  CAnimalGroupSet* AnimalGroups() override { return opened != nullptr ? opened.get() : &groups; }
  const CPlatform* CurrentPlatform() override { return has_platform ? platform.get() : nullptr; }
  CExperimentResultTable* ExperimentTable() override { return &table; }
  const CTrackManager* Tracks() override { return &tracks; }

  const CGroupGrid& Grid() const { return presenter.Grid(); }
  // Reads one column of this experiment's row; a database NULL comes back as the text "NULL". The
  // name goes into the SQL as it is, so pass a plain column name.
  std::string Stored(const char* column) {
    return db.QueryText(std::string("SELECT \"") + column + "\" FROM \"ExperimentResult\" WHERE \"id\" = " +
                        std::to_string(experiment->id));
  }
  // Types into a cell through the view's edit path.
  void Type(int row, int column, const std::string& text) { presenter.OnCellEdited(column, row, text); }
  // Takes the full name of an animal: the group's name, "-动物 " and a number from 1. The track
  // always goes to groups, even when opened is set. A failed ASSERT here leaves only this helper,
  // and the test goes on.
  void AddTrackOf(const std::string& animal) {
    auto track = std::make_unique<CTrackRecord>(animal);
    track->SetTrackName(animal + "-1");
    ASSERT_TRUE(tracks.AddTrack(std::move(track), &groups));
  }
  std::vector<std::string> Messages() const { return prompt.MessageTexts(); }

  CTestDatabase db;
  CExperimentResultTable table{db.connection()};
  std::unique_ptr<CExperimentInfo> experiment;
  CAnimalGroupSet groups;
  std::unique_ptr<CAnimalGroupSet> opened;  // the groups read back, once set
  // Tests replace the whole platform to change its fields, which destroys the old one. The
  // presenter therefore has to fetch it again through CurrentPlatform() and must not keep pointers
  // to it or to its fields.
  std::unique_ptr<CPlatform> platform = std::make_unique<CPlatform>();
  bool has_platform = true;
  CTestTrackingContext tracking;
  CTrackManager tracks{db.connection(), tracking};
  CScriptedPrompt prompt;
  // Kind 0 carries the experiment's name; kind 1 reports a change of the groups with an empty
  // text.
  std::vector<std::pair<int, std::string>> notices;
  // Declared last because it refers to the members above: its callback writes to notices, and its
  // context answers from the model objects.
  CNewExprPresenter presenter{*this, prompt, [this](int kind, const std::string& name) {
                                notices.emplace_back(kind, name);
                              }};
};

TEST_F(InfoView, TheGridHasHeadingsRowNumbersAndAtMostTwentyRows) {
  ASSERT_EQ(Grid().RowCount(), 10);
  ASSERT_EQ(Grid().ColumnCount(), 3);
  EXPECT_EQ(Grid().Text(0, 0), "序号");
  EXPECT_EQ(Grid().Text(0, 1), "实验分组");
  EXPECT_EQ(Grid().Text(0, 2), "动物数量");
  EXPECT_EQ(Grid().Text(1, 0), "1 :");
  EXPECT_EQ(Grid().Text(9, 0), "9 :");
  // Two locks are at work: read_only belongs to a single cell, such as a heading or row number,
  // and editable to the grid as a whole, which stays locked until the experiment has a name.
  EXPECT_TRUE(Grid().Cell(0, 1).read_only);
  EXPECT_TRUE(Grid().Cell(3, 0).read_only);
  EXPECT_FALSE(Grid().Cell(3, 1).read_only);
  EXPECT_TRUE(Grid().Cell(3, 2).numeric);
  EXPECT_FALSE(Grid().Cell(3, 1).numeric);
  EXPECT_FALSE(Grid().editable);
  EXPECT_EQ(presenter.ColumnWidths(445), (std::vector<int>{40, 200, 200}));

  presenter.BuildGroupGrid(1000);  // a tall window: rows 0 to 19 only
  EXPECT_EQ(Grid().RowCount(), 20);
  EXPECT_EQ(Grid().Text(19, 0), "19 :");

  // Made while the window was small, the grid grows with it and keeps
  // what it holds.
  presenter.BuildGroupGrid(40);
  // 40 / 30 leaves room for the heading row alone.
  ASSERT_EQ(Grid().RowCount(), 1);
  // A height of 20 gives no row at all, fewer than the grid has, so nothing grows and the answer
  // is false.
  EXPECT_FALSE(presenter.GrowGroupGrid(20));
  // 700 / 30 would be 23 rows; growing stops at the same limit of 20 as building.
  EXPECT_TRUE(presenter.GrowGroupGrid(700));
  EXPECT_EQ(Grid().RowCount(), 20);
  EXPECT_EQ(Grid().Text(5, 0), "5 :");
  // Rows added later need the same cell flags as the first ones, or counts typed there would not
  // be held to numbers.
  EXPECT_TRUE(Grid().Cell(5, 2).numeric);
  EXPECT_FALSE(presenter.GrowGroupGrid(300)) << "never shrinks";
  EXPECT_EQ(Grid().RowCount(), 20);
}

TEST_F(InfoView, FieldColumnsFollowThePlatformsFields) {
  presenter.BuildFieldColumns();
  ASSERT_EQ(Grid().ColumnCount(), 5);
  // The unit follows the field's name in parentheses; a field without a unit shows its name alone.
  EXPECT_EQ(Grid().Text(0, 3), "体重(g)");
  EXPECT_EQ(Grid().Text(0, 4), "品系");
  EXPECT_TRUE(Grid().Cell(2, 3).numeric);
  EXPECT_FALSE(Grid().Cell(2, 4).numeric);
  // (448 - 48) / (2 fields + 2).
  EXPECT_EQ(presenter.ColumnWidths(448), (std::vector<int>{40, 100, 100, 100, 100}));
  has_platform = false;
  presenter.BuildFieldColumns();  // no platform: nothing changes
  EXPECT_EQ(Grid().ColumnCount(), 5);
}

TEST_F(InfoView, NamingANewExperimentUnlocksTheGridAndStoresTheName) {
  Type(1, 1, "A");
  EXPECT_EQ(groups.GetGroupCount(), 0) << "a new experiment without a name keeps the grid locked";
  presenter.OnNameEdited("恐惧实验");
  EXPECT_TRUE(Grid().editable);
  EXPECT_EQ(experiment->GetName(), "恐惧实验");
  EXPECT_EQ(Stored("Name"), "恐惧实验");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], (std::pair<int, std::string>{0, "恐惧实验"}));

  presenter.OnDescriptionEdited("第一行\n第二行");
  EXPECT_EQ(Stored("Discription"), "第一行\n第二行");

  presenter.OnExperimentStarted();
  presenter.OnNameEdited("改名");
  EXPECT_EQ(prompt.log.back().caption, "提示");
  EXPECT_EQ(prompt.log.back().text, "实验已经开始,不能修改实验名称");
  EXPECT_EQ(prompt.log.back().icon, PromptIcon::Warning);
  EXPECT_EQ(Stored("Name"), "恐惧实验");
  EXPECT_EQ(presenter.NameText(), "恐惧实验") << "the field shows the stored name again";
  // Still the single notice from naming: neither the description, the start nor the refused rename
  // sends one.
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(InfoView, EditedRowsBecomeTheGroupsOfTheirIndexes) {
  presenter.BuildFieldColumns();
  presenter.OnNameEdited("实验");
  // Drops the notice sent for the name, so the four expected below are one for each cell edit.
  notices.clear();
  Type(2, 1, "对照组");
  Type(2, 2, "3");
  Type(2, 3, "25");
  // Blanks and quotes around a value are stripped before it is stored, and the grid cell is
  // rewritten to match.
  Type(2, 4, " 'C57' ");
  const AnimalGroupRecord* group = groups.FindGroupByIndex(2);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->name, "对照组");
  EXPECT_EQ(Grid().Text(2, 4), "C57") << "shown as it is stored";
  EXPECT_EQ(group->animal_count, 3);
  EXPECT_EQ(group->field_values, (Names{"25", "C57"}));
  // Setting the count creates the animals, numbered from 1, so a count of 3 makes number 3 the
  // last.
  ASSERT_NE(groups.FindAnimal("对照组-动物 3"), nullptr);
  EXPECT_EQ(notices.size(), 4u);
  EXPECT_EQ(notices.back(), (std::pair<int, std::string>{1, ""}));
  EXPECT_NE(Stored("AnimalInfo"), "NULL");
  EXPECT_TRUE(Messages().empty());

  // Emptying the name removes the group; a count of 0 keeps one.
  Type(5, 1, "实验组");
  Type(5, 2, "2");
  Type(5, 2, "0");
  ASSERT_NE(groups.FindGroupByIndex(5), nullptr);
  // After this the count and the animals held differ: the count is 0 while both animals can still
  // be found. Do not take animal_count for the number of animal objects.
  EXPECT_EQ(groups.FindGroupByIndex(5)->animal_count, 0);
  EXPECT_NE(groups.FindAnimal("实验组-动物 2"), nullptr) << "its animals stay";
  Type(2, 1, "");
  EXPECT_EQ(groups.GroupIndexByName("对照组"), -1);
  EXPECT_EQ(groups.GetGroupCount(), 1);

  // Headings and row numbers are not groups.
  Type(0, 1, "X");
  Type(3, 0, "X");
  // Type() calls the presenter directly, past any read-only flag a widget would honour, so the
  // presenter itself has to drop edits of row 0 and column 0.
  EXPECT_EQ(groups.GetGroupCount(), 1);
  EXPECT_EQ(Grid().Text(0, 1), "实验分组");
}

TEST_F(InfoView, RefusedEditsSayWhyAndKeepWhatTheModelHolds) {
  presenter.OnNameEdited("实验");
  Type(1, 1, "A");
  Type(1, 2, "3");
  Type(2, 1, "B");
  // The limit counts a Chinese character as two bytes, so 26 of them make 52, one over the 51
  // allowed.
  std::string long_name;
  for (int i = 0; i < 26; ++i) long_name += "鼠";
  // The cases run one after another on the same groups, so each also relies on the one before
  // having changed nothing. The name in blanks and quotes is refused because names are compared
  // after stripping. Row 3 has no group, so its cell returns to empty and not to an earlier name.
  const struct {
    const char* name;
    int row, column;
    std::string text;
    const char* message;
    std::string cell_after;
  } cases[] = {
      {"a name another row has", 2, 1, "A", "不能创建两个同名的动物分组", "B"},
      {"the same name in blanks and quotes", 2, 1, " \"A\" ", "不能创建两个同名的动物分组", "B"},
      {"a new row with a taken name", 3, 1, "A", "不能创建两个同名的动物分组", ""},
      {"a name over 51 bytes", 2, 1, long_name, "分组名称不能超过51个字节(一个汉字占两个字节)", "B"},
      {"more than 9999 animals", 1, 2, "10000", "动物数量不能超过9999", "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompt.log.clear();
    Type(c.row, c.column, c.text);
    ASSERT_EQ(prompt.log.size(), 1u);
    EXPECT_EQ(prompt.log[0].caption, "警告");
    EXPECT_EQ(prompt.log[0].text, c.message);
    EXPECT_EQ(Grid().Text(c.row, c.column), c.cell_after);
  }
  EXPECT_EQ(groups.FindGroupByIndex(2)->name, "B");
  EXPECT_EQ(groups.FindGroupByIndex(1)->animal_count, 3);
  EXPECT_EQ(groups.GetGroupCount(), 2);

  // 25 Chinese characters and one letter are 51 bytes: allowed.
  std::string longest = long_name.substr(0, 25 * 3) + "x";
  prompt.log.clear();
  Type(2, 1, longest);
  EXPECT_TRUE(prompt.log.empty());
  // In UTF-8 this name takes 25 x 3 + 1 = 76 bytes. It is accepted because the limit uses the
  // two-byte count, 25 x 2 + 1 = 51, and not the length of the string.
  EXPECT_EQ(groups.FindGroupByIndex(2)->name, longest);
}

TEST_F(InfoView, AGroupWithTracksCannotLoseAnimals) {
  presenter.OnNameEdited("实验");
  Type(1, 1, "A");
  Type(1, 2, "3");
  AddTrackOf("A-动物 1");
  Type(1, 2, "2");
  // The track belongs to animal 1, and going from 3 to 2 is refused all the same: one track
  // anywhere in the group blocks a lower count, whichever animal would go.
  ASSERT_EQ(Messages(), (Names{"该动物分组下已经添加了轨迹事件,减少动物个数会影响实验数据"}));
  EXPECT_EQ(Grid().Text(1, 2), "3");
  EXPECT_EQ(groups.GetAnimalCount("A"), 3);
  Type(1, 2, "5");
  EXPECT_EQ(groups.GetAnimalCount("A"), 5) << "raising is allowed";
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(InfoView, AnOpenedExperimentFillsTheRowsInTheOrderOfTheGroupsReadOnly) {
  experiment->SetName("旧实验");
  experiment->SetDescription("说明");
  // Stored out of order and with gaps, so that the rows below can only be right if the groups are
  // sorted by index: 1, 3 and 12 go to rows 1, 2 and 3.
  groups.SetGroup(3, "C", 2, {"30", "BALB"});
  groups.SetGroup(1, "A", 4, {"20", "C57"});
  groups.SetGroup(12, "L", 1, {});
  presenter.BuildGroupGrid(60);  // two rows only
  presenter.OnExperimentOpened();
  EXPECT_EQ(presenter.NameText(), "旧实验");
  EXPECT_FALSE(presenter.NameEnabled());
  EXPECT_EQ(presenter.DescriptionText(), "说明");
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices[0], (std::pair<int, std::string>{0, "旧实验"}));
  // BuildFieldColumns() was not called here; opening adds the two field columns itself.
  ASSERT_EQ(Grid().ColumnCount(), 5);
  // One heading row and three groups need 4 rows, while the height of 60 gave 2.
  ASSERT_EQ(Grid().RowCount(), 4) << "grown to show every group";
  EXPECT_EQ(Grid().Text(1, 1), "A");
  EXPECT_EQ(Grid().Text(1, 2), "4");
  EXPECT_EQ(Grid().Text(1, 4), "C57");
  EXPECT_EQ(Grid().Text(2, 1), "C");
  EXPECT_EQ(Grid().Text(2, 3), "30");
  EXPECT_EQ(Grid().Text(3, 1), "L");
  EXPECT_EQ(Grid().Text(3, 0), "3 :");
  EXPECT_TRUE(Grid().Cell(3, 2).numeric);
  // The name cell is locked one by one and the count cell is not, but the lock on the whole grid
  // below covers both.
  EXPECT_TRUE(Grid().Cell(1, 1).read_only);
  EXPECT_FALSE(Grid().Cell(1, 2).read_only);
  EXPECT_FALSE(Grid().editable) << "an opened experiment keeps a read-only grid";
}

TEST_F(InfoView, GroupsComeBackFromTheirStoredTextInTheirRows) {
  presenter.BuildFieldColumns();
  presenter.OnNameEdited("恐惧实验");
  // The second row is typed first.
  Type(2, 1, "条件组");
  Type(2, 2, "1");
  Type(2, 3, "27");
  Type(1, 1, "对照组");
  Type(1, 2, "1");
  Type(1, 3, "25.5");
  Type(3, 1, "空组");
  ASSERT_EQ(groups.GetGroupCount(), 3);

  // Open: the groups as the experiment's stored text gives them back.
  opened = ParseAnimalInfoText(Stored("AnimalInfo"));
  // From here AnimalGroups() returns the parsed set, so the second presenter can show only what
  // went through the stored text.
  ASSERT_NE(opened, nullptr);
  ASSERT_EQ(opened->GetGroupCount(), 3);
  CNewExprPresenter reopened{*this, prompt, [](int, const std::string&) {}};
  reopened.BuildGroupGrid(300);
  reopened.OnExperimentOpened();
  const CGroupGrid& grid = reopened.Grid();
  // The rows follow the indexes, not the order of typing. A count never typed comes back as 0, and
  // field values never typed come back blank.
  const std::vector<std::vector<std::string>> rows = {
      {"1 :", "对照组", "1", "25.5", ""}, {"2 :", "条件组", "1", "27", ""}, {"3 :", "空组", "0", "", ""}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r + 1);
    for (int c = 0; c < grid.ColumnCount(); ++c)
      EXPECT_EQ(grid.Text(static_cast<int>(r) + 1, c), rows[r][static_cast<std::size_t>(c)]) << c;
  }
  EXPECT_EQ(grid.Text(4, 1), "");
  EXPECT_TRUE(prompt.log.empty());
}

TEST_F(InfoView, StartingLocksTheNamesOfGroupsWithTracks) {
  presenter.OnNameEdited("实验");
  Type(1, 1, "A");
  Type(1, 2, "2");
  Type(2, 1, "B");
  Type(2, 2, "2");
  Type(3, 1, "C");  // no animals
  AddTrackOf("A-动物 2");
  presenter.OnExperimentStarted();
  EXPECT_FALSE(presenter.NameEnabled());
  // Only a track locks a group's name. B has animals but no track, and C has no animals, so both
  // can still be renamed.
  EXPECT_TRUE(Grid().Cell(1, 1).read_only);
  EXPECT_FALSE(Grid().Cell(2, 1).read_only);
  EXPECT_FALSE(Grid().Cell(3, 1).read_only);
  Type(1, 1, "Z");
  // The presenter refuses the rename of a locked row itself, so the model is kept even when the
  // edit does not come through a widget.
  EXPECT_EQ(groups.FindGroupByIndex(1)->name, "A");
  Type(2, 1, "Y");
  EXPECT_EQ(groups.FindGroupByIndex(2)->name, "Y");
}

TEST_F(InfoView, NewFieldsRebuildEveryGroupRowWithItsValuesKeptByField) {
  presenter.BuildFieldColumns();
  presenter.OnNameEdited("实验");
  Type(1, 1, "A");
  Type(1, 2, "2");
  Type(1, 3, "20");
  Type(1, 4, "C57");
  Type(7, 1, "G");  // a group beyond the first rows
  Type(7, 2, "1");
  Type(7, 3, "35");
  // Gives one animal a value of its own, 21 against the group's 20, before the fields change.
  groups.FindAnimal("A-动物 1")->SetFieldValues({"21", "C57"});

  // The first field goes, a new one comes after the second.
  platform = std::make_unique<CPlatform>();
  platform->AddAnimalFieldPtr(std::make_unique<CAnimalField>("品系", CAnimalField::kText, "", ""));
  platform->AddAnimalFieldPtr(std::make_unique<CAnimalField>("性别", CAnimalField::kText, "", ""));
  // Values move with the name of their field, not with their column: "品系" goes from column 4 to
  // column 3 and brings "C57" along, the weight of 20 is dropped with its field, and "性别" starts
  // blank.
  presenter.OnAnimalFieldsChanged();

  ASSERT_EQ(Grid().ColumnCount(), 5);
  EXPECT_EQ(Grid().Text(0, 3), "品系");
  EXPECT_EQ(Grid().Text(0, 4), "性别");
  EXPECT_EQ(Grid().Text(1, 3), "C57");
  EXPECT_EQ(Grid().Text(1, 4), "");
  EXPECT_FALSE(Grid().Cell(1, 3).numeric);
  EXPECT_EQ(groups.FindGroupByIndex(1)->field_values, (Names{"C57", ""}));
  // This group had a value only for the field that went. It still gets one entry for each current
  // field, both blank, though its row lies further down the grid.
  EXPECT_EQ(groups.FindGroupByIndex(7)->field_values, (Names{"", ""}));
  const CAnimal* animal = groups.FindAnimal("A-动物 1");
  ASSERT_NE(animal, nullptr);
  EXPECT_EQ(animal->GetFieldValues(), (Names{"C57", ""})) << "individual values give way to the group's";

  // No field left: no values anywhere.
  platform = std::make_unique<CPlatform>();
  presenter.OnAnimalFieldsChanged();
  EXPECT_EQ(Grid().ColumnCount(), 3);
  EXPECT_TRUE(groups.FindGroupByIndex(1)->field_values.empty());
  // Changing the fields rewrites values only; names and counts stay.
  EXPECT_EQ(groups.FindGroupByIndex(7)->animal_count, 1);
}

// Each Rect is left, top, right, bottom. The odd width shows the middle rounding down, 1001 / 2 =
// 500. The separator reaches 2 to either side of it, the name field ends 10 before it and the grid
// starts 10 after it. The grid runs from 50 to 600 - 3 = 597, and that height of 547 is what the
// row count is worked out from.
TEST(InfoLayout, ControlsAroundTheMiddleOfTheView) {
  const SInfoLayout l = ComputeInfoLayout(1001, 600);  // M = 500
  EXPECT_EQ(l.strip, (SInfoLayout::Rect{1, 0, 80, 600}));
  EXPECT_EQ(l.info_title, (SInfoLayout::Rect{81, 1, 498, 30}));
  EXPECT_EQ(l.groups_title, (SInfoLayout::Rect{502, 1, 1000, 30}));
  EXPECT_EQ(l.separator, (SInfoLayout::Rect{498, 1, 502, 599}));
  EXPECT_EQ(l.name_label, (SInfoLayout::Rect{82, 50, 130, 70}));
  EXPECT_EQ(l.name_edit, (SInfoLayout::Rect{132, 50, 490, 75}));
  EXPECT_EQ(l.description, (SInfoLayout::Rect{132, 78, 490, 595}));
  EXPECT_EQ(l.grid, (SInfoLayout::Rect{510, 50, 999, 597}));
}

}  // namespace
