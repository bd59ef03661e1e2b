#include "tracking/video_file_writer.h"

#include <utility>

CVideoFileWriter::CVideoFileWriter(std::filesystem::path path, int width, int height,
                                   int frames_per_second)
    : path_(std::move(path)), width_(width), height_(height), frames_per_second_(frames_per_second) {}

CVideoFileWriter::~CVideoFileWriter() { Close(); }

bool CVideoFileWriter::Open() {
  if (width_ <= 0 || height_ <= 0 || frames_per_second_ <= 0 || path_.empty()) return false;
  return writer_.open(path_.string(), cv::CAP_FFMPEG, XvidFourcc(),
                      static_cast<double>(frames_per_second_), cv::Size(width_, height_),
                      /*isColor=*/true);
}

void CVideoFileWriter::WriteFrame(const unsigned char* pixels) {
  if (pixels == nullptr || !writer_.isOpened()) return;
  // A header over the caller's pixels: nothing is copied before encoding.
  const cv::Mat frame(height_, width_, CV_8UC3, const_cast<unsigned char*>(pixels));
  writer_.write(frame);
}

void CVideoFileWriter::Close() {
  if (writer_.isOpened()) writer_.release();
}
