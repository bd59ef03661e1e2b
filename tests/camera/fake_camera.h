#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/camera_device.h"

// A scripted capture device for the camera frame source: the test names the
// cameras, the size they deliver, and pushes the frames they give.

// What the fake camera does, shared with the test.
struct FakeCameraScript {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<std::string>> names;
  cv::Size delivers{640, 480};
  bool connect_fails = false;
  // Slow enough that a grab expecting a frame does not fail under a loaded
  // sanitizer run.
  double fps = 5.0;
  std::deque<cv::Mat> frames;  // handed out one per fetch, as they are pushed
  int connects = 0;
  int fetched = 0;
  // Frames the reader has finished with: it handed them to the source and
  // came back for the next one.
  int finished = 0;

  void Push(const cv::Mat& frame) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      frames.push_back(frame.clone());
    }
    changed.notify_all();
  }
  // Waits until the reader has taken `count` frames in all and passed each on
  // (or dropped it), so that the source already holds the last of them.
  bool WaitFetched(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return finished >= count; });
  }
};

class CFakeCamera final : public ICameraDevice {
 public:
  explicit CFakeCamera(std::shared_ptr<FakeCameraScript> script) : script_(std::move(script)) {}
  int GetDeviceCount() override {
    std::lock_guard<std::mutex> lock(script_->mutex);
    return static_cast<int>(script_->names.size());
  }
  std::optional<std::string> GetDeviceName(int index) override {
    std::lock_guard<std::mutex> lock(script_->mutex);
    if (index < 0 || index >= static_cast<int>(script_->names.size())) return std::nullopt;
    return script_->names[static_cast<std::size_t>(index)];
  }
  bool ConnectCaptureGraph(int, int, int) override {
    std::lock_guard<std::mutex> lock(script_->mutex);
    ++script_->connects;
    if (script_->connect_fails) return false;
    size_ = script_->delivers;
    return true;
  }
  cv::Size GetConnectedFrameSize() const override { return size_; }
  double GetConnectedFrameRate() const override { return script_->fps; }
  bool FetchCameraFrame(cv::Mat& frame) override {
    // Like a real device: waits a little for a frame, then reports none.
    std::unique_lock<std::mutex> lock(script_->mutex);
    // The reader asks again only after it has dealt with the frame before.
    script_->finished = script_->fetched;
    script_->changed.notify_all();
    if (!script_->changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return !script_->frames.empty(); })) return false;
    frame = script_->frames.front();
    script_->frames.pop_front();
    ++script_->fetched;
    script_->changed.notify_all();
    return true;
  }
  void CloseGraph() override { size_ = cv::Size(); }

 private:
  std::shared_ptr<FakeCameraScript> script_;
  cv::Size size_;
};

