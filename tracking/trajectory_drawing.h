#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "base/record_array.h"

class CChannel;
class CPlatform;
class CTrackRecord;

// The track picture: an animal's path as a smoothed green line on a white
// picture of the video frame's size, a red disc where it started and a blue
// one where it ended.

// A point of the picture, in video pixels.
struct DrawingPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const DrawingPoint&, const DrawingPoint&) = default;
};
using CDrawingPolyline = std::vector<DrawingPoint>;

// Tells whether a path point lies outside the track's channel region; a pair
// of points with one outside leaves a gap in the path.
using PointOutsideTest = std::function<bool(int x, int y)>;

// The drawing constants. Colours are in the image's byte order (blue, green,
// red), so these are red, green and blue.
inline constexpr int kThinningDistancePx = 10;  // city-block
inline constexpr int kMarkerRadiusPx = 4;
inline const cv::Scalar kStartMarkerColour(0, 0, 255, 0);
inline const cv::Scalar kPathColour(0, 255, 0, 0);
inline const cv::Scalar kEndMarkerColour(255, 0, 0, 0);

// Thinning of the point set: point 0, then every second point from 1 on that
// lies more than kThinningDistancePx (city-block) from the last kept one, then
// always the last point. Points 2, 4, 6, ... are never looked at. Empty for an
// empty or missing set.
CDrawingPolyline ThinTrackPoints(const CTrackPointArray* points);

// Appends to `out` the curve through points[0 .. count-1]: one cubic Bezier
// piece per consecutive pair (the closing piece back to the first point is
// not drawn), its control points taken from the edge midpoints of the closed
// polygon and pulled toward each point by 0.6. Each piece runs from t = 1 down
// to 0 in steps of 0.005 (about 200 points), so consecutive pieces repeat
// their shared end point. Nothing for fewer than two points.
void BezierSmoothClosedPolygon(const DrawingPoint* points, int count, CDrawingPolyline& out);

// The thinned and smoothed list of points to draw; empty for an empty or
// missing set.
CDrawingPolyline BuildTrackPolyline(const CTrackPointArray* points);

// Fills `image` (8-bit, 3 channels) white and draws the path of `points`:
// the start disc, the lines between consecutive polyline points that are both
// inside the channel (`is_outside` false; no test means every point is
// inside), then the end disc, both discs drawn wherever they lie. False, with
// the image untouched, when there is nothing to draw or the image is not an
// 8-bit 3-channel picture.
bool DrawTrack(cv::Mat& image, const CTrackPointArray* points, const PointOutsideTest& is_outside);

// True when `channel` exists, has a contour, and the contour does not contain
// (x, y) (its edge counts as inside); a missing channel or contour counts as
// inside, so its track is drawn without gaps.
bool IsPointOutsideChannel(int x, int y, const CChannel* channel);

// The same for the channel of that name on `platform` (the current
// platform): a missing platform, channel or contour counts as inside.
bool IsPointOutsideChannel(int x, int y, const CPlatform* platform, std::string_view channel_name);

// DrawTrack with the gaps of the named channel of `platform`; a channel the
// platform does not have gives a path without gaps.
bool DrawTrack(cv::Mat& image, const CTrackPointArray* points, const CPlatform* platform,
               std::string_view channel_name);

// The track's picture: false, the image untouched, when the track's channel
// name is empty; otherwise DrawTrack with the track's point set and the gaps
// of its channel on `platform` (the current platform).
bool DrawTrajectory(const CTrackRecord& track, cv::Mat& image, const CPlatform* platform);
