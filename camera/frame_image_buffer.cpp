#include "camera/frame_image_buffer.h"

#include <algorithm>
#include <cstring>

CFrameImageBuffer::CFrameImageBuffer(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3, 0) {}

std::size_t CFrameImageBuffer::CopyFrom(const void* source, int width, int height) {
  if (source == nullptr || width < 0 || height < 0) return 0;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  if (bytes > pixels_.size()) return 0;
  std::memcpy(pixels_.data(), source, bytes);
  return bytes;
}
