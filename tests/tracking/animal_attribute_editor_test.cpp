/*
 * Checks how edits to an animal's values are judged, cleaned and stored. CommitEdit changes the
 * fixture's animal, then calls a callback that copies all its values into stored and answers
 * store_result. Comparing the two shows what was handed over for storage and what the animal
 * holds.
 */
#include "tracking/animal_attribute_editor.h"

#include <gtest/gtest.h>

#include "model/animal_group_set.h"
#include "model/platform.h"

namespace {

class AnimalAttributeEditorTest : public testing::Test {
 protected:
  // Four values meet three fields, so the last value has no field. The second argument is the
  // field's type, 0 for a number and 1 for text, as the rows report it.
  AnimalAttributeEditorTest()
      : animal("对照组-动物 1", {"25", "C57", "3", "雄"}) {
    platform.AddAnimalField("体重", 0, "g", "");
    platform.AddAnimalField("品系", 1, "", "");
    platform.AddAnimalField("周龄", 0, "周", "");
  }

  // The callback refers to the fixture, so an editor must not outlive the test.
  CAnimalAttributeEditor Editor() {
    return CAnimalAttributeEditor(animal, &platform, [this] {
      stored.push_back(animal.GetFieldValues());
      return store_result;
    });
  }

  CPlatform platform;
  CAnimal animal;
  std::vector<std::vector<std::string>> stored;
  bool store_result = true;
};

TEST_F(AnimalAttributeEditorTest, RowsNameEachValueByItsField) {
  const CAnimalAttributeEditor editor = Editor();
  EXPECT_EQ(editor.GetRows(), (std::vector<AnimalAttributeRow>{
                                  {"1", "体重(g)", "25", 0},
                                  {"2", "品系", "C57", 1},
                                  {"3", "周龄(周)", "3", 0},
                                  {"4", "", "雄", 1},  // a value without a field: text
                              }));
}

TEST_F(AnimalAttributeEditorTest, EveryEditStoresAllValuesAtOnce) {
  CAnimalAttributeEditor editor = Editor();
  ASSERT_TRUE(editor.CommitEdit(0, "30"));
  ASSERT_TRUE(editor.CommitEdit(1, "BALB/c"));  // letters after a numeric edit
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], (std::vector<std::string>{"30", "C57", "3", "雄"}));
  EXPECT_EQ(stored[1], (std::vector<std::string>{"30", "BALB/c", "3", "雄"}));
  EXPECT_TRUE(animal.IsEdited());

  // A failed store returns false but the animal keeps the new 4; nothing is rolled back.
  store_result = false;
  EXPECT_FALSE(editor.CommitEdit(2, "4"));
  EXPECT_EQ(animal.GetFieldValues()[2], "4");
  EXPECT_FALSE(editor.CommitEdit(4, "x")) << "no such row";
  EXPECT_FALSE(editor.CommitEdit(-1, "x"));
}

TEST_F(AnimalAttributeEditorTest, NumericRowsTakeDigitsOnlyAndValuesStayOneLine) {
  struct Case {
    const char* name;
    int row;
    // Not a C string: one case holds a NUL, at which that would end.
    std::string text;
    bool accepted;
    std::string value;
  };
  const Case cases[] = {
      {"digits", 0, "123", true, "123"},
      {"a letter typed into a number", 0, "12a", false, "25"},
      {"a point typed into a number", 0, "2.5", false, "25"},
      {"emptied", 0, "", true, ""},
      {"text row takes anything", 1, "品系 A-2", true, "品系 A-2"},
      {"line breaks and NUL become blanks", 1, std::string("a\r\nb\0c", 6), true, "a  b c"},
      {"blanks and quotes around a value go, as the stored text loses them", 1, " \"C57 \"\n", true,
       "C57"},
      {"a newline typed into a number", 2, "3\n", false, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAnimal fresh("对照组-动物 1", {"25", "C57", "3", "雄"});
    // Without this reset the accepted 123 would stay in row 0, and the refused 12a would not leave
    // 25.
    animal = fresh;
    CAnimalAttributeEditor editor = Editor();
    EXPECT_EQ(editor.CommitEdit(c.row, c.text), c.accepted);
    EXPECT_EQ(editor.GetRows()[c.row].value, c.value);
    EXPECT_EQ(animal.GetFieldValues()[c.row], c.value);
  }
}

// Non-digits of the original may stay or go, but none may be added: 19.52 keeps the one point of
// 12.5, while 1.2.5 has a second.
TEST(NumericEdit, OnlyDigitsMayBeAdded) {
  struct Case {
    const char* original;
    const char* edited;
    bool allowed;
  };
  const Case cases[] = {
      {"25", "2512", true},  {"12.5", "12.5", true}, {"12.5", "125", true},
      {"12.5", "19.52", true}, {"12.5", "1.2.5", false}, {"", "-1", false},
      {"约", "", true},      {"约", "约约", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.original) + " -> " + c.edited);
    EXPECT_EQ(IsNumericEdit(c.original, c.edited), c.allowed);
  }
}

}  // namespace
