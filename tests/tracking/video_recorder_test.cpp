/*
 * Checks the recorder that writes camera frames to one AVI file shared by all the tracks under
 * test. The first recorded track added opens the file and later ones join it; frames are then
 * written with their time in seconds, and the stop of the last running track closes the file,
 * gives it its final name and hands that path to every track in it. Most tests use a fixture with
 * a temporary folder, a settable clock and a list of the stored paths. The others build the
 * recorder themselves to supply a small disk, a free space probe or another writer. Failures are
 * expected as one message to the error sink and no stored path.
 */
#include "tracking/video_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "base/path_names.h"
#include "model/track_record.h"
#include "tests/support/recording_error_sink.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Builds the moment from local time, so the day folders come out the same in any time zone. The tm
// structure counts years from 1900 and months from 0, and -1 leaves it to mktime to find out
// whether summer time applies.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// The test owns the track and the recorder gets a bare pointer. A track that has stopped is
// written to again when the last one stops, so it must live until then. A record value of 0 makes
// a track that is not to be recorded.
std::unique_ptr<CTrackRecord> MakeTrack(const std::string& name, int record = 1, int fps = 15) {
  auto track = std::make_unique<CTrackRecord>("A-动物 1");
  track->SetTrackName(name);
  track->VideoRecord = record;
  track->FrameRate = fps;
  return track;
}

// WriteFrame receives a pointer without a length, so the buffer must match the setup's size: 64 x
// 48 x 3 bytes with no padding. One flat value per frame also comes through lossy compression
// almost unchanged.
std::vector<unsigned char> Frame(unsigned char value) {
  return std::vector<unsigned char>(kWidth * kHeight * 3, value);
}

// The green value at the middle of every frame of the file, read back by
// OpenCV's own reader.
std::vector<int> ReadBack(const fs::path& path, double* fps = nullptr) {
  // A file that can't be opened gives an empty list and leaves fps alone, so callers notice it by
  // the number of frames.
  cv::VideoCapture reader(path.string(), cv::CAP_FFMPEG);
  std::vector<int> values;
  if (!reader.isOpened()) return values;
  if (fps != nullptr) *fps = reader.get(cv::CAP_PROP_FPS);
  cv::Mat frame;
  while (reader.read(frame)) values.push_back(frame.at<cv::Vec3b>(kHeight / 2, kWidth / 2)[1]);
  return values;
}

// The recorder is the last member because members are built in the order of declaration: it takes
// the error sink by reference, and its callbacks use the stored list and the clock. Assigning to
// now moves the recorder's clock, since the callback reads it at each call.
struct Fixture {
  CTempDir dir;
  CRecordingErrorSink errors;
  std::chrono::system_clock::time_point now = LocalTime(2024, 3, 2, 10, 0, 0);
  std::vector<std::pair<std::string, std::string>> stored;  // track name, path
  CVideoRecorder recorder{errors,
                          [this](CTrackRecord& track, const std::string& path) {
                            stored.emplace_back(track.GetTrackName(), path);
                          },
                          [this] { return now; }};
  // The user folder is not created here; making it is part of the recorder's work.
  VideoRecordingSetup Setup(std::string experiment = "E1") {
    return VideoRecordingSetup{dir / "user", std::move(experiment), kWidth, kHeight};
  }
  fs::path Day(const char* ymd) { return dir / "user" / "Video" / ymd; }
};

