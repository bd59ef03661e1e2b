#pragma once

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

// Writes frames of width x height x 3 bytes (24-bit colour, blue-green-red,
// top row first) to an AVI file with the XVID codec, through OpenCV's FFmpeg
// backend.
class CVideoFileWriter {
 public:
  CVideoFileWriter(std::filesystem::path path, int width, int height, int frames_per_second);
  ~CVideoFileWriter();
  CVideoFileWriter(const CVideoFileWriter&) = delete;
  CVideoFileWriter& operator=(const CVideoFileWriter&) = delete;

  // Creates the file; false when no writer could be created (codec missing,
  // folder not writable, a size or rate of 0).
  bool Open();
  bool IsOpen() const { return writer_.isOpened(); }
  // Encodes one frame; nothing when not open or `pixels` is null.
  void WriteFrame(const unsigned char* pixels);
  // Finishes the file. Harmless when not open.
  void Close();

  const std::filesystem::path& GetPath() const { return path_; }
  int GetFramesPerSecond() const { return frames_per_second_; }

  // The XVID fourcc: the characters X, V, I and D from the lowest byte up.
  static int XvidFourcc() { return cv::VideoWriter::fourcc('X', 'V', 'I', 'D'); }

 private:
  std::filesystem::path path_;
  int width_;
  int height_;
  int frames_per_second_;
  cv::VideoWriter writer_;
};
