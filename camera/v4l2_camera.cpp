#include "camera/v4l2_camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

namespace {

int Ioctl(int fd, unsigned long request, void* argument) {
  int result;
  do {
    result = ::ioctl(fd, request, argument);
  } while (result == -1 && errno == EINTR);
  return result;
}

// "video12" -> 12; none for any other name.
std::optional<int> VideoNodeNumber(const std::string& name) {
  static constexpr std::string_view kPrefix = "video";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) {
    return std::nullopt;
  }
  int number = 0;
  const char* first = name.data() + kPrefix.size();
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last || number < 0) return std::nullopt;
  return number;
}

}  // namespace

CV4l2Camera::CV4l2Camera(std::filesystem::path device_folder)
    : device_folder_(std::move(device_folder)) {}

CV4l2Camera::~CV4l2Camera() { CloseGraph(); }

std::optional<CV4l2Camera::Device> CV4l2Camera::QueryDevice(const std::filesystem::path& node,
                                                            int number) {
  // Querying does not start streaming; non-blocking so that a busy or odd
  // node never holds the caller.
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  v4l2_capability capability{};
  const bool queried = Ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
  ::close(fd);
  if (!queried) return std::nullopt;
  // device_caps describes this node; capabilities the whole physical device.
  const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                 ? capability.device_caps
                                 : capability.capabilities;
  if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0) return std::nullopt;
  const char* card = reinterpret_cast<const char*>(capability.card);
  return Device{node, number, std::string(card, strnlen(card, sizeof capability.card))};
}

int CV4l2Camera::GetDeviceCount() {
  devices_.clear();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(device_folder_, error)) {
    const auto number = VideoNodeNumber(entry.path().filename().string());
    if (!number) continue;
    if (auto device = QueryDevice(entry.path(), *number)) devices_.push_back(std::move(*device));
  }
  std::sort(devices_.begin(), devices_.end(),
            [](const Device& a, const Device& b) { return a.number < b.number; });
  return static_cast<int>(devices_.size());
}

std::optional<std::string> CV4l2Camera::GetDeviceName(int index) {
  if (index < 0 || index >= static_cast<int>(devices_.size())) return std::nullopt;
  return devices_[static_cast<std::size_t>(index)].card;
}

bool CV4l2Camera::ConnectCaptureGraph(int index, int width, int height) {
  CloseGraph();
  if (index < 0 || index >= static_cast<int>(devices_.size())) return false;
  const Device& listed = devices_[static_cast<std::size_t>(index)];
  // The node may have gone or changed since it was counted (a camera
  // unplugged and another plugged in): it must still be a capture device.
  if (!QueryDevice(listed.node, listed.number)) return false;
  if (!capture_.open(listed.node.string(), cv::CAP_V4L2)) return false;
  capture_.set(cv::CAP_PROP_FRAME_WIDTH, width);
  capture_.set(cv::CAP_PROP_FRAME_HEIGHT, height);
  // What the camera really delivers is the size of its first frame, not the
  // size asked for: a camera without that mode picks the nearest it has.
  cv::Mat first;
  if (!capture_.read(first) || first.empty()) {
    CloseGraph();
    return false;
  }
  connected_size_ = first.size();
  connected_fps_ = capture_.get(cv::CAP_PROP_FPS);
  return true;
}

bool CV4l2Camera::FetchCameraFrame(cv::Mat& frame) {
  if (!capture_.isOpened()) return false;
  cv::Mat decoded;
  if (!capture_.read(decoded) || decoded.empty()) return false;
  // The caller keeps the frame after the next read; a backend may hand out
  // its own buffer, so the frame gets pixels of its own.
  frame = decoded.clone();
  return true;
}

void CV4l2Camera::CloseGraph() {
  capture_.release();
  connected_size_ = cv::Size();
  connected_fps_ = 0.0;
}
