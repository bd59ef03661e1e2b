/*
 * Runs one capture device through a reader thread and passes its frames to the owning thread
 * through a one-frame slot. ReaderLoop fetches, normalises and publishes a frame, raising
 * latest_number_; GrabWithin takes it when that number differs from taken_number_, then copies its
 * pixels into the shared buffer that CopyFrame reads. One mutex guards the slot and another the
 * shared buffer, so a slow copy out does not hold up the reader. The reader runs only between a
 * successful Open and Disconnect, and is joined before the device is closed.
 */
#include "camera/camera_frame_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "camera/v4l2_camera.h"

namespace {
// Used as the frame time when the camera does not tell its rate.
constexpr double kAssumedFrameRate = 30.0;
// A device that fails at once (unplugged) is asked again after this pause
// rather than in a busy loop.
constexpr std::chrono::milliseconds kRetryPause{10};

// Negative sizes count as 0, and widening before the product keeps it out of int arithmetic; 640 x
// 480 gives 921600 bytes.
std::size_t FrameBytes(int width, int height) {
  return static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)) *
         3;
}
}  // namespace

CCameraFrameSource::CCameraFrameSource(int width, int height)
    : CCameraFrameSource(width, height, std::make_unique<CV4l2Camera>()) {}

CCameraFrameSource::CCameraFrameSource(int width, int height, std::unique_ptr<ICameraDevice> device)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      frame_bytes_(FrameBytes(width, height)),
      device_(std::move(device)),
      shared_(frame_bytes_, 0) {}

CCameraFrameSource::~CCameraFrameSource() { Close(); }

bool CCameraFrameSource::Open(int index) {
  camera_count_ = device_ ? device_->GetDeviceCount() : 0;
  // An index out of range returns before Disconnect, so a camera already connected stays as it
  // was.
  if (index < 0 || index >= camera_count_) return false;
  if (index == camera_index_) {
    if (running_) return false;
    running_ = true;
    return true;
  }
  // From here the previous camera is gone, even if connecting the new one fails.
  Disconnect();
  // A camera that is counted but whose name cannot be read is not connected.
  if (!device_->GetDeviceName(index).has_value() ||
      !device_->ConnectCaptureGraph(index, width_, height_) ||
      device_->GetConnectedFrameSize() != cv::Size(width_, height_)) {
    device_->CloseGraph();
    return false;
  }
  const double fps = device_->GetConnectedFrameRate();
  const double rate = (std::isfinite(fps) && fps >= 1.0 && fps <= 1000.0) ? fps : kAssumedFrameRate;
  // Rounded up so that the wait is never shorter than a frame time: 30 fps gives 33.3, so 34 ms.
  grab_wait_limit_ = std::chrono::milliseconds(static_cast<int>(std::ceil(1000.0 / rate)));
  camera_index_ = index;
  StartReader();
  running_ = true;
  return true;
}

bool CCameraFrameSource::Grab(unsigned char** frame) { return GrabWithin(frame, grab_wait_limit_); }

bool CCameraFrameSource::GrabLatest(unsigned char** frame) {
  return GrabWithin(frame, std::chrono::milliseconds(0));
}

bool CCameraFrameSource::GrabWithin(unsigned char** frame, std::chrono::milliseconds wait) {
  if (frame == nullptr || camera_index_ < 0) return false;
  {
    std::unique_lock<std::mutex> lock(slot_mutex_);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The predicate is tested before any waiting, so a wait of 0 still takes a frame that is
    // already in the slot.
    if (!slot_changed_.wait_until(lock, deadline, [this] { return latest_number_ != taken_number_; })) {
      return false;
    }
    // Frames overwritten in the slot are skipped: with 5 taken and 8 the latest, 6 and 7 are never
    // handed out.
    taken_number_ = latest_number_;
    grabbed_ = std::move(latest_);
    latest_.release();
  }
  {
    std::lock_guard<std::mutex> lock(shared_mutex_);
    std::memcpy(shared_.data(), grabbed_.data, frame_bytes_);
  }
  *frame = grabbed_.data;
  return true;
}

bool CCameraFrameSource::CopyFrame(unsigned char* destination) {
  if (!running_ || destination == nullptr) return false;
  std::lock_guard<std::mutex> lock(shared_mutex_);
  std::memcpy(destination, shared_.data(), frame_bytes_);
  return true;
}

void CCameraFrameSource::Stop() { running_ = false; }

void CCameraFrameSource::Close() {
  Disconnect();
  grabbed_.release();
}

void CCameraFrameSource::Disconnect() {
  // The reader must be joined first, because it calls into the device that CloseGraph shuts.
  StopReader();
  if (device_) device_->CloseGraph();
  running_ = false;
  camera_index_ = -1;
}

std::vector<std::string> CCameraFrameSource::GetCameraNames() {
  std::vector<std::string> names;
  camera_count_ = device_ ? device_->GetDeviceCount() : 0;
  for (int i = 0; i < camera_count_; ++i) names.push_back(device_->GetDeviceName(i).value_or(""));
  return names;
}

void CCameraFrameSource::StartReader() {
  {
    std::lock_guard<std::mutex> lock(slot_mutex_);
    stop_reader_ = false;
    latest_.release();
    // Equal numbers mean an empty slot, so the first grab waits for a frame from this connection.
    taken_number_ = latest_number_;
  }
  reader_ = std::thread([this] { ReaderLoop(); });
}

void CCameraFrameSource::StopReader() {
  if (!reader_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(slot_mutex_);
    stop_reader_ = true;
  }
  slot_changed_.notify_all();
  // The reader notices at its next frame or at the device's own time limit.
  reader_.join();
  std::lock_guard<std::mutex> lock(slot_mutex_);
  latest_.release();
  taken_number_ = latest_number_;
}

void CCameraFrameSource::ReaderLoop() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(slot_mutex_);
      if (stop_reader_) return;
    }
    cv::Mat frame;  // fresh every time: the previous one may still be handed out
    if (!device_->FetchCameraFrame(frame) || !NormaliseFrame(frame)) {
      std::unique_lock<std::mutex> lock(slot_mutex_);
      // Waiting on the condition instead of sleeping lets StopReader cut the pause short.
      slot_changed_.wait_for(lock, kRetryPause, [this] { return stop_reader_; });
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(slot_mutex_);
      latest_ = std::move(frame);
      ++latest_number_;
    }
    slot_changed_.notify_all();
  }
}

bool CCameraFrameSource::NormaliseFrame(cv::Mat& frame) const {
  if (frame.empty() || frame.cols != width_ || frame.rows != height_ || frame.depth() != CV_8U) {
    return false;
  }
  if (frame.channels() == 1) {
    cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
  } else if (frame.channels() == 4) {
    cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
  } else if (frame.channels() != 3) {
    return false;
  }
  // GrabWithin copies frame_bytes_ in one memcpy, which needs rows without padding between them.
  if (!frame.isContinuous()) frame = frame.clone();
  return true;
}
