#include "camera/camera_frame_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/v4l2_camera.h"
#include "tests/camera/fake_camera.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::size_t kBytes = kWidth * kHeight * 3;

struct Fixture {
  std::shared_ptr<FakeCameraScript> script = std::make_shared<FakeCameraScript>();
  std::unique_ptr<CCameraFrameSource> source;
  explicit Fixture(std::vector<std::optional<std::string>> names = {"USB Camera", "Capture Card"}) {
    script->names = std::move(names);
    source = std::make_unique<CCameraFrameSource>(kWidth, kHeight,
                                                  std::make_unique<CFakeCamera>(script));
  }
};

// A frame whose every row has its own value, so that a flipped or shifted
// copy is caught.
cv::Mat RowFrame(int seed) {
  cv::Mat frame(kHeight, kWidth, CV_8UC3);
  for (int y = 0; y < kHeight; ++y) {
    frame.row(y).setTo(cv::Scalar((y + seed) % 256, (y * 3 + seed) % 256, seed % 256));
  }
  return frame;
}

bool SameBytes(const unsigned char* pixels, const cv::Mat& frame) {
  return std::equal(pixels, pixels + kBytes, frame.data);
}

TEST(CameraFrameSource, ListsCameraNamesInOrderWithEmptyForUnreadable) {
  Fixture f({"USB Camera", std::nullopt, "UVC Camera (046d:0825)"});
  const std::vector<std::string> expected = {"USB Camera", "", "UVC Camera (046d:0825)"};
  EXPECT_EQ(f.source->GetCameraNames(), expected);
  EXPECT_EQ(f.source->GetCameraCount(), 3);
  // A camera whose name cannot be read is not connected.
  EXPECT_FALSE(f.source->Open(1));
  EXPECT_EQ(f.script->connects, 0);
  EXPECT_EQ(f.source->GetCameraIndex(), -1);
}

TEST(CameraFrameSource, NoCameraMeansEveryOpenFails) {
  Fixture f(std::vector<std::optional<std::string>>{});
  EXPECT_TRUE(f.source->GetCameraNames().empty());
  for (int index : {0, 1, -1}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(f.source->Open(index));
  }
  std::vector<unsigned char> destination(kBytes, 0xAB);
  EXPECT_FALSE(f.source->CopyFrame(destination.data()));
  unsigned char* frame = nullptr;
  EXPECT_FALSE(f.source->Grab(&frame));
  EXPECT_EQ(f.script->connects, 0);
}

TEST(CameraFrameSource, OpenStopAndReopenFollowTheStates) {
  Fixture f;
  EXPECT_FALSE(f.source->Open(2));  // beyond the count
  ASSERT_TRUE(f.source->Open(0));
  EXPECT_TRUE(f.source->IsRunning());
  EXPECT_EQ(f.source->GetCameraIndex(), 0);
  EXPECT_FALSE(f.source->Open(0));  // already running
  f.source->Stop();
  EXPECT_FALSE(f.source->IsRunning());
  EXPECT_TRUE(f.source->Open(0));  // resumes without reconnecting
  EXPECT_EQ(f.script->connects, 1);
  EXPECT_TRUE(f.source->Open(1));  // another camera reconnects
  EXPECT_EQ(f.script->connects, 2);
  EXPECT_EQ(f.source->GetCameraIndex(), 1);
  f.source->Close();
  EXPECT_EQ(f.source->GetCameraIndex(), -1);
  EXPECT_FALSE(f.source->IsRunning());
  EXPECT_TRUE(f.source->Open(1));  // closed: connects again
  EXPECT_EQ(f.script->connects, 3);
}

TEST(CameraFrameSource, FailedConnectionLeavesNoCameraAndRetriesNextTime) {
  Fixture f;
  f.script->connect_fails = true;
  EXPECT_FALSE(f.source->Open(0));
  EXPECT_EQ(f.source->GetCameraIndex(), -1);
  EXPECT_FALSE(f.source->IsRunning());
  f.script->connect_fails = false;
  EXPECT_TRUE(f.source->Open(0));
  EXPECT_EQ(f.script->connects, 2);
}

TEST(CameraFrameSource, RefusesACameraThatDeliversAnotherSize) {
  const cv::Size sizes[] = {{320, 240}, {640, 360}, {1280, 960}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.width);
    Fixture f;
    f.script->delivers = size;
    EXPECT_FALSE(f.source->Open(0));
    EXPECT_EQ(f.source->GetCameraIndex(), -1);
    EXPECT_FALSE(f.source->IsRunning());
  }
}

TEST(CameraFrameSource, SharedBufferIsZeroUntilTheFirstGrabThenHoldsItUnflipped) {
  Fixture f;
  ASSERT_TRUE(f.source->Open(0));
  std::vector<unsigned char> destination(kBytes, 0xAB);
  ASSERT_TRUE(f.source->CopyFrame(destination.data()));
  EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](auto b) { return b == 0; }));

  const cv::Mat sent = RowFrame(7);
  f.script->Push(sent);
  unsigned char* frame = nullptr;
  ASSERT_TRUE(f.source->Grab(&frame));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(SameBytes(frame, sent));  // the top row stays first
  ASSERT_TRUE(f.source->CopyFrame(destination.data()));
  EXPECT_TRUE(SameBytes(destination.data(), sent));
}

TEST(CameraFrameSource, CopyWhileStoppedCopiesNothing) {
  Fixture f;
  ASSERT_TRUE(f.source->Open(0));
  f.script->Push(RowFrame(1));
  unsigned char* frame = nullptr;
  ASSERT_TRUE(f.source->Grab(&frame));
  f.source->Stop();
  std::vector<unsigned char> destination(kBytes, 0xAB);
  EXPECT_FALSE(f.source->CopyFrame(destination.data()));
  EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](auto b) { return b == 0xAB; }));
}

