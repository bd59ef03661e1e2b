/*
 * Plays a track's recording with optional re-testing, or redraws its stored path step by step,
 * driven by the view's timer. Play chooses the mode and sets timer_, and Tick then sends each
 * timer event to the video or the path branch. In video mode each frame goes through the detector,
 * and the targets found are fed to tests_, where StartRetest has registered the track. Stop ends
 * the timer first, then a running re-test, and Close refuses until the timer is idle.
 */
#include "tracking/replay_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include <opencv2/imgproc.hpp>

#include "base/prompt_service.h"
#include "external/clipora.h"
#include "external/glyphon.h"
#include "external/sightrel.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "tracking/replay_stepper.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"

namespace {

constexpr const char* kPlayCaption = "开始";
constexpr const char* kOpenCaption = "打开视频";
constexpr const char* kReplayCaption = "回放轨迹";
constexpr const char* kCloseCaption = "退出";

// stat follows symbolic links, so a link to a file counts as one; a folder or a missing path does
// not.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// atoi's reading: blanks, a sign, then digits; 0 when there are none. Kept
// within the int range.
int LeadingInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Capping at every digit keeps value * 10 far from overflow. The cap is one above INT_MAX so
    // that "-2147483648" still reaches INT_MIN; "99999999999" stops at 2147483648 and the final
    // clamp makes it 2147483647.
    value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL + INT_MAX);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

// Takes group and number out of the animal's name: "A-动物 12" gives group "A" and number 12.
// Without the marker the group keeps its default, and without a blank the number is read from the
// start of the name, so "A" gives 0.
ReplayAnimalInfo MakeReplayAnimalInfo(const CTrackRecord& track) {
  ReplayAnimalInfo info;
  info.track_name = track.GetTrackName();
  const std::string& mouse = track.GetMouseName();
  const std::size_t marker = mouse.find("-动物");
  if (marker != std::string::npos) info.group = mouse.substr(0, marker);
  const std::size_t blank = mouse.rfind(' ');
  info.number = LeadingInt(blank == std::string::npos ? mouse : mouse.substr(blank + 1));
  info.channel = track.GetChannelName();
  return info;
}

// tests_ takes its context from services_, not from the parameter, which has been moved from by
// then.
CReplaySession::CReplaySession(CTrackRecord& track, Services services, IReplayView& view)
    : track_(track),
      services_(std::move(services)),
      view_(view),
      frame_width_(640),
      frame_height_(480),
      tests_(services_.context) {
  // Without a current platform the 640 x 480 set above stays.
  if (const CPlatform* platform = services_.context.GetCurrentPlatform()) {
    // A stored size below 0 gives empty pictures rather than failing.
    frame_width_ = std::max(platform->VideoWidth, 0);
    frame_height_ = std::max(platform->VideoHeight, 0);
  }
}

CReplaySession::~CReplaySession() = default;

// The load's result is not checked here; ReplayPath looks for points itself before it draws.
void CReplaySession::Open() {
  services_.tracks.LoadTrackSet(track_);
  SetButtons({});
}

void CReplaySession::Play() {
  if (mode_ == kPlayRecording) {
    PlayRecording();
  } else {
    ReplayPath();
  }
}

void CReplaySession::PlayRecording() {
  if (track_.VideoRecord == 0) return Warn(kPlayCaption, kNoRecordingText);
  const std::string& path = track_.GetVideoRecordFileName();
  if (!IsRegularFile(path)) return Warn(kPlayCaption, kRecordingMovedText);

  // Both refusals above leave a running playback alone; from here on the old one is ended, and a
  // failed open leaves the session idle.
  KillTimer();
  video_.reset();
  auto video = std::make_unique<CClipora>(path.c_str(), true);
  // Frames are read with the platform's frame size and timed by the file's
  // rate: a recording of another size, or without a usable rate, cannot be
  // played or re-tested.
  const bool usable = video->StratCapture() && video->GetVideoWidth() == frame_width_ &&
                      video->GetVideoHeight() == frame_height_ && video->GetFrameRate() > 0 &&
                      video->GetExactFrameRate() > 0;
  if (!usable) return Warn(kOpenCaption, kOpenFailedText);

  video_ = std::move(video);
  exact_frame_rate_ = video_->GetExactFrameRate();
  frame_index_ = 0;
  video_time_ = 0;
  timer_ = kPlaying;
  // The timer only paces the display: at 25 frames a second it fires every 40 ms. Test times come
  // from the frame index instead, so late ticks slow the picture without changing results.
  view_.StartTimer(1000 / video_->GetFrameRate());
  SetButtons({.play = false, .stop = true, .start_test = true, .stop_test = false});
}

