#pragma once

#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "tracking/channel_test_map.h"
#include "tracking/trajectory_drawing.h"

class CClipora;
class CPlatform;
class CSightrel;
class CTrackManager;
class CTrackRecord;
class IPromptService;
class ITrackingContext;

// The buttons of the replay dialog that change with its state.
struct ReplayButtons {
  bool play = true;        // "播放"
  bool stop = false;       // "停止"
  bool start_test = false; // "开始测试"
  bool stop_test = false;  // "停止测试"
  friend bool operator==(const ReplayButtons&, const ReplayButtons&) = default;
};

// What the replay dialog shows; the session tells it.
class IReplayView {
 public:
  virtual ~IReplayView() = default;
  // A picture of the session's frame size, 24-bit blue-green-red.
  virtual void ShowImage(const cv::Mat& picture) = 0;
  // The last analysed point of the re-test: the track's start time and the
  // analyser's last sample time (seconds), and the point.
  virtual void ShowTargetState(float start_time, float sample_time, int x, int y) = 0;
  // The one timer of the dialog: started with a period, or stopped.
  virtual void StartTimer(int period_ms) = 0;
  virtual void StopTimer() = 0;
  virtual void SetButtons(const ReplayButtons& buttons) = 0;
};

// The animal facts the dialog lists.
struct ReplayAnimalInfo {
  std::string track_name;
  std::string group;   // the animal's name before "-动物"; empty without it
  int number = 0;      // the number after the last blank of the animal's name
  std::string channel;
};
ReplayAnimalInfo MakeReplayAnimalInfo(const CTrackRecord& track);

// The replay of one tested track: either the animation of its stored path,
// or its recording played through the detector, on which the track can be
// tested again. A re-test runs on the session's own running-tests map
// exactly as a live test does, stops by itself at the test's end time, and
// stores the track through the track manager when it stops.
//
// States: idle, replaying the path, playing the recording. The timer of the
// dialog drives Tick(). UI thread only.
class CReplaySession {
 public:
  enum Mode { kReplayPath = 0, kPlayRecording = 1 };
  enum TimerState { kIdle = -1, kReplaying = 0, kPlaying = 1 };

  struct Services {
    ITrackingContext& context;  // current platform and plans
    CTrackManager& tracks;
    IPromptService& prompt;
    CSightrel* detector = nullptr;  // none: the recording plays without detection
    // After a re-test stopped with points: stored tells whether the track
    // manager stored it.
    std::function<void(CTrackRecord& track, bool stored)> retest_stopped;
  };

  static constexpr const char* kNoRecordingText = "该轨迹事件未录像";
  static constexpr const char* kRecordingMovedText = "录像文件已经移动,不在原目录下";
  static constexpr const char* kOpenFailedText = "打开视频失败";
  static constexpr const char* kNoPathText =
      "动物运动轨迹记录不存在,原因可能是该未进行该轨迹事件的测试或测试后记录未保存!";
  static constexpr const char* kBusyText = "正在回放轨迹或播放录像,请停止后再退出";

  // The frame size is the current platform's (640 x 480 without one).
  CReplaySession(CTrackRecord& track, Services services, IReplayView& view);
  ~CReplaySession();
  CReplaySession(const CReplaySession&) = delete;
  CReplaySession& operator=(const CReplaySession&) = delete;

  // Reads the track's stored point set back and shows the buttons.
  void Open();

  void SetMode(Mode mode) { mode_ = mode; }
  Mode GetMode() const { return mode_; }

  // "播放": replays the path or opens the recording, by the mode.
  void Play();
  // "停止": ends the timer and a running re-test, and shows the track
  // picture.
  void Stop();
  // "开始测试": starts a re-test at the current video time.
  void StartRetest();
  // "停止测试": stops the re-test and stores it.
  void StopRetest();
  // One timer tick of the running timer. A tick that comes while the last
  // one still runs (a message box opened inside it runs its own event loop)
  // is skipped, so the recording is never read or closed under the frame
  // being worked on.
  void Tick();
  // Closing the dialog: refused while a timer runs (told to the operator);
  // otherwise the track's point set in memory is emptied. True when the
  // dialog may close.
  bool Close();

  TimerState GetTimerState() const { return timer_; }
  bool IsRetestRunning() const { return !tests_.IsEmpty(); }
  float GetVideoTime() const { return video_time_; }
  int GetReplayPosition() const { return replay_position_; }
  const ReplayButtons& GetButtons() const { return buttons_; }
  const cv::Mat& GetTrackPicture() const { return track_picture_; }
  const cv::Mat& GetCanvas() const { return canvas_; }
  // The current platform, whose channels the replay is drawn over.
  const CPlatform* GetPlatform() const;
  int GetFrameWidth() const { return frame_width_; }
  int GetFrameHeight() const { return frame_height_; }

 private:
  void PlayRecording();
  void ReplayPath();
  void KillTimer();
  void ReplayTickOnce();
  void VideoTick();
  void DetectAndFeed(char* pixels);
  void DrawTrackPicture();
  int ChannelIndex() const;
  bool IsOutside(int x, int y) const;
  void SetButtons(ReplayButtons buttons);
  void Warn(const char* caption, const char* text);

  CTrackRecord& track_;
  Services services_;
  IReplayView& view_;
  Mode mode_ = kReplayPath;
  TimerState timer_ = kIdle;
  int frame_width_;
  int frame_height_;
  cv::Mat track_picture_;
  cv::Mat canvas_;
  CDrawingPolyline path_;
  int replay_position_ = 0;
  std::unique_ptr<CClipora> video_;
  CChannelTestMap tests_;
  double exact_frame_rate_ = 0;
  long long frame_index_ = 0;  // of the next frame of the recording
  float video_time_ = 0;       // seconds since the recording began playing
  ReplayButtons buttons_;
  bool in_tick_ = false;
};
