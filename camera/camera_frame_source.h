#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/camera_device.h"

// The program's one camera: connects a capture device, grabs its frames and
// keeps a copy of the latest grabbed frame in a shared buffer that other views
// copy out of. Frames are width x height x 3 bytes of 24-bit colour,
// blue-green-red, top row first (V4L2 through OpenCV delivers them in that
// order, so nothing is flipped).
//
// States: closed (camera index -1), connected and running, connected and
// stopped. Stop keeps the device connected, so Open of the same index resumes
// without reconnecting.
//
// While connected, a reader thread fetches frames from the device as they
// come, so that Grab, called on the UI thread, waits at most one frame time
// for a new frame instead of blocking on the device. Open, Grab, Stop, Close
// and GetCameraNames belong to the owning thread; CopyFrame may be called from
// any thread.
class CCameraFrameSource {
 public:
  // Uses the V4L2 capture devices.
  CCameraFrameSource(int width, int height);
  CCameraFrameSource(int width, int height, std::unique_ptr<ICameraDevice> device);
  ~CCameraFrameSource();
  CCameraFrameSource(const CCameraFrameSource&) = delete;
  CCameraFrameSource& operator=(const CCameraFrameSource&) = delete;

  // Connects camera `index` (of a fresh enumeration) and sets running. False
  // when there is no such camera, its name cannot be read, it cannot be
  // connected, it delivers another frame size than the configured one, or
  // it is already open and running.
  bool Open(int index);

  // Takes the newest frame the camera delivered since the last grab, waiting
  // at most one frame time for it, and copies it into the shared buffer. On
  // true *frame points to the grabbed frame, valid until the next Grab or
  // Close. False when no new frame came in time or no camera is connected.
  bool Grab(unsigned char** frame);
  // Like Grab, but takes only a frame that has already come and never waits:
  // for a timer on the UI thread, which a stalled camera must not hold up.
  bool GrabLatest(unsigned char** frame);

  // Copies the shared buffer (GetFrameBytes() bytes) into `destination` while
  // running; returns the running flag and copies nothing when stopped.
  bool CopyFrame(unsigned char* destination);

  // Clears running; the camera stays connected.
  void Stop();
  // Disconnects the camera and clears running.
  void Close();

  // The names of the cameras of a fresh enumeration, in index order; a camera
  // whose name cannot be read gives an empty entry.
  std::vector<std::string> GetCameraNames();

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  std::size_t GetFrameBytes() const { return frame_bytes_; }
  bool IsRunning() const { return running_.load(); }
  int GetCameraIndex() const { return camera_index_; }
  int GetCameraCount() const { return camera_count_; }
  // How long Grab waits for a new frame: one frame time of the connected
  // camera.
  std::chrono::milliseconds GetGrabWaitLimit() const { return grab_wait_limit_; }

 private:
  void Disconnect();
  void StartReader();
  void StopReader();
  void ReaderLoop();
  // Brings a fetched frame to the layout the program uses; false when it
  // cannot be (another size), so that it is dropped.
  bool NormaliseFrame(cv::Mat& frame) const;
  bool GrabWithin(unsigned char** frame, std::chrono::milliseconds wait);

  const int width_;
  const int height_;
  const std::size_t frame_bytes_;
  std::unique_ptr<ICameraDevice> device_;
  std::atomic<bool> running_{false};
  int camera_count_ = 0;
  int camera_index_ = -1;
  std::chrono::milliseconds grab_wait_limit_{33};

  // The shared buffer: zero-filled until the first grab, guarded by one mutex.
  std::mutex shared_mutex_;
  std::vector<unsigned char> shared_;

  // Hand-over from the reader thread: the newest fetched frame and its number.
  std::mutex slot_mutex_;
  std::condition_variable slot_changed_;
  cv::Mat latest_;
  std::uint64_t latest_number_ = 0;
  std::uint64_t taken_number_ = 0;
  bool stop_reader_ = false;
  std::thread reader_;

  cv::Mat grabbed_;  // the frame handed out by the last Grab
};
