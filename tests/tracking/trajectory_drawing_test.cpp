/*
 * Checks how a recorded track becomes a picture: the points are thinned, the thinned polygon is
 * smoothed into a curve, and the curve is painted on white between a red start disc and a blue end
 * disc, with gaps where the track leaves its channel. The early tests compare point lists from the
 * separate steps, and the later ones draw into an OpenCV image and read pixels back. Each test
 * builds its own point set, channel and platform, so the tests share only constants and small
 * helpers and can run in any order. Expected pixels allow for the curve's truncation to whole
 * numbers, which can end it one pixel short.
 */
#include "tracking/trajectory_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "model/channel.h"
#include "model/platform.h"
#include "model/region_shape.h"
#include "model/track_record.h"

namespace {

// The drawn paths keep inside this size even with their markers: the furthest point is at x 115,
// and a disc of radius 4 there reaches column 119, the last one.
constexpr int kWidth = 120;
constexpr int kHeight = 90;

// Clears the set first, so one set can serve several cases. Points are 1/15 s apart with a value
// of 0, since only their positions matter here. A failed ASSERT leaves this helper only; the
// calling test runs on.
void Fill(CTrackPointArray& set, const std::vector<std::pair<int, int>>& xy) {
  set.Clear();
  float t = 0;
  for (const auto& [x, y] : xy) {
    ASSERT_TRUE(set.PushBack(TrackPoint::Make(t, 0.0f, x, y)));
    t += 1.0f / 15;
  }
}

CDrawingPolyline Points(const std::vector<std::pair<int, int>>& xy) {
  CDrawingPolyline out;
  for (const auto& [x, y] : xy) out.push_back(DrawingPoint{x, y});
  return out;
}

// Compares all three channels exactly, so a blended edge pixel would count for no colour. Tests
// use this by adding up green, red, blue and white: a sum equal to the picture's area proves that
// nothing else is left. The image must be CV_8UC3.
int CountColour(const cv::Mat& image, const cv::Vec3b& colour) {
  int n = 0;
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x) n += image.at<cv::Vec3b>(y, x) == colour;
  return n;
}

// The channels are in OpenCV's order of blue, green, red, which is why red has its 255 last.
const cv::Vec3b kWhite(255, 255, 255), kGreen(0, 255, 0), kRed(0, 0, 255), kBlue(255, 0, 0);

// Thinning keeps the first point, then looks at indexes 1, 3, 5 and so on, counted from 0, and
// keeps one whose city-block distance from the last kept point is more than 10. The final point
// closes the list even when it is near, so a single point comes out twice.
TEST(TrajectoryDrawing, ThinningKeepsOddPointsFarFromTheLastKept) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> in;
    std::vector<std::pair<int, int>> kept;
  };
  // In the last case (15,0) is 15 away from the first point but only 4 from (11,0), the last kept,
  // so it is dropped; (30,0) is 19 from (11,0) and stays. The closing point (9,9) has an even
  // index and is kept only because it is the last.
  const Case cases[] = {
      {"one point twice", {{5, 6}}, {{5, 6}, {5, 6}}},
      {"two points", {{5, 6}, {7, 6}}, {{5, 6}, {7, 6}}},
      // Point 2 is far from point 1 but even points are never looked at.
      {"even points skipped", {{0, 0}, {20, 0}, {40, 0}, {45, 0}, {100, 0}},
       {{0, 0}, {20, 0}, {45, 0}, {100, 0}}},
      // 10 is not more than 10 (city-block: 6 + 4).
      {"exactly ten stays out", {{0, 0}, {6, 4}, {0, 0}, {6, 5}, {1, 1}},
       {{0, 0}, {6, 5}, {1, 1}}},
      {"all near the first", {{50, 50}, {52, 51}, {58, 50}, {49, 47}, {53, 53}, {51, 50}},
       {{50, 50}, {51, 50}}},
      {"distance from the last kept", {{0, 0}, {11, 0}, {0, 0}, {15, 0}, {0, 0}, {30, 0}, {9, 9}},
       {{0, 0}, {11, 0}, {30, 0}, {9, 9}}},
  };
  CTrackPointArray set;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(set, c.in);
    EXPECT_EQ(ThinTrackPoints(&set), Points(c.kept));
  }
  // An empty set and a null one are both treated as no points, not as an error.
  set.Clear();
  EXPECT_TRUE(ThinTrackPoints(&set).empty());
  EXPECT_TRUE(ThinTrackPoints(nullptr).empty());
  EXPECT_TRUE(BuildTrackPolyline(nullptr).empty());
}

