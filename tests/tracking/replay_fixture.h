#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "external/sightrel.h"
#include "model/animal_group_set.h"
#include "model/channel.h"
#include "model/platform.h"
#include "model/region_shape.h"
#include "model/track_record.h"
#include "storage/platform_manager.h"
#include "tests/support/test_database.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"

// A stored, tested track with a recording, for the replay and re-test.
//
// The platform has 320 x 240 frames and one channel over the middle of the
// picture (40, 20)-(280, 220), in which a dark animal (grey 30) on a light
// floor (grey 200) is found. The plan gives a test of 6 s: 2 s adaptation,
// one 4 s period with a sound from 1 s for 2 s.
//
// The stored path walks a circle of radius 70 around the channel's centre
// for 6 s at 10 frames per second, 61 points.
class CReplayFixture {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;
  static constexpr int kFps = 10;
  static constexpr int kTestSeconds = 6;
  static constexpr const char* kTrackName = "A-动物 1-1";

  CReplayFixture() {
    platform->SetName("回放平台");
    platform->VideoWidth = kWidth;
    platform->VideoHeight = kHeight;
    channel = MakeCounted<CChannel>("通道1");
    channel->SetShape(CCountedPtr<CRegionShape>(new CRectRegionShape(40, 20, 280, 220)));
    channel->HighThreshold = 80;
    channel->LowThreshold = 0;
    platform->AddPlatformChannel(channel);
    platform_manager.SaveNewPlatform(*platform);
    context.platform = platform.get();
    context.AddPlan("短方案", 4, 1, 1, 2);
    groups.SetGroup(0, "A", 1, {});

    detector.SetVideoSize(kWidth, kHeight);
    detector.SetMouseColorType(SR_EVEN_BACKGROUND);
    detector.SetMouseSize(10, 100, 10, 100);
    detector.AddChannel("通道1");
    detector.SetContour("通道1", 40, 20, 280, 220);
    detector.SetBinaryMinThresh("通道1", 0);
    detector.SetBinaryMaxThresh("通道1", 80);

    auto owned = std::make_unique<CTrackRecord>("A-动物 1");
    owned->SetTrackName(kTrackName);
    owned->SetIOPlanName("短方案");
    owned->SetTrackChannel("通道1", platform.get());
    owned->AdaptTime = 2;
    owned->FrameRate = kFps;
    owned->VideoSourceType = 0;
    owned->VideoRecord = 1;
    manager.AddTrack(std::move(owned), &groups);
    track = manager.FindTrack(kTrackName);
  }

  // Tests the track on the circle walk and stores it; the recording's name
  // goes with it.
  bool StoreTestedTrack(const std::string& recording) {
    track->SetVideoRecordFileName(recording);
    track->ClearTrackSet();
    track->StartTime = 0;
    for (int k = 0; k <= kFps * kTestSeconds; ++k) {
      const double a = 2 * M_PI * k / (kFps * kTestSeconds);
      track->AddTrackPoint(static_cast<float>(k) / kFps, 0, 160 + static_cast<int>(70 * std::cos(a)),
                           120 + static_cast<int>(70 * std::sin(a)));
    }
    track->HasData = true;
    if (!manager.FindAnalyzer(kTrackName)->ReanalyseTrack(*track)) return false;
    track->UpdateTrackDuration();
    return manager.SaveTrack(*track);
  }

  // Writes a recording of `seconds` at kFps frames per second of the frame
  // size (or another): the animal, a 30 x 30 square, runs right from x 60
  // by 4 pixels per frame while `visible(k)` holds for frame k.
  static bool WriteRecording(const std::string& path, int seconds,
                             bool (*visible)(int k) = nullptr, int width = kWidth,
                             int height = kHeight) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                           kFps, cv::Size(width, height));
    if (!writer.isOpened()) return false;
    for (int k = 0; k < seconds * kFps; ++k) {
      cv::Mat frame(height, width, CV_8UC3, cv::Scalar(200, 200, 200));
      if (!visible || visible(k)) {
        const int x = 60 + (k * 4) % 180;
        cv::rectangle(frame, cv::Rect(x, 100, 30, 30), cv::Scalar(30, 30, 30), cv::FILLED);
      }
      writer.write(frame);
    }
    writer.release();
    return true;
  }

  CTestDatabase db;
  CTestTrackingContext context;
  std::unique_ptr<CPlatform> platform = std::make_unique<CPlatform>();
  CCountedPtr<CChannel> channel;
  CPlatformManager platform_manager{db.connection()};
  CAnimalGroupSet groups;
  CTrackManager manager{db.connection(), context};
  CSightrel detector;
  CTrackRecord* track = nullptr;
};
