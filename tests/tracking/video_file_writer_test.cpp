/*
 * Writes small AVI clips into a temporary folder with CVideoFileWriter and judges the results from
 * the files. A clip is made by Open, one WriteFrame per picture, then Close, and its frames are
 * counted only after Close has finished the file. The first clip is also decoded by OpenCV, so the
 * check does not rest on the writer's own counting. The remaining cases use writers that cannot
 * open and files that are cut, empty, absent or plain text.
 */
#include "tracking/video_file_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

TEST(VideoFileWriter, WritesAnXvidAviThatReadsBack) {
  CTempDir dir;
  CVideoFileWriter writer(dir / "clip.avi", kWidth, kHeight, 15);
  ASSERT_TRUE(writer.Open());
  std::vector<unsigned char> frame(kWidth * kHeight * 3);
  for (int i = 0; i < 20; ++i) {
    // Each frame is one flat grey level, 0, 10, 20 up to 190, so a decoded picture tells which
    // frame it was.
    std::fill(frame.begin(), frame.end(), static_cast<unsigned char>(i * 10));
    writer.WriteFrame(frame.data());
  }
  writer.WriteFrame(nullptr);  // ignored
  EXPECT_EQ(writer.GetFramesWritten(), 20);
  EXPECT_TRUE(writer.Close()) << "every frame is in the file";
  EXPECT_EQ(CVideoFileWriter::CountStoredFrames(dir / "clip.avi"), 20);

  cv::VideoCapture reader((dir / "clip.avi").string(), cv::CAP_FFMPEG);
  ASSERT_TRUE(reader.isOpened());
  EXPECT_EQ(reader.get(cv::CAP_PROP_FPS), 15.0);
  const int fourcc = static_cast<int>(reader.get(cv::CAP_PROP_FOURCC));
  EXPECT_EQ(fourcc, cv::VideoWriter::fourcc('X', 'V', 'I', 'D'));
  cv::Mat decoded;
  int count = 0;
  while (reader.read(decoded)) {
    EXPECT_EQ(decoded.size(), cv::Size(kWidth, kHeight));
    // Xvid is lossy, so the level may drift by up to 6. Neighbouring frames differ by 10, so a
    // lost or swapped frame still fails here.
    EXPECT_NEAR(decoded.at<cv::Vec3b>(kHeight / 2, kWidth / 2)[1], count * 10, 6) << count;
    ++count;
  }
  EXPECT_EQ(count, 20);
}

TEST(VideoFileWriter, ReportsAWriterThatCannotBeCreated) {
  CTempDir dir;
  struct Case { const char* name; std::filesystem::path path; int width, height, fps; };
  const Case cases[] = {
      {"missing folder", dir / "no" / "such" / "clip.avi", kWidth, kHeight, 15},
      {"zero size", dir / "a.avi", 0, kHeight, 15},
      {"zero rate", dir / "b.avi", kWidth, kHeight, 0},
      {"empty path", "", kWidth, kHeight, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CVideoFileWriter writer(c.path, c.width, c.height, c.fps);
    EXPECT_FALSE(writer.Open());
    EXPECT_FALSE(writer.IsOpen());
    std::vector<unsigned char> frame(kWidth * kHeight * 3);
    writer.WriteFrame(frame.data());  // goes nowhere, harmlessly
    writer.Close();
  }
}

TEST(VideoFileWriter, CountsOnlyTheFramesAWholeFileHolds) {
  CTempDir dir;
  {
    CVideoFileWriter writer(dir / "whole.avi", kWidth, kHeight, 15);
    ASSERT_TRUE(writer.Open());
    std::vector<unsigned char> frame(kWidth * kHeight * 3);
    for (int i = 0; i < 30; ++i) {
      // The cast keeps the value modulo 256, so the pattern varies along the picture and from
      // frame to frame: k = 40 in frame 0 gives 280, stored as 24.
      for (std::size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<unsigned char>(k * 7 + i * 13);
      writer.WriteFrame(frame.data());
    }
    ASSERT_TRUE(writer.Close());
  }
  const auto whole = std::filesystem::file_size(dir / "whole.avi");
  // Shortens a copy, so that whole.avi stays intact for the cases after it.
  auto cut = [&](const char* name, std::uintmax_t size) {
    std::filesystem::copy_file(dir / "whole.avi", dir / name);
    std::filesystem::resize_file(dir / name, size);
    return dir / name;
  };
  std::ofstream(dir / "text.avi") << "not a video at all";
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::optional<std::int64_t> frames;
  };
  // A damaged file must give no count at all, not zero or a partial count, even when just its last
  // 8 bytes are gone.
  const Case cases[] = {
      {"whole", dir / "whole.avi", 30},
      {"cut in the middle", cut("half.avi", whole / 2), std::nullopt},
      {"cut before its index", cut("short.avi", whole - 8), std::nullopt},
      {"empty", cut("empty.avi", 0), std::nullopt},
      {"not a video", dir / "text.avi", std::nullopt},
      {"missing", dir / "missing.avi", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CVideoFileWriter::CountStoredFrames(c.path), c.frames);
  }
}

}  // namespace