// Expected points computed independently, by a single-precision emulation of
// the curve formula, for the polygon (10,10) (60,10) (60,60). Its control
// points, worked by hand: outgoing of (10,10) is (10,3), incoming of (60,10)
// is (53,3), outgoing of (60,10) is (67,17), incoming of (60,60) is (67,60).
TEST(TrajectoryDrawing, SmoothedCurveMatchesGoldenPoints) {
  const CDrawingPolyline polygon = Points({{10, 10}, {60, 10}, {60, 60}});
  CDrawingPolyline curve = Points({{-1, -1}});  // appended to, not replaced
  BezierSmoothClosedPolygon(polygon.data(), 3, curve);
  ASSERT_EQ(curve.size(), 1u + 402u);  // two pieces of 201 points, no closing piece
  // Dropping the seed point makes the golden indexes count from the start of the curve: 0 to 200
  // are the first piece and 201 to 401 the second. The first piece ends on (59,9) through
  // truncation, while the second starts exactly on (60,10).
  curve.erase(curve.begin());
  const std::pair<int, DrawingPoint> golden[] = {
      {0, {10, 10}},   {25, {11, 7}},   {50, {16, 6}},   {75, {23, 5}},   {100, {32, 4}},
      {125, {41, 5}},  {150, {49, 6}},  {175, {55, 7}},  {200, {59, 9}},  {201, {60, 10}},
      {225, {62, 13}}, {250, {63, 20}}, {275, {64, 28}}, {300, {65, 37}}, {325, {64, 45}},
      {350, {63, 52}}, {375, {62, 57}}, {400, {60, 59}}, {401, {60, 59}},
  };
  for (const auto& [index, point] : golden) {
    SCOPED_TRACE(index);
    EXPECT_EQ(curve[static_cast<std::size_t>(index)], point);
  }
  // The sum covers the points between the golden ones: a shift of one pixel in y changes it by 1
  // and one in x by 31. It doesn't depend on order, which the golden points check.
  long long checksum = 0;
  for (const auto& p : curve) checksum += p.x * 31LL + p.y;
  EXPECT_EQ(checksum, 605329);
}

// A polygon of n points gives n - 1 pieces of 201 points, so two points give one piece and a
// single point none.
TEST(TrajectoryDrawing, TwoPointsGiveAStraightPiece) {
  const CDrawingPolyline line = Points({{0, 0}, {100, 0}});
  CDrawingPolyline curve;
  BezierSmoothClosedPolygon(line.data(), 2, curve);
  ASSERT_EQ(curve.size(), 201u);
  EXPECT_EQ(curve.front(), (DrawingPoint{0, 0}));
  // The end falls just short of 100 and is cut to 99.
  EXPECT_EQ(curve.back(), (DrawingPoint{99, 0}));
  // 201 points share about 100 columns, so neighbours often have the same x; the curve may pause
  // but must not step back.
  for (std::size_t i = 1; i < curve.size(); ++i) {
    EXPECT_EQ(curve[i].y, 0);
    EXPECT_GE(curve[i].x, curve[i - 1].x);
  }
  CDrawingPolyline none;
  BezierSmoothClosedPolygon(line.data(), 1, none);
  BezierSmoothClosedPolygon(nullptr, 2, none);
  EXPECT_TRUE(none.empty());
}

