#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error_sink.h"
#include "tracking/video_file_writer.h"

class CTrackRecord;

// Where and how a recording is written: given by the caller when a recorded
// track starts, since the recorder keeps no program-wide state of its own.
struct VideoRecordingSetup {
  std::filesystem::path user_folder;  // recordings go under its "Video/" folder
  std::string experiment_name;
  int frame_width = 0;   // of the frames WriteFrame will be handed
  int frame_height = 0;
};

// The folder "Video/YYYY/MM/DD" of `user_folder` for the local date of
// `when`, where recordings of that day go.
std::filesystem::path RecordingDayFolder(const std::filesystem::path& user_folder,
                                         std::chrono::system_clock::time_point when);

// Records the camera picture of the running camera tests to one XVID AVI file.
// Tests that run at the same time share the recording: the first recorded
// track that starts opens the file "<experiment>_<track>.avi" in the day
// folder "Video/YYYY/MM/DD" of the user folder, every recorded track that
// starts while it is open joins it, and when the last of them has stopped the
// file is closed and moved to "<experiment>_<track 1>_<track 2>....avi" in the
// day folder of that moment; that path is given to every track of the
// recording. Each whole second of the recording is filled up to the frame
// rate of the track that opened it with copies of the frame that begins the
// next second, so that the file plays at the right speed.
//
// The names become one safe file-name component, existing files are never
// replaced (a name in use gets "(2)", "(3)", ...), and a track is given only a
// path under which the file really exists. UI thread only.
class CVideoRecorder {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // Stores a recording's path in the stored row of a track that is already
  // stored (the track manager's UpdateVideoRecordFileName).
  using FileNameStore = std::function<void(CTrackRecord& track, const std::string& path)>;

  // Makes the writer of a new recording (tests give failing ones).
  using WriterFactory = std::function<std::unique_ptr<CVideoFileWriter>(
      const std::filesystem::path& path, int width, int height, int frames_per_second)>;
  // The bytes free for the program on the disk that holds `folder`; nullopt
  // when that cannot be told (the disk is gone).
  using FreeSpaceProbe = std::function<std::optional<std::uintmax_t>(const std::filesystem::path& folder)>;

  static constexpr const char* kCreateFailedText = "创建录像文件失败";
  static constexpr const char* kWriteFailedText = "录像文件写入失败";
  static constexpr const char* kDiskFullText =
      "录像文件写入失败: 录像所在磁盘空间不足, 录像已停止, 测试继续进行";
  // A recording stops while its disk has less free space than this. The
  // encoder hands the file a quarter of a megabyte at a time, and the
  // database on the same disk must still take the running tests, which are
  // stored every few seconds and whole at their end.
  static constexpr std::uintmax_t kMinFreeBytes = 8u << 20;

  explicit CVideoRecorder(IErrorSink& errors, FileNameStore store = {},
                          Clock clock = &std::chrono::system_clock::now,
                          WriterFactory make_writer = {});
  ~CVideoRecorder();
  CVideoRecorder(const CVideoRecorder&) = delete;
  CVideoRecorder& operator=(const CVideoRecorder&) = delete;

  // Nothing for a track whose VideoRecord is not 1 (true). A recording that
  // is open takes the track in (a track of it that stopped and starts again
  // counts as running again). Otherwise a new recording is opened with the
  // track's frame rate; when its file cannot be created, kCreateFailedText
  // goes to the error sink, the track's VideoRecord becomes 0 (it is not
  // recorded) and the result is false.
  bool AddTrack(CTrackRecord* track, const VideoRecordingSetup& setup);

  // Hands one frame (frame_width x frame_height x 3 bytes), taken at `t`
  // seconds of the acquisition clock, to the open recording. At the first
  // frame of every second the free space of the recording's disk is looked
  // at: when it is below kMinFreeBytes (or cannot be told), the recording
  // stops at once and kDiskFullText goes to the sink. The tests go on; no
  // track of that recording is given its path, and its end reports nothing
  // more. The encoder itself tells nothing of failed writes (see
  // CVideoFileWriter), so this is how a full disk is noticed within a
  // second or two rather than when the tests end.
  void WriteFrame(const unsigned char* pixels, float t);

  // Marks the track of the recording as stopped; when every track of it has
  // stopped, the file is finished, moved to its final name and its path is
  // given to each track. A file that does not hold every frame written (the
  // disk filled up, a write failed) is reported with kWriteFailedText and
  // its path is given to no track; the file itself stays. Nothing for a
  // track that is not in the recording.
  void TrackStopped(CTrackRecord* track);

  // The file the recording of a running track of it is written to now;
  // empty when the track is not in the recording, has stopped, or the
  // recording stopped for want of space.
  std::filesystem::path RecordingPathOf(const CTrackRecord* track) const;
  // Frames are being written (a recording is open and its disk had room).
  bool IsRecording() const { return writer_ != nullptr && !stopped_for_space_; }
  // Tests give a probe of their own; the default asks the file system.
  void SetFreeSpaceProbe(FreeSpaceProbe probe) { free_space_ = std::move(probe); }
  const std::filesystem::path& GetCurrentPath() const { return current_path_; }
  int GetFramesPerSecond() const { return frames_per_second_; }

  // The folder "Video/YYYY/MM/DD" (local date of the clock) of `user_folder`.
  std::filesystem::path DayFolder(const std::filesystem::path& user_folder) const;

 private:
  struct Member {
    CTrackRecord* track;
    std::string name;  // the track's name when it joined
    bool stopped;
  };

  // The day folder's path for `names` joined by '_' behind the experiment's
  // name, made one safe component and not yet taken (or `own`, the file
  // already written under it). Empty when no such path can be made.
  std::filesystem::path FreeRecordingPath(const std::vector<std::string>& names,
                                          const std::filesystem::path& own) const;
  void FinishRecording();
  void WriteCounted(const unsigned char* pixels);
  // True when the disk still has room; otherwise the recording is stopped
  // and the operator told.
  bool CheckFreeSpace();

  IErrorSink& errors_;
  FileNameStore store_;
  Clock clock_;
  WriterFactory make_writer_;
  FreeSpaceProbe free_space_;

  std::vector<Member> members_;
  std::unique_ptr<CVideoFileWriter> writer_;
  std::filesystem::path user_folder_;
  std::string experiment_name_;
  std::filesystem::path current_path_;
  int frames_per_second_ = 0;
  int frames_in_current_second_ = 0;
  int current_second_ = -1;
  // The disk filled up: the file is closed and nothing more is written.
  bool stopped_for_space_ = false;
};
