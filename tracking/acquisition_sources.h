#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "tracking/video_recorder.h"

class CCameraFrameSource;
class CClipora;
class CSightrel;
class CTrackRecord;
struct SR_MouseTarget;

// What the acquisition loop and the channel tests use of the world around
// them, each behind a small interface so that tests hand in fakes and the
// program the real objects (the adapters below).

// The camera as the track events page sees it: the shared buffer that the
// platform view's camera keeps filled. The page never opens the camera.
class ICameraFrames {
 public:
  virtual ~ICameraFrames() = default;
  virtual bool IsRunning() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // Copies the latest frame (width x height x 3 bytes) into `destination`;
  // false, copying nothing, when the camera no longer runs.
  virtual bool CopyFrame(unsigned char* destination) = 0;
};

// One open video file.
class IVideoFileReader {
 public:
  virtual ~IVideoFileReader() = default;
  // False when the file cannot be played.
  virtual bool StratCapture() = 0;
  virtual int GetVideoWidth() const = 0;
  virtual int GetVideoHeight() const = 0;
  // Whole frames per second: what a track stores and the timer uses.
  virtual int GetFrameRate() const = 0;
  // The file's own rate, which gives every frame its exact time.
  virtual double GetExactFrameRate() const = 0;
  // On true *frame points to the next frame (width x height x 3 bytes),
  // valid until the next call; false at the end of the file.
  virtual bool GrabFrame(unsigned char** frame) = 0;
  // Goes back to the start: the next GrabFrame gives the first frame. False
  // when the file can no longer be read (no frame comes after that).
  virtual bool Restart() = 0;
};

// Makes the reader of a file (not yet started).
using VideoFileOpener = std::function<std::unique_ptr<IVideoFileReader>(const std::string& path)>;

// The detector of the track events page (the program's second detector).
class IFrameDetector {
 public:
  virtual ~IFrameDetector() = default;
  // False while no detector exists (no platform was made current yet).
  virtual bool IsReady() const = 0;
  // Writes at most `capacity` targets; returns how many.
  virtual int Detect(const unsigned char* frame, int width, int height, SR_MouseTarget* targets,
                     int capacity) = 0;
  virtual void ResampleBackground(const std::string& channel_name, const unsigned char* frame,
                                  std::size_t frame_bytes) = 0;
  // The frames that come next (of width x height) do not follow the ones
  // before: playback went back to the start. What changed since the last
  // frame is then measured afresh, from 0.
  virtual void StartOver(int width, int height) = 0;
};

// The video recording of the running camera tests.
class IFrameRecorder {
 public:
  virtual ~IFrameRecorder() = default;
  // False when the recording could not be created (the track is then not
  // recorded).
  virtual bool AddTrack(CTrackRecord* track, const VideoRecordingSetup& setup) = 0;
  virtual void WriteFrame(const unsigned char* pixels, float t) = 0;
  virtual void TrackStopped(CTrackRecord* track) = 0;
};

// ---- The program's objects behind those interfaces ----

class CCameraSourceFrames final : public ICameraFrames {
 public:
  explicit CCameraSourceFrames(CCameraFrameSource& source) : source_(source) {}
  bool IsRunning() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  bool CopyFrame(unsigned char* destination) override;

 private:
  CCameraFrameSource& source_;
};

class CCliporaReader final : public IVideoFileReader {
 public:
  explicit CCliporaReader(const std::string& path);
  ~CCliporaReader() override;
  bool StratCapture() override;
  int GetVideoWidth() const override;
  int GetVideoHeight() const override;
  int GetFrameRate() const override;
  double GetExactFrameRate() const override;
  bool GrabFrame(unsigned char** frame) override;
  bool Restart() override;

 private:
  std::unique_ptr<CClipora> clip_;
};

// Readers on CClipora: the program's VideoFileOpener.
std::unique_ptr<IVideoFileReader> OpenCliporaReader(const std::string& path);

// The detector the provider names at each call (the program's second
// detector is replaced whenever a platform becomes current).
class CSightrelDetector final : public IFrameDetector {
 public:
  explicit CSightrelDetector(std::function<CSightrel*()> current) : current_(std::move(current)) {}
  bool IsReady() const override;
  int Detect(const unsigned char* frame, int width, int height, SR_MouseTarget* targets,
             int capacity) override;
  void ResampleBackground(const std::string& channel_name, const unsigned char* frame,
                          std::size_t frame_bytes) override;
  void StartOver(int width, int height) override;

 private:
  std::function<CSightrel*()> current_;
};

class CVideoRecorderFrames final : public IFrameRecorder {
 public:
  explicit CVideoRecorderFrames(CVideoRecorder& recorder) : recorder_(recorder) {}
  bool AddTrack(CTrackRecord* track, const VideoRecordingSetup& setup) override {
    return recorder_.AddTrack(track, setup);
  }
  void WriteFrame(const unsigned char* pixels, float t) override { recorder_.WriteFrame(pixels, t); }
  void TrackStopped(CTrackRecord* track) override { recorder_.TrackStopped(track); }

 private:
  CVideoRecorder& recorder_;
};
