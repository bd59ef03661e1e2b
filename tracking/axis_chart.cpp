/*
 * Computes the chart of one track as plain lines, rectangles, points and texts, without drawing
 * anything itself. ShowTrack fills the model from a track and its plan; the Chart functions then
 * combine that model with a layout. Time is placed through ChartPixelsPerSecond, whose 0 result
 * makes the bands, the speed line and the click come out empty. Layout and model are independent,
 * so a resize needs only a new layout.
 */
#include "tracking/axis_chart.h"

#include <algorithm>
#include <climits>

#include "base/legacy_text.h"
#include "model/track_record.h"
#include "stimulus/stimulus_plan.h"
#include "tracking/tracking_context.h"

namespace {

constexpr int kStimulusRows = 4;
constexpr int kBandOffsetPx = 10;  // from the top of a row to its band
// 2000 mm/s reach four rows above the base; faster is cut there.
constexpr float kFullScaleSpeed = 2000.0f;

int ClampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Bands begin 2 pixels right of the speed line's origin, while a click is measured from the origin
// without that shift.
int BandX0(const AxisChartLayout& l) {
  return static_cast<int>(static_cast<float>(l.margin) + l.column_width + 2);
}
int SpeedX0(const AxisChartLayout& l) {
  return static_cast<int>(static_cast<float>(l.margin) + l.column_width);
}
// With margin 25 and rows of 50, row 4 gives 25 + 200 + 10 = 235, so its band covers y 235 to 250.
// The row labels use the same top and stay level with the bands.
int RowTop(const AxisChartLayout& l, int row) {
  return static_cast<int>(static_cast<float>(l.margin) + static_cast<float>(row) * l.row_height +
                          kBandOffsetPx);
}

ChartRect BandRect(const AxisChartLayout& l, float k, int row, float start, float end,
                   std::uint32_t colour) {
  const float x0 = static_cast<float>(BandX0(l));
  const int top = RowTop(l, row);
  return {static_cast<int>(x0 + k * start), top, static_cast<int>(x0 + k * end),
          top + kChartBandHeightPx, colour};
}

}  // namespace

AxisChartLayout AxisChartLayout::ForClient(int width, int height) {
  return WithMargin(width, height, kMargin);
}

AxisChartLayout AxisChartLayout::WithMargin(int width, int height, int margin) {
  AxisChartLayout l;
  l.width = width;
  l.height = height;
  l.margin = margin;
  // The 50 is twice kMargin and does not follow the margin argument. A 600 x 550 client gives rows
  // and columns of 50, and with margin 25 the ten rows end at 525, exactly on the base line.
  l.row_height = static_cast<float>(height - 50) / 10.0f;
  l.column_width = static_cast<float>(width - 50) / 11.0f;
  return l;
}

int PlanSpan(const CStimulusPlan& plan, int adapt_time_s) {
  // A negative duration becomes 0, for which ChartPixelsPerSecond returns 0, so no band or speed
  // is placed.
  return std::max(0, ClampToInt(plan.GetTestDuration(adapt_time_s)));
}

std::vector<ChartBand> PlanBands(const CStimulusPlan& plan, int adapt_time_s) {
  std::vector<ChartBand> bands;
  for (int j = 0; j < plan.PeriodCount; ++j) {
    // Widened before multiplying, because period number times period length can exceed int. With
    // adaptation 60, period 30 and a signal at 5 lasting 10, period 1 gives a band from 95 to 105.
    const long long period_start =
        adapt_time_s + static_cast<long long>(j) * static_cast<long long>(plan.PeriodTime);
    for (int i = 0; i < plan.GetSignalCount(); ++i) {
      CCountedPtr<CStimulusSignal> signal;
      if (!plan.GetSignal(i, signal) || !signal) continue;
      const long long start = period_start + signal->start;
      bands.push_back({signal->GetKind(), ClampToInt(start), ClampToInt(start + signal->duration)});
    }
  }
  return bands;
}

