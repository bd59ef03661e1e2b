#include "model/track_name_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/animal_group_set.h"

namespace {

TEST(TrackNameKey, ParsesFromTheEnd) {
  struct Case {
    const char* name;
    std::string group;
    std::int64_t animal;
    std::int64_t trial;
    bool regular;
  };
  const Case cases[] = {
      {"A-动物 3-2", "A", 3, 2, true},
      {"实验动物组-动物 3-2", "实验动物组", 3, 2, true},  // group name holds "动物"
      {"a-b-动物 10-7", "a-b", 10, 7, true},             // group name holds "-"
      {"A-动物 03-01", "A", 3, 1, true},
      {"A-动物 12", "", 0, 0, false},  // the only "-" belongs to "-动物"
      {"free text", "", 0, 0, false},
      {"A-动物 3-x", "A", 3, 0, false},
      {"A-动物 3x-2", "A", 3, 2, false},
      {"", "", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedTrackName parsed = ParseTrackName(c.name);
    EXPECT_EQ(parsed.group, c.group);
    EXPECT_EQ(parsed.animal, c.animal);
    EXPECT_EQ(parsed.trial, c.trial);
    EXPECT_EQ(parsed.regular, c.regular);
  }
}

TEST(TrackNameKey, OrdersByGroupIndexThenAnimalThenTrial) {
  CAnimalGroupSet groups;
  ASSERT_TRUE(groups.SetGroup(1, "B", 1, {}));
  ASSERT_TRUE(groups.SetGroup(0, "A", 10, {}));
  std::vector<std::string> names{"B-动物 1-1", "A-动物 2-1", "A-动物 10-1", "A-动物 2-2",
                                 "Unknown-动物 1-1"};
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return CompareTrackNames(a, b, &groups);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"Unknown-动物 1-1", "A-动物 2-1", "A-动物 2-2",
                                             "A-动物 10-1", "B-动物 1-1"}));
}

TEST(TrackNameKey, EquivalenceOfNames) {
  CAnimalGroupSet groups;
  ASSERT_TRUE(groups.SetGroup(0, "A", 3, {}));
  // A leading zero typed by the user gives the same key.
  EXPECT_EQ(MakeTrackNameKey("A-动物 3-1", &groups), MakeTrackNameKey("A-动物 03-1", &groups));
  // Names of another form never collide with each other and order strictly.
  const TrackNameKey x = MakeTrackNameKey("first", &groups);
  const TrackNameKey y = MakeTrackNameKey("second", &groups);
  EXPECT_NE(x, y);
  EXPECT_TRUE((x < y) != (y < x));
  // They come after the regular name with the same numbers.
  EXPECT_LT(MakeTrackNameKey("A-动物 3-1", &groups), MakeTrackNameKey("A-动物 3x-1", &groups));
  // No group set: every group is unknown, and two unknown groups stay apart.
  EXPECT_EQ(MakeTrackNameKey("A-动物 3-1", nullptr).group_index, -1);
  EXPECT_NE(MakeTrackNameKey("X-动物 1-1", &groups), MakeTrackNameKey("Y-动物 1-1", &groups));
  EXPECT_EQ(MakeTrackNameKey("X-动物 1-1", &groups), MakeTrackNameKey("X-动物 01-1", &groups));
}

TEST(TrackNameKey, HugeNumbersDoNotOverflow) {
  const ParsedTrackName parsed = ParseTrackName("A-动物 99999999999999999999999-1");
  EXPECT_TRUE(parsed.regular);
  EXPECT_GT(parsed.animal, 0);
}

}  // namespace
