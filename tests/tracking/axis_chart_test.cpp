/*
 * Checks a track's time chart from the model to the pixels. ShowTrack takes the plan's sound
 * bands, the state episodes and the speeds into the model, together with the span in seconds. The
 * Chart functions then turn the layout and that model into lines, labels, rectangles and a click
 * tip. Expected pixels are worked out by hand for one fixed layout, so a change to its size or
 * margins alters nearly every number here.
 */
#include "tracking/axis_chart.h"

#include <gtest/gtest.h>

#include "model/track_record.h"
#include "tests/tracking/tracking_fixture.h"

namespace {

// A 600 x 300 chart: m = 25, r = 25, c = 50, so the band axis starts at
// x0 = 77, the speed axis at 75, and the base lies at y = 275.
const AxisChartLayout kLayout = AxisChartLayout::ForClient(600, 300);

std::vector<std::string> Texts(const std::vector<ChartText>& labels) {
  std::vector<std::string> texts;
  for (const ChartText& l : labels) texts.push_back(l.text);
  return texts;
}

// The model starts empty and each test calls ShowTrack itself, so states and speeds can still be
// added to the track first.
class AxisChartTest : public testing::Test {
 protected:
  AxisChartTest() : track("A-动物 1") {
    channel = CCountedPtr<CChannel>(new CChannel("通道1"));
    platform.AddPlatformChannel(channel);
    context.platform = &platform;
    // 30 s adaptation, two 90 s periods, a sound from 10 s for 20 s.
    context.AddPlan("方案", 90, 2, 10, 20);
    // With no periods this plan adds nothing to the span, which is then the adaptation time alone.
    context.AddPlan("空方案", 0, 0, 0, 0);
    track.SetTrackChannel("通道1", &platform);
    track.SetIOPlanName("方案");
    track.AdaptTime = 30;
    track.HasData = true;
  }

