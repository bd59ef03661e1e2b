#include "tracking/video_recorder.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#include "base/path_names.h"
#include "model/track_record.h"

namespace fs = std::filesystem;

namespace {

// What the recorder reads and writes of a track.
bool IsRecorded(const CTrackRecord& track) { return track.VideoRecord == 1; }
std::string TrackNameOf(const CTrackRecord& track) { return track.GetTrackName(); }
int FrameRateOf(const CTrackRecord& track) { return track.FrameRate; }

// Moves `from` to `to` without ever replacing a file already at `to`: the
// new name is linked first (which fails when it exists), then the old one
// removed.
bool MoveWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());  // keep one name only: the file stays where it was
    return false;
  }
  return true;
}

std::optional<std::uintmax_t> FreeBytesOf(const fs::path& folder) {
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return std::nullopt;
  return static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
}

}  // namespace

CVideoRecorder::CVideoRecorder(IErrorSink& errors, FileNameStore store, Clock clock,
                               WriterFactory make_writer)
    : errors_(errors),
      store_(std::move(store)),
      clock_(std::move(clock)),
      make_writer_(std::move(make_writer)),
      free_space_(&FreeBytesOf) {
  if (!make_writer_) {
    make_writer_ = [](const fs::path& path, int width, int height, int frames_per_second) {
      return std::make_unique<CVideoFileWriter>(path, width, height, frames_per_second);
    };
  }
}

CVideoRecorder::~CVideoRecorder() {
  // A recording still open when the program ends is finished under its first
  // name, so that what was written plays; its tracks are not told.
  if (writer_) writer_->Close();
}

fs::path CVideoRecorder::DayFolder(const fs::path& user_folder) const {
  return RecordingDayFolder(user_folder, clock_());
}

fs::path RecordingDayFolder(const fs::path& user_folder, std::chrono::system_clock::time_point when) {
  const std::time_t now = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&now, &local);
  char year[16], month[16], day[16];
  std::snprintf(year, sizeof year, "%04d", local.tm_year + 1900);
  std::snprintf(month, sizeof month, "%02d", local.tm_mon + 1);
  std::snprintf(day, sizeof day, "%02d", local.tm_mday);
  return user_folder / "Video" / year / month / day;
}

fs::path CVideoRecorder::FreeRecordingPath(const std::vector<std::string>& names,
                                           const fs::path& own) const {
  const fs::path folder = DayFolder(user_folder_);
  if (!IsDirectory(folder) && !MakeDirectoryPath(folder)) return {};
  std::string stem = experiment_name_;
  for (const auto& name : names) stem += "_" + name;
  for (int n = 1; n < 1000; ++n) {
    const std::string suffix = n == 1 ? std::string() : "(" + std::to_string(n) + ")";
    const auto component = MakeSafeFileComponent(stem + suffix + ".avi");
    if (!component) return {};
    const fs::path candidate = folder / *component;
    if (!IsInsideFolder(folder, candidate)) return {};
    if (!own.empty() && candidate == own) return candidate;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
  }
  return {};
}

bool CVideoRecorder::AddTrack(CTrackRecord* track, const VideoRecordingSetup& setup) {
  if (track == nullptr || !IsRecorded(*track)) return true;
  if (!members_.empty()) {
    // A track already in the recording runs again (its last test ended
    // without points): it keeps its place in the name and counts as running.
    const auto known = std::find_if(members_.begin(), members_.end(),
                                    [&](const Member& m) { return m.track == track; });
    if (known != members_.end()) {
      known->stopped = false;
    } else {
      members_.push_back(Member{track, TrackNameOf(*track), false});
    }
    return true;
  }
  writer_.reset();
  user_folder_ = setup.user_folder;
  experiment_name_ = setup.experiment_name;
  const std::string name = TrackNameOf(*track);
  current_path_ = FreeRecordingPath({name}, {});
  // A rate below 1 cannot be written; the fill-up rule then adds nothing.
  frames_per_second_ = std::max(FrameRateOf(*track), 1);
  auto writer = current_path_.empty()
                    ? nullptr
                    : make_writer_(current_path_, setup.frame_width, setup.frame_height,
                                   frames_per_second_);
  if (writer == nullptr || !writer->Open()) {
    errors_.Report(kCreateFailedText);
    track->VideoRecord = 0;
    current_path_.clear();
    frames_per_second_ = 0;
    return false;
  }
  writer_ = std::move(writer);
  members_.push_back(Member{track, name, false});
  current_second_ = -1;
  frames_in_current_second_ = 0;
  stopped_for_space_ = false;
  return true;
}

