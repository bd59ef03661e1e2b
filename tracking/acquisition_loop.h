#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "external/sightrel.h"
#include "tracking/acquisition_sources.h"

class CChannelTestMap;
class CFrameImageBuffer;
class CPlatform;
class IPromptService;
class ITrackingContext;

// What the acquisition loop shows and asks of the track events page. The
// page implements it with its widgets; every call comes on the UI thread.
class IAcquisitionView {
 public:
  virtual ~IAcquisitionView() = default;
  // The playback timer: started with its period in milliseconds, stopped.
  // Each of its ticks calls CAcquisitionLoop::Tick.
  virtual void StartPlaybackTimer(int period_ms) = 0;
  virtual void StopPlaybackTimer() = 0;
  // Empties the display window's shapes and rulers, shows the platform's
  // name, gives the display the frame size and adds every channel's ruler
  // and then its contour under the channel's name, in channel order.
  virtual void PrepareDisplay(const CPlatform& platform, int frame_width, int frame_height) = 0;
  // The display window's frame size, after a source opened.
  virtual void SetFrameSize(int width, int height) = 0;
  // Draws one frame (width x height x 3 bytes, labels already drawn in).
  virtual void ShowFrame(const unsigned char* pixels, int width, int height) = 0;
  // The state box: start and duration as "%.2f", the position as signed
  // integers; x and y both -1 empty the position.
  virtual void ShowTargetState(float start_s, float duration_s, int x, int y) = 0;
  // The text of the video source label: "摄像机" or the file's name.
  virtual void SetVideoSourceText(const std::string& text) = 0;
  // Clears "是否录像" (member and box): tests on a file never record.
  virtual void ClearRecordVideo() = 0;
  // The play, stop, start-menu and stop-menu buttons switch to their
  // playing (true) or idle (false) pictures. On false the page also empties
  // the channel options combo and the state box's time and position labels.
  virtual void ShowPlaying(bool playing) = 0;
  // Blanks the video area and the display window (playback closed).
  virtual void ClearPicture() = 0;
};

// How the loop ends tests: implemented by CChannelTestController.
class IChannelTestStopper {
 public:
  virtual ~IChannelTestStopper() = default;
  // Ends the test of a channel (its time is up): stores it, tells the page.
  virtual void StopChannelTest(int channel) = 0;
  // Ends every running test, in channel order (playback stops).
  virtual void StopAllTests() = 0;
};

// Plays the current platform's video source and runs the per-frame step of
// every test: each tick takes one frame (from the video file or from the
// camera's shared buffer), hands it to the recording while a test runs,
// detects the animals, feeds each target to the test of the channel whose
// region holds it, writes the state labels into the frame, fills the state
// box, ends the tests whose time is up and shows the frame. There is no
// worker thread: the page's timer calls Tick on the UI thread.
//
// Time is exact: frame k of a file (counted from 0 at the open) has time
// k / the file's exact frame rate, whatever the wall clock does; a camera
// frame has the steady clock's time since the camera playback started,
// read when the frame is taken.
//
// A tick that comes while a step or a stop is still running (a message box
// opened inside it runs a nested event loop) is skipped, as are ticks while
// a CPause lives, so the loop never re-enters itself.
class CAcquisitionLoop {
 public:
  using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
  // Writes a label into a frame (pixels, width, height, text, x, y).
  using LabelDrawer =
      std::function<void(unsigned char* pixels, int width, int height, const char* text, int x,
                         int y)>;

  enum class Source { None = -1, VideoFile = 0, Camera = 1 };

  static constexpr int kCameraFrameRate = 15;
  static constexpr int kCameraTimerMs = 1000 / kCameraFrameRate;  // 66
  static constexpr int kTargetCapacity = 10;
  static constexpr int kLabelOffsetPx = 5;

  static constexpr const char* kPlayCaption = "开始播放";
  static constexpr const char* kNoPlatformText = "请先完成实验平台设置!";
  static constexpr const char* kCameraCaption = "打开摄像机";
  static constexpr const char* kCameraFailedText = "打开摄像机失败";
  static constexpr const char* kVideoCaption = "打开视频";
  static constexpr const char* kVideoFailedText = "打开视频失败";
  static constexpr const char* kCameraSourceText = "摄像机";
  static constexpr const char* kImmobilityLabel = "Imobility";
  static constexpr const char* kFreezingLabel = "Freezing";

  // The map, recorder, detector, view and prompt belong to the page and
  // outlive the loop. The clock gives the camera's frame times.
  CAcquisitionLoop(ITrackingContext& context, CChannelTestMap& tests, IFrameRecorder& recorder,
                   IFrameDetector& detector, IAcquisitionView& view, IPromptService& prompt,
                   SteadyClock clock = &std::chrono::steady_clock::now);
  ~CAcquisitionLoop();
  CAcquisitionLoop(const CAcquisitionLoop&) = delete;
  CAcquisitionLoop& operator=(const CAcquisitionLoop&) = delete;

