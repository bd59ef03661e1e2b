/*
 * Checks how animal fields are stored per platform, read back, listed and cleared in the
 * AnimalField table. The tests save through CAnimalFieldTable and use direct SQL where they need
 * rows, triggers or table layouts that it would not produce. Failures are checked twice: by the
 * return value and by the text that reaches the sink.
 */
#include "storage/animal_field_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_database.h"

namespace {
using Texts = std::vector<std::string>;

// db_ must be declared before table_: the table is built from its connection, and members are
// destroyed in reverse order.
class AnimalFieldTable : public ::testing::Test {
 protected:
  CTestDatabase db_;
  CAnimalFieldTable table_{db_.connection()};
};
}  // namespace

TEST_F(AnimalFieldTable, FieldsRoundTripInOrder) {
  ASSERT_TRUE(table_.SaveField("平台A", CAnimalField("体重", 0, "g", "称重")));
  // A text field keeps no unit, even one set in memory.
  ASSERT_TRUE(table_.SaveField("平台A", CAnimalField("品系", 1, "kg", "")));
  ASSERT_TRUE(table_.SaveField("平台B", CAnimalField("年龄", 0, "周", "b")));

  // Reads the column directly to show that the unit was dropped on saving, not merely hidden when
  // a text field is read.
  EXPECT_EQ(db_.QueryText(R"(SELECT "FieldUnit" FROM "AnimalField" WHERE "FiledName" = '品系')"),
            "NULL");
  EXPECT_EQ(table_.GetFieldNames("平台A"), (Texts{"体重", "品系"}));

  std::unique_ptr<CAnimalField> field;
  ASSERT_TRUE(table_.ReadField("平台A", "体重", field));
  EXPECT_EQ(field->GetName(), "体重");
  EXPECT_EQ(field->GetType(), 0);
  EXPECT_EQ(field->GetUnit(), "g");
  EXPECT_EQ(field->GetDescription(), "称重");
  ASSERT_TRUE(table_.ReadField("平台A", "品系", field));
  EXPECT_EQ(field->GetType(), 1);
  EXPECT_EQ(field->GetUnit(), "");
  // A field of another platform is not found under this one.
  field.reset();
  // The pointer was emptied first, so a null afterwards shows that a failed read creates no field.
  EXPECT_FALSE(table_.ReadField("平台A", "年龄", field));
  EXPECT_EQ(field, nullptr);
  EXPECT_TRUE(db_.sink.texts.empty());
}

TEST_F(AnimalFieldTable, NullColumnsReadAsTheirDefaults) {
  // The three rows leave out more and more columns: type and description, then also the unit, then
  // the name itself.
  db_.Exec(R"(INSERT INTO "AnimalField" ("PlatformName", "FiledName", "FieldUnit")
              VALUES ('P', 'w', 'mg'))");
  db_.Exec(R"(INSERT INTO "AnimalField" ("PlatformName", "FiledName") VALUES ('P', 'x'))");
  db_.Exec(R"(INSERT INTO "AnimalField" ("PlatformName") VALUES ('P'))");
  std::unique_ptr<CAnimalField> field;
  ASSERT_TRUE(table_.ReadField("P", "w", field));
  EXPECT_EQ(field->GetType(), 0);  // NULL type reads numeric, so the unit is read
  EXPECT_EQ(field->GetUnit(), "mg");
  EXPECT_EQ(field->GetDescription(), "");
  ASSERT_TRUE(table_.ReadField("P", "x", field));
  EXPECT_EQ(field->GetUnit(), "");
  // A row without a name is no field.
  EXPECT_EQ(table_.GetFieldNames("P"), (Texts{"w", "x"}));
  EXPECT_TRUE(db_.sink.texts.empty());
}

