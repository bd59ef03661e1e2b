/*
 * Stands in for the display, detector, recorder, video file, camera and clock around the
 * acquisition loop, so that a test can drive it step by step in one thread. A test sets the input
 * fields first (targets, frame limits, clock time), makes the loop run, then reads counters and
 * lists from the same objects. Frames carry their own number as their byte value, which lets a
 * test follow one frame from its source through the detector and recorder to the page. Calls
 * queued with RunLater stay in the page until the test runs them.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "external/sightrel.h"
#include "model/platform.h"
#include "model/region_shape.h"
#include "model/track_record.h"
#include "tests/tracking/episode_checks.h"
#include "tracking/acquisition_loop.h"
#include "tracking/channel_test_controller.h"

// Fakes of everything the acquisition loop and the channel tests talk to,
// each recording what it was told.

// The track events page: both views in one, as in the program.
class CFakeTrackPage final : public IAcquisitionView, public IChannelTestView {
 public:
  struct TargetState {
    float start, duration;
    int x, y;
  };
  struct Later {
    // Kept for the test to read and to sort the calls by; no run method here waits for it.
    std::chrono::milliseconds delay;
    std::function<void()> call;
  };

  // IAcquisitionView
  void StartPlaybackTimer(int period_ms) override {
    timer_running = true;
    timer_period_ms = period_ms;
  }
  void StopPlaybackTimer() override { timer_running = false; }
  void PrepareDisplay(const CPlatform& platform, int width, int height) override {
    prepared_platform = platform.GetName();
    display_width = width;
    display_height = height;
  }
  void SetFrameSize(int width, int height) override {
    display_width = width;
    display_height = height;
  }
  void ShowFrame(const unsigned char* pixels, int width, int height) override {
    ++frames_shown;
    // Copied at three bytes per pixel, so last_frame stays as shown even when the caller reuses
    // its buffer. The cast comes first to make the whole product a size_t.
    last_frame.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
  }
  void ShowTargetState(float start, float duration, int x, int y) override {
    target_states.push_back({start, duration, x, y});
  }
  void SetVideoSourceText(const std::string& text) override { source_text = text; }
  void ClearRecordVideo() override { record_video = false; }
  void ShowPlaying(bool now_playing) override { playing = now_playing; }
  void ClearPicture() override { ++pictures_cleared; }

  // IChannelTestView
  SChannelTestSettings ReadTestSettings() override { return settings; }
  void SetTrackItemState(const std::string& name, int state) override { item_states[name] = state; }
  void SetChannelMenus(const SChannelMenuStates& states) override {
    menus = states;
    ++menu_updates;
  }
  void SetChannelOptions(const std::vector<std::string>& names, int selected) override {
    options = names;
    option_selected = selected;
  }
  void ShowAnimal(const std::string& group, int number) override {
    animal_group = group;
    animal_number = number;
  }
  void ClearStateBox() override {
    ++state_box_cleared;
    // The marker tells a box that was cleared from one that was never written, which still has the
    // default string.
    animal_group = "<cleared>";
    animal_number = -1;
  }
  std::string SelectedTrackName() override { return selected_track; }
  // Every finished test's episodes are checked here.
  void ShowTrackResults(CTrackRecord& track, CTrackAnalyzer&) override {
    results_shown.push_back(track.GetTrackName());
    // A track may have no state set; the episode check is then skipped, but the track still counts
    // as shown.
    if (const CMouseStateArray* states = track.GetStateSet()) ExpectContiguousEpisodes(*states);
  }
  void ClearTrackResults() override { ++results_cleared; }
  void ResultsChanged() override { ++results_changed; }
  void TracksModified() override { ++tracks_modified; }
  void SetAcquisitionRunning(bool running) override { acquisition_running = running; }
  void RunLater(std::chrono::milliseconds delay, std::function<void()> call) override {
    // Only queued, never run from here, so the caller finishes its own work before the call
    // happens.
    later.push_back({delay, std::move(call)});
  }

  // Runs the calls made without a delay, in order, as the event loop does
  // once the current event (a tick) is done; the delayed ones stay.
  void RunImmediateCalls() {
    // The due calls are moved out before the first one runs, because a call may itself use
    // RunLater and grow the list, which would invalidate the iterators. A call queued that way
    // waits for the next run. With delays 0, 500 and 0 queued, the first and third run and the 500
    // one stays.
    std::vector<Later> due;
    for (auto it = later.begin(); it != later.end();) {
      if (it->delay.count() == 0) {
        due.push_back(std::move(*it));
        // erase gives the next element, so the iterator advances here without the increment of the
        // other branch.
        it = later.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& l : due) l.call();
  }

  // Runs the delayed calls made so far, in order.
  void RunLaterCalls() {
    // The whole list is taken, so calls without a delay that are still queued run here too, in the
    // order they were queued. The swap leaves an empty list for whatever the calls queue
    // themselves.
    std::vector<Later> due;
    due.swap(later);
    for (auto& l : due) l.call();
  }

  // View state.
  bool timer_running = false;
  int timer_period_ms = 0;
  std::string prepared_platform;
  int display_width = 0, display_height = 0;
  int frames_shown = 0;
  std::vector<unsigned char> last_frame;
  std::vector<TargetState> target_states;
  std::string source_text;
  // Starts true so that a call of ClearRecordVideo can be seen; a test that checks it again must
  // set it back.
  bool record_video = true;
  bool playing = false;
  int pictures_cleared = 0;

  SChannelTestSettings settings;
  std::string selected_track;  // empty: no track item selected
  // Holds the last state for each name; earlier states are overwritten.
  std::map<std::string, int> item_states;
  SChannelMenuStates menus;
  int menu_updates = 0;
  std::vector<std::string> options;
  int option_selected = -2;
  std::string animal_group;
  int animal_number = -1;
  int state_box_cleared = 0;
  std::vector<std::string> results_shown;
  int results_cleared = 0;
  int results_changed = 0;
  int tracks_modified = 0;
  bool acquisition_running = false;
  std::vector<Later> later;
};

// Targets by call: call k (from 0) of Detect reports targets_of(k).
class CFakeDetector final : public IFrameDetector {
 public:
  static SR_MouseTarget Target(int x, int y, float area_change = 0) {
    // Value-initialised, so the fields not set below are zero.
    SR_MouseTarget t{};
    t.area_change = area_change;
    t.x = x;
    t.y = y;
    return t;
  }

  bool IsReady() const override { return ready; }
  int Detect(const unsigned char*, int width, int height, SR_MouseTarget* targets,
             int capacity) override {
    last_width = width;
    last_height = height;
    // targets_of wins over fixed when both are set. It gets the count before the increment, so the
    // first call asks for targets_of(0).
    const std::vector<SR_MouseTarget> found = targets_of ? targets_of(calls) : fixed;
    ++calls;
    // Targets beyond the caller's capacity are dropped, and the result counts just those written:
    // 5 found with room for 3 gives 3.
    const int n = std::min(static_cast<int>(found.size()), capacity);
    for (int i = 0; i < n; ++i) targets[i] = found[i];
    return n;
  }
  void ResampleBackground(const std::string& name, const unsigned char* frame,
                          std::size_t bytes) override {
    // The frame's bytes are copied, since the caller's buffer may hold another frame by the time a
    // test looks.
    resampled.push_back({name, std::vector<unsigned char>(frame, frame + bytes)});
  }
  void StartOver(int width, int height) override {
    // Stores the position in the sequence of Detect calls: an entry of 3 means the start over came
    // after call 2 and before call 3.
    started_over_at.push_back(calls);
    last_width = width;
    last_height = height;
  }

  struct Resample {
    std::string channel;
    std::vector<unsigned char> frame;
  };
  bool ready = true;
  std::vector<SR_MouseTarget> fixed;
  std::function<std::vector<SR_MouseTarget>(int call)> targets_of;
  int calls = 0;
  int last_width = 0, last_height = 0;
  std::vector<Resample> resampled;
  std::vector<int> started_over_at;  // the calls made before each start over
};

// Accepts every track and keeps the pointers without owning them, so the tracks must outlive any
// use of these lists.
class CFakeRecorder final : public IFrameRecorder {
 public:
  bool AddTrack(CTrackRecord* track, const VideoRecordingSetup& setup) override {
    added.push_back(track);
    last_setup = setup;
    return true;
  }
  void WriteFrame(const unsigned char* pixels, float t) override {
    times.push_back(t);
    // The first 16 bytes are enough to identify a frame and keep long runs small. The frame must
    // have at least that many.
    first_bytes.emplace_back(pixels, pixels + 16);
  }
  void TrackStopped(CTrackRecord* track) override { stopped.push_back(track); }
  std::string RecordingPathOf(const CTrackRecord* track) const override {
    // A track is running once it is in added and not in stopped. Neither list is ever shortened
    // here, so a track added again after its stop still counts as stopped.
    const bool running = std::find(added.begin(), added.end(), track) != added.end() &&
                         std::find(stopped.begin(), stopped.end(), track) == stopped.end();
    return running ? recording_path : std::string();
  }

  std::string recording_path;  // what RecordingPathOf gives a running track
  std::vector<CTrackRecord*> added;
  std::vector<CTrackRecord*> stopped;
  VideoRecordingSetup last_setup;
  std::vector<float> times;
  std::vector<std::vector<unsigned char>> first_bytes;
};

// A file of `frames` frames; every byte of frame k is k % 256.
class CFakeVideoReader final : public IVideoFileReader {
 public:
  // The whole-number rate and the exact rate are given separately because a file may report both,
  // such as 30 and 29.97.
  CFakeVideoReader(int width, int height, int rate, double exact, int frames, bool starts = true)
      : width_(width), height_(height), rate_(rate), exact_(exact), frames_(frames),
        starts_(starts) {}
  bool StratCapture() override { return starts_; }
  int GetVideoWidth() const override { return width_; }
  int GetVideoHeight() const override { return height_; }
  int GetFrameRate() const override { return rate_; }
  double GetExactFrameRate() const override { return exact_; }
  // The caller gets a pointer into the reader's own buffer, valid until the next grab or the
  // reader's end. At the end of the file the pointer is left untouched and the result is false.
  // Frame 300 is filled with 44, since 300 - 256 = 44.
  bool GrabFrame(unsigned char** frame) override {
    if (next_ >= frames_) return false;
    pixels_.assign(static_cast<std::size_t>(width_) * height_ * 3,
                   static_cast<unsigned char>(next_ % 256));
    ++next_;
    *frame = pixels_.data();
    return true;
  }
  bool Restart() override {
    // Counted before the check, so refused restarts are included; a refusal leaves the reading
    // position where it was.
    ++restarts;
    if (!restarts_ok) return false;
    next_ = 0;
    return true;
  }
  int restarts = 0;
  bool restarts_ok = true;

 private:
  int width_, height_, rate_;
  double exact_;
  int frames_;
  bool starts_;
  int next_ = 0;
  std::vector<unsigned char> pixels_;
};

// The camera's shared buffer; every byte of copy k (from 1) is k % 256.
class CFakeCamera final : public ICameraFrames {
 public:
  bool IsRunning() const override { return running; }
  int GetWidth() const override { return width; }
  int GetHeight() const override { return height; }
  bool CopyFrame(unsigned char* destination) override {
    if (!running) return false;
    // Counted before the fill, so the first copy is number 1. A refused copy does not count.
    ++copies;
    if (fill) {
      fill(destination, copies);
    } else {
      // The destination must hold width x height x 3 bytes; nothing here checks its size.
      std::memset(destination, copies % 256, static_cast<std::size_t>(width) * height * 3);
    }
    return true;
  }

  bool running = true;
  int width = 640, height = 480;
  int copies = 0;
  // Draws copy k into the buffer, in place of the plain fill.
  std::function<void(unsigned char* pixels, int copy)> fill;
};

// A steady clock that moves only when told.
struct CFakeSteadyClock {
  // Starts an hour from the clock's zero point, so a time measured from there instead of from the
  // start of playback would stand out.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  void Advance(std::chrono::nanoseconds step) { now += step; }
  CAcquisitionLoop::SteadyClock AsFunction() {
    // The function reads this object at each call, so the clock must stay in place for as long as
    // the function is used.
    return [this] { return now; };
  }
};

// A channel with a rectangular region.
inline CCountedPtr<CChannel> AddRectChannel(CPlatform& platform, const std::string& name, int x1,
                                            int y1, int x2, int y2) {
  CCountedPtr<CChannel> channel(new CChannel(name));
  channel->SetShape(CCountedPtr<CRegionShape>(new CRectRegionShape(x1, y1, x2, y2)));
  // The order of these calls gives the channel its number in the tests: the first channel added is
  // channel 0.
  platform.AddPlatformChannel(channel);
  return channel;
}
