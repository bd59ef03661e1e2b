/*
 * Checks how experiment rows are created, changed and read back in the ExperimentResult table of a
 * test database. The table object writes single columns by row id, and the info object it returns
 * passes its own values on to the same calls. Rows are then read through ReadExperiment or by
 * direct SQL. Throughout, a row that doesn't exist gives a plain failure, while an error of the
 * database also puts one text into the sink.
 */
#include "storage/experiment_result_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/animal_group_set.h"
#include "storage/experiment_ini_texts.h"
#include "tests/support/test_database.h"

namespace {

class ExperimentResultTableTest : public ::testing::Test {
 protected:
  CTestDatabase db;
  // Must stay below db: members are built in the order they are declared, and this one needs the
  // open connection.
  CExperimentResultTable table{db.connection()};

  // Reads the column by direct SQL, past the code under test. A NULL comes back as the text
  // "NULL".
  std::string Column(int id, const std::string& column) {
    return db.QueryText("SELECT \"" + column + "\" FROM \"ExperimentResult\" WHERE \"id\" = " +
                        std::to_string(id));
  }
  // Makes every later statement of the given kind on this table fail while it runs, with the table
  // itself intact. The trigger's name is fixed, so one must be dropped before the next is made.
  void InjectFailure(const char* event) {
    db.Exec(std::string("CREATE TRIGGER injected BEFORE ") + event +
            " ON \"ExperimentResult\" BEGIN SELECT RAISE(ABORT, 'injected'); END");
  }
};

TEST_F(ExperimentResultTableTest, CreatedRowGetsTheFourteenDigitTime) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so month 2 is March and becomes "03". The
  // one-digit day, hour, minute and second are padded as well, which gives 20240305090503.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  const auto first = table.CreateExperimentAt(t);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Time, "20240305090503");
  EXPECT_EQ(Column(first->id, "Time"), "20240305090503");
  EXPECT_EQ(Column(first->id, "Name"), "NULL");  // the other columns wait to be written
  const auto second = table.CreateExperiment();
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->id, first->id);
  // This time comes from the clock, so its length is all that can be checked.
  EXPECT_EQ(second->Time.size(), 14u);
  EXPECT_TRUE(table.FindById(second->id));
  EXPECT_FALSE(table.FindById(second->id + 1));
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(ExperimentResultTableTest, TextColumnsRoundTrip) {
  auto info = table.CreateExperiment();
  ASSERT_NE(info, nullptr);
  info->SetName("恐惧实验");
  info->SetDescription("第一天");
  info->SetPlatformName("平台1");
  EXPECT_TRUE(info->SaveName(table));
  EXPECT_TRUE(info->SaveDescription(table));
  EXPECT_TRUE(info->SavePlatformName(table));
  const ExperimentRow row = table.ReadExperiment(info->id);
  ASSERT_NE(row.info, nullptr);
  EXPECT_EQ(row.info->Name, "恐惧实验");
  EXPECT_EQ(row.info->Discription, "第一天");
  EXPECT_EQ(row.info->PlatformName, "平台1");
  EXPECT_EQ(row.info->Time, info->Time);
  EXPECT_TRUE(row.has_platform_name);
  EXPECT_FALSE(row.animal_info.has_value());
  EXPECT_FALSE(row.track_list.has_value());
}

TEST_F(ExperimentResultTableTest, NullPlatformNameReadsEmpty) {
  auto info = table.CreateExperiment();
  const ExperimentRow row = table.ReadExperiment(info->id);
  ASSERT_NE(row.info, nullptr);
  // The name reads as empty either way, so this flag is what tells a NULL column from a stored
  // text.
  EXPECT_FALSE(row.has_platform_name);
  EXPECT_EQ(row.info->PlatformName, "");
}