  CTestTrackingContext context;
  CPlatform platform;
  CCountedPtr<CChannel> channel;
  CTrackRecord track;
  CAxisChartModel model;
};

TEST_F(AxisChartTest, AxesAndLabelsSitWhereTheLayoutPutsThem) {
  EXPECT_EQ(kLayout.margin, 25);
  EXPECT_FLOAT_EQ(kLayout.row_height, 25);
  EXPECT_FLOAT_EQ(kLayout.column_width, 50);

  const std::vector<ChartLine> lines = ChartAxisLines(kLayout);
  // Four horizontal lines and eleven ticks. Tick i stands at x = 75 + 50 i and is 5 pixels long,
  // so the last, i = 10, meets the right margin at 575.
  ASSERT_EQ(lines.size(), 4u + 11u);
  EXPECT_EQ(lines[0], (ChartLine{25, 25, 575, 25}));
  EXPECT_EQ(lines[1], (ChartLine{25, 125, 575, 125}));
  EXPECT_EQ(lines[2], (ChartLine{25, 200, 575, 200}));
  EXPECT_EQ(lines[3], (ChartLine{25, 275, 575, 275}));
  EXPECT_EQ(lines[4], (ChartLine{75, 275, 75, 280}));
  EXPECT_EQ(lines[14], (ChartLine{575, 275, 575, 280}));

  const std::vector<ChartText> rows = ChartRowLabels(kLayout);
  ASSERT_EQ(rows.size(), 9u);
  // The label of row r lies 10 pixels below the row's top, at y = 25 + 25 r + 10: row 3 gives 110
  // and row 6 gives 185.
  EXPECT_EQ(rows[0], (ChartText{25, 35, "声刺激"}));
  EXPECT_EQ(rows[3], (ChartText{25, 110, "白噪声"}));
  EXPECT_EQ(rows[6], (ChartText{25, 185, "Mobility"}));
  EXPECT_EQ(rows[7], (ChartText{20, 235, "速度(mm/s)"}));
  EXPECT_EQ(rows[8], (ChartText{25, 283, "时间"}));
}

// Label i reads i tenths of the span with one decimal, but the first and last are whole numbers.
// They stand 50 pixels apart from x = 77, except the last, which is at 575 rather than 577.
TEST_F(AxisChartTest, TimeLabelsDivideTheSpanIntoTenths) {
  struct Case {
    const char* name;
    int span;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"before any track: 180 s",
       180,
       {"0", "18.0", "36.0", "54.0", "72.0", "90.0", "108.0", "126.0", "144.0", "162.0", "180"}},
      {"30 + 2 x 90",
       210,
       {"0", "21.0", "42.0", "63.0", "84.0", "105.0", "126.0", "147.0", "168.0", "189.0", "210"}},
      {"a span that is no multiple of ten", 25,
       {"0", "2.5", "5.0", "7.5", "10.0", "12.5", "15.0", "17.5", "20.0", "22.5", "25"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ChartText> labels = ChartTimeLabels(kLayout, c.span);
    EXPECT_EQ(Texts(labels), c.texts);
    EXPECT_EQ(labels.front().x, 77);
    EXPECT_EQ(labels[1].x, 127);
    EXPECT_EQ(labels[9].x, 527);
    EXPECT_EQ(labels.back().x, 575);
    EXPECT_EQ(labels.back().y, 283);
  }
  // No track has been shown yet, so this is the model's starting span.
  EXPECT_EQ(model.GetSpan(), 180);
  EXPECT_TRUE(ChartBandRects(kLayout, model).empty());
}

TEST_F(AxisChartTest, PlanBandsRepeatEachSignalInEveryPeriod) {
  ASSERT_TRUE(model.ShowTrack(track, context));
  EXPECT_EQ(model.GetSpan(), 210);
  // The first band starts after adaptation plus the signal's delay, 30 + 10 = 40 s, and lasts 20
  // s; the second is one period of 90 s later.
  EXPECT_EQ(model.GetBands(), (std::vector<ChartBand>{{0, 40, 60}, {0, 130, 150}}));
  // k = 500 / 210 pixels per second from x0 = 77: 40 s at 172.2, 60 s at
  // 219.9, 130 s at 386.5, 150 s at 434.1; the sound row's band from y 35.
  EXPECT_EQ(ChartBandRects(kLayout, model),
            (std::vector<ChartRect>{{172, 35, 219, 50, kChartRed}, {386, 35, 434, 50, kChartRed}}));
}

TEST_F(AxisChartTest, StateEpisodesFillTheirRowsInTheirColours) {
  // A sound of 0 s gives no band, so the rectangles below come from the states alone.
  context.AddPlan("方案", 90, 2, 10, 0);  // no bands
  // A record is start, end, state. State s is drawn in row 6 - s: state 2 in row 4, whose top is
  // 25 + 4 x 25 = 125, so its bar runs from y 135 to 150.
  track.AppendMouseState({0.5f, 3.0f, 2});
  track.AppendMouseState({3.0f, 42.0f, 1});
  track.AppendMouseState({42.0f, 210.0f, 0});
  ASSERT_TRUE(model.ShowTrack(track, context));
  // 0.5 s at 78.2, 3 s at 84.1, 42 s at 177.0, 210 s at 577.
  EXPECT_EQ(ChartBandRects(kLayout, model),
            (std::vector<ChartRect>{{78, 135, 84, 150, kChartRed},
                                    {84, 160, 177, 175, kChartYellow},
                                    {177, 185, 577, 200, kChartGreen}}));
}

TEST_F(AxisChartTest, SpeedLineRisesFourRowsAtTwoMetresPerSecondAndIsCutAbove) {
  track.SetSpeed(0, 0);
  track.SetSpeed(1, 1000);
  track.SetSpeed(2, 4000);
  track.SetSpeed(3, 0);  // the speed set's count is the last second set: 3
  ASSERT_TRUE(model.ShowTrack(track, context));
  // x = (int)(75 + i x 2.381); seconds 3 to 209 lie on the base.
  EXPECT_EQ(ChartSpeedLine(kLayout, model),
            (std::vector<ChartPoint>{{75, 275}, {77, 225}, {79, 175}, {82, 275}, {572, 275}}));
}

TEST_F(AxisChartTest, ClickShowsTimeAndSpeedOnlyWithinTheStoredSeconds) {
  track.SetSpeed(0, 12.5f);
  track.SetSpeed(1, 1000);
  track.SetSpeed(2, 4000);
  track.SetSpeed(3, 0);
  ASSERT_TRUE(model.ShowTrack(track, context));
  struct Case {
    int x;
    const char* tip;  // null: the tip is hidden
  };
  // A pixel is 210 / 500 = 0.42 s, so x = 82 is 7 x 0.42 = 2.94 s and reads the speed of second 2.
  // The tip gives the full 4000, although the line is cut at 2000.
  const Case cases[] = {
      {74, nullptr},  // left of the time origin
      {75, "当前时间 0.000 秒 \n当前速度 12.500 mm/秒"},
      {80, "当前时间 2.100 秒 \n当前速度 4000.000 mm/秒"},
      {82, "当前时间 2.940 秒 \n当前速度 4000.000 mm/秒"},
      {83, nullptr},  // 3.36 s: past the last stored second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x);
    const auto click = ChartClickAt(kLayout, model, c.x);
    if (c.tip == nullptr) {
      EXPECT_FALSE(click.has_value());
    } else {
      ASSERT_TRUE(click.has_value());
      EXPECT_EQ(click->tip, c.tip);
    }
  }
}

TEST_F(AxisChartTest, ATrackThatCannotBePlacedInTime) {
  track.AppendMouseState({0.5f, 3.0f, 2});
  track.SetSpeed(0, 100);
  track.SetSpeed(1, 100);
  // Fills the model first, so that the next step can tell a chart left alone from one that was
  // cleared.
  ASSERT_TRUE(model.ShowTrack(track, context));

  SCOPED_TRACE("untested: the chart stays as it was");
  CTrackRecord untested("A-动物 2");
  untested.SetIOPlanName("空方案");
  EXPECT_FALSE(model.ShowTrack(untested, context));
  EXPECT_EQ(model.GetSpan(), 210);
  EXPECT_EQ(model.GetBands().size(), 2u);

  SCOPED_TRACE("a plan of no length: the axes only");
  track.SetIOPlanName("空方案");
  // The adaptation time counts towards the span, so it must be 0 too for a span of 0.
  track.AdaptTime = 0;
  ASSERT_TRUE(model.ShowTrack(track, context));
  EXPECT_EQ(model.GetSpan(), 0);
  // The scale is 0 here instead of 500 divided by 0. The track still has a state and speeds, yet
  // nothing is drawn from them and no click gives a tip.
  EXPECT_EQ(ChartPixelsPerSecond(kLayout, model.GetSpan()), 0);
  EXPECT_TRUE(ChartBandRects(kLayout, model).empty());
  EXPECT_TRUE(ChartSpeedLine(kLayout, model).empty());
  EXPECT_FALSE(ChartClickAt(kLayout, model, 100).has_value());
  EXPECT_EQ(ChartAxisLines(kLayout).size(), 15u);

  SCOPED_TRACE("its plan is gone: cleared, the span kept");
  track.SetIOPlanName("方案");
  track.AdaptTime = 30;
  // Brings back the span of 210 and the bands; after the empty plan there would be no span or
  // bands to see kept or cleared.
  ASSERT_TRUE(model.ShowTrack(track, context));
  context.plans.erase("方案");
  // Unlike the untested track, which leaves the model untouched, a missing plan empties bands,
  // states and speeds while also returning false.
  EXPECT_FALSE(model.ShowTrack(track, context));
  EXPECT_TRUE(model.GetBands().empty());
  EXPECT_EQ(model.GetStates().GetCount(), 0);
  EXPECT_EQ(model.GetSpeeds().GetCount(), 0);
  EXPECT_EQ(model.GetSpan(), 210);
}

}  // namespace
