#include "external/clipora.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 8;

// Frame i: a dark picture whose top quarter is white (so a picture turned
// upside down is caught) and a bright block that moves right with i (so the
// order of the frames is caught even through a lossy codec).
cv::Mat MakeFrame(int i) {
  cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar(30, 30, 30));
  frame(cv::Rect(0, 0, kWidth, kHeight / 4)).setTo(cv::Scalar(255, 255, 255));
  const int block = kWidth / kFrames;
  frame(cv::Rect(i * block, kHeight / 2, block, kHeight / 4)).setTo(cv::Scalar(40, 200, 240));
  return frame;
}

std::vector<cv::Mat> MakeFrames() {
  std::vector<cv::Mat> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(MakeFrame(i));
  return frames;
}

// Writes the frames with OpenCV's own writer; false when this build of OpenCV
// cannot encode the codec.
bool WriteVideo(const std::string& path, int fourcc, double fps, const std::vector<cv::Mat>& frames) {
  cv::VideoWriter writer(path, cv::CAP_FFMPEG, fourcc, fps, cv::Size(kWidth, kHeight));
  if (!writer.isOpened()) return false;
  for (const auto& f : frames) writer.write(f);
  writer.release();
  return true;
}

double MeanDifference(const char* pixels, const cv::Mat& expected) {
  const cv::Mat got(kHeight, kWidth, CV_8UC3, const_cast<char*>(pixels));
  return cv::norm(got, expected, cv::NORM_L1) / static_cast<double>(expected.total() * 3);
}

// The index of the original frame closest to the decoded one.
int ClosestFrame(const char* pixels, const std::vector<cv::Mat>& frames) {
  int best = -1;
  double best_difference = 1e300;
  for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
    const double d = MeanDifference(pixels, frames[i]);
    if (d < best_difference) { best_difference = d; best = i; }
  }
  return best;
}

struct VideoCase {
  const char* name;
  const char* file;
  char fourcc[5];
  double fps;
  int expected_rate;
  double expected_exact_rate;
};

class CliporaFormats : public ::testing::TestWithParam<VideoCase> {};

TEST_P(CliporaFormats, ReadsEveryFrameInOrderAndRewinds) {
  const VideoCase& c = GetParam();
  CTempDir dir;
  const std::string path = (dir / c.file).string();
  const auto frames = MakeFrames();
  const int fourcc = cv::VideoWriter::fourcc(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]);
  if (!WriteVideo(path, fourcc, c.fps, frames)) {
    GTEST_SKIP() << "this OpenCV build cannot encode " << c.fourcc << " into " << c.file;
  }

  CClipora clip(path.c_str(), true);
  ASSERT_TRUE(clip.StratCapture());
  EXPECT_EQ(clip.GetVideoWidth(), kWidth);
  EXPECT_EQ(clip.GetVideoHeight(), kHeight);
  EXPECT_EQ(clip.GetFrameRate(), c.expected_rate);
  EXPECT_NEAR(clip.GetExactFrameRate(), c.expected_exact_rate, 1e-3);

  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    char* pixels = nullptr;
    ASSERT_TRUE(clip.GrabFrame(&pixels));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(ClosestFrame(pixels, frames), i);
    EXPECT_LT(MeanDifference(pixels, frames[i]), 12.0);
    // Top row first: the first row is the white band, the last one dark.
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
    EXPECT_GT(bytes[kWidth / 2 * 3], 200);
    EXPECT_LT(bytes[(kHeight - 1) * kWidth * 3 + kWidth / 2 * 3], 80);
  }
  char* pixels = nullptr;
  EXPECT_FALSE(clip.GrabFrame(&pixels));

  clip.reStartCapture();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(clip.GrabFrame(&pixels));
    EXPECT_EQ(ClosestFrame(pixels, frames), i);
  }
}

