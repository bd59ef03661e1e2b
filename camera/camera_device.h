#pragma once

#include <optional>
#include <string>

#include <opencv2/core.hpp>

// One way of reaching capture devices (V4L2 in the program, a scripted fake in
// tests). The camera frame source drives it from two threads: the enumeration,
// ConnectCaptureGraph and CloseGraph from the thread that owns the source,
// FetchCameraFrame from the source's reader thread, never at the same time as
// ConnectCaptureGraph or CloseGraph.
class ICameraDevice {
 public:
  virtual ~ICameraDevice() = default;

  // Enumerates the capture devices again and returns how many there are.
  virtual int GetDeviceCount() = 0;
  // The name of device `index` of the last enumeration; none when it cannot
  // be read.
  virtual std::optional<std::string> GetDeviceName(int index) = 0;

  // Connects device `index` of the last enumeration, asking for frames of
  // width x height. False when the device cannot be opened or delivers no
  // frame.
  virtual bool ConnectCaptureGraph(int index, int width, int height) = 0;
  // The size of the frames as connected (0 x 0 when not connected).
  virtual cv::Size GetConnectedFrameSize() const = 0;
  // Frames per second as connected; 0 when the device does not tell.
  virtual double GetConnectedFrameRate() const = 0;

  // Waits for the next frame and stores it in `frame`, which the caller
  // passes empty and which then owns its pixels. False when no frame came
  // within the device's own time limit or the device is gone.
  virtual bool FetchCameraFrame(cv::Mat& frame) = 0;

  // Disconnects; harmless when not connected.
  virtual void CloseGraph() = 0;
};