// Letter case counts in both field and platform names. Saving a name twice adds a second row
// instead of replacing the first, and reading returns the older one.
TEST_F(AnimalFieldTable, NamesMatchExactlyAndTheFirstRowWins) {
  ASSERT_TRUE(table_.SaveField("P", CAnimalField("Weight", 0, "g", "first")));
  ASSERT_TRUE(table_.SaveField("P", CAnimalField("weight", 0, "kg", "other case")));
  ASSERT_TRUE(table_.SaveField("P", CAnimalField("Weight", 0, "mg", "second")));
  std::unique_ptr<CAnimalField> field;
  ASSERT_TRUE(table_.ReadField("P", "Weight", field));
  EXPECT_EQ(field->GetDescription(), "first");
  ASSERT_TRUE(table_.ReadField("P", "weight", field));
  EXPECT_EQ(field->GetDescription(), "other case");
  EXPECT_FALSE(table_.ReadField("p", "Weight", field));
}

TEST_F(AnimalFieldTable, ClearRemovesOnlyThatPlatform) {
  // Having nothing to delete counts as success.
  EXPECT_TRUE(table_.ClearFields("P"));  // empty table
  EXPECT_TRUE(table_.GetFieldNames("P").empty());
  ASSERT_TRUE(table_.SaveField("P", CAnimalField("a", 1, "", "")));
  ASSERT_TRUE(table_.SaveField("Q", CAnimalField("b", 1, "", "")));
  ASSERT_TRUE(table_.SaveField("P", CAnimalField("c", 1, "", "")));
  EXPECT_TRUE(table_.ClearFields("P"));
  EXPECT_TRUE(table_.GetFieldNames("P").empty());
  EXPECT_EQ(table_.GetFieldNames("Q"), (Texts{"b"}));
  EXPECT_TRUE(db_.sink.texts.empty());
}

TEST_F(AnimalFieldTable, FailuresReportTheirTexts) {
  // Writes refused by the database, and a table whose columns are gone.
  db_.Exec(R"(CREATE TRIGGER "no_insert" BEFORE INSERT ON "AnimalField"
              BEGIN SELECT RAISE(ABORT, 'refused'); END)");
  // A row trigger fires only when there is a row to delete, so a row is inserted below, once the
  // insert trigger is gone.
  db_.Exec(R"(CREATE TRIGGER "no_delete" BEFORE DELETE ON "AnimalField"
              BEGIN SELECT RAISE(ABORT, 'refused'); END)");
  EXPECT_FALSE(table_.SaveField("P", CAnimalField("a", 0, "g", "")));
  db_.Exec(R"(DROP TRIGGER "no_insert")");
  db_.Exec(R"(INSERT INTO "AnimalField" ("PlatformName") VALUES ('P'))");
  EXPECT_FALSE(table_.ClearFields("P"));
  EXPECT_EQ(db_.sink.texts, (Texts{"保存动物信息异常", "清空动物信息异常"}));

  db_.sink.texts.clear();
  db_.Exec(R"(DROP TABLE "AnimalField")");
  // The table exists but lacks the other columns, so the lookup by name succeeds and the queries
  // themselves fail, each with its own text.
  db_.Exec(R"(CREATE TABLE "AnimalField" ("PlatformName" TEXT))");
  // Starts as true so that the false below must come from the call. The flag tells a failed read
  // from a platform without fields, as both return an empty list.
  bool ok = true;
  EXPECT_TRUE(table_.GetFieldNames("P", &ok).empty());
  EXPECT_FALSE(ok);
  std::unique_ptr<CAnimalField> field;
  EXPECT_FALSE(table_.ReadField("P", "a", field));
  EXPECT_EQ(db_.sink.texts, (Texts{"读取动物属性信息异常", "读取动物信息异常"}));

  db_.sink.texts.clear();
  db_.Exec(R"(DROP TABLE "AnimalField")");
  // With the table gone, only the missing table is reported, without the save error on top.
  EXPECT_FALSE(table_.SaveField("P", CAnimalField("a", 0, "g", "")));
  EXPECT_EQ(db_.sink.texts, (Texts{"读取表AnimalField失败"}));
}
