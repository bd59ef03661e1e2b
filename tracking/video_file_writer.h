#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

// Writes frames of width x height x 3 bytes (24-bit colour, blue-green-red,
// top row first) to an AVI file with the XVID codec, through OpenCV's FFmpeg
// backend.
//
// The encoder buffers what it writes and tells nothing of failed writes, so
// a recording that ran out of disk space is found when it is finished: Close
// reads the file's chunk structure back and counts the frames really stored.
class CVideoFileWriter {
 public:
  CVideoFileWriter(std::filesystem::path path, int width, int height, int frames_per_second);
  virtual ~CVideoFileWriter();
  CVideoFileWriter(const CVideoFileWriter&) = delete;
  CVideoFileWriter& operator=(const CVideoFileWriter&) = delete;

  // Creates the file; false when no writer could be created (codec missing,
  // folder not writable, a size or rate of 0).
  virtual bool Open();
  bool IsOpen() const { return writer_.isOpened(); }
  // Encodes one frame; nothing when not open or `pixels` is null.
  virtual void WriteFrame(const unsigned char* pixels);
  // Finishes the file. True when it holds every frame handed to WriteFrame;
  // false when frames are missing (a full disk, a failed write) or the file
  // is not a whole AVI file. True when nothing was open.
  virtual bool Close();

  const std::filesystem::path& GetPath() const { return path_; }
  int GetFramesPerSecond() const { return frames_per_second_; }
  std::int64_t GetFramesWritten() const { return frames_written_; }

  // The XVID fourcc: the characters X, V, I and D from the lowest byte up.
  static int XvidFourcc() { return cv::VideoWriter::fourcc('X', 'V', 'I', 'D'); }

  // The number of video frames an AVI file holds, counted over its chunks
  // (the first RIFF "AVI " and any OpenDML "AVIX" extensions); nullopt when
  // the file cannot be read or a chunk runs past its end. Only the chunk
  // headers are read.
  static std::optional<std::int64_t> CountStoredFrames(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
  int width_;
  int height_;
  int frames_per_second_;
  std::int64_t frames_written_ = 0;
  cv::VideoWriter writer_;
};