void CReplaySession::ReplayPath() {
  const CTrackPointArray* points = track_.GetPointSet();
  if (points == nullptr || points->GetCount() == 0) return Warn(kReplayCaption, kNoPathText);

  DrawTrackPicture();
  canvas_.create(frame_height_, frame_width_, CV_8UC3);
  // The canvas is wiped once per replay, because each tick adds its drawings to what is already
  // there.
  canvas_.setTo(cv::Scalar(255, 255, 255));
  path_ = BuildTrackPolyline(points);
  replay_position_ = 0;
  timer_ = kReplaying;
  view_.StartTimer(kReplayTickMs);
  SetButtons({.play = false, .stop = true, .start_test = false, .stop_test = false});
}

void CReplaySession::Stop() {
  // The timer goes first: StopRetest offers a new re-test while timer_ is still kPlaying.
  KillTimer();
  StopRetest();
  SetButtons({.play = true, .stop = false, .start_test = false, .stop_test = false});
  // Drawn after StopRetest, which may have loaded a new path into the track.
  DrawTrackPicture();
  view_.ShowImage(track_picture_);
}

void CReplaySession::KillTimer() {
  if (timer_ == kIdle) return;
  view_.StopTimer();
  // Only playback holds an open recording; a path replay has none to release.
  if (timer_ == kPlaying) video_.reset();
  timer_ = kIdle;
}

void CReplaySession::StartRetest() {
  const int channel = ChannelIndex();
  if (channel < 0) return;
  CTrackAnalyzer* analyser = services_.tracks.FindAnalyzer(track_.GetTrackName());
  if (analyser == nullptr) return;
  // The current video time becomes the test's start: pressed at frame 250 of a 25 fps recording,
  // the test starts at 10 s. A second start while one runs is refused by Insert, and the buttons
  // stay as they are.
  if (!tests_.Insert(channel, &track_, analyser, video_time_)) return;
  ReplayButtons buttons = buttons_;
  buttons.start_test = false;
  buttons.stop_test = true;
  SetButtons(buttons);
}

// Can be called with no re-test running: Remove then returns false and only the buttons are
// updated. A re-test without points takes the same way, so it is neither stored nor announced.
void CReplaySession::StopRetest() {
  const int channel = ChannelIndex();
  CTrackRecord* track = nullptr;
  CTrackAnalyzer* analyser = nullptr;
  if (channel >= 0 && tests_.Remove(channel, track, analyser)) {
    const bool stored = services_.tracks.SaveTrack(*track);
    // Storing empties the point set; read the new path back so the picture
    // and a later replay show the re-test, not the test before it.
    if (stored) services_.tracks.LoadTrackSet(*track);
    if (services_.retest_stopped) services_.retest_stopped(*track, stored);
  }
  ReplayButtons buttons = buttons_;
  // A re-test that ends at its end time leaves the video playing, so another may be started; after
  // KillTimer this is false.
  buttons.start_test = timer_ == kPlaying;
  buttons.stop_test = false;
  SetButtons(buttons);
}

void CReplaySession::Tick() {
  // A handler that runs an event loop during a tick, such as a message box, can let the next timer
  // event in; that one is dropped. Done clears the flag on every way out, exceptions included.
  if (in_tick_) return;
  in_tick_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{in_tick_};
  if (timer_ == kReplaying) {
    ReplayTickOnce();
  } else if (timer_ == kPlaying) {
    VideoTick();
  }
}

void CReplaySession::ReplayTickOnce() {
  const ReplayTickResult tick =
      ReplayTick(path_, replay_position_, [this](int x, int y) { return IsOutside(x, y); });
  DrawReplayTick(canvas_, tick.drawings);
  replay_position_ = tick.position;
  view_.ShowImage(canvas_);
  if (tick.finished) Stop();
}

void CReplaySession::VideoTick() {
  char* pixels = nullptr;
  // A frame that cannot be read, as at the end of the recording, ends playback like the stop
  // command.
  if (!video_ || !video_->GrabFrame(&pixels) || pixels == nullptr) return Stop();
  DetectAndFeed(pixels);
  // A callback made while feeding may have stopped playback, and the frame clock then must not
  // advance.
  if (timer_ != kPlaying) return;
  // Counted after the feed, so the first frame is analysed at time 0.
  ++frame_index_;
  // Frame k lies at k / rate: computed from k, so long recordings don't drift.
  video_time_ = static_cast<float>(static_cast<double>(frame_index_) / exact_frame_rate_);
}

