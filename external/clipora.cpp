#include "external/clipora.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include <opencv2/imgproc.hpp>

CClipora::CClipora(const char* file_path, bool /*convert_colour*/) {
  // Only an existing regular file is read, by its absolute path: FFmpeg would
  // otherwise take a name such as "http:x" or "pipe:0" for a protocol.
  if (file_path == nullptr || *file_path == '\0') return;
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(file_path, error);
  if (!error && std::filesystem::is_regular_file(path, error)) path_ = path.string();
}

CClipora::~CClipora() = default;

bool CClipora::StratCapture() {
  started_ = false;
  width_ = height_ = frame_rate_ = 0;
  exact_frame_rate_ = 0.0;
  if (path_.empty() || !OpenAndReadFirst()) {
    capture_.release();
    return false;
  }
  // A file without a usable rate reports 0 or NaN; a rate below 1 would make
  // the playback timer's period 1000 / 0.
  const double fps = capture_.get(cv::CAP_PROP_FPS);
  if (!(fps >= 1.0) || !std::isfinite(fps)) {
    capture_.release();
    return false;
  }
  frame_rate_ = static_cast<int>(std::lround(fps));
  exact_frame_rate_ = fps;
  started_ = true;
  return true;
}

bool CClipora::OpenAndReadFirst() {
  capture_.release();
  if (!capture_.open(path_, cv::CAP_FFMPEG) || !capture_.read(decoded_) || decoded_.empty()) {
    return false;
  }
  if (width_ == 0) {
    width_ = decoded_.cols;
    height_ = decoded_.rows;
  }
  StoreFrame(decoded_);
  first_pending_ = true;
  return true;
}

void CClipora::StoreFrame(const cv::Mat& decoded) {
  // The callers read exactly width x height x 3 bytes; a stream that changes
  // its size or layout midway is brought back to the announced one.
  const cv::Mat* source = &decoded;
  cv::Mat converted;
  if (decoded.type() != CV_8UC3) {
    if (decoded.channels() == 1) {
      cv::cvtColor(decoded, converted, cv::COLOR_GRAY2BGR);
    } else if (decoded.channels() == 4) {
      cv::cvtColor(decoded, converted, cv::COLOR_BGRA2BGR);
    } else {
      converted = cv::Mat::zeros(height_, width_, CV_8UC3);
    }
    if (converted.depth() != CV_8U) converted.convertTo(converted, CV_8U);
    source = &converted;
  }
  frame_.create(height_, width_, CV_8UC3);
  if (source->cols == width_ && source->rows == height_) {
    source->copyTo(frame_);
  } else {
    cv::resize(*source, frame_, frame_.size());
  }
}

bool CClipora::GrabFrame(char** frame) {
  if (!started_ || frame == nullptr) return false;
  if (first_pending_) {
    first_pending_ = false;
  } else {
    if (!capture_.read(decoded_) || decoded_.empty()) return false;
    StoreFrame(decoded_);
  }
  *frame = reinterpret_cast<char*>(frame_.data);
  return true;
}

bool CClipora::reStartCapture() {
  if (!started_) return false;
  // Reopening, rather than seeking to frame 0, lands on the first frame for
  // every codec (seeking in a stream without an index may not).
  if (!OpenAndReadFirst()) {
    started_ = false;
    return false;
  }
  return true;
}
