#pragma once

#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "tracking/trajectory_drawing.h"

// The animation of a stored path: every 40 ms tick draws the next stretch of
// up to 25 drawing points of the path, green lines between consecutive
// points that both lie inside the track's channel, a red disc where the path
// starts and a blue one at its last point, which ends the replay.

inline constexpr int kReplayTickMs = 40;
inline constexpr int kReplayStepsPerTick = 25;

// One thing a tick draws on the replay canvas.
struct ReplayDrawing {
  enum Kind { kLine, kStartDisc, kEndDisc };
  Kind kind;
  DrawingPoint from;  // the disc's centre for the discs
  DrawingPoint to;
  friend bool operator==(const ReplayDrawing&, const ReplayDrawing&) = default;
};

struct ReplayTickResult {
  std::vector<ReplayDrawing> drawings;  // in drawing order
  int position = 0;                     // where the next tick goes on
  bool finished = false;                // the end disc is drawn
};

// The tick that goes on from `position` (0 for the first tick) along `path`.
// `is_outside` tells whether a drawing point lies outside the channel; no
// test means every point is inside. A skip over outside points never passes
// the last point, so every replay ends with the end disc; both discs are
// drawn wherever their points lie. An empty path is finished at once and
// draws nothing.
ReplayTickResult ReplayTick(const CDrawingPolyline& path, int position,
                            const PointOutsideTest& is_outside);

// Draws a tick's drawings on an 8-bit 3-channel canvas: lines 1 pixel wide,
// 8-connected, discs filled with radius 4, in the track picture's colours.
void DrawReplayTick(cv::Mat& canvas, const std::vector<ReplayDrawing>& drawings);