// The curve's points are truncated single-precision sums, so a curve that
// stays on one point can end one pixel short of it: for (40,30) the emulation
// gives (40,29) as its last point. The markers lie on those two points.
TEST(TrajectoryDrawing, OnePointGivesBothMarkersAndNoPath) {
  CTrackPointArray set;
  Fill(set, {{40, 30}});
  // Thinning doubles the single point, and that gives the smoother the two points it needs for one
  // piece.
  const CDrawingPolyline polyline = BuildTrackPolyline(&set);
  ASSERT_EQ(polyline.size(), 201u);
  EXPECT_EQ(polyline.front(), (DrawingPoint{40, 30}));
  EXPECT_EQ(polyline.back(), (DrawingPoint{40, 29}));

  // The odd fill colour shows up in the final sum if any background pixel is left unpainted.
  cv::Mat image(kHeight, kWidth, CV_8UC3, cv::Scalar(7, 8, 9));
  ASSERT_TRUE(DrawTrack(image, &set, nullptr));
  EXPECT_EQ(CountColour(image, kGreen), 0);  // covered by the end disc
  // Pixels are addressed as row, then column, so this is the point (40,29), the centre of the end
  // disc.
  EXPECT_EQ(image.at<cv::Vec3b>(29, 40), kBlue);
  EXPECT_EQ(image.at<cv::Vec3b>(29, 44), kBlue);  // radius 4
  EXPECT_EQ(image.at<cv::Vec3b>(29, 45), kWhite);
  EXPECT_EQ(image.at<cv::Vec3b>(34, 40), kRed);  // the start disc's edge below it
  EXPECT_EQ(CountColour(image, kBlue) + CountColour(image, kRed) + CountColour(image, kWhite),
            kWidth * kHeight);
  // The discs are nine columns wide and one row apart, so at most one red pixel per column can
  // show below the blue one.
  EXPECT_LE(CountColour(image, kRed), 9);
}

TEST(TrajectoryDrawing, NearPointsGiveAStraightPathBetweenTheMarkers) {
  CTrackPointArray set;
  // The points at indexes 1 and 3 are 3 and 5 away from the first, so only the two ends are left
  // and the path between them is straight.
  Fill(set, {{10, 40}, {12, 41}, {15, 40}, {14, 39}, {18, 40}});
  EXPECT_EQ(ThinTrackPoints(&set), Points({{10, 40}, {18, 40}}));
  cv::Mat image(kHeight, kWidth, CV_8UC3, cv::Scalar(0, 0, 0));
  ASSERT_TRUE(DrawTrack(image, &set, nullptr));
  EXPECT_EQ(image.at<cv::Vec3b>(36, 10), kRed);
  EXPECT_EQ(image.at<cv::Vec3b>(40, 17), kBlue);
  // Truncation keeps the line on rows 39 and 40, never further.
  int green = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (image.at<cv::Vec3b>(y, x) != kGreen) continue;
      ++green;
      EXPECT_TRUE(y == 39 || y == 40) << x << "," << y;
      EXPECT_TRUE(x >= 10 && x <= 18) << x << "," << y;
    }
  }
  EXPECT_GT(green, 0);
  EXPECT_EQ(CountColour(image, kRed) + CountColour(image, kBlue) + green + CountColour(image, kWhite),
            kWidth * kHeight);
}

TEST(TrajectoryDrawing, PathOutsideTheChannelLeavesAGap) {
  // Out along row 45 from x 5 to x 115, back along row 70 to x 15; the
  // channel is x 0 to 60.
  CTrackPointArray set;
  // With steps of 5, thinning keeps x 5, 20, 40 and 60 at the start of the way out: a distance of
  // exactly 10 is not enough, so after 20 the next odd point, 30, is passed over.
  std::vector<std::pair<int, int>> xy;
  for (int x = 5; x <= 115; x += 5) xy.push_back({x, 45});
  for (int x = 115; x >= 15; x -= 5) xy.push_back({x, 70});
  Fill(set, xy);
  // The bounds count as inside, so column 60 may be painted and column 61 may not.
  const auto outside = [](int x, int y) { return x < 0 || x > 60 || y < 0 || y > 89; };
  cv::Mat image(kHeight, kWidth, CV_8UC3);
  ASSERT_TRUE(DrawTrack(image, &set, outside));
  int green_inside = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (image.at<cv::Vec3b>(y, x) != kGreen) continue;
      EXPECT_LE(x, 60) << "path drawn outside the channel at " << x << "," << y;
      ++green_inside;
    }
  }
  // Inside the channel the way out spans 56 columns and the way back 46, and the discs hide some
  // of them, so one leg drawn as a single row can't reach this count.
  EXPECT_GT(green_inside, 60);
  EXPECT_EQ(image.at<cv::Vec3b>(45, 40), kGreen);  // on the way out
  EXPECT_EQ(image.at<cv::Vec3b>(70, 40), kGreen);  // and back in
  // Rows 41 and 66 are four above the path's two ends, where the path itself doesn't run, so only
  // the discs can colour them.
  EXPECT_EQ(image.at<cv::Vec3b>(41, 5), kRed);
  EXPECT_EQ(image.at<cv::Vec3b>(66, 15), kBlue);

  // Without a channel test the whole path is drawn, beyond x 60 too.
  ASSERT_TRUE(DrawTrack(image, &set, nullptr));
  int green_beyond = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 61; x < kWidth; ++x) green_beyond += image.at<cv::Vec3b>(y, x) == kGreen;
  }
  // Each leg has 55 columns from 61 to 115, so more than 80 needs both.
  EXPECT_GT(green_beyond, 80);
}