bool CAxisChartModel::ShowTrack(const CTrackRecord& track, ITrackingContext& context) {
  if (!track.HasData) return false;
  const std::unique_ptr<CStimulusPlan> plan = context.LoadPlan(track.GetIOPlanName());
  if (!plan) {
    Clear();
    return false;
  }
  ShowTrack(track, *plan);
  return true;
}

void CAxisChartModel::ShowTrack(const CTrackRecord& track, const CStimulusPlan& plan) {
  span_s_ = PlanSpan(plan, track.AdaptTime);
  bands_ = PlanBands(plan, track.AdaptTime);
  // A track without a set must empty the model's copy, or the episodes of the track shown before
  // would stay under the new plan. The speeds below follow the same rule.
  if (const CMouseStateArray* states = track.GetStateSet()) {
    states_.Assign(*states);
  } else {
    states_.Clear();
  }
  if (const CTrackArray* speeds = track.GetSpeedSet()) {
    speeds_.Assign(*speeds);
  } else {
    speeds_.Clear();
  }
}

void CAxisChartModel::Clear() {
  // The span is kept on purpose of the axis: time labels made from GetSpan keep their scale on a
  // cleared chart.
  bands_.clear();
  speeds_.Clear();
  states_.Clear();
}

std::vector<ChartLine> ChartAxisLines(const AxisChartLayout& l) {
  const float m = static_cast<float>(l.margin);
  const int left = l.margin;
  const int right = l.width - l.margin;
  const int base = l.height - l.margin;
  // The lines at rows 4 and 7 part the stimulus rows from the state rows and those from the speed
  // area.
  std::vector<ChartLine> lines = {
      {left, l.margin, right, l.margin},
      {left, static_cast<int>(m + 4 * l.row_height), right, static_cast<int>(m + 4 * l.row_height)},
      {left, static_cast<int>(m + 7 * l.row_height), right, static_cast<int>(m + 7 * l.row_height)},
      {left, base, right, base},
  };
  // The first tick marks time 0, since the first column holds the row labels; each further tick is
  // a tenth of the span.
  for (int i = 1; i <= 11; ++i) {
    const int x = static_cast<int>(m + static_cast<float>(i) * l.column_width);
    lines.push_back({x, base, x, base + 5});
  }
  return lines;
}

std::vector<ChartText> ChartRowLabels(const AxisChartLayout& l) {
  static const char* const kNames[7] = {"声刺激",   "光刺激",     "电刺激",  "白噪声",
                                        "Freezing", "Immobility", "Mobility"};
  std::vector<ChartText> labels;
  for (int i = 0; i < 7; ++i) labels.push_back({l.margin, RowTop(l, i), kNames[i]});
  const int base = l.height - l.margin;
  labels.push_back({l.margin - 5, base - 40, "速度(mm/s)"});
  labels.push_back({l.margin, base + 8, "时间"});
  return labels;
}

std::vector<ChartText> ChartTimeLabels(const AxisChartLayout& l, int span_s) {
  const int y = l.height - l.margin + 8;
  const int x0 = BandX0(l);
  std::vector<ChartText> labels = {{x0, y, "0"}};
  for (int j = 1; j <= 9; ++j) {
    const int x = static_cast<int>(static_cast<float>(x0) + static_cast<float>(j) * l.column_width);
    // Divided as double so that short spans keep their decimal: a span of 45 labels the first step
    // 4.5.
    labels.push_back({x, y, FormatFixed(j * static_cast<double>(span_s) / 10.0, 1)});
  }
  labels.push_back({l.width - l.margin, y, FormatInt(span_s)});
  return labels;
}

float ChartPixelsPerSecond(const AxisChartLayout& l, int span_s) {
  // Guards the division, and also a client narrower than 50 pixels, whose column width is
  // negative.
  if (span_s <= 0 || l.column_width <= 0) return 0;
  return l.column_width * 10.0f / static_cast<float>(span_s);
}

