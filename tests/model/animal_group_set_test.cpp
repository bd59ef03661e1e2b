/*
 * Checks a set of animal groups through its public calls: SetGroup fills a numbered slot with a
 * group record and generated animals, and the lookups then read back records, names and values.
 * Animals are named from the group name, "-动物 " and a number counted from 1, so tests can reach
 * one animal by its string. Editing an animal marks it, and several tests follow when that mark
 * and its values are lost. Tests build their own objects, so no state passes between them.
 */
#include "model/animal_group_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Values = std::vector<std::string>;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Keeps the slot's own order, so comparing the result with a list checks the order as well as the
// names.
std::vector<std::string> SlotNames(const CAnimalGroupSet& set, int index) {
  std::vector<std::string> names;
  for (const CAnimal* animal : set.GetSlotAnimals(index)) names.push_back(animal->GetName());
  return names;
}

TEST(AnimalGroupSet, SetGroupCreatesNamedAnimalsInTheSlot) {
  CAnimalGroupSet set;
  ASSERT_TRUE(set.SetGroup(0, "A", 3, {"x", "y"}));
  EXPECT_EQ(SlotNames(set, 0), (std::vector<std::string>{"A-动物 1", "A-动物 2", "A-动物 3"}));
  const CAnimal* animal = set.FindAnimal("A-动物 2");
  ASSERT_NE(animal, nullptr);
  EXPECT_EQ(animal->GetFieldValues(), (Values{"x", "y"}));
  // Values that arrive through the group do not count as an edit; SetFieldValues on the animal
  // does.
  EXPECT_FALSE(animal->IsEdited());
  EXPECT_EQ(set.GetAnimalCount("A"), 3);
}

TEST(AnimalGroupSet, ChangingTheCountRebuildsAnimalsAndDropsTheirValues) {
  CAnimalGroupSet set;
  ASSERT_TRUE(set.SetGroup(0, "A", 3, {"x"}));
  set.FindAnimal("A-动物 1")->SetFieldValues({"own"});
  // Going from 3 to 2 rebuilds the slot instead of trimming it: animal 1 survives by name but
  // loses "own" and its edited mark, and animal 3 is gone.
  ASSERT_TRUE(set.SetGroup(0, "A", 2, {"x"}));
  EXPECT_EQ(SlotNames(set, 0), (std::vector<std::string>{"A-动物 1", "A-动物 2"}));
  EXPECT_EQ(set.FindAnimal("A-动物 1")->GetFieldValues(), (Values{"x"}));
  EXPECT_FALSE(set.FindAnimal("A-动物 1")->IsEdited());
  EXPECT_EQ(set.FindAnimal("A-动物 3"), nullptr);
}

TEST(AnimalGroupSet, EmptyNameRemovesGroupAndAnimals) {
  CAnimalGroupSet set;
  ASSERT_TRUE(set.SetGroup(0, "A", 3, {}));
  // An empty name is a request to remove, so the call still returns true.
  ASSERT_TRUE(set.SetGroup(0, "", 0, {}));
  EXPECT_EQ(set.GroupIndexByName("A"), -1);
  EXPECT_EQ(set.GetGroupCount(), 0);
  EXPECT_TRUE(set.GetSlotAnimals(0).empty());
  EXPECT_EQ(set.FindAnimal("A-动物 1"), nullptr);
}

TEST(AnimalGroupSet, CountZeroKeepsRecordAndLeavesAnimals) {
  CAnimalGroupSet set;
  ASSERT_TRUE(set.SetGroup(0, "A", 2, {"x"}));
  // With a name present, a count of 0 is no removal. The record changes to 0 animals and no values
  // while the two animals made earlier stay, so animal_count cannot be used as the size of the
  // slot.
  ASSERT_TRUE(set.SetGroup(0, "A", 0, {}));
  const AnimalGroupRecord* group = set.FindGroupByIndex(0);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->animal_count, 0);
  EXPECT_TRUE(group->field_values.empty());
  EXPECT_EQ(SlotNames(set, 0).size(), 2u);
}

TEST(AnimalGroupSet, GroupsAreListedInCreationOrderNotByIndex) {
  CAnimalGroupSet set;
  // Slot 3 is filled before slot 1, so GetGroup(0) must give "C". GetGroup counts positions in the
  // list, while GroupIndexByName answers with the slot, here 3.
  ASSERT_TRUE(set.SetGroup(3, "C", 1, {}));
  ASSERT_TRUE(set.SetGroup(1, "B", 1, {}));
  std::string name;
  int count = -1;
  Values values{"untouched"};
  ASSERT_TRUE(set.GetGroup(0, name, count, values));
  EXPECT_EQ(name, "C");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(values, Values{"untouched"});  // a group without values leaves the list alone
  ASSERT_TRUE(set.GetGroup(1, name, count, values));
  EXPECT_EQ(name, "B");
  EXPECT_FALSE(set.GetGroup(2, name, count, values));
  EXPECT_EQ(set.GroupIndexByName("C"), 3);
}