TEST(TrajectoryDrawing, BackgroundIsWhiteWhateverTheImageHeld) {
  CTrackPointArray set;
  // The repeated point has index 2, which thinning doesn't look at.
  Fill(set, {{20, 20}, {60, 20}, {60, 20}, {60, 70}});
  cv::Mat image(kHeight, kWidth, CV_8UC3);
  cv::randu(image, 0, 256);
  ASSERT_TRUE(DrawTrack(image, &set, nullptr));
  const int drawn = CountColour(image, kGreen) + CountColour(image, kRed) + CountColour(image, kBlue);
  EXPECT_GT(CountColour(image, kGreen), 40);
  EXPECT_EQ(drawn + CountColour(image, kWhite), kWidth * kHeight);

  // Rows with padding (a region of a wider picture) are filled only in the
  // picture's own pixels.
  cv::Mat wide(kHeight, kWidth + 8, CV_8UC3, cv::Scalar(1, 2, 3));
  // The view shares the wide picture's memory and keeps its row length, so eight foreign pixels
  // follow each row. Painting the view as one unbroken block would overwrite them.
  cv::Mat view = wide(cv::Rect(0, 0, kWidth, kHeight));
  ASSERT_TRUE(DrawTrack(view, &set, nullptr));
  EXPECT_EQ(wide.at<cv::Vec3b>(0, kWidth), cv::Vec3b(1, 2, 3));
}

