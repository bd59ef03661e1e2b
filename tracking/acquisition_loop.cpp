/*
 * Moves frames from one source at a time, a camera or a video file, through detection to the
 * channel tests and the view. Play opens the source and starts the view's timer; each Tick then
 * takes a frame with its time, and ProcessFrame records it, detects targets, feeds the tests and
 * shows the picture. File times come from the frame index and camera times from the clock, and the
 * tests' ends are judged by them. Reopening, the end of a source and StopPlay share ClosePlayback,
 * which resets timer, reader and playing state together.
 */
#include "tracking/acquisition_loop.h"

#include <algorithm>
#include <cmath>

#include "base/prompt_service.h"
#include "base/track_point.h"
#include "camera/frame_image_buffer.h"
#include "external/glyphon.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "tracking/channel_test_map.h"
#include "tracking/track_analyzer.h"
#include "tracking/tracking_context.h"

namespace {

// The label's stroke, letter height, spacing and cell width; the label is
// kept inside the frame, also beside an animal at its edge.
void DrawWithGlyphon(unsigned char* pixels, int width, int height, const char* text, int x,
                     int y) {
  GlyphonDrawTextInFrame(pixels, width, height, text, x, y, 2, 15.0f, 0.1f, 10.0f);
}

// The file name of a path; stored paths may still use backslashes.
std::string FileNameOf(const std::string& path) {
  // Accepts either separator: "video\\a/b.avi" gives "b.avi", and a path without one is returned
  // whole.
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Clears a flag when the scope ends, however it ends.
class CFlagScope {
 public:
  // Scopes on the same flag must not nest, since the inner one would clear it too early; Tick
  // tests the flag before making one.
  explicit CFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~CFlagScope() { flag_ = false; }
  CFlagScope(const CFlagScope&) = delete;
  CFlagScope& operator=(const CFlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

CAcquisitionLoop::CAcquisitionLoop(ITrackingContext& context, CChannelTestMap& tests,
                                   IFrameRecorder& recorder, IFrameDetector& detector,
                                   IAcquisitionView& view, IPromptService& prompt,
                                   SteadyClock clock)
    : context_(context),
      tests_(tests),
      recorder_(recorder),
      detector_(detector),
      view_(view),
      prompt_(prompt),
      clock_(std::move(clock)),
      open_file_(&OpenCliporaReader),
      draw_label_(&DrawWithGlyphon) {}

CAcquisitionLoop::~CAcquisitionLoop() = default;

void CAcquisitionLoop::Play() {
  if (playing_) return;
  CPlatform* platform = context_.GetCurrentPlatform();
  if (platform == nullptr) {
    prompt_.ShowMessage(kPlayCaption, kNoPlatformText, PromptIcon::Warning);
    return;
  }
  // Uses the platform's size, so the view is prepared even if opening fails; a source that opens
  // replaces it with its own size.
  PrepareDisplay();
  if (platform->VideoSourceType == 0) {
    OpenCamera();
    view_.SetVideoSourceText(kCameraSourceText);
  } else {
    const std::string path = platform->VideoFilePath;
    OpenVideoFile(path);
    view_.SetVideoSourceText(FileNameOf(path));
  }
}

void CAcquisitionLoop::PrepareDisplay() {
  const CPlatform* platform = context_.GetCurrentPlatform();
  if (platform == nullptr) return;
  // While a source plays its frames keep their size, whatever platform an
  // experiment opened meanwhile brings.
  if (source_ == Source::None) SetFrameSize(platform->VideoWidth, platform->VideoHeight);
  view_.PrepareDisplay(*platform, frame_width_, frame_height_);
}

void CAcquisitionLoop::SetFrameSize(int width, int height) {
  frame_width_ = std::max(width, 0);
  frame_height_ = std::max(height, 0);
}

bool CAcquisitionLoop::OpenCamera() {
  // The earlier source is closed before the new one is checked, so a failure leaves nothing
  // playing.
  ClosePlayback();
  // The camera must already be running; it is not started here.
  const bool usable = camera_ != nullptr && camera_->IsRunning() && camera_->GetWidth() > 0 &&
                      camera_->GetHeight() > 0;
  if (!usable) {
    prompt_.ShowMessage(kCameraCaption, kCameraFailedText, PromptIcon::Warning);
    return false;
  }
  source_ = Source::Camera;
  SetFrameSize(camera_->GetWidth(), camera_->GetHeight());
  // Three bytes per pixel, so 640 by 480 needs 921600. The cast comes first to multiply in size_t,
  // and the buffer must have its size before TakeFrame lets the camera write into it.
  camera_buffer_.assign(static_cast<std::size_t>(frame_width_) * frame_height_ * 3, 0);
  view_.SetFrameSize(frame_width_, frame_height_);
  frame_rate_ = kCameraFrameRate;
  camera_start_ = clock_();
  timer_period_ms_ = kCameraTimerMs;
  view_.StartPlaybackTimer(timer_period_ms_);
  view_.ShowPlaying(true);
  playing_ = true;
  return true;
}

bool CAcquisitionLoop::OpenVideoFile(const std::string& path) {
  ClosePlayback();
  std::unique_ptr<IVideoFileReader> reader = open_file_ ? open_file_(path) : nullptr;
  // A rate of 0 or less would give no frame interval and no timer period.
  const bool usable = reader != nullptr && reader->StratCapture() && reader->GetFrameRate() > 0 &&
                      reader->GetVideoWidth() > 0 && reader->GetVideoHeight() > 0;
  if (!usable) {
    prompt_.ShowMessage(kVideoCaption, kVideoFailedText, PromptIcon::Warning);
    return false;
  }
  // Only a reader that passed the checks is kept; after a failed open reader_ stays empty.
  reader_ = std::move(reader);
  source_ = Source::VideoFile;
  SetFrameSize(reader_->GetVideoWidth(), reader_->GetVideoHeight());
  frame_rate_ = reader_->GetFrameRate();
  const double exact = reader_->GetExactFrameRate();
  // Frame times are divided by this, so a zero, negative or non-finite value falls back to the
  // plain rate. The fraction matters: at 29.97 frame 1800 lies at 60.06 s, at 30 it would be 60 s.
  exact_frame_rate_ = std::isfinite(exact) && exact > 0 ? exact : frame_rate_;
  view_.ClearRecordVideo();
  next_frame_index_ = 0;
  view_.SetFrameSize(frame_width_, frame_height_);
  // Rounded down to whole milliseconds, so 30 frames a second give 33, and at least 1 for very
  // high rates. The rounding affects only the playback speed, as file times come from the frame
  // index.
  timer_period_ms_ = std::max(1, static_cast<int>(1000.0 / frame_rate_));
  view_.StartPlaybackTimer(timer_period_ms_);
  view_.ShowPlaying(true);
  playing_ = true;
  return true;
}

void CAcquisitionLoop::ClosePlayback() {
  if (source_ != Source::None) view_.StopPlaybackTimer();
  reader_.reset();
  source_ = Source::None;
  timer_period_ms_ = 0;
  view_.ClearPicture();
  playing_ = false;
}

void CAcquisitionLoop::StopPlay() {
  ClosePlayback();
  if (stopper_ != nullptr) stopper_->StopAllTests();
  view_.ShowPlaying(false);
}

float CAcquisitionLoop::GetCurrentTime() const {
  switch (source_) {
    case Source::VideoFile:
      // This is the time of the frame still to come: after 50 frames at 25 a second it is 2.0,
      // while the last one taken had 1.96.
      return static_cast<float>(static_cast<double>(next_frame_index_) / exact_frame_rate_);
    case Source::Camera:
      return std::chrono::duration<float>(clock_() - camera_start_).count();
    case Source::None:
      break;
  }
  return 0.0f;
}

// On success pixels points into the reader's frame or camera_buffer_; the caller does not own it,
// and on failure neither output is set.
bool CAcquisitionLoop::TakeFrame(unsigned char*& pixels, float& t) {
  if (source_ == Source::VideoFile && reader_) {
    unsigned char* frame = nullptr;
    if (!reader_->GrabFrame(&frame) || frame == nullptr) return false;
    // Computed before the index moves on, so the first frame has time 0.
    t = static_cast<float>(static_cast<double>(next_frame_index_) / exact_frame_rate_);
    ++next_frame_index_;
    pixels = frame;
    return true;
  }
  if (source_ == Source::Camera && camera_ != nullptr) {
    if (!camera_->CopyFrame(camera_buffer_.data())) return false;
    t = std::chrono::duration<float>(clock_() - camera_start_).count();
    pixels = camera_buffer_.data();
    return true;
  }
  return false;
}

bool CAcquisitionLoop::RestartFile() {
  // Without a file there is nothing to rewind, which counts as success; false means that the
  // restart failed and playback was stopped.
  if (source_ != Source::VideoFile || !reader_) return true;
  if (!reader_->Restart()) {
    prompt_.ShowMessage(kVideoCaption, kVideoFailedText, PromptIcon::Warning);
    StopPlay();
    return false;
  }
  // File times begin at 0 again, and the detector starts over with them.
  next_frame_index_ = 0;
  detector_.StartOver(frame_width_, frame_height_);
  return true;
}

bool CAcquisitionLoop::TakeOneFrame(CFrameImageBuffer& buffer) {
  // Checked before taking a frame, so a buffer of the wrong size does not use up a frame of the
  // file.
  if (buffer.GetWidth() != frame_width_ || buffer.GetHeight() != frame_height_) return false;
  unsigned char* pixels = nullptr;
  float t = 0;
  if (!TakeFrame(pixels, t)) return false;
  // The copy is skipped if the frame already lies in the buffer; otherwise a copy of fewer bytes
  // than the buffer holds counts as failure.
  if (pixels != buffer.GetPixels() &&
      buffer.CopyFrom(pixels, frame_width_, frame_height_) != buffer.GetByteCount()) {
    return false;
  }
  view_.ShowFrame(buffer.GetPixels(), frame_width_, frame_height_);
  return true;
}

void CAcquisitionLoop::Tick() {
  // A tick that arrives during a step, say from a nested event loop, is dropped, not queued.
  // Pauses are counted, so playback resumes only when the depth is back at 0.
  if (in_step_ || pause_depth_ > 0 || !playing_) return;
  CFlagScope step(in_step_);
  unsigned char* pixels = nullptr;
  float t = 0;
  if (!TakeFrame(pixels, t)) {
    // For a file the time of the frame that did not come, which is where
    // the video ended.
    const float end = GetCurrentTime();
    // The end time had to be read before this call, because GetCurrentTime returns 0 once the
    // source is None.
    ClosePlayback();
    if (stopper_ != nullptr) stopper_->StopAllTestsAtSourceEnd(end);
    view_.ShowPlaying(false);
    return;
  }
  ProcessFrame(pixels, t);
  // Reported after ProcessFrame, when the frame's targets have been fed and tests past their end
  // stopped.
  if (stopper_ != nullptr) stopper_->FrameDone(t);
}

void CAcquisitionLoop::DrawStateLabel(unsigned char* pixels, int state, int x, int y) {
  const char* text = nullptr;
  if (state == static_cast<int>(MouseState::Immobility)) text = kImmobilityLabel;
  if (state == static_cast<int>(MouseState::Freezing)) text = kFreezingLabel;
  // States other than these two leave the picture unmarked.
  if (text == nullptr || !draw_label_) return;
  draw_label_(pixels, frame_width_, frame_height_, text, x + kLabelOffsetPx, y + kLabelOffsetPx);
}

void CAcquisitionLoop::StopTest(int channel) {
  if (stopper_ != nullptr) stopper_->StopChannelTest(channel);
}

void CAcquisitionLoop::ProcessFrame(unsigned char* pixels, float t) {
  // Until the detector is ready a frame is neither recorded nor shown.
  if (pixels == nullptr || !detector_.IsReady()) return;
  // The recording takes the frame as it came, before any label.
  if (!tests_.IsEmpty()) recorder_.WriteFrame(pixels, t);

  const int found = detector_.Detect(pixels, frame_width_, frame_height_, targets_, kTargetCapacity);
  // The count bounds the index into targets_: a negative one becomes 0, a larger one the capacity.
  const int n = std::clamp(found, 0, kTargetCapacity);
  fed_channels_.clear();
  bool state_box_filled = false;
  for (int i = 0; i < n; ++i) {
    const SR_MouseTarget target = targets_[i];
    SChannelFeedResult fed;
    // With 0 the sample was taken and the test goes on, with 1 the test has reached its end; a
    // target with another result is skipped.
    const int r = tests_.FeedTarget(t, target.area_change, target.x, target.y, fed);
    if (r == 0) {
      fed_channels_.push_back(fed.channel);
      DrawStateLabel(pixels, fed.state, target.x, target.y);
      if (state_box_channel_ >= 0 && state_box_channel_ == fed.channel) {
        view_.ShowTargetState(fed.track_start_time, fed.last_sample_time, target.x, target.y);
        state_box_filled = true;
      }
    } else if (r == 1) {
      // The point that crossed the end time stays in the track.
      fed_channels_.push_back(fed.channel);
      // Being listed in fed_channels_ keeps this channel out of the idle loop below, which could
      // otherwise stop it a second time.
      StopTest(fed.channel);
    }
  }

  // A test whose animal is not found still ends at its end time.
  for (const int channel : tests_.ListIdleChannels(fed_channels_)) {
    CTrackRecord* track = tests_.FindTrack(channel);
    CTrackAnalyzer* analyser = tests_.FindAnalyzer(channel);
    if (track != nullptr && analyser != nullptr && analyser->IsTimeUp(*track, t)) StopTest(channel);
  }

  if (!state_box_filled && state_box_channel_ >= 0) {
    if (const CTrackRecord* track = tests_.FindTrack(state_box_channel_)) {
      // The elapsed time keeps counting without a target: a track started at 10 s shows 2.5 at
      // 12.5 s, with -1, -1 in place of a position.
      view_.ShowTargetState(track->StartTime, t - track->StartTime, -1, -1);
    }
  }
  // Shown last, so the picture carries the labels that the recording lacks.
  view_.ShowFrame(pixels, frame_width_, frame_height_);
}