TEST(CameraFrameSource, GrabGivesTheNewestFrameAndEachFrameOnce) {
  Fixture f;
  ASSERT_TRUE(f.source->Open(0));
  const cv::Mat a = RowFrame(1), b = RowFrame(2), c = RowFrame(3);
  f.script->Push(a);
  f.script->Push(b);
  ASSERT_TRUE(f.script->WaitFetched(2));
  unsigned char* frame = nullptr;
  ASSERT_TRUE(f.source->Grab(&frame));
  EXPECT_TRUE(SameBytes(frame, b));
  // Nothing new: no frame, and the shared buffer keeps b.
  EXPECT_FALSE(f.source->Grab(&frame));
  f.script->Push(c);
  ASSERT_TRUE(f.source->Grab(&frame));
  EXPECT_TRUE(SameBytes(frame, c));
}

// The platform view's timer takes only frames that have already come.
TEST(CameraFrameSource, GrabLatestTakesOnlyAFrameThatHasCome) {
  Fixture f;
  ASSERT_TRUE(f.source->Open(0));
  unsigned char* frame = nullptr;
  EXPECT_FALSE(f.source->GrabLatest(&frame));
  EXPECT_EQ(frame, nullptr);
  const cv::Mat a = RowFrame(4);
  f.script->Push(a);
  ASSERT_TRUE(f.script->WaitFetched(1));
  ASSERT_TRUE(f.source->GrabLatest(&frame));
  EXPECT_TRUE(SameBytes(frame, a));
  std::vector<unsigned char> destination(kBytes, 0xAB);
  ASSERT_TRUE(f.source->CopyFrame(destination.data()));
  EXPECT_TRUE(SameBytes(destination.data(), a)) << "the shared buffer follows";
  EXPECT_FALSE(f.source->GrabLatest(&frame)) << "each frame once";
}

// The caller is the UI thread: a camera that stops delivering must not hold
// it much beyond one frame time (50 ms at 20 frames per second).
TEST(CameraFrameSource, GrabWaitsAtMostAboutOneFrameTime) {
  Fixture f;
  f.script->fps = 20.0;
  ASSERT_TRUE(f.source->Open(0));
  EXPECT_EQ(f.source->GetGrabWaitLimit(), 50ms);
  unsigned char* frame = nullptr;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(f.source->Grab(&frame));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(frame, nullptr);

  // A camera that does not tell its rate is taken as 30 frames per second.
  Fixture g;
  g.script->fps = 0.0;
  ASSERT_TRUE(g.source->Open(0));
  EXPECT_EQ(g.source->GetGrabWaitLimit(), 34ms);
}

TEST(CameraFrameSource, FramesOfAnotherSizeAreDroppedNotCopied) {
  Fixture f;
  ASSERT_TRUE(f.source->Open(0));
  f.script->Push(cv::Mat(240, 320, CV_8UC3, cv::Scalar(9, 9, 9)));
  f.script->Push(cv::Mat(kHeight, kWidth + 1, CV_8UC3, cv::Scalar(9, 9, 9)));
  ASSERT_TRUE(f.script->WaitFetched(2));
  unsigned char* frame = nullptr;
  EXPECT_FALSE(f.source->Grab(&frame));
  std::vector<unsigned char> destination(kBytes, 0xAB);
  ASSERT_TRUE(f.source->CopyFrame(destination.data()));
  EXPECT_EQ(destination[0], 0);
  // A grey frame of the right size is taken, as colour.
  f.script->Push(cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(77)));
  ASSERT_TRUE(f.source->Grab(&frame));
  EXPECT_EQ(frame[0], 77);
  EXPECT_EQ(frame[kBytes - 1], 77);
}

TEST(CameraFrameSource, CopyFromAnotherThreadNeverSeesAHalfWrittenFrame) {
  Fixture f;
  ASSERT_TRUE(f.source->Open(0));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    std::vector<unsigned char> destination(kBytes);
    while (!done) {
      if (!f.source->CopyFrame(destination.data())) continue;
      if (!std::all_of(destination.begin(), destination.end(),
                       [&](auto b) { return b == destination[0]; })) {
        ++torn;
      }
    }
  });
  unsigned char* frame = nullptr;
  for (int i = 1; i <= 30; ++i) {
    f.script->Push(cv::Mat(kHeight, kWidth, CV_8UC3, cv::Scalar(i, i, i)));
    ASSERT_TRUE(f.source->Grab(&frame));
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

// The real V4L2 side, on a folder of nodes that are not capture devices.
TEST(V4l2Camera, CountsOnlyVideoCaptureNodes) {
  CTempDir dir;
  for (const char* name : {"video0", "video1", "videoX", "vbi0"}) {
    std::FILE* file = std::fopen((dir / name).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  auto camera = std::make_unique<CV4l2Camera>(dir.path());
  EXPECT_EQ(camera->GetDeviceCount(), 0);
  EXPECT_FALSE(camera->GetDeviceName(0).has_value());
  EXPECT_FALSE(camera->ConnectCaptureGraph(0, kWidth, kHeight));

  CCameraFrameSource source(kWidth, kHeight, std::move(camera));
  EXPECT_TRUE(source.GetCameraNames().empty());
  EXPECT_FALSE(source.Open(0));

  CV4l2Camera missing(dir / "no-such-folder");
  EXPECT_EQ(missing.GetDeviceCount(), 0);
}

}  // namespace