TEST_F(ExperimentResultTableTest, MissingRowFailsWithoutText) {
  // An id without a row is an ordinary answer, not a database error, so nothing is reported.
  EXPECT_FALSE(table.SaveName(99, "x"));
  EXPECT_FALSE(table.UpdateTrackRecordResult(99, {1}));
  EXPECT_EQ(table.ReadExperiment(99).info, nullptr);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(ExperimentResultTableTest, IniTextsAreStoredAndCleared) {
  auto info = table.CreateExperiment();
  CAnimalGroupSet groups;
  ASSERT_TRUE(groups.SetGroup(0, "A", 2, {"x"}));
  ASSERT_TRUE(info->UpdateAnimalInfo(table, &groups));
  ASSERT_TRUE(info->UpdateTrackRecordResult(table, {4, 9}));
  ExperimentRow row = table.ReadExperiment(info->id);
  ASSERT_TRUE(row.animal_info.has_value());
  EXPECT_EQ(*row.animal_info, BuildAnimalInfoText(&groups));
  ASSERT_TRUE(row.track_list.has_value());
  // Compared after parsing, so this check rests on the ids and not on how their text is laid out.
  EXPECT_EQ(ParseTrackIdListText(*row.track_list), (std::vector<int>{4, 9}));

  // Deleted groups and tracks must not come back: empty texts clear the columns.
  CAnimalGroupSet none;
  // An empty model gives an empty text, and the column is then expected to be NULL, not an empty
  // string.
  ASSERT_TRUE(info->UpdateAnimalInfo(table, &none));
  ASSERT_TRUE(info->UpdateTrackRecordResult(table, {}));
  row = table.ReadExperiment(info->id);
  EXPECT_FALSE(row.animal_info.has_value());
  EXPECT_FALSE(row.track_list.has_value());
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST_F(ExperimentResultTableTest, DatabaseFailuresReportTheirTexts) {
  auto info = table.CreateExperiment();
  ASSERT_NE(info, nullptr);
  // Stored before the trigger exists, so the check after the loop can show that the refused update
  // left the old value.
  ASSERT_TRUE(table.SaveName(info->id, "before"));
  InjectFailure("UPDATE");
  struct Case {
    const char* text;
    std::function<bool()> run;
  };
  CAnimalGroupSet groups;
  ASSERT_TRUE(groups.SetGroup(0, "A", 1, {}));
  // The functions capture info and groups by reference; both outlive the array.
  const Case cases[] = {
      {"修改实验名称异常", [&] { return table.SaveName(info->id, "after"); }},
      {"修改实验描述信息异常", [&] { return table.SaveDescription(info->id, "d"); }},
      {"修改平台名称异常", [&] { return table.SavePlatformName(info->id, "p"); }},
      {"修改动物信息异常", [&] { return table.UpdateAnimalInfo(info->id, &groups); }},
      {"更新轨迹记录异常", [&] { return table.UpdateTrackRecordResult(info->id, {1}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Emptied for each case, so the comparison proves that the call reported exactly one text.
    db.sink.texts.clear();
    EXPECT_FALSE(c.run());
    EXPECT_EQ(db.sink.texts, std::vector<std::string>{c.text});
  }
  EXPECT_EQ(Column(info->id, "Name"), "before");
  // Frees the name "injected" for the INSERT trigger.
  db.Exec("DROP TRIGGER injected");
  InjectFailure("INSERT");
  db.sink.texts.clear();
  EXPECT_EQ(table.CreateExperiment(), nullptr);
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{"创建实验异常"});
}

// A missing table has its own text, the same for creating and for updating, so two calls leave it
// in the sink twice.
TEST_F(ExperimentResultTableTest, MissingTableIsReported) {
  db.Exec(R"(DROP TABLE "ExperimentResult")");
  EXPECT_EQ(table.CreateExperiment(), nullptr);
  EXPECT_FALSE(table.SaveName(1, "x"));
  EXPECT_EQ(db.sink.texts, (std::vector<std::string>{"读取表ExperimentResult失败",
                                                     "读取表ExperimentResult失败"}));
}

}  // namespace