TEST(VideoRecorder, FillsEachSecondUpToTheFrameRate) {
  Fixture f;
  auto track = MakeTrack("A-动物 1-1");
  ASSERT_TRUE(f.recorder.AddTrack(track.get(), f.Setup()));
  // Second 0: 10 frames (value 40). Second 1: 18 frames, its first 200, the
  // rest 120. Second 2: 3 frames (value 160), the last second.
  for (int i = 0; i < 10; ++i) f.recorder.WriteFrame(Frame(40).data(), i * 0.1f);
  // Dividing by 18 spreads the frames from 1.0 to about 1.94 s, so all of them belong to second 1.
  for (int i = 0; i < 18; ++i) f.recorder.WriteFrame(Frame(i == 0 ? 200 : 120).data(), 1.0f + i / 18.0f);
  for (int i = 0; i < 3; ++i) f.recorder.WriteFrame(Frame(160).data(), 2.0f + i * 0.3f);
  const fs::path path = f.recorder.GetCurrentPath();
  f.recorder.TrackStopped(track.get());

  // Second 0 is 5 frames short of 15, and that shows only when the first frame of second 1
  // arrives, so this frame (200) is used for the copies. The whole file has 10 + 6 + 17 + 3 = 36
  // frames.
  std::vector<int> expected;
  expected.insert(expected.end(), 10, 40);
  expected.insert(expected.end(), 5 + 1, 200);  // 5 copies of the next second's first frame, then it
  expected.insert(expected.end(), 17, 120);     // 18 frames kept, no fill for second 2
  expected.insert(expected.end(), 3, 160);      // the last second is not filled
  double fps = 0;
  const std::vector<int> values = ReadBack(track->GetVideoRecordFileName(), &fps);
  EXPECT_EQ(fps, 15.0);
  ASSERT_EQ(values.size(), expected.size());
  // The values used are at least 40 apart, so a tolerance of 8 for compression can't confuse two
  // of them.
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 8) << i;
  EXPECT_TRUE(f.errors.texts.empty());
  EXPECT_EQ(path, f.Day("2024/03/02") / "E1_A-动物 1-1.avi");
}

TEST(VideoRecorder, TwoTracksShareOneRecordingNamedAfterBoth) {
  Fixture f;
  auto first = MakeTrack("A-动物 1-1");
  auto second = MakeTrack("A-动物 2-1");
  ASSERT_TRUE(f.recorder.AddTrack(first.get(), f.Setup()));
  for (int i = 0; i < 15; ++i) f.recorder.WriteFrame(Frame(50).data(), i / 15.0f);
  // The file is already open, so the second setup has no effect: the final name still begins with
  // E1.
  ASSERT_TRUE(f.recorder.AddTrack(second.get(), f.Setup("ignored while open")));
  for (int i = 0; i < 15; ++i) f.recorder.WriteFrame(Frame(150).data(), 1.0f + i / 15.0f);

  const fs::path first_name = f.Day("2024/03/02") / "E1_A-动物 1-1.avi";
  f.recorder.TrackStopped(first.get());
  // One file, still under its first name; nobody has been given a name yet.
  EXPECT_TRUE(f.recorder.IsRecording());
  EXPECT_TRUE(fs::exists(first_name));
  EXPECT_EQ(first->GetVideoRecordFileName(), "");
  EXPECT_TRUE(f.stored.empty());
  for (int i = 0; i < 15; ++i) f.recorder.WriteFrame(Frame(250).data(), 2.0f + i / 15.0f);
  f.recorder.TrackStopped(second.get());

  const fs::path final_name = f.Day("2024/03/02") / "E1_A-动物 1-1_A-动物 2-1.avi";
  EXPECT_FALSE(f.recorder.IsRecording());
  EXPECT_FALSE(fs::exists(first_name));
  ASSERT_TRUE(fs::exists(final_name));
  // The first track stopped a second earlier, but it gets its path only now, when the final name
  // is settled. Both tracks refer to the same file.
  EXPECT_EQ(first->GetVideoRecordFileName(), final_name.string());
  EXPECT_EQ(second->GetVideoRecordFileName(), final_name.string());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"A-动物 1-1", final_name.string()}, {"A-动物 2-1", final_name.string()}};
  EXPECT_EQ(f.stored, expected);
  // Three seconds of 15 frames each, with nothing to fill. The last second belongs to the second
  // track alone and is in the shared file too.
  EXPECT_EQ(ReadBack(final_name).size(), 45u);

  // A test that starts after every test stopped opens a new file.
  auto third = MakeTrack("A-动物 3-1");
  ASSERT_TRUE(f.recorder.AddTrack(third.get(), f.Setup()));
  EXPECT_EQ(f.recorder.GetCurrentPath(), f.Day("2024/03/02") / "E1_A-动物 3-1.avi");
}

