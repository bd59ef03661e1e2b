/*
 * Checks the INI texts that hold an experiment's animal groups and its track ids, in both
 * directions. The Build functions turn a CAnimalGroupSet or a list of ids into text, and the Parse
 * functions turn such text back into a model or a list. Round trips show what survives storage,
 * and hand-written texts with missing sections, wrong counts or stray bytes show how reading is
 * bounded. Parsing gives what it can still read, and a second parameter tells whether the text was
 * damaged.
 */
#include "storage/experiment_ini_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ini_file.h"

namespace {

using Values = std::vector<std::string>;

// Reads a key the way an independent INI reader would.
std::optional<std::string> Key(const std::string& text, const char* section, const char* key) {
  return FindIniValue(text, section, key);
}

TEST(ExperimentIniTexts, AnimalTextOfTwoGroups) {
  CAnimalGroupSet groups;
  ASSERT_TRUE(groups.SetGroup(0, "A", 3, {"x", "y"}));
  ASSERT_TRUE(groups.SetGroup(1, "B", 1, {}));
  const std::string text = BuildAnimalInfoText(&groups);
  struct Expected {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // A group without values gets no GroupFieldNum at all, rather than a count of 0, and without
  // edited animals there is no EditAnimalNumber. The optional keeps an absent key apart from an
  // empty value.
  const Expected expected[] = {
      {"AnimalGroup", "GroupNum", "2"},   {"Group0", "GroupName", "A"},
      {"Group0", "AnimalNumber", "3"},    {"Group0", "GroupFieldNum", "2"},
      {"Group0", "GroupField0", "x"},     {"Group0", "GroupField1", "y"},
      {"Group1", "GroupName", "B"},       {"Group1", "AnimalNumber", "1"},
      {"Group1", "GroupFieldNum", std::nullopt},
      {"Group1", "GroupField0", std::nullopt},
      {"EditAnimal", "EditAnimalNumber", std::nullopt},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.section) + "/" + e.key);
    EXPECT_EQ(Key(text, e.section, e.key), e.value);
  }
  // The key lookup above can't tell a missing section from one that lacks the key, so the header
  // itself is searched for.
  EXPECT_EQ(text.find("[EditAnimal]"), std::string::npos);
}

TEST(ExperimentIniTexts, AnimalTextRoundTrip) {
  CAnimalGroupSet groups;
  ASSERT_TRUE(groups.SetGroup(0, "实验动物组", 3, {"x", "y"}));
  ASSERT_TRUE(groups.SetGroup(1, "B", 1, {}));
  // Giving an animal its own values marks it as edited. Animal numbers start at 1, so this is the
  // second of three.
  groups.FindAnimal("实验动物组-动物 2")->SetFieldValues({"25.5", "雄"});
  const auto read = ParseAnimalInfoText(BuildAnimalInfoText(&groups));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetGroupCount(), 2);
  EXPECT_EQ(read->GroupIndexByName("实验动物组"), 0);
  EXPECT_EQ(read->GroupIndexByName("B"), 1);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const CAnimal* animal = read->FindAnimal(CAnimalGroupSet::AnimalName("实验动物组", n));
    ASSERT_NE(animal, nullptr);
    // Animals 1 and 3 have no entry of their own in the text and take the group's values again;
    // animal 2 gets back what was set for it.
    EXPECT_EQ(animal->GetFieldValues(), n == 2 ? (Values{"25.5", "雄"}) : (Values{"x", "y"}));
    EXPECT_EQ(animal->IsEdited(), n == 2);  // stays edited, so it is written again
  }
  const CAnimal* b = read->FindAnimal("B-动物 1");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->GetFieldValues().empty());
}