// A refused call returns false before the background is painted, so a caller's earlier picture
// survives. An image that is empty or of a single channel is refused even when there is a point to
// draw.
TEST(TrajectoryDrawing, NothingToDrawLeavesTheImageAlone) {
  CTrackPointArray empty;
  cv::Mat image(kHeight, kWidth, CV_8UC3, cv::Scalar(7, 8, 9));
  EXPECT_FALSE(DrawTrack(image, &empty, nullptr));
  EXPECT_FALSE(DrawTrack(image, nullptr, nullptr));
  EXPECT_EQ(CountColour(image, cv::Vec3b(7, 8, 9)), kWidth * kHeight);
  CTrackPointArray set;
  Fill(set, {{1, 1}});
  cv::Mat grey(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
  EXPECT_FALSE(DrawTrack(grey, &set, nullptr));
  cv::Mat none;
  EXPECT_FALSE(DrawTrack(none, &set, nullptr));
}

TEST(TrajectoryDrawing, PointOutsideChannelUsesTheContourWithItsEdge) {
  CChannel channel("通道1");
  // The numbers are left, top, right and bottom: (50,60) is still on the edge and counts as
  // inside, while (9,40) and (30,61) are one pixel out.
  channel.SetShape(CCountedPtr<CRegionShape>(new CRectRegionShape(10, 20, 50, 60)));
  struct Case { const char* name; int x, y; bool outside; };
  const Case cases[] = {
      {"inside", 30, 40, false},   {"left edge", 10, 40, false}, {"bottom-right corner", 50, 60, false},
      {"left of it", 9, 40, true}, {"below it", 30, 61, true},   {"far away", 500, 400, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPointOutsideChannel(c.x, c.y, &channel), c.outside);
  }
  // Without a channel, or with a channel that has no shape, no point counts as outside, so a path
  // is drawn whole instead of vanishing.
  EXPECT_FALSE(IsPointOutsideChannel(500, 400, nullptr));
  channel.SetShape(CCountedPtr<CRegionShape>());
  EXPECT_FALSE(IsPointOutsideChannel(500, 400, &channel));
}

TEST(TrajectoryDrawing, ChannelIsLookedUpOnThePlatform) {
  CPlatform platform;
  CCountedPtr<CChannel> channel(new CChannel("通道1"));
  channel->SetShape(CCountedPtr<CRegionShape>(new CRectRegionShape(0, 0, 60, 89)));
  platform.AddPlatformChannel(channel);
  EXPECT_TRUE(IsPointOutsideChannel(70, 10, &platform, "通道1"));
  EXPECT_FALSE(IsPointOutsideChannel(30, 10, &platform, "通道1"));
  // An unknown channel name and a null platform both answer false, the same as having no channel
  // test.
  EXPECT_FALSE(IsPointOutsideChannel(70, 10, &platform, "通道2"));
  EXPECT_FALSE(IsPointOutsideChannel(70, 10, nullptr, "通道1"));

  CTrackPointArray set;
  std::vector<std::pair<int, int>> xy;
  for (int x = 5; x <= 115; x += 5) xy.push_back({x, 45});
  Fill(set, xy);
  const auto green_beyond = [](const cv::Mat& image) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 61; x < kWidth; ++x) n += image.at<cv::Vec3b>(y, x) == kGreen;
    }
    return n;
  };
  cv::Mat image(kHeight, kWidth, CV_8UC3);
  ASSERT_TRUE(DrawTrack(image, &set, &platform, "通道1"));
  EXPECT_EQ(green_beyond(image), 0);
  // A track whose channel is not on the platform is drawn without gaps.
  ASSERT_TRUE(DrawTrack(image, &set, &platform, "通道9"));
  // One leg has 55 columns beyond x 60 and the end disc hides a few, hence the limit of 40.
  EXPECT_GT(green_beyond(image), 40);
  ASSERT_TRUE(DrawTrack(image, &set, nullptr, "通道1"));
  EXPECT_GT(green_beyond(image), 40);
}

TEST(TrajectoryDrawing, TrackDrawsItsChannelsPointSet) {
  CPlatform platform;
  CCountedPtr<CChannel> channel(new CChannel("通道1"));
  channel->SetShape(CCountedPtr<CRegionShape>(new CRectRegionShape(0, 0, 60, 89)));
  platform.AddPlatformChannel(channel);
  CTrackRecord track("A-动物 1");
  cv::Mat image(kHeight, kWidth, CV_8UC3, cv::Scalar(7, 8, 9));
  // No channel name: nothing drawn, the image keeps its content.
  EXPECT_FALSE(DrawTrajectory(track, image, &platform));
  EXPECT_EQ(CountColour(image, cv::Vec3b(7, 8, 9)), kWidth * kHeight);

  // Binding the channel gives the track a point set, still empty. Drawing therefore has two
  // separate reasons to refuse, no channel and no points, and both leave the image as it was.
  track.SetTrackChannel("通道1", &platform);
  ASSERT_NE(track.GetPointSet(), nullptr);
  // Bound but without points: nothing to draw.
  EXPECT_FALSE(DrawTrajectory(track, image, &platform));
  EXPECT_EQ(CountColour(image, cv::Vec3b(7, 8, 9)), kWidth * kHeight);

  // The time grows with x, so the points arrive in time order.
  for (int x = 5; x <= 115; x += 5) ASSERT_TRUE(track.AddTrackPoint(x / 15.0f, 0.0f, x, 45));
  ASSERT_TRUE(DrawTrajectory(track, image, &platform));
  EXPECT_EQ(image.at<cv::Vec3b>(45, 30), kGreen);
  EXPECT_NE(image.at<cv::Vec3b>(45, 90), kGreen);  // outside the channel: a gap
  EXPECT_EQ(image.at<cv::Vec3b>(41, 5), kRed);
}

}  // namespace
