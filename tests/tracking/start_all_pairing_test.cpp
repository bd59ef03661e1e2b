/*
 * Checks how waiting tracks are matched with channels when all are started together. The pairing
 * lists the selected track first, the operator reorders the list by moving entries, and accepting
 * it hands out the leading tracks, one per channel. Accepting fails if there are fewer tracks than
 * channels.
 */
#include "tracking/start_all_pairing.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

TEST(StartAllPairing, TheSelectedTrackComesFirstAndTheOthersKeepTheManagersOrder) {
  // The selected track is also among the waiting ones, yet it must appear only once.
  const CStartAllPairing pairing({"通道1", "通道2"}, "1-动物 3-1", {"1-动物 1-1", "1-动物 2-1", "1-动物 3-1"});
  EXPECT_EQ(pairing.Tracks(), (Names{"1-动物 3-1", "1-动物 1-1", "1-动物 2-1"}));
  EXPECT_EQ(pairing.Channels(), (Names{"通道1", "通道2"}));
  // A kept track that is not waiting is still offered first; an empty name
  // is never offered.
  EXPECT_EQ(CStartAllPairing({}, "a", {"b"}).Tracks(), (Names{"a", "b"}));
  EXPECT_EQ(CStartAllPairing({}, "", {"b"}).Tracks(), (Names{"b"}));
}

TEST(StartAllPairing, OkPairsTheFirstTracksInTheOrderTheOperatorChose) {
  CStartAllPairing pairing({"c1", "c2", "c3"}, "t1", {"t2", "t3", "t4", "t5"});
  // t4 up twice, then t1 down once.
  EXPECT_EQ(pairing.MoveUp(3), 2);
  EXPECT_EQ(pairing.MoveUp(2), 1);
  EXPECT_EQ(pairing.MoveDown(0), 1);
  EXPECT_EQ(pairing.Tracks(), (Names{"t4", "t1", "t2", "t3", "t5"}));
  Names result{"stale"};
  ASSERT_TRUE(pairing.Accept(result));
  EXPECT_EQ(result, (Names{"t4", "t1", "t2"}));
}

TEST(StartAllPairing, MovesAtTheEndsOrWithoutASelectionChangeNothing) {
  CStartAllPairing pairing({}, "a", {"b", "c"});
  // A move that can't be made returns the index it was given, even -1 or one beyond the three
  // entries.
  const struct {
    const char* name;
    bool up;
    int selected;
  } cases[] = {{"up on the first", true, 0},   {"down on the last", false, 2},
               {"up without selection", true, -1}, {"down without selection", false, -1},
               {"up past the list", true, 3},     {"down past the list", false, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.up ? pairing.MoveUp(c.selected) : pairing.MoveDown(c.selected), c.selected);
    EXPECT_EQ(pairing.Tracks(), (Names{"a", "b", "c"}));
  }
}

TEST(StartAllPairing, FewerTracksThanChannelsAreRefused) {
  const CStartAllPairing pairing({"c1", "c2", "c3"}, "t1", {"t2"});
  // The old content shows that a refusal empties the result.
  Names result{"stale"};
  EXPECT_FALSE(pairing.Accept(result));
  EXPECT_TRUE(result.empty());
  ASSERT_TRUE(CStartAllPairing({"c1", "c2"}, "t1", {"t2"}).Accept(result));
  EXPECT_EQ(result, (Names{"t1", "t2"}));
}

}  // namespace
