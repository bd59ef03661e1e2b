#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "camera/camera_device.h"

// Capture devices through V4L2: every /dev/videoN node whose driver reports
// video capture with streaming (a USB camera also creates metadata nodes,
// which are left out), in the order of N. The name of a device is its V4L2
// card name (VIDIOC_QUERYCAP). Frames come through OpenCV's V4L2 backend,
// converted to blue-green-red, top row first.
class CV4l2Camera final : public ICameraDevice {
 public:
  // `device_folder` is where the video nodes are looked for.
  explicit CV4l2Camera(std::filesystem::path device_folder = "/dev");
  ~CV4l2Camera() override;

  int GetDeviceCount() override;
  std::optional<std::string> GetDeviceName(int index) override;
  bool ConnectCaptureGraph(int index, int width, int height) override;
  cv::Size GetConnectedFrameSize() const override { return connected_size_; }
  double GetConnectedFrameRate() const override { return connected_fps_; }
  bool FetchCameraFrame(cv::Mat& frame) override;
  void CloseGraph() override;

  struct Device {
    std::filesystem::path node;
    int number = 0;
    std::string card;
  };
  // Queries one node; none when it is not a V4L2 video capture device.
  static std::optional<Device> QueryDevice(const std::filesystem::path& node, int number);

 private:
  std::filesystem::path device_folder_;
  std::vector<Device> devices_;
  cv::VideoCapture capture_;
  cv::Size connected_size_;
  double connected_fps_ = 0.0;
};
