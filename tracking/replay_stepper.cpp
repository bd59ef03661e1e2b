/*
 * Advances a stored path by one timer tick and paints the result. ReplayTick keeps no state: it
 * returns a list of drawings and a resume position, which the caller passes into the next tick
 * until finished is set. DrawReplayTick paints that list onto the canvas in order, so later
 * drawings cover earlier ones.
 */
#include "tracking/replay_stepper.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

ReplayTickResult ReplayTick(const CDrawingPolyline& path, int position,
                            const PointOutsideTest& is_outside) {
  ReplayTickResult result;
  const int n = static_cast<int>(path.size());
  if (n == 0) {
    result.finished = true;
    return result;
  }
  const int last = n - 1;
  auto outside = [&](int i) { return is_outside && is_outside(path[i].x, path[i].y); };
  auto line = [&](int i) {
    result.drawings.push_back({ReplayDrawing::kLine, path[i - 1], path[i]});
  };

  int p = std::clamp(position, 0, last);
  if (p == 0) {
    result.drawings.push_back({ReplayDrawing::kStartDisc, path[0], path[0]});
  } else if (!outside(p - 1) && !outside(p)) {
    // The stretch of the last tick ended on point p; join it again so the
    // path has no hole where two ticks meet.
    line(p);
  }

  // With 60 points, all inside, the ticks end at 25, 50 and 59, and the third one finishes the
  // replay.
  for (int step = 0; step < kReplayStepsPerTick; ++step) {
    if (outside(p)) {
      if (p == last) break;
      ++p;
      continue;
    }
    if (p == last) break;
    ++p;
    // The line into the last point is left to the closing block below, which would otherwise draw
    // it a second time.
    if (p == last) break;
    if (outside(p)) {
      // p is below last here, so stepping over the outside point cannot run past the path.
      ++p;
    } else {
      line(p);
    }
  }

  if (p == last) {
    if (p > 0 && !outside(p - 1) && !outside(p)) line(p);
    result.drawings.push_back({ReplayDrawing::kEndDisc, path[p], path[p]});
    result.finished = true;
  }
  result.position = p;
  return result;
}

void DrawReplayTick(cv::Mat& canvas, const std::vector<ReplayDrawing>& drawings) {
  for (const ReplayDrawing& d : drawings) {
    const cv::Point from(d.from.x, d.from.y);
    switch (d.kind) {
      case ReplayDrawing::kLine:
        cv::line(canvas, from, cv::Point(d.to.x, d.to.y), kPathColour, 1, cv::LINE_8);
        break;
      case ReplayDrawing::kStartDisc:
        cv::circle(canvas, from, kMarkerRadiusPx, kStartMarkerColour, cv::FILLED, cv::LINE_8);
        break;
      case ReplayDrawing::kEndDisc:
        cv::circle(canvas, from, kMarkerRadiusPx, kEndMarkerColour, cv::FILLED, cv::LINE_8);
        break;
    }
  }
}
