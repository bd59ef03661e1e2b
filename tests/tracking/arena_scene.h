#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "external/sightrel.h"
#include "model/channel.h"
#include "model/platform.h"
#include "model/region_shape.h"
#include "model/ruler_element.h"
#include "stimulus/stimulus_plan.h"
#include "storage/plan_collection.h"
#include "tests/support/test_database.h"

// Generated arenas for whole tests: dark square animals on a light floor,
// channels whose thresholds fit them, the detector set up for them, and the
// plans and stored rows such tests use.

inline constexpr int kArenaDark = 30;    // the animal
inline constexpr int kArenaLight = 200;  // the floor
inline constexpr int kArenaSquare = 40;  // the animal's side, pixels

// The detector set up as the platform view sets it up for a platform.
inline void ConfigureArenaDetector(CSightrel& detector, const CPlatform& platform) {
  detector.SetVideoSize(platform.VideoWidth, platform.VideoHeight);
  detector.SetMouseColorType(platform.Arithmetic);
  detector.SetElectricBandWidth(platform.ElecBandWidthThresh);
  detector.SetMouseSize(platform.MouseWidthMin, platform.MouseWidthMax, platform.MouseHeightMin,
                        platform.MouseHeightMax);
  for (int i = 0; i < platform.GetChannelCount(); ++i) {
    CCountedPtr<CChannel> channel;
    platform.GetChannel(i, channel);
    const ShapePoint a = channel->contour->GetPoint(0);
    const ShapePoint b = channel->contour->GetPoint(1);
    detector.AddChannel(channel->GetName());
    detector.SetContour(channel->GetName(), std::min(a.x, b.x), std::min(a.y, b.y),
                        std::max(a.x, b.x), std::max(a.y, b.y));
    detector.SetBinaryMaxThresh(channel->GetName(), channel->HighThreshold);
    detector.SetBinaryMinThresh(channel->GetName(), channel->LowThreshold);
  }
}

// A channel over (x1, y1)-(x2, y2) that fits the dark square on the light
// floor: animal pixels are the grey values 0 to 100; the ruler is 100
// pixels for 200 mm.
inline CCountedPtr<CChannel> AddArenaChannel(CPlatform& platform, const std::string& name, int x1,
                                             int y1, int x2, int y2) {
  CCountedPtr<CChannel> channel(new CChannel(name));
  channel->SetShape(CCountedPtr<CRegionShape>(new CRectRegionShape(x1, y1, x2, y2)));
  platform.AddPlatformChannel(channel);
  channel->LowThreshold = 0;
  channel->HighThreshold = 100;
  channel->CalibrationValue = 200;
  channel->SetRuler(CCountedPtr<CRulerElement>(new CRulerElement("Ruler", x1 + 10, x1 + 110, y1 + 5)));
  return channel;
}

// The dark square's left edge at time t: 60 pixels per second for 3 s from
// x0, then still.
inline int ArenaSquareX(double t, int x0) {
  return x0 + static_cast<int>(std::lround(60.0 * std::min(t, 3.0)));
}

inline void DrawArenaScene(cv::Mat& frame, const std::vector<cv::Point>& squares) {
  frame.setTo(cv::Scalar(kArenaLight, kArenaLight, kArenaLight));
  for (const cv::Point& p : squares) {
    cv::rectangle(frame, cv::Rect(p.x, p.y, kArenaSquare, kArenaSquare),
                  cv::Scalar(kArenaDark, kArenaDark, kArenaDark), cv::FILLED);
  }
}

// A video of `seconds` at `fps` frames per second, 320 x 240: one square
// walking from (40, 100) for 3 s, then still.
inline void WriteArenaVideo(const std::filesystem::path& path, int fps, int seconds) {
  cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                         cv::Size(320, 240));
  ASSERT_TRUE(writer.isOpened());
  cv::Mat frame(240, 320, CV_8UC3);
  for (int k = 0; k < fps * seconds; ++k) {
    DrawArenaScene(frame, {cv::Point(ArenaSquareX(static_cast<double>(k) / fps, 40), 100)});
    writer.write(frame);
  }
  writer.release();
}

// Stores a plan of one period with one sound signal.
inline void StoreSoundPlan(CPlanCollection& plans, const std::string& name, int period_s,
                           int sound_start_s, int sound_duration_s) {
  CStimulusPlan plan(name);
  plan.PeriodTime = period_s;
  plan.PeriodCount = 1;
  plan.AddSignal(CCountedPtr<CStimulusSignal>(
      new CVoiceStimulus(sound_start_s, sound_duration_s, 60, 0, 100)));
  ASSERT_TRUE(plans.SaveNewPlan(plan));
}

// A column of a stored track's row, as text.
inline std::string TrackRecordColumn(CTestDatabase& db, const std::string& column,
                                     int track_record_id) {
  return db.QueryText("SELECT \"" + column + "\" FROM \"TrackRecord\" WHERE \"TrackRecordID\" = " +
                      std::to_string(track_record_id));
}
