#pragma once

#include <gtest/gtest.h>

#include "base/record_array.h"
#include "base/track_point.h"

// The state set's own promise: its episodes follow one another without a
// gap or an overlap (each starts exactly where the one before it ends, as
// stored floats), none is empty or runs backwards, and two neighbours never
// share a state (a state that goes on extends its episode). The time of
// every window given to the episodes then belongs to exactly one of them.
inline void ExpectContiguousEpisodes(const CMouseStateArray& set) {
  for (int i = 0; i < set.GetCount(); ++i) {
    const MouseStateRecord& e = *set.GetAt(i);
    EXPECT_LT(e.start, e.end) << "episode " << i << " is empty or runs backwards";
    EXPECT_TRUE(e.state == 0 || e.state == 1 || e.state == 2) << "episode " << i;
    if (i == 0) continue;
    const MouseStateRecord& before = *set.GetAt(i - 1);
    EXPECT_EQ(e.start, before.end) << "episode " << i << " starts at " << e.start
                                   << " s, the one before it ends at " << before.end << " s";
    EXPECT_NE(e.state, before.state) << "episodes " << i - 1 << " and " << i;
  }
}
