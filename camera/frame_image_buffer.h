#pragma once

#include <cstddef>
#include <vector>

// One private copy of a video frame: width x height x 3 bytes of 24-bit
// colour, blue-green-red, top row first, zero-filled until something is
// copied in.
class CFrameImageBuffer {
 public:
  // A negative size counts as 0.
  CFrameImageBuffer(int width, int height);

  // Copies width x height x 3 bytes of `source` into the buffer and returns
  // that count. A copy larger than the buffer, a negative size or a null
  // source copies nothing and returns 0, so the buffer is never written past
  // its end.
  std::size_t CopyFrom(const void* source, int width, int height);

  unsigned char* GetPixels() { return pixels_.data(); }
  const unsigned char* GetPixels() const { return pixels_.data(); }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  std::size_t GetByteCount() const { return pixels_.size(); }

 private:
  int width_;
  int height_;
  std::vector<unsigned char> pixels_;
};
