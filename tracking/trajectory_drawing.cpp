#include "tracking/trajectory_drawing.h"

#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "model/channel.h"
#include "model/platform.h"
#include "model/track_record.h"

namespace {

constexpr float kSmoothingFactor = 0.6f;
constexpr float kCurveStep = 0.005f;

DrawingPoint Midpoint(const DrawingPoint& a, const DrawingPoint& b) {
  // Integer division truncates toward zero, as the curve's definition wants.
  return DrawingPoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// P + trunc(0.6 x (raw - P)), per coordinate, in single precision.
int PullToward(int p, int raw) { return p + static_cast<int>(kSmoothingFactor * static_cast<float>(raw - p)); }

float CurveCoordinate(int q0, int q1, int q2, int q3, float t) {
  const float s = 1.0f - t;
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float s2 = s * s;
  const float s3 = s2 * s;
  return static_cast<float>(q0) * t3 + 3.0f * static_cast<float>(q1) * t2 * s +
         3.0f * static_cast<float>(q2) * t * s2 + static_cast<float>(q3) * s3;
}

}  // namespace

CDrawingPolyline ThinTrackPoints(const CTrackPointArray* points) {
  CDrawingPolyline kept;
  if (points == nullptr || points->GetCount() <= 0) return kept;
  const int n = points->GetCount();
  const TrackPoint* data = points->GetData();
  DrawingPoint last{data[0].x, data[0].y};
  kept.push_back(last);
  for (int i = 1; i < n; i += 2) {
    const DrawingPoint p{data[i].x, data[i].y};
    if (std::abs(p.x - last.x) + std::abs(p.y - last.y) > kThinningDistancePx) {
      kept.push_back(p);
      last = p;
    }
  }
  kept.push_back(DrawingPoint{data[n - 1].x, data[n - 1].y});
  return kept;
}

void BezierSmoothClosedPolygon(const DrawingPoint* points, int count, CDrawingPolyline& out) {
  if (points == nullptr || count < 2) return;
  const auto m = static_cast<std::size_t>(count);
  std::vector<DrawingPoint> midpoints(m);
  for (std::size_t i = 0; i < m; ++i) midpoints[i] = Midpoint(points[i], points[(i + 1) % m]);

  // For each point, the segment between the midpoints before and after it is
  // moved so that its middle lies on the point; its ends, pulled toward the
  // point, are the incoming and outgoing control points.
  std::vector<DrawingPoint> incoming(m), outgoing(m);
  for (std::size_t i = 0; i < m; ++i) {
    const DrawingPoint& p = points[i];
    const DrawingPoint a = midpoints[(m + i - 1) % m];
    const DrawingPoint b = midpoints[i];
    const DrawingPoint c = Midpoint(a, b);
    const int dx = p.x - c.x;
    const int dy = p.y - c.y;
    incoming[i] = DrawingPoint{PullToward(p.x, a.x + dx), PullToward(p.y, a.y + dy)};
    outgoing[i] = DrawingPoint{PullToward(p.x, b.x + dx), PullToward(p.y, b.y + dy)};
  }

  for (std::size_t i = 0; i + 1 < m; ++i) {
    const DrawingPoint& q0 = points[i];
    const DrawingPoint& q1 = outgoing[i];
    const DrawingPoint& q2 = incoming[i + 1];
    const DrawingPoint& q3 = points[i + 1];
    // t is stepped in single precision, so the number of points per piece
    // follows float rounding, as the curve's definition has it.
    for (float t = 1.0f; t >= 0.0f; t -= kCurveStep) {
      out.push_back(DrawingPoint{static_cast<int>(CurveCoordinate(q0.x, q1.x, q2.x, q3.x, t)),
                                 static_cast<int>(CurveCoordinate(q0.y, q1.y, q2.y, q3.y, t))});
    }
  }
}

CDrawingPolyline BuildTrackPolyline(const CTrackPointArray* points) {
  const CDrawingPolyline thinned = ThinTrackPoints(points);
  CDrawingPolyline smoothed;
  BezierSmoothClosedPolygon(thinned.data(), static_cast<int>(thinned.size()), smoothed);
  return smoothed;
}

bool DrawTrack(cv::Mat& image, const CTrackPointArray* points, const PointOutsideTest& is_outside) {
  if (image.empty() || image.type() != CV_8UC3) return false;
  const CDrawingPolyline polyline = BuildTrackPolyline(points);
  if (polyline.empty()) return false;
  // Rows may carry padding; setTo fills the pixels whatever the row step.
  image.setTo(cv::Scalar(255, 255, 255));
  const auto outside = [&](const DrawingPoint& p) { return is_outside && is_outside(p.x, p.y); };
  const auto to_cv = [](const DrawingPoint& p) { return cv::Point(p.x, p.y); };
  cv::circle(image, to_cv(polyline.front()), kMarkerRadiusPx, kStartMarkerColour, cv::FILLED,
             cv::LINE_8, 0);
  bool previous_outside = outside(polyline.front());
  for (std::size_t i = 1; i < polyline.size(); ++i) {
    const bool current_outside = outside(polyline[i]);
    if (!previous_outside && !current_outside) {
      cv::line(image, to_cv(polyline[i - 1]), to_cv(polyline[i]), kPathColour, 1, cv::LINE_8, 0);
    }
    previous_outside = current_outside;
  }
  cv::circle(image, to_cv(polyline.back()), kMarkerRadiusPx, kEndMarkerColour, cv::FILLED,
             cv::LINE_8, 0);
  return true;
}

bool IsPointOutsideChannel(int x, int y, const CChannel* channel) {
  if (channel == nullptr || !channel->contour) return false;
  return !channel->contour->Contains(x, y);
}

bool IsPointOutsideChannel(int x, int y, const CPlatform* platform, std::string_view channel_name) {
  CCountedPtr<CChannel> channel;
  if (platform == nullptr || !platform->FindChannel(channel_name, channel)) return false;
  return IsPointOutsideChannel(x, y, channel.Get());
}

bool DrawTrack(cv::Mat& image, const CTrackPointArray* points, const CPlatform* platform,
               std::string_view channel_name) {
  // Looked up once: drawing runs on the UI thread, so the platform cannot
  // change between two points.
  CCountedPtr<CChannel> channel;
  if (platform == nullptr || !platform->FindChannel(channel_name, channel)) {
    return DrawTrack(image, points, PointOutsideTest());
  }
  const CChannel* found = channel.Get();
  return DrawTrack(image, points, [found](int x, int y) { return IsPointOutsideChannel(x, y, found); });
}

bool DrawTrajectory(const CTrackRecord& track, cv::Mat& image, const CPlatform* platform) {
  if (track.GetChannelName().empty()) return false;
  return DrawTrack(image, track.GetPointSet(), platform, track.GetChannelName());
}