void CReplaySession::DetectAndFeed(char* pixels) {
  // The matrix wraps the frame's own buffer without copying, so circles and labels land in the
  // picture shown below. It expects exactly width * height * 3 bytes, which is why PlayRecording
  // insists on the platform's frame size.
  cv::Mat frame(frame_height_, frame_width_, CV_8UC3, pixels);
  CSightrel* detector = services_.detector;
  if (detector != nullptr) {
    SR_MouseTarget targets[CSightrel::kMaxTargets];
    // Detection runs before anything is drawn, so the marks don't disturb it.
    const int found = detector->Sightrel(reinterpret_cast<const unsigned char*>(pixels),
                                         frame_width_, frame_height_, targets,
                                         CSightrel::kMaxTargets);
    const int retest_channel = ChannelIndex();
    bool fed = false;
    for (int i = 0; i < found; ++i) {
      const SR_MouseTarget& target = targets[i];
      SChannelFeedResult result;
      const int r = tests_.FeedTarget(video_time_, target.area_change, target.x, target.y, result);
      cv::circle(frame, cv::Point(target.x, target.y), 2, cv::Scalar(0, 0, 255), cv::FILLED);
      // Targets on other channels don't count. A point past the end time does, which keeps the
      // check after the loop from stopping the re-test again.
      if (r >= 0 && result.channel == retest_channel) fed = true;
      if (r == 1) {
        // Past the test's end time: the point stays in the track, and the
        // re-test ends as a live test does.
        StopRetest();
      } else if (r == 0) {
        // The lowest bit wins: state 3 is labelled "Immobility".
        const char* label = (result.state & 1)   ? "Immobility"
                            : (result.state & 2) ? "Freezing"
                                                 : nullptr;
        if (label) {
          GlyphonDrawTextInFrame(pixels, frame_width_, frame_height_, label, target.x + 5,
                                 target.y + 5, 2, 15.0f, 0.1f, 10.0f);
        }
        view_.ShowTargetState(result.track_start_time, result.last_sample_time, target.x,
                              target.y);
      }
    }
    // A re-test whose animal is not found still ends at its end time.
    if (!fed && retest_channel >= 0) {
      const CTrackRecord* track = tests_.FindTrack(retest_channel);
      const CTrackAnalyzer* analyser = tests_.FindAnalyzer(retest_channel);
      // In plain playback no test is registered, both lookups give null and nothing is stopped.
      if (track && analyser && analyser->IsTimeUp(*track, video_time_)) StopRetest();
    }
  }
  view_.ShowImage(frame);
}

void CReplaySession::DrawTrackPicture() {
  if (track_picture_.rows != frame_height_ || track_picture_.cols != frame_width_ ||
      track_picture_.type() != CV_8UC3) {
    track_picture_.create(frame_height_, frame_width_, CV_8UC3);
    track_picture_.setTo(cv::Scalar(255, 255, 255));
  }
  DrawTrajectory(track_, track_picture_, services_.context.GetCurrentPlatform());
}

const CPlatform* CReplaySession::GetPlatform() const {
  return services_.context.GetCurrentPlatform();
}

// The track knows its channel by name while tests_ is keyed by index, so the name is looked up at
// each call; the first match counts.
int CReplaySession::ChannelIndex() const {
  const CPlatform* platform = services_.context.GetCurrentPlatform();
  if (platform == nullptr) return -1;
  for (int i = 0; i < platform->GetChannelCount(); ++i) {
    std::string name;
    if (platform->GetChannelName(i, name) && name == track_.GetChannelName()) return i;
  }
  return -1;
}

bool CReplaySession::IsOutside(int x, int y) const {
  return IsPointOutsideChannel(x, y, services_.context.GetCurrentPlatform(),
                               track_.GetChannelName());
}

// False means the session stays open because a timer still runs. Otherwise the points loaded by
// Open are released.
bool CReplaySession::Close() {
  if (timer_ != kIdle) {
    Warn(kCloseCaption, kBusyText);
    return false;
  }
  track_.ClearTrackSet();
  return true;
}

void CReplaySession::SetButtons(ReplayButtons buttons) {
  // Kept so that starting or stopping a re-test can change its two buttons and leave play and stop
  // as they were.
  buttons_ = buttons;
  view_.SetButtons(buttons_);
}

void CReplaySession::Warn(const char* caption, const char* text) {
  services_.prompt.ShowMessage(caption, text, PromptIcon::Warning);
}
