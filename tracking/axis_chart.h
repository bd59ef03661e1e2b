#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/record_array.h"

class CStimulusPlan;
class CTrackRecord;
class ITrackingContext;

// The speed and state chart of one track on a time axis: one band row per
// stimulus kind (when the plan switches it on), one per behaviour state (the
// track's episodes), and the speed per second as a line at the bottom.
//
// Rows 0 to 9 from the top, each r high from y = m: 0 to 3 the stimulus
// kinds, 4 to 6 Freezing, Immobility and Mobility, 7 to 9 the speed line,
// whose base is y = H - m. The time axis starts at x0 = (int)(m + c + 2) for
// the bands and at (int)(m + c) for the speed line and the click; it has
// k = 10 c / S pixels per second, so S seconds fill the ten columns after
// the first. All coordinates are client pixels.

// A stimulus band in seconds since the track start.
struct ChartBand {
  int kind;  // StimulusKind
  int start_s;
  int end_s;
  friend bool operator==(const ChartBand&, const ChartBand&) = default;
};

// The geometry of the chart for its client size.
struct AxisChartLayout {
  static constexpr int kInitialMargin = 20;
  static constexpr int kMargin = 25;

  int width = 0;
  int height = 0;
  int margin = kInitialMargin;  // m
  float row_height = 0;        // r = (H - 50) / 10
  float column_width = 0;      // c = (W - 50) / 11

  // The layout the chart takes once its page is initialised: margin 25.
  static AxisChartLayout ForClient(int width, int height);
  // The same proportions with another margin (before the page lays it out).
  static AxisChartLayout WithMargin(int width, int height, int margin);
};

// What the chart shows: the span S of the time axis, the plan's bands and
// copies of the track's state and speed sets.
class CAxisChartModel {
 public:
  static constexpr int kInitialSpan = 180;  // seconds

  CAxisChartModel() = default;
  CAxisChartModel(const CAxisChartModel&) = delete;
  CAxisChartModel& operator=(const CAxisChartModel&) = delete;

  // Shows a tested track: S = AdaptTime + PeriodCount x PeriodTime, a band
  // per signal per period, copies of the state and speed sets. A track
  // without data changes nothing (false). A track whose plan is gone cannot
  // be placed on a time axis: the chart is cleared (false).
  bool ShowTrack(const CTrackRecord& track, ITrackingContext& context);
  // The same with a plan in hand.
  void ShowTrack(const CTrackRecord& track, const CStimulusPlan& plan);
  // No bands, no episodes, no speeds; the span stays.
  void Clear();

  int GetSpan() const { return span_s_; }
  const std::vector<ChartBand>& GetBands() const { return bands_; }
  const CMouseStateArray& GetStates() const { return states_; }
  const CTrackArray& GetSpeeds() const { return speeds_; }

 private:
  int span_s_ = kInitialSpan;
  std::vector<ChartBand> bands_;
  CMouseStateArray states_;
  CTrackArray speeds_;
};

// The plan's bands for a test with that adaptation time: for each period j
// and each signal in the plan's order, {kind, A + j P + start, + duration}.
std::vector<ChartBand> PlanBands(const CStimulusPlan& plan, int adapt_time_s);
// A + PeriodCount x PeriodTime, kept within the int range (0 at least).
int PlanSpan(const CStimulusPlan& plan, int adapt_time_s);

struct ChartLine {
  int x1, y1, x2, y2;
  friend bool operator==(const ChartLine&, const ChartLine&) = default;
};
struct ChartText {
  int x, y;  // top-left corner of the text
  std::string text;
  friend bool operator==(const ChartText&, const ChartText&) = default;
};
struct ChartRect {
  int left, top, right, bottom;
  std::uint32_t colour;  // COLORREF 0x00BBGGRR
  friend bool operator==(const ChartRect&, const ChartRect&) = default;
};
struct ChartPoint {
  int x, y;
  friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

// Band colours (COLORREF).
inline constexpr std::uint32_t kChartRed = 0x0000FF;
inline constexpr std::uint32_t kChartYellow = 0x00FFFF;
inline constexpr std::uint32_t kChartGreen = 0x00FF00;
inline constexpr std::uint32_t kChartBlue = 0xFF0000;
inline constexpr int kChartBandHeightPx = 15;

// The four horizontal axis lines and the eleven ticks below the base.
std::vector<ChartLine> ChartAxisLines(const AxisChartLayout& layout);
// The seven row labels, the speed and the time axis labels.
std::vector<ChartText> ChartRowLabels(const AxisChartLayout& layout);
// "0" at x0, j S / 10 ("%.1f") for j = 1 to 9, then S ("%d") at W - m.
std::vector<ChartText> ChartTimeLabels(const AxisChartLayout& layout, int span_s);
// Pixels per second of the time axis; 0 when the span or the columns are
// empty (nothing can be placed in time then).
float ChartPixelsPerSecond(const AxisChartLayout& layout, int span_s);
// The stimulus bands, then the state episodes, as filled rectangles.
std::vector<ChartRect> ChartBandRects(const AxisChartLayout& layout, const CAxisChartModel& model);
// The speed line's points, joined in order. Seconds past the stored speeds
// lie on the base, so they are given as one last point at second S - 1.
std::vector<ChartPoint> ChartSpeedLine(const AxisChartLayout& layout, const CAxisChartModel& model);

// What a click at x shows: the time under the mouse and the speed of that
// second, when it lies on the axis and within the stored speeds.
struct ChartClick {
  double time_s;
  float speed;
  std::string tip;  // "当前时间 %.3f 秒 \n当前速度 %.3f mm/秒"
};
std::optional<ChartClick> ChartClickAt(const AxisChartLayout& layout, const CAxisChartModel& model,
                                       int x);
