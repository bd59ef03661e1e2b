#pragma once

#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

// Reads the frames of a video file (AVI, MP4, WMV: whatever the FFmpeg build
// of OpenCV decodes). Each frame is handed out as width x height x 3 bytes of
// 24-bit colour, blue-green-red, top row first, in a buffer that belongs to
// the object and stays valid until the next GrabFrame or the object's end.
//
// Calling order: construct, StratCapture, then the size and frame rate, then
// GrabFrame once per timer tick. When StratCapture fails nothing else of the
// object may be used.
class CClipora {
 public:
  // `convert_colour` is kept for the callers, which all pass true; frames are
  // always converted to blue-green-red.
  CClipora(const char* file_path, bool convert_colour);
  ~CClipora();
  CClipora(const CClipora&) = delete;
  CClipora& operator=(const CClipora&) = delete;

  // Opens the file and decodes its first frame. False when the file does not
  // open, has no decodable frame, or its frame rate is below 1 (a rate the
  // playback timer cannot use).
  bool StratCapture();

  int GetVideoWidth() const { return width_; }
  int GetVideoHeight() const { return height_; }
  // Whole frames per second (the file's rate rounded to the nearest whole
  // number); at least 1 after a successful StratCapture, 0 before.
  int GetFrameRate() const { return frame_rate_; }
  // The file's exact frames per second (12.5, 29.97...), at least 1 after a
  // successful StratCapture, 0 before. Frame k (0 the first) of the file
  // lies at k / GetExactFrameRate() seconds: compute it from k, never by
  // adding 1 / rate per frame, which drifts.
  double GetExactFrameRate() const { return exact_frame_rate_; }

  // On true, *frame points to the next frame. False at the end of the file,
  // on a frame that cannot be decoded, or before StratCapture succeeded.
  bool GrabFrame(char** frame);

  // Rewinds, so that the next GrabFrame returns the first frame again.
  bool reStartCapture();

 private:
  bool OpenAndReadFirst();
  // Brings a decoded frame to the announced size and layout in `frame_`.
  void StoreFrame(const cv::Mat& decoded);

  std::string path_;
  cv::VideoCapture capture_;
  cv::Mat decoded_;
  cv::Mat frame_;          // width_ x height_, CV_8UC3, continuous
  bool started_ = false;
  bool first_pending_ = false;  // frame_ holds the first frame, not yet handed out
  int width_ = 0;
  int height_ = 0;
  int frame_rate_ = 0;
  double exact_frame_rate_ = 0.0;
};