bool CVideoRecorder::CheckFreeSpace() {
  const std::optional<std::uintmax_t> free = free_space_ ? free_space_(current_path_.parent_path())
                                                         : std::optional<std::uintmax_t>();
  if (free && *free >= kMinFreeBytes) return true;
  // What the encoder still holds goes out now, as far as the disk takes it;
  // the file stays under its first name.
  writer_->Close();
  stopped_for_space_ = true;
  errors_.Report(kDiskFullText);
  return false;
}

void CVideoRecorder::WriteCounted(const unsigned char* pixels) {
  writer_->WriteFrame(pixels);
  ++frames_in_current_second_;
}

void CVideoRecorder::WriteFrame(const unsigned char* pixels, float t) {
  if (!writer_ || stopped_for_space_ || pixels == nullptr || !std::isfinite(t)) return;
  const int s = static_cast<int>(std::floor(t));
  if ((current_second_ == -1 || s != current_second_) && !CheckFreeSpace()) return;
  if (current_second_ == -1) {
    current_second_ = s;
    frames_in_current_second_ = 0;
  } else if (s != current_second_) {
    // The second that ended got fewer frames than the rate: fill it up with
    // copies of the frame that begins the next one. A second with more
    // frames keeps them all; the last second is never filled.
    for (int i = frames_in_current_second_; i < frames_per_second_; ++i) writer_->WriteFrame(pixels);
    current_second_ = s;
    frames_in_current_second_ = 0;
  }
  WriteCounted(pixels);
}

fs::path CVideoRecorder::RecordingPathOf(const CTrackRecord* track) const {
  if (!IsRecording()) return {};
  const auto member = std::find_if(members_.begin(), members_.end(),
                                   [&](const Member& m) { return m.track == track && !m.stopped; });
  return member != members_.end() ? current_path_ : fs::path();
}

void CVideoRecorder::TrackStopped(CTrackRecord* track) {
  if (track == nullptr) return;
  auto member = std::find_if(members_.begin(), members_.end(),
                             [&](const Member& m) { return m.track == track; });
  if (member == members_.end()) return;
  member->stopped = true;
  if (std::all_of(members_.begin(), members_.end(), [](const Member& m) { return m.stopped; })) {
    FinishRecording();
  }
}

void CVideoRecorder::FinishRecording() {
  // A recording stopped for want of space has been reported already.
  const bool complete = !stopped_for_space_ && writer_->Close();
  if (!complete && !stopped_for_space_) errors_.Report(kWriteFailedText);
  std::error_code error;
  fs::path stored;
  // An incomplete file keeps its first name for whoever wants what it
  // holds, but no track is told of it.
  if (complete && fs::is_regular_file(current_path_, error)) {
    stored = current_path_;
    std::vector<std::string> names;
    for (const auto& m : members_) names.push_back(m.name);
    const fs::path final_path = FreeRecordingPath(names, current_path_);
    if (!final_path.empty() && final_path != current_path_ &&
        MoveWithoutReplacing(current_path_, final_path)) {
      stored = final_path;
    }
  }
  // Only a path the file really has is given to the tracks.
  if (!stored.empty()) {
    for (auto& m : members_) {
      m.track->SetVideoRecordFileName(stored.string());
      if (store_) store_(*m.track, stored.string());
    }
  }
  members_.clear();
  writer_.reset();
  current_path_.clear();
  current_second_ = -1;
  frames_in_current_second_ = 0;
  stopped_for_space_ = false;
}