// A track that already holds data (tested before) must not count as stopped:
// the recorder keeps its own record of the tracks that stopped.
TEST(VideoRecorder, StopsOnlyWhenEveryTrackOfTheRecordingStopped) {
  Fixture f;
  auto running = MakeTrack("A-动物 1-2");
  // Set before the recording starts, so a recorder that took HasData as the sign of a stopped
  // track would close the file too early.
  running->HasData = true;
  auto stopping = MakeTrack("A-动物 2-1");
  ASSERT_TRUE(f.recorder.AddTrack(stopping.get(), f.Setup()));
  ASSERT_TRUE(f.recorder.AddTrack(running.get(), f.Setup()));
  f.recorder.WriteFrame(Frame(10).data(), 0.0f);
  f.recorder.TrackStopped(stopping.get());
  EXPECT_TRUE(f.recorder.IsRecording());
  f.recorder.TrackStopped(stopping.get());  // a second stop changes nothing
  EXPECT_TRUE(f.recorder.IsRecording());
  auto stranger = MakeTrack("B-动物 1-1");
  f.recorder.TrackStopped(stranger.get());  // not in the recording
  EXPECT_TRUE(f.recorder.IsRecording());
  f.recorder.TrackStopped(running.get());
  EXPECT_FALSE(f.recorder.IsRecording());
  // The names follow the order in which the tracks joined, not the order of their numbers.
  EXPECT_EQ(running->GetVideoRecordFileName(),
            (f.Day("2024/03/02") / "E1_A-动物 2-1_A-动物 1-2.avi").string());
}

// A test that ended without points leaves its track untested, so it can be
// started again while another test still records: the recording must then
// wait for that track's new stop.
TEST(VideoRecorder, ATrackStartedAgainWhileRecordingIsWaitedForAgain) {
  Fixture f;
  auto again = MakeTrack("A-动物 1-1");
  auto other = MakeTrack("A-动物 2-1");
  ASSERT_TRUE(f.recorder.AddTrack(again.get(), f.Setup()));
  ASSERT_TRUE(f.recorder.AddTrack(other.get(), f.Setup()));
  for (int i = 0; i < 15; ++i) f.recorder.WriteFrame(Frame(50).data(), i / 15.0f);
  f.recorder.TrackStopped(again.get());
  // Adding the track again withdraws its earlier stop. Without that, the stop of the other track
  // would close the file in the middle of the new test.
  ASSERT_TRUE(f.recorder.AddTrack(again.get(), f.Setup()));
  f.recorder.TrackStopped(other.get());
  EXPECT_TRUE(f.recorder.IsRecording());
  EXPECT_EQ(other->GetVideoRecordFileName(), "");
  for (int i = 0; i < 15; ++i) f.recorder.WriteFrame(Frame(150).data(), 1.0f + i / 15.0f);
  f.recorder.TrackStopped(again.get());
  EXPECT_FALSE(f.recorder.IsRecording());
  // The track that joined twice is named once, at its first place.
  const fs::path final_name = f.Day("2024/03/02") / "E1_A-动物 1-1_A-动物 2-1.avi";
  EXPECT_EQ(again->GetVideoRecordFileName(), final_name.string());
  EXPECT_EQ(other->GetVideoRecordFileName(), final_name.string());
  // The frames from before and after the restart are in one file, 15 + 15.
  EXPECT_EQ(ReadBack(final_name).size(), 30u);
}