// Names and values typed with blanks or quotes around them: the stored text
// cannot keep those, so they are stored as the text gives them back, and
// then every name and value survives a save and an open unchanged (and the
// tracks, named after the group, still find their animal).
TEST(ExperimentIniTexts, TypedNamesAndValuesWithBlanksAndQuotesRoundTrip) {
  struct Case {
    std::string typed;
    std::string stored;
  };
  const Case names[] = {
      {" A", "A"},       {"\"B\"", "B"}, {"'C' ", "C"},        {" \" D \" ", "D"},
      {"E  F", "E  F"},  {"\"G", "\"G"}, {"H'", "H'"},         {"'\"I\"'", "I"},
  };
  CAnimalGroupSet groups;
  int index = 0;
  for (const Case& c : names) {
    // An ASSERT, because the later lookups use the stored form as the group's name and would mean
    // nothing if it differed.
    ASSERT_EQ(StorableIniValue(c.typed), c.stored) << c.typed;
    ASSERT_TRUE(groups.SetGroup(index++, StorableIniValue(c.typed), 1,
                                {StorableIniValue(c.typed + "  "), StorableIniValue("\t'" + c.typed + "'")}));
  }
  const auto read = ParseAnimalInfoText(BuildAnimalInfoText(&groups));
  ASSERT_NE(read, nullptr);
  // The eight names took the indexes 0 to 7 in this order, so counting again from 0 gives the
  // index each must come back with.
  index = 0;
  for (const Case& c : names) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(read->GroupIndexByName(c.stored), index++);
    const CAnimal* animal = read->FindAnimal(CAnimalGroupSet::AnimalName(c.stored, 1));
    ASSERT_NE(animal, nullptr);
    EXPECT_EQ(animal->GetFieldValues(), (Values{StorableIniValue(c.typed + "  "),
                                                StorableIniValue("\t'" + c.typed + "'")}));
  }
}

// The indexes 2 and 7 become the sections Group0 and Group1, so the order is kept but the gaps are
// not: "late" goes in at 7 and comes back at 1.
TEST(ExperimentIniTexts, GroupsAreWrittenInTheOrderOfTheirIndexesAndTakeTheIndexOfTheirSection) {
  CAnimalGroupSet groups;
  ASSERT_TRUE(groups.SetGroup(7, "late", 1, {}));
  ASSERT_TRUE(groups.SetGroup(2, "early", 1, {}));
  const std::string text = BuildAnimalInfoText(&groups);
  EXPECT_LT(text.find("early"), text.find("late"));
  const auto read = ParseAnimalInfoText(text);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GroupIndexByName("early"), 0);
  EXPECT_EQ(read->GroupIndexByName("late"), 1);
}

// Group A has one animal, so "A-动物 9" names nobody. Its entry must neither create an animal nor
// stop the reading, since the entry after it still has to reach animal 1.
TEST(ExperimentIniTexts, EditedAnimalWithoutMatchIsIgnored) {
  const std::string text =
      "[AnimalGroup]\r\nGroupNum=1\r\n[Group0]\r\nGroupName=A\r\nAnimalNumber=1\r\n"
      "[EditAnimal]\r\nEditAnimalNumber=2\r\n"
      "[Animal0]\r\nAnimalName=A-动物 9\r\nAnimalFieldNum=1\r\nAnimalField0=lost\r\n"
      "[Animal1]\r\nAnimalName=A-动物 1\r\nAnimalFieldNum=1\r\nAnimalField0=kept\r\n";
  const auto read = ParseAnimalInfoText(text);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->FindAnimal("A-动物 9"), nullptr);
  ASSERT_NE(read->FindAnimal("A-动物 1"), nullptr);
  EXPECT_EQ(read->FindAnimal("A-动物 1")->GetFieldValues(), Values{"kept"});
}

// Separates a null result, given when the text has no positive group count, from a model that
// exists but may hold no groups. Callers have to handle both.
TEST(ExperimentIniTexts, DamagedAnimalTexts) {
  struct Case {
    const char* name;
    std::string text;
    int groups;  // -1: no model at all
  };
  // 25 complete groups, of which those at the indexes 0 to 19 are kept, which gives the 20
  // expected below.
  std::string many = "[AnimalGroup]\nGroupNum=25\n";
  for (int i = 0; i < 25; ++i) {
    many += "[Group" + std::to_string(i) + "]\nGroupName=G" + std::to_string(i) +
            "\nAnimalNumber=1\n";
  }
  // A count is a claim that the sections must bear out: 2147483647 groups with no section give a
  // model with 0 groups. A group with 2000000000 animals is dropped as a whole, not cut down to
  // some largest number. A wrong count of edited animals leaves the group itself in place.
  const Case cases[] = {
      {"empty text", "", -1},
      {"no groups", "[AnimalGroup]\nGroupNum=0\n", -1},
      {"negative count", "[AnimalGroup]\nGroupNum=-4\n", -1},
      {"count far beyond the sections", "[AnimalGroup]\nGroupNum=2147483647\n", 0},
      {"group sections past index 19", many, 20},
      {"animal count beyond any experiment",
       "[AnimalGroup]\nGroupNum=1\n[Group0]\nGroupName=A\nAnimalNumber=2000000000\n", 0},
      {"edited animals beyond the animals",
       "[AnimalGroup]\nGroupNum=1\n[Group0]\nGroupName=A\nAnimalNumber=1\n"
       "[EditAnimal]\nEditAnimalNumber=2147483647\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = ParseAnimalInfoText(c.text);
    if (c.groups < 0) {
      EXPECT_EQ(read, nullptr);
      // There is no model to ask for its groups, so the rest of the loop body must be skipped.
      continue;
    }
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetGroupCount(), c.groups);
  }
}