std::vector<ChartRect> ChartBandRects(const AxisChartLayout& l, const CAxisChartModel& model) {
  std::vector<ChartRect> rects;
  const float k = ChartPixelsPerSecond(l, model.GetSpan());
  if (k <= 0) return rects;
  static const std::uint32_t kKindColours[kStimulusRows] = {kChartRed, kChartYellow, kChartGreen,
                                                            kChartBlue};
  for (const ChartBand& band : model.GetBands()) {
    // The kind is both the row and the index into the four colours, so a value outside 0 to 3 must
    // be dropped before the lookup.
    if (band.kind < 0 || band.kind >= kStimulusRows) continue;
    rects.push_back(BandRect(l, k, band.kind, static_cast<float>(band.start_s),
                             static_cast<float>(band.end_s), kKindColours[band.kind]));
  }
  // MouseState 0 Mobility, 1 Immobility, 2 Freezing: rows 6, 5 and 4.
  static const std::uint32_t kStateColours[3] = {kChartGreen, kChartYellow, kChartRed};
  const CMouseStateArray& states = model.GetStates();
  for (int i = 0; i < states.GetCount(); ++i) {
    const MouseStateRecord& e = *states.GetAt(i);
    if (e.state < 0 || e.state > 2) continue;
    rects.push_back(BandRect(l, k, 6 - e.state, e.start, e.end, kStateColours[e.state]));
  }
  return rects;
}

std::vector<ChartPoint> ChartSpeedLine(const AxisChartLayout& l, const CAxisChartModel& model) {
  std::vector<ChartPoint> points;
  const int span = model.GetSpan();
  const float k = ChartPixelsPerSecond(l, span);
  if (k <= 0) return points;
  const CTrackArray& speeds = model.GetSpeeds();
  const float x0 = static_cast<float>(SpeedX0(l));
  const float base = static_cast<float>(l.height - l.margin);
  // Rows 7 to 9 hold the speed, but full scale is four rows: with margin 25, 1500 mm/s touches the
  // line at row 7 and faster speeds rise into the Mobility row.
  const float top = 4 * l.row_height;
  auto point = [&](int i) {
    const float v = speeds.GetFloat(i);
    const float rise = std::min(v * top / kFullScaleSpeed, top);
    return ChartPoint{static_cast<int>(x0 + static_cast<float>(i) * k),
                      static_cast<int>(base - rise)};
  };
  // The loop includes the first second after the stored speeds, so the line comes down there
  // instead of slanting to the end. With span 180 and 60 speeds it gives points 0 to 60, then one
  // at 179.
  const int stored_end = std::min(span - 1, speeds.GetCount());
  for (int i = 0; i <= stored_end; ++i) points.push_back(point(i));
  if (span - 1 > stored_end) points.push_back(point(span - 1));
  return points;
}

std::optional<ChartClick> ChartClickAt(const AxisChartLayout& l, const CAxisChartModel& model,
                                       int x) {
  const float k = ChartPixelsPerSecond(l, model.GetSpan());
  if (k <= 0) return std::nullopt;
  // The inverse of the speed line's placing. With margin 25, columns of 50 and span 100 there are
  // 5 pixels per second, so x = 100 gives (100 - 75) / 5 = 5 seconds.
  const float t = (static_cast<float>(x) - (static_cast<float>(l.margin) + l.column_width)) / k;
  const int n = model.GetSpeeds().GetCount();
  // Time must lie below the count so that its whole part is a stored index: with 60 speeds, 59.9
  // reads entry 59 and 60.0 gives nothing. An empty model therefore answers no click.
  if (!(t >= 0) || !(static_cast<float>(n) > t)) return std::nullopt;
  const float v = model.GetSpeeds().GetFloat(static_cast<int>(t));
  ChartClick click{t, v, {}};
  click.tip = "当前时间 " + FormatFixed(t, 3) + " 秒 \n当前速度 " + FormatFixed(v, 3) + " mm/秒";
  return click;
}