  // The camera's shared buffer; null when the program has no camera.
  void SetCamera(ICameraFrames* camera) { camera_ = camera; }
  // How files are opened; CClipora unless a test says otherwise.
  void SetVideoFileOpener(VideoFileOpener opener) { open_file_ = std::move(opener); }
  // Draws the labels; the Glyphon text function unless a test says otherwise.
  void SetLabelDrawer(LabelDrawer drawer) { draw_label_ = std::move(drawer); }
  // Who ends the tests; null: a test whose time is up keeps running.
  void SetTestStopper(IChannelTestStopper* stopper) { stopper_ = stopper; }

  // The play button: nothing while playing; without a current platform the
  // operator is told; otherwise the display is prepared and the platform's
  // source (camera or file) opened.
  void Play();
  // The stop button, also reached when a frame cannot be taken: closes the
  // playback, ends every running test and switches the buttons back.
  void StopPlay();
  // The display and the frame size for the current platform; while a source
  // plays, the frame size stays the source's.
  void PrepareDisplay();
  // Start playback. False, the loop not playing, with the operator told,
  // when the camera does not run or the file cannot be played (a frame rate
  // of 0 or less counts as unplayable).
  bool OpenCamera();
  bool OpenVideoFile(const std::string& path);
  // Ends playback without touching the tests.
  void ClosePlayback();

  // One timer tick: takes a frame of the current source and runs the step.
  // A frame that cannot be taken stops the playback.
  void Tick();
  // The per-frame step on `pixels` (frame width x height x 3 bytes, written
  // into for the labels) taken at `t` seconds.
  void ProcessFrame(unsigned char* pixels, float t);

  // Takes a playing file back to its first frame: the next tick gives frame
  // 0 at time 0, and the detector measures motion afresh from it. True for
  // any other source (nothing to do). False, with the operator told and the
  // playback stopped, when the file can no longer be read.
  bool RestartFile();

  // Takes one frame of the current source into `buffer` (which must have the
  // frame size) and shows it, without the per-frame step; a file frame taken
  // so counts in the file's time. False when no frame could be taken.
  bool TakeOneFrame(CFrameImageBuffer& buffer);

  // Ticks are skipped while one of these lives.
  class CPause {
   public:
    explicit CPause(CAcquisitionLoop& loop) : loop_(loop) { ++loop_.pause_depth_; }
    ~CPause() { --loop_.pause_depth_; }
    CPause(const CPause&) = delete;
    CPause& operator=(const CPause&) = delete;

   private:
    CAcquisitionLoop& loop_;
  };

  bool IsPlaying() const { return playing_; }
  Source GetSource() const { return source_; }
  // Whole frames per second: 25 before any open, 15 for the camera, the
  // file's rate for a file. Tests copy it into their track.
  int GetFrameRate() const { return frame_rate_; }
  int GetFrameWidth() const { return frame_width_; }
  int GetFrameHeight() const { return frame_height_; }
  // The playback timer's period: 66 ms for the camera, (int)(1000 / rate)
  // for a file (at least 1); 0 while nothing plays.
  int GetTimerPeriodMs() const { return timer_period_ms_; }
  // The time a test started now begins at: for a file the time of the next
  // frame, for the camera the clock's time since the playback started; 0
  // while nothing plays.
  float GetCurrentTime() const;

  // The channel whose state the state box shows; -1 for none.
  void SetStateBoxChannel(int channel) { state_box_channel_ = channel; }
  int GetStateBoxChannel() const { return state_box_channel_; }

  CChannelTestMap& GetTests() { return tests_; }
  IFrameRecorder& GetRecorder() { return recorder_; }
  IFrameDetector& GetDetector() { return detector_; }
  ITrackingContext& GetContext() { return context_; }

 private:
  void SetFrameSize(int width, int height);
  bool TakeFrame(unsigned char*& pixels, float& t);
  void DrawStateLabel(unsigned char* pixels, int state, int x, int y);
  void StopTest(int channel);

  ITrackingContext& context_;
  CChannelTestMap& tests_;
  IFrameRecorder& recorder_;
  IFrameDetector& detector_;
  IAcquisitionView& view_;
  IPromptService& prompt_;
  SteadyClock clock_;
  ICameraFrames* camera_ = nullptr;
  VideoFileOpener open_file_;
  LabelDrawer draw_label_;
  IChannelTestStopper* stopper_ = nullptr;

  Source source_ = Source::None;
  bool playing_ = false;
  int frame_width_ = 640;
  int frame_height_ = 480;
  int frame_rate_ = 25;
  int timer_period_ms_ = 0;
  int state_box_channel_ = -1;

  std::unique_ptr<IVideoFileReader> reader_;
  double exact_frame_rate_ = 25.0;
  long long next_frame_index_ = 0;  // of the file, counted from 0 at the open
  std::chrono::steady_clock::time_point camera_start_{};
  std::vector<unsigned char> camera_buffer_;

  SR_MouseTarget targets_[kTargetCapacity] = {};
  std::vector<int> fed_channels_;
  bool in_step_ = false;
  int pause_depth_ = 0;
};