TEST(AnimalGroupSet, FindAnimalSearchesEverySlot) {
  CAnimalGroupSet set;
  for (int i = 0; i <= 5; ++i) ASSERT_TRUE(set.SetGroup(i, "G" + std::to_string(i), 2, {}));
  // The last animal of the last filled slot is asked for, so a search that ended early would miss
  // it.
  const CAnimal* animal = set.FindAnimal("G5-动物 2");
  ASSERT_NE(animal, nullptr);
  EXPECT_EQ(animal->GetName(), "G5-动物 2");
  EXPECT_EQ(set.FindAnimal("g5-动物 2"), nullptr);  // exact comparison
}

TEST(AnimalGroupSet, CollectEditedAnimalsGivesOnlyEditedOnes) {
  CAnimalGroupSet set;
  ASSERT_TRUE(set.SetGroup(2, "B", 2, {}));
  ASSERT_TRUE(set.SetGroup(0, "A", 2, {}));
  // Group B is created and edited first, so the result can only start with A if the slots are
  // walked by index, 0 before 2.
  set.FindAnimal("B-动物 1")->SetFieldValues({"1"});
  set.FindAnimal("A-动物 2")->SetFieldValues({"2"});
  std::vector<CAnimal*> edited;
  set.CollectEditedAnimals(edited);
  ASSERT_EQ(edited.size(), 2u);
  EXPECT_EQ(edited[0]->GetName(), "A-动物 2");  // slot order, not group order
  EXPECT_EQ(edited[1]->GetName(), "B-动物 1");
}

TEST(AnimalGroupSet, GetFieldValueStopsAtTheEnd) {
  CAnimal animal("A-动物 1", {"a", "b"});
  std::string value;
  EXPECT_TRUE(animal.GetFieldValue(1, value));
  EXPECT_EQ(value, "b");
  // Two values allow indexes 0 and 1. A refused index leaves the output as it was, which is why
  // "b" is still there at the end.
  EXPECT_FALSE(animal.GetFieldValue(2, value));
  EXPECT_FALSE(animal.GetFieldValue(-1, value));
  EXPECT_EQ(value, "b");
}

TEST(AnimalGroupSet, RebuildAllAnimalsGivesEveryAnimalTheSameValues) {
  CAnimalGroupSet set;
  ASSERT_TRUE(set.SetGroup(0, "A", 2, {"old"}));
  ASSERT_TRUE(set.SetGroup(1, "B", 1, {"old"}));
  set.FindAnimal("A-动物 1")->SetFieldValues({"own"});
  // Replaces the values in both slots, including those edited by hand, and clears the edited mark.
  set.RebuildAllAnimals({"new", "n2"});
  for (const char* name : {"A-动物 1", "A-动物 2", "B-动物 1"}) {
    SCOPED_TRACE(name);
    const CAnimal* animal = set.FindAnimal(name);
    ASSERT_NE(animal, nullptr);
    EXPECT_EQ(animal->GetFieldValues(), (Values{"new", "n2"}));
    EXPECT_FALSE(animal->IsEdited());
  }
}

TEST(AnimalGroupSet, RefusesWhatCannotBeStored) {
  struct Case {
    const char* name;
    int index;
    std::string group_name;
    int count;
  };
  const Case cases[] = {
      {"index below 0", -1, "A", 1},
      {"index 20", 20, "A", 1},
      {"name of 52 bytes", 0, std::string(52, 'a'), 1},
      {"name of 26 Chinese characters", 0, Repeat("组", 26), 1},
      {"negative count", 0, "A", -1},
  };
  // A fresh set for each case, so a group count of 0 shows that the refused call left no record
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAnimalGroupSet set;
    EXPECT_FALSE(set.SetGroup(c.index, c.group_name, c.count, {}));
    EXPECT_EQ(set.GetGroupCount(), 0);
  }
  CAnimalGroupSet set;
  // The largest accepted values. The name limit is 51, with "组" counting as two: 25 * 2 + 1 = 51
  // fits, while the 26 * 2 = 52 above does not.
  EXPECT_TRUE(set.SetGroup(19, std::string(51, 'a'), 1, {}));
  EXPECT_TRUE(set.SetGroup(18, Repeat("组", 25) + "a", 1, {}));
}

}  // namespace