TEST(ExperimentIniTexts, NoGroupsGiveNoText) {
  CAnimalGroupSet groups;
  // An empty set and a null pointer give the same empty text.
  EXPECT_EQ(BuildAnimalInfoText(&groups), "");
  EXPECT_EQ(BuildAnimalInfoText(nullptr), "");
}

TEST(ExperimentIniTexts, ValuesStayOnTheirLine) {
  CAnimalGroupSet groups;
  // Written as it stands, this value would put a section header and a second GroupName line into
  // the text. The group must still read back under its own name.
  ASSERT_TRUE(groups.SetGroup(0, "A", 1, {"line\r\n[Group0]\nGroupName=evil"}));
  const auto read = ParseAnimalInfoText(BuildAnimalInfoText(&groups));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GroupIndexByName("A"), 0);
  EXPECT_EQ(read->GroupIndexByName("evil"), -1);
}

TEST(ExperimentIniTexts, TrackListRoundTrip) {
  EXPECT_EQ(BuildTrackIdListText({}), "");
  std::vector<int> ids;
  // Entry i holds 3 * i + 1, so Key0 is 1 and Key1499 is 3 * 1499 + 1 = 4498. With ids that differ
  // from their positions, a mix-up of the two would show.
  for (int i = 0; i < 1500; ++i) ids.push_back(3 * i + 1);  // more than the old 1000
  const std::string text = BuildTrackIdListText(ids);
  EXPECT_EQ(Key(text, "TrackRecord", "Number"), "1500");
  EXPECT_EQ(Key(text, "TrackRecord", "Key0"), "1");
  EXPECT_EQ(Key(text, "TrackRecord", "Key1499"), "4498");
  EXPECT_EQ(ParseTrackIdListText(text), ids);
}

TEST(ExperimentIniTexts, TrackListWithMissingKeysAndHugeCount) {
  // Key1 is missing and reads as 0 instead of being left out, so 9 keeps its position 2.
  EXPECT_EQ(ParseTrackIdListText("[TrackRecord]\nNumber=3\nKey0=5\nKey2=9\n"),
            (std::vector<int>{5, 0, 9}));
  EXPECT_TRUE(ParseTrackIdListText("[TrackRecord]\nNumber=0\n").empty());
  // No key is present at all, so the list has to stay short whatever Number says. The bound is
  // loose on purpose of the check: a few zeros would pass, a list sized by Number would not.
  EXPECT_LE(ParseTrackIdListText("[TrackRecord]\nNumber=2147483647\n").size(), 10u);
}

}  // namespace

namespace {

// A damaged column of a few megabytes: many short lines and counts far
// beyond what it holds. Reading it must take one pass over the text, not
// one pass for every key looked up.
TEST(ExperimentIniTexts, LargeDamagedTextsAreReadInOnePass) {
  // 1 << 20 is 1048576 empty lines. No time is measured; a reader that went through them again for
  // each of the claimed keys would show as a test that hardly ends.
  const std::string filler(1u << 20, '\n');
  const auto groups = ParseAnimalInfoText(
      "[AnimalGroup]\nGroupNum=20\n[Group0]\nGroupName=A\nAnimalNumber=1\n"
      "GroupFieldNum=1000\n[EditAnimal]\nEditAnimalNumber=2147483647\n" +
      filler);
  ASSERT_NE(groups, nullptr);
  // GroupNum says 20, but Group0 is the one section present.
  EXPECT_EQ(groups->GetGroupCount(), 1);
  const std::vector<int> ids =
      ParseTrackIdListText("[TrackRecord]\nNumber=2147483647\nKey1=7\n" + filler);
  // The length is checked before the two elements are read; how many zeros may follow them is left
  // open.
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[1], 7);
}

}  // namespace

