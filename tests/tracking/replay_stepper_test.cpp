/*
 * Drives the path replay tick by tick on straight test paths and checks which lines and discs come
 * out. RunReplay feeds the position returned by one ReplayTick call into the next until a tick
 * reports the end, and Collect flattens the drawings of those ticks so that a case can compare
 * them as a whole. A second test pins the hand-over between single ticks, and the last one paints
 * drawings on a canvas and reads pixels back.
 */
#include "tracking/replay_stepper.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using D = ReplayDrawing;

// A straight path along y = 10, point i at x = i.
CDrawingPolyline Path(int n) {
  CDrawingPolyline path;
  for (int i = 0; i < n; ++i) path.push_back({i, 10});
  return path;
}

// The lambda keeps its own copy of the set, so the test outlives the argument. It looks at x
// alone, which identifies a point because Path puts point i at x = i.
PointOutsideTest OutsideAt(std::set<int> xs) {
  return [xs](int x, int) { return xs.count(x) > 0; };
}

// Runs ticks until the replay finishes; the drawings of every tick.
std::vector<std::vector<D>> RunReplay(const CDrawingPolyline& path, const PointOutsideTest& outside) {
  std::vector<std::vector<D>> ticks;
  int position = 0;
  // The guard turns a replay that never finishes into a test failure instead of a hang.
  for (int guard = 0; guard < 10000; ++guard) {
    const ReplayTickResult r = ReplayTick(path, position, outside);
    // Stored before the finished check, because the last tick carries the end disc.
    ticks.push_back(r.drawings);
    if (r.finished) return ticks;
    EXPECT_GT(r.position, position) << "a tick must move on";
    position = r.position;
  }
  ADD_FAILURE() << "the replay never ends";
  return ticks;
}

// The lines of all ticks as (from x, to x), and the discs.
struct Drawn {
  std::vector<std::pair<int, int>> lines;
  std::vector<int> start_discs;
  std::vector<int> end_discs;
};
Drawn Collect(const std::vector<std::vector<D>>& ticks) {
  Drawn drawn;
  for (const auto& tick : ticks) {
    for (const D& d : tick) {
      if (d.kind == D::kLine) drawn.lines.push_back({d.from.x, d.to.x});
      if (d.kind == D::kStartDisc) drawn.start_discs.push_back(d.from.x);
      if (d.kind == D::kEndDisc) drawn.end_discs.push_back(d.from.x);
    }
  }
  return drawn;
}

TEST(ReplayStepper, PathsReplayInStretchesOfTwentyFivePoints) {
  struct Case {
    const char* name;
    int points;
    std::set<int> outside;
    std::size_t ticks;
    // A set, because a tick draws the line that ended the tick before once more; the repeat must
    // not count as a difference.
    std::set<std::pair<int, int>> lines;  // distinct lines drawn; empty: not checked
    int end;
  };
  std::set<std::pair<int, int>> straight;
  for (int i = 1; i < 1000; ++i) straight.insert({i - 1, i});
  const Case cases[] = {
      {"1000 drawing points take 40 ticks, 1.6 s", 1000, {}, 40, straight, 999},
      {"the last points outside: still the end disc on the last point", 10, {7, 8, 9}, 1,
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, 9},
      {"a gap leaves no line into or across it", 8, {3, 4},
       1, {{0, 1}, {1, 2}, {5, 6}, {6, 7}}, 7},
      {"a gap where two ticks meet: no line out of it", 40, {25}, 2, {}, 39},
      {"one point: both discs on it", 1, {}, 1, {}, 0},
      {"the first point outside: the start disc all the same", 5, {0}, 1,
       {{1, 2}, {2, 3}, {3, 4}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ticks = RunReplay(Path(c.points), OutsideAt(c.outside));
    EXPECT_EQ(ticks.size(), c.ticks);
    const Drawn drawn = Collect(ticks);
    // Comparing with a one-element vector also demands that the disc is drawn exactly once over
    // all ticks.
    EXPECT_EQ(drawn.start_discs, std::vector<int>{0});
    EXPECT_EQ(drawn.end_discs, std::vector<int>{c.end});
    std::set<std::pair<int, int>> lines(drawn.lines.begin(), drawn.lines.end());
    for (const auto& [from, to] : lines) {
      EXPECT_EQ(to, from + 1) << "lines join consecutive points";
      EXPECT_FALSE(c.outside.count(from) || c.outside.count(to))
          << "line " << from << "-" << to << " touches an outside point";
    }
    // The case with point 25 outside leaves its lines empty and relies on the loop above: neither
    // 24-25 nor 25-26 may appear.
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines);
    }
  }
}

TEST(ReplayStepper, EachTickGoesOnWhereTheLastEnded) {
  const CDrawingPolyline path = Path(60);
  const ReplayTickResult first = ReplayTick(path, 0, nullptr);
  EXPECT_EQ(first.position, 25);
  EXPECT_FALSE(first.finished);
  ASSERT_EQ(first.drawings.size(), 1u + 25u);
  EXPECT_EQ(first.drawings.front(), (D{D::kStartDisc, {0, 10}, {0, 10}}));
  EXPECT_EQ(first.drawings.back(), (D{D::kLine, {24, 10}, {25, 10}}));

  const ReplayTickResult second = ReplayTick(path, first.position, nullptr);
  EXPECT_EQ(second.position, 50);
  EXPECT_EQ(second.drawings.front(), (D{D::kLine, {24, 10}, {25, 10}}));
  EXPECT_EQ(second.drawings.back(), (D{D::kLine, {49, 10}, {50, 10}}));

  const ReplayTickResult third = ReplayTick(path, second.position, nullptr);
  EXPECT_TRUE(third.finished);
  // The end position is the index of the last point, 59, and not 50 + 25 = 75.
  EXPECT_EQ(third.position, 59);
  EXPECT_EQ(third.drawings.back(), (D{D::kEndDisc, {59, 10}, {59, 10}}));

  const ReplayTickResult empty = ReplayTick({}, 0, nullptr);
  EXPECT_TRUE(empty.finished);
  EXPECT_TRUE(empty.drawings.empty());
}

TEST(ReplayStepper, DrawsLinesAndDiscsInTheTrackPictureColours) {
  cv::Mat canvas(40, 60, CV_8UC3, cv::Scalar(255, 255, 255));
  DrawReplayTick(canvas, {{D::kStartDisc, {10, 10}, {10, 10}},
                          {D::kLine, {20, 30}, {50, 30}},
                          {D::kEndDisc, {50, 10}, {50, 10}}});
  // Pixels are read as (row, column), so y comes first, and the colours are in blue, green, red
  // order: this is red.
  EXPECT_EQ(canvas.at<cv::Vec3b>(10, 10), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(canvas.at<cv::Vec3b>(30, 35), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(canvas.at<cv::Vec3b>(31, 35), cv::Vec3b(255, 255, 255)) << "one pixel wide";
  // Row 13 is 3 pixels from the centre at y = 10 and still filled; row 15 is 5 pixels away and
  // keeps the white background.
  EXPECT_EQ(canvas.at<cv::Vec3b>(13, 50), cv::Vec3b(255, 0, 0)) << "radius 4";
  EXPECT_EQ(canvas.at<cv::Vec3b>(15, 50), cv::Vec3b(255, 255, 255));
}

}  // namespace