// Rewinding in the middle of the file also lands on the first frame.
TEST(Clipora, RewindMidwayReturnsFirstFrame) {
  CTempDir dir;
  const std::string path = (dir / "mid.avi").string();
  const auto frames = MakeFrames();
  ASSERT_TRUE(WriteVideo(path, cv::VideoWriter::fourcc('X', 'V', 'I', 'D'), 15, frames));
  CClipora clip(path.c_str(), true);
  ASSERT_TRUE(clip.StratCapture());
  char* pixels = nullptr;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(clip.GrabFrame(&pixels));
  EXPECT_EQ(ClosestFrame(pixels, frames), 4);
  clip.reStartCapture();
  ASSERT_TRUE(clip.GrabFrame(&pixels));
  EXPECT_EQ(ClosestFrame(pixels, frames), 0);
  ASSERT_TRUE(clip.GrabFrame(&pixels));
  EXPECT_EQ(ClosestFrame(pixels, frames), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliporaFormats,
    ::testing::Values(VideoCase{"MjpgAvi", "clip.avi", "MJPG", 15, 15, 15.0},
                      VideoCase{"XvidAvi", "clip-xvid.avi", "XVID", 25, 25, 25.0},
                      VideoCase{"Mp4vMp4", "clip.mp4", "mp4v", 30, 30, 30.0},
                      VideoCase{"Wmv2Wmv", "clip.wmv", "WMV2", 10, 10, 10.0},
                      VideoCase{"NtscRateRounds", "ntsc.avi", "MJPG", 29.97, 30, 29.97},
                      VideoCase{"HalfRateRounds", "half.avi", "MJPG", 12.5, 13, 12.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clipora, RefusesFilesItCannotPlay) {
  CTempDir dir;
  const auto frames = MakeFrames();
  const std::string slow = (dir / "slow.avi").string();
  ASSERT_TRUE(WriteVideo(slow, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 0.5, frames));
  {
    // The writer really stored the rate below 1: an independent reader sees it.
    cv::VideoCapture check(slow, cv::CAP_FFMPEG);
    ASSERT_TRUE(check.isOpened());
    ASSERT_LT(check.get(cv::CAP_PROP_FPS), 1.0);
  }
  const std::string text = (dir / "notes.avi").string();
  {
    std::FILE* f = std::fopen(text.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF this is not a video at all", f);
    std::fclose(f);
  }
  const std::string empty = (dir / "empty.avi").string();
  std::fclose(std::fopen(empty.c_str(), "wb"));

  struct Case { const char* name; std::string path; };
  const Case cases[] = {
      {"rate below one", slow},
      {"not a video", text},
      {"empty file", empty},
      {"missing file", (dir / "missing.avi").string()},
      {"a folder", dir.path().string()},
      {"empty name", ""},
      {"protocol name", "pipe:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CClipora clip(c.path.c_str(), true);
    EXPECT_FALSE(clip.StratCapture());
    char* pixels = nullptr;
    EXPECT_FALSE(clip.GrabFrame(&pixels));
    EXPECT_EQ(pixels, nullptr);
  }
  CClipora null_path(nullptr, true);
  EXPECT_FALSE(null_path.StratCapture());
}

TEST(Clipora, GrabBeforeStartGivesNothing) {
  CTempDir dir;
  const std::string path = (dir / "clip.avi").string();
  ASSERT_TRUE(WriteVideo(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 15, MakeFrames()));
  CClipora clip(path.c_str(), true);
  char* pixels = nullptr;
  EXPECT_FALSE(clip.GrabFrame(&pixels));
  EXPECT_EQ(clip.GetFrameRate(), 0);
  EXPECT_EQ(clip.GetExactFrameRate(), 0.0);
}

// A rate that is not a whole number is kept exactly, so that frame k can be
// given the time k / rate: rounding 12.5 to 13 would put the 1000th frame of
// a 12.5 fps file at 76.9 s instead of 80 s.
TEST(Clipora, KeepsTheExactRateOfAFractionalFile) {
  CTempDir dir;
  const struct {
    const char* file;
    char fourcc[5];
  } cases[] = {{"fractional.avi", "MJPG"}, {"fractional.mp4", "mp4v"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (dir / c.file).string();
    const int fourcc = cv::VideoWriter::fourcc(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]);
    if (!WriteVideo(path, fourcc, 12.5, MakeFrames())) continue;
    CClipora clip(path.c_str(), true);
    ASSERT_TRUE(clip.StratCapture());
    EXPECT_DOUBLE_EQ(clip.GetExactFrameRate(), 12.5);
    EXPECT_EQ(clip.GetFrameRate(), 13);
    EXPECT_DOUBLE_EQ(1000 / clip.GetExactFrameRate(), 80.0);
    // Rewinding keeps the rate.
    clip.reStartCapture();
    EXPECT_DOUBLE_EQ(clip.GetExactFrameRate(), 12.5);
  }
}

}  // namespace