// Experiment and track names are free text that becomes part of a file name. Separators and dots
// in them must not turn into folders, neither while recording nor when the file gets its final
// name, so the parent folder is checked at both times.
TEST(VideoRecorder, NamesWithSeparatorsStayInsideTheDayFolder) {
  struct Case { const char* name; const char* experiment; const char* track; };
  const Case cases[] = {
      {"slash in the track", "E1", "../../x/y"},
      {"dots only", "..", ".."},
      {"backslash and slash", "a\\b/c", "/"},
      {"empty experiment", "", "../t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    auto track = MakeTrack(c.track);
    ASSERT_TRUE(f.recorder.AddTrack(track.get(), f.Setup(c.experiment)));
    f.recorder.WriteFrame(Frame(90).data(), 0.0f);
    const fs::path day = f.Day("2024/03/02");
    EXPECT_EQ(f.recorder.GetCurrentPath().parent_path(), day);
    EXPECT_TRUE(IsInsideFolder(day, f.recorder.GetCurrentPath()));
    f.recorder.TrackStopped(track.get());
    const fs::path stored = track->GetVideoRecordFileName();
    EXPECT_EQ(stored.parent_path(), day);
    EXPECT_TRUE(fs::is_regular_file(stored));
    // Nothing was written anywhere else under the temporary folder.
    int files = 0;
    // The search starts above the user folder, so a file that had left the day folder for another
    // place in the temporary folder would be counted as well.
    for (const auto& entry : fs::recursive_directory_iterator(f.dir.path())) {
      files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 1);
  }
}

TEST(VideoRecorder, RecordingPastMidnightMovesIntoTheDayItEnds) {
  Fixture f;
  // The clock is set two seconds before midnight and later moved past it. The recorder reads it
  // once for the first name and again at the stop, and the second reading decides the folder.
  f.now = LocalTime(2024, 3, 2, 23, 59, 58);
  auto track = MakeTrack("A-动物 1-1");
  ASSERT_TRUE(f.recorder.AddTrack(track.get(), f.Setup()));
  EXPECT_EQ(f.recorder.GetCurrentPath(), f.Day("2024/03/02") / "E1_A-动物 1-1.avi");
  f.recorder.WriteFrame(Frame(90).data(), 0.0f);
  f.now = LocalTime(2024, 3, 3, 0, 0, 3);
  f.recorder.TrackStopped(track.get());
  const fs::path moved = f.Day("2024/03/03") / "E1_A-动物 1-1.avi";
  EXPECT_EQ(track->GetVideoRecordFileName(), moved.string());
  EXPECT_TRUE(fs::exists(moved));
  // The file is moved, not copied, so the first day keeps nothing of it.
  EXPECT_FALSE(fs::exists(f.Day("2024/03/02") / "E1_A-动物 1-1.avi"));
}

TEST(VideoRecorder, NeverReplacesAnExistingFile) {
  Fixture f;
  const fs::path day = f.Day("2024/03/02");
  ASSERT_TRUE(MakeDirectoryPath(day));
  // Both names are taken beforehand: the one the recording starts with and the joined one it ends
  // with.
  for (const char* name : {"E1_A-1.avi", "E1_A-1_B-1.avi"}) std::ofstream(day / name) << "keep";
  auto a = MakeTrack("A-1");
  auto b = MakeTrack("B-1");
  ASSERT_TRUE(f.recorder.AddTrack(a.get(), f.Setup()));
  EXPECT_EQ(f.recorder.GetCurrentPath(), day / "E1_A-1(2).avi");
  ASSERT_TRUE(f.recorder.AddTrack(b.get(), f.Setup()));
  f.recorder.WriteFrame(Frame(90).data(), 0.0f);
  f.recorder.TrackStopped(a.get());
  f.recorder.TrackStopped(b.get());
  // The final name is tested for a clash on its own. Its (2) comes from the existing joined file
  // and is not carried over from the first name, where it stood after A-1.
  EXPECT_EQ(a->GetVideoRecordFileName(), (day / "E1_A-1_B-1(2).avi").string());
  for (const char* name : {"E1_A-1.avi", "E1_A-1_B-1.avi"}) {
    std::ifstream in(day / name);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep") << name;
  }
  EXPECT_FALSE(fs::exists(day / "E1_A-1(2).avi"));
}

TEST(VideoRecorder, AWriterThatCannotBeCreatedIsReportedAndStoresNothing) {
  Fixture f;
  // A plain file in the place of the user folder makes it impossible to create the day folder
  // below it.
  std::ofstream(f.dir / "user") << "a file where the user folder should be";
  auto track = MakeTrack("A-1");
  EXPECT_FALSE(f.recorder.AddTrack(track.get(), f.Setup()));
  EXPECT_EQ(f.errors.texts, std::vector<std::string>{"创建录像文件失败"});
  // The failed start switches recording off for this track, so the later frame and stop pass
  // without a file and without a second message.
  EXPECT_EQ(track->VideoRecord, 0);
  EXPECT_FALSE(f.recorder.IsRecording());
  f.recorder.WriteFrame(Frame(1).data(), 0.0f);
  f.recorder.TrackStopped(track.get());
  EXPECT_EQ(track->GetVideoRecordFileName(), "");
  EXPECT_TRUE(f.stored.empty());

  // A new fixture gives an unblocked folder and an empty error list, so the one message counted
  // below comes from the zero width alone.
  Fixture g;
  auto sized = MakeTrack("A-1");
  VideoRecordingSetup no_size = g.Setup();
  no_size.frame_width = 0;
  EXPECT_FALSE(g.recorder.AddTrack(sized.get(), no_size));
  EXPECT_EQ(g.errors.texts.size(), 1u);
}

TEST(VideoRecorder, TracksNotRecordedWriteNoFile) {
  Fixture f;
  auto track = MakeTrack("A-1", /*record=*/0);
  // True means that nothing failed, not that a file was opened; IsRecording tells the two apart.
  EXPECT_TRUE(f.recorder.AddTrack(track.get(), f.Setup()));
  EXPECT_FALSE(f.recorder.IsRecording());
  f.recorder.WriteFrame(Frame(1).data(), 0.0f);
  f.recorder.TrackStopped(track.get());
  // Not even the folder is made for a track without recording.
  EXPECT_FALSE(fs::exists(f.dir / "user"));
  EXPECT_TRUE(f.errors.texts.empty());
}

// Frames that hardly compress, so that a few of them fill a small disk.
std::vector<unsigned char> NoisyFrame(int seed) {
  cv::Mat frame(kHeight, kWidth, CV_8UC3);
  // Seeding from the frame number makes each frame differ from the others but the same in every
  // run. The added 1 avoids a state of zero, from which the generator would yield nothing but
  // zeros.
  cv::theRNG().state = static_cast<std::uint64_t>(seed) + 1;
  cv::randu(frame, 0, 256);
  // Copies the pixels, because the matrix goes away on return. A newly created matrix has no gaps
  // between its rows, so one range of 64 x 48 x 3 = 9216 bytes covers it.
  return std::vector<unsigned char>(frame.data, frame.data + frame.total() * 3);
}

TEST(VideoRecorder, AFullDiskIsToldWithinTwoSecondsAndTheRecordingStops) {
  struct Case {
    const char* name;
    std::size_t disk_bytes;
    int frames;
  };
  // Uncompressed, a frame takes 9216 bytes, so the small disk has room for about 5 of them and the
  // larger one for about 33. Both cases send many more.
  const Case cases[] = {
      {"far more frames than the disk holds", 48 * 1024, 400},
      // The disk of the failure as it was met: 300 KB, of which the
      // encoder filled the first quarter megabyte in about two seconds,
      // with a test of 32 s at 15 frames per second.
      {"the disk of the failure met", 300 * 1024, 485},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSmallDisk disk(c.disk_bytes);
    KELVORA_NEED_SMALL_DISK(disk);
    CRecordingErrorSink errors;
    std::vector<std::string> stored;
    CVideoRecorder recorder(errors, [&](CTrackRecord&, const std::string& path) { stored.push_back(path); });
    auto track = MakeTrack("A-动物 1-1");
    ASSERT_TRUE(recorder.AddTrack(track.get(), {disk.path(), "E1", kWidth, kHeight}));
    const fs::path first_name = recorder.GetCurrentPath();
    // The test goes on regardless.
    float told_at = -1;
    for (int i = 0; i < c.frames; ++i) {
      const float t = i / 15.0f;
      // Frames keep coming after the recording has given up; they must be ignored without another
      // message.
      recorder.WriteFrame(NoisyFrame(i).data(), t);
      if (told_at < 0 && !errors.texts.empty()) told_at = t;
    }
    // Comes before the upper limit, because the starting value of -1 would satisfy that limit
    // although nothing had been told.
    ASSERT_GE(told_at, 0.0f);
    EXPECT_LE(told_at, 2.0f);
    EXPECT_FALSE(recorder.IsRecording());
    recorder.TrackStopped(track.get());
    EXPECT_EQ(errors.texts, std::vector<std::string>{CVideoRecorder::kDiskFullText}) << "told once";
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(track->GetVideoRecordFileName(), "");
    // What was written stays under the first name.
    EXPECT_TRUE(fs::exists(first_name));
    // The cut-off file may be unreadable, and then there is no count. If there is one, it must be
    // below the number sent, or no frame was lost and the message was wrong.
    const auto frames = CVideoFileWriter::CountStoredFrames(first_name);
    EXPECT_TRUE(!frames || *frames < c.frames);
  }
}

TEST(VideoRecorder, TheFreeSpaceOfTheDiskIsLookedAtEverySecond) {
  struct Case {
    const char* name;
    std::optional<std::uintmax_t> late;  // what the disk has from second 3 on
    bool stops;
  };
  // Exactly the reserve is still enough and one byte less is not. A probe that gives no answer
  // counts as a full disk.
  const Case cases[] = {
      {"room enough", CVideoRecorder::kMinFreeBytes, false},
      {"below the reserve", CVideoRecorder::kMinFreeBytes - 1, true},
      {"the disk is gone", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTempDir dir;
    CRecordingErrorSink errors;
    std::vector<std::string> stored;
    // Borrowed from the factory below before the recorder takes ownership, so the test can ask how
    // many frames were written. The recorder must keep the writer object after giving up the
    // recording, as it is read again at that point.
    CVideoFileWriter* writer = nullptr;
    CVideoRecorder recorder(
        errors, [&](CTrackRecord&, const std::string& path) { stored.push_back(path); },
        &std::chrono::system_clock::now, [&](const fs::path& path, int w, int h, int fps) {
          auto made = std::make_unique<CVideoFileWriter>(path, w, h, fps);
          writer = made.get();
          return made;
        });
    float now = 0;
    std::vector<fs::path> asked;
    // Replaces the real disk query before the first frame. It reports 2 to the power of 40 bytes
    // until second 3 and the case's value from then on, and notes each folder it is asked about.
    recorder.SetFreeSpaceProbe([&](const fs::path& folder) -> std::optional<std::uintmax_t> {
      asked.push_back(folder);
      if (now < 3.0f) return std::uintmax_t{1} << 40;
      return c.late;
    });
    auto track = MakeTrack("A-动物 1-1");
    ASSERT_TRUE(recorder.AddTrack(track.get(), {dir.path(), "E1", kWidth, kHeight}));
    std::vector<std::string> told_at;
    for (int i = 0; i < 90; ++i) {  // 6 s at 15 frames per second
      now = i / 15.0f;
      recorder.WriteFrame(Frame(80).data(), now);
    }
    // Once at the first frame and once at each new second.
    ASSERT_EQ(asked.size(), c.stops ? 4u : 6u);
    EXPECT_EQ(asked.front(), recorder.GetCurrentPath().parent_path());
    ASSERT_NE(writer, nullptr);
    // Seconds 0 to 2 whole, then nothing more once the disk was short.
    EXPECT_EQ(writer->GetFramesWritten(), c.stops ? 45 : 90);
    EXPECT_EQ(recorder.IsRecording(), !c.stops);
    recorder.TrackStopped(track.get());
    EXPECT_EQ(errors.texts, c.stops ? std::vector<std::string>{CVideoRecorder::kDiskFullText}
                                    : std::vector<std::string>{});
    EXPECT_EQ(stored.size(), c.stops ? 0u : 1u);
  }
}

// A writer whose file turns out incomplete, for machines where no small
// disk can be mounted.
class CIncompleteWriter final : public CVideoFileWriter {
 public:
  using CVideoFileWriter::CVideoFileWriter;
  // Lets the real writer finish its file first and then reports a loss, whatever the real result
  // was.
  bool Close() override {
    CVideoFileWriter::Close();
    return false;
  }
};

TEST(VideoRecorder, AWriterThatLostFramesIsReportedAndGivenToNoTrack) {
  CTempDir dir;
  CRecordingErrorSink errors;
  std::vector<std::string> stored;
  // The real clock will do here, as no path with a date in it is compared.
  CVideoRecorder recorder(
      errors, [&](CTrackRecord&, const std::string& path) { stored.push_back(path); },
      &std::chrono::system_clock::now,
      [](const fs::path& path, int w, int h, int fps) { return std::make_unique<CIncompleteWriter>(path, w, h, fps); });
  auto a = MakeTrack("A-动物 1-1");
  auto b = MakeTrack("A-动物 2-1");
  ASSERT_TRUE(recorder.AddTrack(a.get(), {dir.path(), "E1", kWidth, kHeight}));
  ASSERT_TRUE(recorder.AddTrack(b.get(), {dir.path(), "E1", kWidth, kHeight}));
  // Second 0 gets its full 15 frames and second 1 the other 5.
  for (int i = 0; i < 20; ++i) recorder.WriteFrame(Frame(90).data(), i / 15.0f);
  recorder.TrackStopped(a.get());
  EXPECT_TRUE(errors.texts.empty()) << "the recording goes on for the second track";
  recorder.TrackStopped(b.get());
  // Whether frames were lost is known only when the writer closes, at the last stop. The message
  // is the one for failed writing, not the one for a full disk, and neither track is given the
  // path.
  EXPECT_EQ(errors.texts, std::vector<std::string>{CVideoRecorder::kWriteFailedText});
  EXPECT_TRUE(stored.empty());
  EXPECT_EQ(a->GetVideoRecordFileName(), "");
  EXPECT_EQ(b->GetVideoRecordFileName(), "");
}

}  // namespace