namespace {

// Each animal takes a copy of its group's values; counts of values the
// text does not hold must not multiply into a huge model.
TEST(ExperimentIniTexts, ValueCountsAreBoundedByTheValuesPresent) {
  // Taken at their word, these counts would mean 20 * 9999 * 1000 = 199980000 strings, though not
  // one group value is present in these sections.
  std::string text = "[AnimalGroup]\nGroupNum=20\n";
  for (int i = 0; i < 20; ++i) {
    text += "[Group" + std::to_string(i) + "]\nGroupName=G" + std::to_string(i) +
            "\nAnimalNumber=9999\nGroupFieldNum=1000\n";
  }
  // Group3 already has a section above, so this value is not found and the animals of G3 stay
  // without values.
  text += "[Group3]\nGroupField0=ignored\n";  // a second section of a name does not count
  // The claimed number of values is cut at the last one present: AnimalField1 makes two, and the
  // absent AnimalField0 fills its place as an empty string.
  text += "[EditAnimal]\nEditAnimalNumber=1\n[Animal0]\nAnimalName=G1-动物 2\n"
          "AnimalFieldNum=2147483647\nAnimalField1=b\n";
  const auto groups = ParseAnimalInfoText(text);
  ASSERT_NE(groups, nullptr);
  ASSERT_EQ(groups->GetGroupCount(), 20);
  EXPECT_EQ(groups->GetAnimalCount("G19"), 9999);
  EXPECT_TRUE(groups->FindAnimal("G3-动物 9999")->GetFieldValues().empty());
  // Values up to the last one present are read; a missing one reads empty.
  EXPECT_EQ(groups->FindAnimal("G1-动物 2")->GetFieldValues(), (Values{"", "b"}));
}

}  // namespace

namespace {

// Covers the overloads that also tell whether a text was damaged. An absent text counts as
// undamaged, since that is how an experiment without groups or tracks is stored; a text that is
// present but holds no group or id counts as damaged.
TEST(ExperimentIniTexts, DamagedTextsAreTold) {
  // An index gap and a group without animals are both allowed in a model, so the text built from
  // them must not be called damaged.
  CAnimalGroupSet written;
  ASSERT_TRUE(written.SetGroup(4, "A", 2, {"x"}));
  ASSERT_TRUE(written.SetGroup(0, "B", 0, {}));
  // 21 groups have the indexes 0 to 20, so exactly one lies past 19.
  std::string many = "[AnimalGroup]\nGroupNum=21\n";
  for (int i = 0; i < 21; ++i) {
    many += "[Group" + std::to_string(i) + "]\nGroupName=G" + std::to_string(i) + "\n";
  }
  struct Case {
    const char* name;
    std::string text;
    bool damaged;
  };
  // The text of stray bytes is built with its length, because it begins with a zero byte and would
  // otherwise end up empty, which is the undamaged case.
  const Case animal_cases[] = {
      {"no text", "", false},
      {"a text the program wrote", BuildAnimalInfoText(&written), false},
      {"bytes that are no INI text", std::string("\x00\xff\x10", 3), true},
      {"no group", "[AnimalGroup]\nGroupNum=0\n", true},
      {"a group past index 19", many, true},
      {"a group without its section", "[AnimalGroup]\nGroupNum=2\n[Group0]\nGroupName=A\n", true},
      {"a name too long", "[AnimalGroup]\nGroupNum=1\n[Group0]\nGroupName=" +
                               std::string(52, 'n') + "\n", true},
  };
  for (const Case& c : animal_cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of what is expected, so a parser that leaves the flag alone fails in
    // every case.
    bool damaged = !c.damaged;
    ParseAnimalInfoText(c.text, damaged);
    EXPECT_EQ(damaged, c.damaged);
  }
  // A missing key still reads as 0 in the list, but here it must also be told as damage.
  const Case track_cases[] = {
      {"no text", "", false},
      {"a text the program wrote", BuildTrackIdListText({3, 8}), false},
      {"no id", "[TrackRecord]\nNumber=0\n", true},
      {"a key missing at the end", "[TrackRecord]\nNumber=2\nKey0=3\n", true},
  };
  for (const Case& c : track_cases) {
    SCOPED_TRACE(c.name);
    bool damaged = !c.damaged;
    ParseTrackIdListText(c.text, damaged);
    EXPECT_EQ(damaged, c.damaged);
  }
}

}  // namespace
