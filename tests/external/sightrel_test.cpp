#include "external/sightrel.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "tests/support/animal_video.h"

namespace {

// A generated arena picture: a floor, animals drawn as filled ellipses (their
// true pixels are kept in a mask), optional grid bars and camera noise. The
// truth the detector is checked against comes from these masks.
class Scene {
 public:
  Scene(int width, int height, int floor_grey)
      : frame_(height, width, CV_8UC3, cv::Scalar::all(floor_grey)),
        animal_(height, width, CV_8UC1, cv::Scalar(0)) {}
  // Copies own their pixels, so a floor can be kept as a background while an
  // animal is drawn on its copy.
  Scene(const Scene& other) : frame_(other.frame_.clone()), animal_(other.animal_.clone()) {}
  Scene& operator=(const Scene& other) {
    frame_ = other.frame_.clone();
    animal_ = other.animal_.clone();
    return *this;
  }

  // Floor brightness rising from left to right (an unevenly lit arena).
  static Scene Gradient(int width, int height, int left_grey, int right_grey) {
    Scene scene(width, height, 0);
    for (int x = 0; x < width; ++x) {
      const int grey = left_grey + (right_grey - left_grey) * x / (width - 1);
      scene.frame_.col(x).setTo(cv::Scalar::all(grey));
    }
    return scene;
  }

  // An animal whose grey is given, or, with relative set, the floor's grey
  // plus the given offset at each pixel.
  Scene& Animal(cv::Point centre, cv::Size axes, double angle, int grey, bool relative = false) {
    cv::Mat one(animal_.size(), CV_8UC1, cv::Scalar(0));
    cv::ellipse(one, centre, axes, angle, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    if (relative) {
      cv::Mat shifted;
      frame_.convertTo(shifted, -1, 1.0, grey);
      shifted.copyTo(frame_, one);
    } else {
      frame_.setTo(cv::Scalar::all(grey), one);
    }
    animal_ |= one;
    return *this;
  }

  // A mark of the floor itself (not an animal).
  Scene& Stain(cv::Point centre, cv::Size axes, int grey) {
    cv::ellipse(frame_, centre, axes, 0, 0, 360, cv::Scalar::all(grey), cv::FILLED, cv::LINE_8);
    return *this;
  }

  // Vertical and horizontal bars of the given thickness every pitch pixels,
  // drawn over the animal as the rods of a grid floor would be seen.
  Scene& Bars(int thickness, int pitch, int grey, bool horizontal = true) {
    for (int x = pitch / 2; x + thickness <= frame_.cols; x += pitch) {
      frame_.colRange(x, x + thickness).setTo(cv::Scalar::all(grey));
    }
    if (horizontal) {
      for (int y = pitch / 2; y + thickness <= frame_.rows; y += pitch) {
        frame_.rowRange(y, y + thickness).setTo(cv::Scalar::all(grey));
      }
    }
    return *this;
  }

  Scene& GaussianNoise(double sigma, int seed) {
    cv::RNG rng(seed);
    cv::Mat noise(frame_.size(), CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(sigma));
    cv::Mat sum;
    frame_.convertTo(sum, CV_16SC3);
    sum += noise;
    sum.convertTo(frame_, CV_8UC3);
    return *this;
  }

  // An optical blur, which gives the edges grey values between the
  // animal's and the floor's.
  Scene& Blur(double sigma) {
    cv::GaussianBlur(frame_, frame_, cv::Size(0, 0), sigma);
    return *this;
  }

  // A rectangle of the animal.
  Scene& Block(const cv::Rect& block, int grey) {
    frame_(block).setTo(cv::Scalar::all(grey));
    animal_(block).setTo(255);
    return *this;
  }

  // Single dark or bright specks, as a camera's bad pixels give.
  Scene& Specks(int count, int grey, int seed) {
    cv::RNG rng(seed);
    for (int i = 0; i < count; ++i) {
      frame_.at<cv::Vec3b>(rng.uniform(0, frame_.rows), rng.uniform(0, frame_.cols)) =
          cv::Vec3b::all(static_cast<unsigned char>(grey));
    }
    return *this;
  }

  // The frame as a buffer of exactly width x height x 3 bytes, so that a
  // read past its end is caught by the address sanitizer.
  std::vector<unsigned char> Bytes() const {
    return std::vector<unsigned char>(frame_.datastart, frame_.dataend);
  }
  const cv::Mat& AnimalMask() const { return animal_; }
  int width() const { return frame_.cols; }
  int height() const { return frame_.rows; }

 private:
  cv::Mat frame_;
  cv::Mat animal_;
};

cv::Point2d TrueCentroid(const cv::Mat& mask) {
  const cv::Moments m = cv::moments(mask, true);
  return {m.m10 / m.m00, m.m01 / m.m00};
}

// Pixels in one mask but not the other, over the second mask's area.
float TrueAreaChange(const cv::Mat& before, const cv::Mat& after) {
  cv::Mat changed;
  cv::bitwise_xor(before, after, changed);
  return static_cast<float>(cv::countNonZero(changed)) /
         static_cast<float>(cv::countNonZero(after));
}

struct Detector {
  explicit Detector(int band = 0, int color = SR_EVEN_BACKGROUND) {
    sightrel.SetVideoSize(640, 480);
    sightrel.SetMouseColorType(color);
    sightrel.SetElectricBandWidth(band);
    sightrel.SetMouseSize(10, 200, 10, 200);
  }
  void Channel(const std::string& name, cv::Rect r, int lower, int upper) {
    sightrel.AddChannel(name);
    sightrel.SetContour(name, r.x, r.y, r.x + r.width - 1, r.y + r.height - 1);
    sightrel.SetBinaryMaxThresh(name, upper);
    sightrel.SetBinaryMinThresh(name, lower);
  }
  std::vector<SR_MouseTarget> Run(const Scene& scene, int capacity = 10) {
    std::vector<unsigned char> bytes = scene.Bytes();
    std::vector<SR_MouseTarget> targets(static_cast<std::size_t>(capacity));
    const int n =
        sightrel.Sightrel(bytes.data(), scene.width(), scene.height(), targets.data(), capacity);
    targets.resize(static_cast<std::size_t>(std::max(n, 0)));
    return targets;
  }
  CSightrel sightrel;
};

const cv::Rect kWholeFrame(0, 0, 640, 480);

// One channel "A" over the whole of a generated video's frame, at the grey
// band that separates its animal from the floor.
void WatchWholeVideo(CSightrel& s, const CAnimalVideo& video) {
  const SAnimalVideoSpec& spec = video.Spec();
  s.SetVideoSize(spec.width, spec.height);
  s.AddChannel("A");
  s.SetContour("A", 0, 0, spec.width - 1, spec.height - 1);
  s.SetBinaryMinThresh("A", video.GreyBand().first);
  s.SetBinaryMaxThresh("A", video.GreyBand().second);
}

void ExpectAt(const SR_MouseTarget& target, cv::Point2d truth, double tolerance_px) {
  EXPECT_NEAR(target.x, truth.x, tolerance_px);
  EXPECT_NEAR(target.y, truth.y, tolerance_px);
}

TEST(Sightrel, TargetRecordKeepsTheWordsTheCallersRead) {
  SR_MouseTarget target{};
  target.area_change = 0.25f;
  target.x = 321;
  target.y = 123;
  std::uint32_t words[8];
  std::memcpy(words, &target, sizeof words);
  float word0 = 0;
  std::memcpy(&word0, &words[0], 4);
  EXPECT_EQ(word0, 0.25f);
  EXPECT_EQ(words[3], 321u);
  EXPECT_EQ(words[4], 123u);
}

TEST(Sightrel, FindsDarkAnimalOnLightFloorAndLightAnimalOnDarkFloor) {
  struct Case {
    const char* name;
    int floor, animal, lower, upper, color;
  };
  const Case cases[] = {
      {"dark on light, even background", 210, 40, 0, 100, SR_EVEN_BACKGROUND},
      {"light on dark, even background (default thresholds)", 30, 220, 130, 255,
       SR_EVEN_BACKGROUND},
      {"dark on light, uneven background", 210, 40, 60, 255, SR_UNEVEN_BACKGROUND},
      {"light on dark, uneven background", 30, 220, 60, 255, SR_UNEVEN_BACKGROUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene floor(640, 480, c.floor);
    Scene scene = floor;
    scene.Animal({250, 190}, {25, 12}, 30, c.animal);
    Detector d(2, c.color);
    d.Channel("A", kWholeFrame, c.lower, c.upper);
    const std::vector<unsigned char> background = floor.Bytes();
    d.sightrel.ResampleBackground("A", background.data(), background.size());
    const auto targets = d.Run(scene);
    ASSERT_EQ(targets.size(), 1u);
    ExpectAt(targets[0], TrueCentroid(scene.AnimalMask()), 0.51);
    EXPECT_EQ(targets[0].area_change, 0.0f);  // first frame
    EXPECT_EQ(targets[0].area_px, cv::countNonZero(scene.AnimalMask()));
  }
}

TEST(Sightrel, GreyThresholdsIncludeBothEnds) {
  struct Case {
    int lower, upper;
    bool found;
  };
  const Case cases[] = {
      {100, 100, true}, {0, 99, false},   {101, 255, false}, {90, 110, true},
      {100, 199, true}, {120, 80, false}, {100, 200, false}};  // the floor too: one blob as large
                                                               // as the frame
  Scene scene(640, 480, 200);
  scene.Animal({320, 240}, {20, 20}, 0, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.lower << ", " << c.upper << "]");
    Detector d;
    d.Channel("A", kWholeFrame, c.lower, c.upper);
    EXPECT_EQ(d.Run(scene).size(), c.found ? 1u : 0u);
  }
}

TEST(Sightrel, MovingAnimalGivesItsCentroidAndTheShareOfChangedPixels) {
  Detector d;
  d.Channel("A", kWholeFrame, 0, 100);
  cv::Mat previous;
  for (int step = 0; step < 12; ++step) {
    SCOPED_TRACE(step);
    Scene scene(640, 480, 200);
    scene.Animal({100 + 7 * step, 200 + 3 * step}, {22, 14}, 10.0 * step, 50);
    const auto targets = d.Run(scene);
    ASSERT_EQ(targets.size(), 1u);
    ExpectAt(targets[0], TrueCentroid(scene.AnimalMask()), 0.51);
    // Thin slivers at the sides, where the outline slid along itself, count
    // only once they have moved far enough, so a frame may differ from the
    // true share by a few of its pixels either way.
    const float expected = previous.empty() ? 0.0f : TrueAreaChange(previous, scene.AnimalMask());
    EXPECT_NEAR(targets[0].area_change, expected, 0.02);
    if (step > 0) {
      EXPECT_GT(targets[0].area_change, 0.2f);
    }
    previous = scene.AnimalMask().clone();
  }
}

TEST(Sightrel, StillAnimalChangesNothing) {
  Detector d(2);
  d.Channel("A", kWholeFrame, 0, 100);
  Scene scene(640, 480, 200);
  scene.Animal({400, 300}, {30, 15}, 45, 50);
  for (int frame = 0; frame < 5; ++frame) {
    const auto targets = d.Run(scene);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].area_change, 0.0f);
    ExpectAt(targets[0], TrueCentroid(scene.AnimalMask()), 0.51);
  }
}

TEST(Sightrel, ShapeChangeInPlaceKeepsThePositionAndReportsTheChange) {
  Detector d;
  d.Channel("A", kWholeFrame, 0, 100);
  Scene stretched(640, 480, 200);
  stretched.Animal({320, 240}, {30, 12}, 0, 50);
  Scene curled(640, 480, 200);
  curled.Animal({320, 240}, {19, 19}, 0, 50);
  const auto first = d.Run(stretched);
  const auto second = d.Run(curled);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].x, first[0].x);
  EXPECT_EQ(second[0].y, first[0].y);
  EXPECT_NEAR(second[0].area_change, TrueAreaChange(stretched.AnimalMask(), curled.AnimalMask()),
              1e-6);
  EXPECT_GT(second[0].area_change, 0.3f);
}

TEST(Sightrel, CameraNoiseAndBadPixelsDoNotMoveTheAnimal) {
  Detector d(2);
  d.Channel("A", kWholeFrame, 0, 100);
  for (int frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE(frame);
    Scene scene(640, 480, 190);
    scene.Animal({300, 260}, {26, 16}, 20, 60)
        .GaussianNoise(12, 100 + frame)
        .Specks(400, 20, 7 + frame);
    const auto targets = d.Run(scene);
    ASSERT_EQ(targets.size(), 1u);
    ExpectAt(targets[0], TrueCentroid(scene.AnimalMask()), 1.0);
    // A still animal under noise: only a few edge pixels may flicker.
    EXPECT_LT(targets[0].area_change, 0.05f);
  }
}

// A pixel counts in the area change when it left or joined the animal and
// the grey around it shows the outline moved since it was last counted: a
// rim whose grey crosses the threshold by a few levels has not moved,
// whatever the band says; a rim that really went from animal to floor
// counts, even when it got there in small steps.
TEST(Sightrel, AreaChangeCountsOnlyPixelsWhoseGreyReallyMoved) {
  const cv::Point centre(320, 240);
  const cv::Size outer(40, 24);
  const cv::Size inner(34, 18);
  // Body grey 50 with a rim of the given grey; band [0, 130].
  auto frame = [&](int rim) {
    Scene scene(640, 480, 200);
    scene.Animal(centre, outer, 0, rim).Animal(centre, inner, 0, 50);
    return scene;
  };
  cv::Mat outer_mask(480, 640, CV_8UC1, cv::Scalar(0));
  cv::Mat inner_mask(480, 640, CV_8UC1, cv::Scalar(0));
  cv::ellipse(outer_mask, centre, outer, 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_8);
  cv::ellipse(inner_mask, centre, inner, 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_8);
  const float rim = static_cast<float>(cv::countNonZero(outer_mask) - cv::countNonZero(inner_mask));
  const float with = static_cast<float>(cv::countNonZero(outer_mask));
  const float without = static_cast<float>(cv::countNonZero(inner_mask));

  struct Step {
    const char* name;
    int rim_grey;
    float expected;
  };
  const Step steps[] = {
      {"first frame, rim in the band", 128, 0.0f},
      {"rim 5 levels out of the band: noise", 133, 0.0f},
      {"rim back in", 126, 0.0f},
      {"rim out again by 3 levels", 131, 0.0f},
      {"rim on to the floor's grey: 72 levels from where it was counted", 200, rim / without},
      {"stays floor", 199, 0.0f},
      {"rim 20 levels darker, still out of the band", 180, 0.0f},
      {"rim back to the animal's grey", 60, rim / with},
  };
  Detector d;
  d.Channel("A", kWholeFrame, 0, 130);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const auto targets = d.Run(frame(step.rim_grey));
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_NEAR(targets[0].area_change, step.expected, 1e-6);
  }
}

// An outline that moves by less than the tolerance, as breathing moves it,
// changes nothing, however sharp the edge and however strong its contrast;
// a body that moves by 2 px counts, however blurred and faint. The animal
// swings between its poses again and again, so the reference is taken at
// one end of the swing and each frame is as far from it as it gets.
TEST(Sightrel, OutlineMotionBelowAPixelIsStillAndTwoPixelsCount) {
  struct Case {
    double blur_sigma_px;
    int contrast_grey;
  };
  const Case cases[] = {{0, 200}, {0, 120}, {0, 40},  {1, 200}, {1, 120},
                        {1, 40},  {2, 200}, {2, 120}, {2, 40}};
  // Breathing of 0.6 px either way: the body's half-length swings by 1.2 px.
  const double breath_px = 0.6;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "blur " << c.blur_sigma_px << ", contrast " << c.contrast_grey);
    SAnimalVideoSpec spec;
    spec.light_animal = false;
    spec.blur_sigma_px = c.blur_sigma_px;
    spec.contrast_grey = c.contrast_grey;
    spec.noise_sigma = 4;
    spec.script = {{EBehaviour::kFreeze, 1.0}};
    const CAnimalVideo video(spec);
    CSightrel s;
    WatchWholeVideo(s, video);
    auto detect = [&](const SAnimalPose& pose, int k) {
      const cv::Mat& frame = video.RenderPose(pose, k);
      SR_MouseTarget target{};
      EXPECT_EQ(s.Sightrel(frame.data, frame.cols, frame.rows, &target, 1), 1);
      return target.area_change;
    };

    SAnimalPose exhaled = video.PoseAt(0);
    SAnimalPose inhaled = exhaled;
    exhaled.body_scale = 1 - breath_px / 32;  // the body's half-length is 32 px
    inhaled.body_scale = 1 + breath_px / 32;
    // Twenty frames that each swing the whole way: at the faintest contrast
    // camera noise lets a few pixels at the body's ends through, but all of
    // them together stay below the 0.05 of one half-second window.
    float breathing = 0;
    for (int k = 0; k < 20; ++k) breathing += detect(k % 2 == 0 ? exhaled : inhaled, k);
    EXPECT_LT(breathing, 0.05f);

    // Sideways, by 2 px and back, five times: every step is a real change.
    SAnimalPose moved = exhaled;
    moved.x -= 2 * std::sin(exhaled.heading_rad);
    moved.y += 2 * std::cos(exhaled.heading_rad);
    const float true_share = TrueAreaChange(video.TrueMaskOf(exhaled), video.TrueMaskOf(moved));
    for (int k = 20; k < 30; ++k) {
      SCOPED_TRACE(k);
      EXPECT_GT(detect(k % 2 == 0 ? moved : exhaled, k), 0.8f * true_share);
    }
  }
}

// The area change summed over a stretch of time describes what the animal
// did, whatever the frame rate: a still, breathing animal under camera
// noise stays far below the default threshold of a half-second window
// (0.05), a grooming one far above, and both read the same at 11 and 60
// frames per second.
TEST(Sightrel, AreaChangeOverTimeDoesNotDependOnTheFrameRate) {
  struct Case {
    const char* name;
    EBehaviour behaviour;
    double per_second_low, per_second_high;  // area change summed over a second
  };
  const Case cases[] = {
      {"freezing", EBehaviour::kFreeze, 0.0, 0.02},
      {"grooming", EBehaviour::kGroom, 0.15, 0.6},
      {"walking", EBehaviour::kWalk, 0.8, 4.0},
  };
  for (const Case& c : cases) {
    double per_second[2] = {0, 0};
    const int rates[2] = {11, 60};
    for (int r = 0; r < 2; ++r) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << rates[r] << " fps");
      SAnimalVideoSpec spec;
      spec.fps = rates[r];
      spec.noise_sigma = 4;
      spec.script = {{c.behaviour, 2.0}};
      const CAnimalVideo video(spec);
      CSightrel s;
      WatchWholeVideo(s, video);
      double sum = 0;
      for (int k = 0; k < video.FrameCount(); ++k) {
        const cv::Mat frame = video.RenderFrame(k);
        SR_MouseTarget target{};
        ASSERT_EQ(s.Sightrel(frame.data, frame.cols, frame.rows, &target, 1), 1);
        sum += target.area_change;
      }
      per_second[r] = sum / video.DurationS();
      EXPECT_GE(per_second[r], c.per_second_low);
      EXPECT_LE(per_second[r], c.per_second_high);
    }
    if (c.behaviour != EBehaviour::kFreeze) {
      SCOPED_TRACE(c.name);
      EXPECT_NEAR(per_second[1] / per_second[0], 1.0, 0.25);
    }
  }
}

// A still animal whose centroid lies half way between two pixels: noise at
// its blurred edge moves the centroid by tenths of a pixel, which must not
// move the reported position back and forth.
TEST(Sightrel, NoiseDoesNotMoveTheReportedPositionOfAStillAnimal) {
  Detector d;
  d.Channel("A", kWholeFrame, 0, 100);
  int first_x = 0;
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE(frame);
    Scene scene(640, 480, 200);
    scene.Block({280, 200, 42, 25}, 50).Blur(1.0).GaussianNoise(4, 300 + frame);
    const auto targets = d.Run(scene);
    ASSERT_EQ(targets.size(), 1u);
    // The centroid is (300.5, 212).
    EXPECT_TRUE(targets[0].x == 300 || targets[0].x == 301);
    if (frame == 0) first_x = targets[0].x;
    EXPECT_EQ(targets[0].x, first_x);
    EXPECT_EQ(targets[0].y, 212);
  }
}

// A slowly moving animal: the position follows the centroid and is never
// more than a pixel away from it.
TEST(Sightrel, ReportedPositionStaysWithinAPixelOfTheCentroid) {
  SAnimalVideoSpec spec;
  spec.fps = 60;
  spec.noise_sigma = 2;
  spec.walk_speed_px_s = 20;  // a third of a pixel per frame
  spec.script = {{EBehaviour::kWalk, 3.0}};
  const CAnimalVideo video(spec);
  CSightrel s;
  WatchWholeVideo(s, video);
  double path_px = 0;
  cv::Point previous(-1, -1);
  for (int k = 0; k < video.FrameCount(); ++k) {
    SCOPED_TRACE(k);
    const cv::Mat frame = video.RenderFrame(k);
    SR_MouseTarget target{};
    ASSERT_EQ(s.Sightrel(frame.data, frame.cols, frame.rows, &target, 1), 1);
    const cv::Point2d truth = TrueCentroid(video.TrueMask(k));
    // A pixel of hysteresis, and the detected centroid's own error.
    EXPECT_LE(std::hypot(target.x - truth.x, target.y - truth.y), 1.3);
    if (k > 0) path_px += std::hypot(target.x - previous.x, target.y - previous.y);
    previous = {target.x, target.y};
  }
  // Whole-pixel rounding of every frame would make the path up to 40%
  // longer than the walk.
  const double walked_px = spec.walk_speed_px_s * (video.FrameCount() - 1) / spec.fps;
  EXPECT_NEAR(path_px, walked_px, 0.1 * walked_px);
}

TEST(Sightrel, OpeningRemovesGridBarsUpToTheBandWidth) {
  for (int band : {1, 2, 5}) {
    SCOPED_TRACE(band);
    Scene scene(640, 480, 200);
    scene.Animal({310, 250}, {35, 22}, 15, 40).Bars(band, 24, 40);
    Detector with_opening(band);
    with_opening.Channel("A", kWholeFrame, 0, 100);
    const auto targets = with_opening.Run(scene);
    ASSERT_EQ(targets.size(), 1u);
    // Stubs of bars touching the animal's edge may stay.
    ExpectAt(targets[0], TrueCentroid(scene.AnimalMask()), 1.5);
    const int true_area = cv::countNonZero(scene.AnimalMask());
    EXPECT_NEAR(targets[0].area_px, true_area, 0.1 * true_area);

    // Without the opening the bars join into one lattice as large as the
    // frame, which no animal of the size limits can be.
    Detector without_opening(0);
    without_opening.Channel("A", kWholeFrame, 0, 100);
    EXPECT_TRUE(without_opening.Run(scene).empty());
  }
}

// A rectangle at least band + 1 pixels thick is a union of the opening's
// squares, so it comes through whole and in place, for even and odd bands,
// also where it touches the edge of the region; a bar as thick as the band
// lying along that edge goes.
TEST(Sightrel, OpeningKeepsTheAnimalInPlaceAndRemovesBarsAlongTheRegionEdge) {
  const cv::Rect region(100, 80, 200, 150);
  struct Case {
    const char* name;
    cv::Rect animal;
  };
  const Case cases[] = {
      {"inside the region", {140, 120, 20, 10}},
      {"touching its left and top edges", {100, 80, 15, 12}},
      {"touching its right and bottom edges", {281, 218, 19, 12}},
  };
  for (int band = 0; band <= 7; ++band) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", band " << band);
      cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(200));
      frame(c.animal).setTo(cv::Scalar::all(40));
      CSightrel s;
      s.SetElectricBandWidth(band);
      s.SetMouseSize(1, 200, 1, 200);
      s.AddChannel("A");
      s.SetContour("A", region.x, region.y, region.x + region.width - 1,
                   region.y + region.height - 1);
      s.SetBinaryMinThresh("A", 0);
      s.SetBinaryMaxThresh("A", 100);
      SR_MouseTarget target{};
      ASSERT_EQ(s.Sightrel(frame.data, 640, 480, &target, 1), 1);
      EXPECT_EQ(target.area_px, c.animal.area());
      EXPECT_EQ(target.width_px, c.animal.width);
      EXPECT_EQ(target.height_px, c.animal.height);
      // Centroid (x + (w - 1) / 2) rounded half away from zero.
      EXPECT_EQ(target.x, c.animal.x + c.animal.width / 2);
      EXPECT_EQ(target.y, c.animal.y + c.animal.height / 2);
    }
    if (band == 0) continue;
    SCOPED_TRACE(testing::Message() << "bars along the edges, band " << band);
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(200));
    frame(cv::Rect(region.x, region.y, region.width, band)).setTo(cv::Scalar::all(40));
    frame(cv::Rect(region.x + region.width - band, region.y + 30, band, 100))
        .setTo(cv::Scalar::all(40));
    CSightrel s;
    s.SetElectricBandWidth(band);
    s.SetMouseSize(1, 200, 1, 200);
    s.AddChannel("A");
    s.SetContour("A", region.x, region.y, region.x + region.width - 1,
                 region.y + region.height - 1);
    s.SetBinaryMinThresh("A", 0);
    s.SetBinaryMaxThresh("A", 100);
    SR_MouseTarget target{};
    EXPECT_EQ(s.Sightrel(frame.data, 640, 480, &target, 1), 0);
  }
}

TEST(Sightrel, SizeLimitsApplyToTheBoundingBox) {
  // The animal's box is 41 x 21 pixels.
  Scene scene(640, 480, 200);
  scene.Animal({320, 240}, {20, 10}, 0, 50);
  struct Case {
    int wmin, wmax, hmin, hmax;
    bool found;
  };
  const Case cases[] = {{41, 41, 21, 21, true},   {42, 400, 10, 400, false},
                        {10, 40, 10, 400, false}, {10, 400, 22, 400, false},
                        {10, 400, 10, 20, false}, {0, 400, 0, 400, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wmin << "-" << c.wmax << " x " << c.hmin << "-" << c.hmax);
    Detector d;
    d.sightrel.SetMouseSize(c.wmin, c.wmax, c.hmin, c.hmax);
    d.Channel("A", kWholeFrame, 0, 100);
    const auto targets = d.Run(scene);
    ASSERT_EQ(targets.size(), c.found ? 1u : 0u);
    if (c.found) {
      EXPECT_EQ(targets[0].width_px, 41);
      EXPECT_EQ(targets[0].height_px, 21);
    }
  }
}

TEST(Sightrel, LargestBlobWithinTheLimitsIsTheOneTarget) {
  Scene scene(640, 480, 200);
  scene.Animal({150, 150}, {60, 60}, 0, 50);  // too large a blob (a shadow)
  scene.Animal({450, 300}, {15, 10}, 0, 50);  // the animal
  scene.Animal({500, 100}, {8, 8}, 0, 50);    // a smaller speck of dirt
  Detector d;
  d.sightrel.SetMouseSize(10, 80, 10, 80);
  d.Channel("A", kWholeFrame, 0, 100);
  const auto targets = d.Run(scene);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_NEAR(targets[0].x, 450, 0.51);
  EXPECT_NEAR(targets[0].y, 300, 0.51);
}

// OpenCV's own labelling of the same thresholded picture is the reference
// for which blob is the target and where its centroid lies.
TEST(Sightrel, TargetMatchesOpenCvsLargestComponentOnRandomBlobs) {
  cv::RNG rng(20240611);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    Scene scene(320, 240, 200);
    const int blobs = rng.uniform(1, 25);
    for (int i = 0; i < blobs; ++i) {
      scene.Animal({rng.uniform(0, 320), rng.uniform(0, 240)},
                   {rng.uniform(1, 30), rng.uniform(1, 30)}, rng.uniform(0, 180), 50);
    }
    // Diagonal neighbours belong to one blob under 8-connectivity.
    scene.Stain({rng.uniform(20, 300), rng.uniform(20, 220)}, {0, 0}, 50);

    const std::vector<unsigned char> bytes = scene.Bytes();
    const cv::Mat frame(240, 320, CV_8UC3, const_cast<unsigned char*>(bytes.data()));
    cv::Mat grey, mask, labels, stats, centroids;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::inRange(grey, cv::Scalar(0), cv::Scalar(100), mask);
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    int best = -1;
    for (int label = 1; label < n; ++label) {
      const int w = stats.at<int>(label, cv::CC_STAT_WIDTH);
      const int h = stats.at<int>(label, cv::CC_STAT_HEIGHT);
      if (w < 5 || w > 60 || h < 5 || h > 60) continue;
      if (best < 0 ||
          stats.at<int>(label, cv::CC_STAT_AREA) > stats.at<int>(best, cv::CC_STAT_AREA)) {
        best = label;
      }
    }

    CSightrel sightrel;
    sightrel.SetVideoSize(320, 240);
    sightrel.SetElectricBandWidth(0);
    sightrel.SetMouseSize(5, 60, 5, 60);
    sightrel.AddChannel("A");
    sightrel.SetContour("A", 0, 0, 319, 239);
    sightrel.SetBinaryMinThresh("A", 0);
    sightrel.SetBinaryMaxThresh("A", 100);
    SR_MouseTarget target{};
    const int found = sightrel.Sightrel(bytes.data(), 320, 240, &target, 1);
    ASSERT_EQ(found, best < 0 ? 0 : 1);
    if (best < 0) continue;
    EXPECT_EQ(target.area_px, stats.at<int>(best, cv::CC_STAT_AREA));
    EXPECT_EQ(target.width_px, stats.at<int>(best, cv::CC_STAT_WIDTH));
    EXPECT_EQ(target.height_px, stats.at<int>(best, cv::CC_STAT_HEIGHT));
    EXPECT_NEAR(target.x, centroids.at<double>(best, 0), 0.5 + 1e-9);
    EXPECT_NEAR(target.y, centroids.at<double>(best, 1), 0.5 + 1e-9);
  }
}

TEST(Sightrel, BlobsTouchingAtACornerAreOneAnimal) {
  cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(200));
  frame(cv::Rect(100, 100, 15, 15)).setTo(cv::Scalar::all(50));
  frame(cv::Rect(115, 115, 15, 15)).setTo(cv::Scalar::all(50));  // shares only a corner
  const std::vector<unsigned char> bytes(frame.datastart, frame.dataend);
  CSightrel sightrel;
  sightrel.SetElectricBandWidth(0);
  sightrel.SetMouseSize(20, 100, 20, 100);
  sightrel.AddChannel("A");
  sightrel.SetContour("A", 0, 0, 639, 479);
  sightrel.SetBinaryMinThresh("A", 0);
  sightrel.SetBinaryMaxThresh("A", 100);
  SR_MouseTarget target{};
  ASSERT_EQ(sightrel.Sightrel(bytes.data(), 640, 480, &target, 1), 1);
  EXPECT_EQ(target.area_px, 450);
  EXPECT_EQ(target.width_px, 30);
  EXPECT_EQ(target.height_px, 30);
  EXPECT_EQ(target.x, 115);  // 114.5 rounds away from zero
  EXPECT_EQ(target.y, 115);
}

TEST(Sightrel, TwoChannelsGiveOneTargetEachInsideTheirRegions) {
  Scene scene(640, 480, 200);
  scene.Animal({160, 240}, {25, 15}, 0, 50);
  scene.Animal({480, 200}, {18, 18}, 0, 50);
  scene.Animal({500, 400}, {12, 12}, 0, 50);  // a second, smaller animal in channel B
  Detector d(2);
  const cv::Rect left(0, 0, 320, 480), right(320, 0, 320, 480);
  d.Channel("A", left, 0, 100);
  d.Channel("B", right, 0, 100);
  const auto targets = d.Run(scene);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_NEAR(targets[0].x, 160, 0.51);
  EXPECT_NEAR(targets[0].y, 240, 0.51);
  EXPECT_NEAR(targets[1].x, 480, 0.51);
  EXPECT_NEAR(targets[1].y, 200, 0.51);
  EXPECT_TRUE(left.contains({targets[0].x, targets[0].y}));
  EXPECT_TRUE(right.contains({targets[1].x, targets[1].y}));
  EXPECT_EQ(targets[0].channel, 0);
  EXPECT_EQ(targets[1].channel, 1);

  d.sightrel.DeleteChannel("A");
  const auto after = d.Run(scene);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NEAR(after[0].x, 480, 0.51);
}

TEST(Sightrel, NeverWritesMoreThanTheCallersArrayOrTenRecords) {
  Scene scene(640, 480, 200);
  Detector d;
  for (int i = 0; i < 12; ++i) {
    const cv::Rect cell((i % 4) * 160, (i / 4) * 160, 160, 160);
    d.Channel("C" + std::to_string(i), cell, 0, 100);
    scene.Animal({cell.x + 80, cell.y + 80}, {20, 14}, 0, 50);
  }
  const std::vector<unsigned char> bytes = scene.Bytes();
  for (int capacity : {0, 1, 3, 10, 20}) {
    SCOPED_TRACE(capacity);
    std::vector<SR_MouseTarget> targets(21);
    std::memset(targets.data(), 0x5A, targets.size() * sizeof(SR_MouseTarget));
    const int n = d.sightrel.Sightrel(bytes.data(), 640, 480, targets.data(), capacity);
    EXPECT_EQ(n, std::min(capacity, 10));
    for (std::size_t i = static_cast<std::size_t>(n); i < targets.size(); ++i) {
      EXPECT_EQ(reinterpret_cast<const unsigned char*>(&targets[i])[0], 0x5A) << i;
    }
  }
}

TEST(Sightrel, UnevenBackgroundFindsTheAnimalAgainstItsSampledFloor) {
  // An unevenly lit floor with a dark stain larger than the animal and as
  // dark as it.
  Scene floor = Scene::Gradient(640, 480, 80, 240);
  floor.Stain({150, 240}, {32, 32}, 50);
  Scene scene = floor;
  scene.Animal({500, 240}, {22, 14}, 0, 50);
  const std::vector<unsigned char> background = floor.Bytes();
  const cv::Point2d truth = TrueCentroid(scene.AnimalMask());

  Detector uneven(2, SR_UNEVEN_BACKGROUND);
  uneven.Channel("A", kWholeFrame, 40, 255);
  uneven.sightrel.ResampleBackground("A", background.data(), background.size());
  const auto targets = uneven.Run(scene);
  ASSERT_EQ(targets.size(), 1u);
  ExpectAt(targets[0], truth, 0.51);

  // On grey values alone the stain is the larger dark blob and wins.
  Detector even(2, SR_EVEN_BACKGROUND);
  even.Channel("A", kWholeFrame, 0, 70);
  const auto plain = even.Run(scene);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_NEAR(plain[0].x, 150, 0.51);
}

TEST(Sightrel, WrongSizedBackgroundOrFrameIsNeverReadPastItsEnd) {
  Scene floor(640, 480, 200);
  Scene scene = floor;
  scene.Animal({100, 100}, {20, 15}, 0, 40);
  const std::vector<unsigned char> background = floor.Bytes();

  // A buffer one byte short of the video size is refused; the channel then
  // has no background and is compared with black.
  Detector refused(0, SR_UNEVEN_BACKGROUND);
  refused.Channel("A", kWholeFrame, 0, 100);
  refused.sightrel.ResampleBackground("A", background.data(), background.size() - 1);
  const auto compared_with_black = refused.Run(scene);
  ASSERT_EQ(compared_with_black.size(), 1u);
  ExpectAt(compared_with_black[0], TrueCentroid(scene.AnimalMask()), 0.51);

  // A frame smaller than the sampled background: the channel finds nothing.
  Detector sampled(0, SR_UNEVEN_BACKGROUND);
  sampled.Channel("A", kWholeFrame, 60, 255);
  sampled.sightrel.ResampleBackground("A", background.data(), background.size());
  Scene small(320, 240, 200);
  small.Animal({100, 100}, {20, 15}, 0, 40);
  EXPECT_TRUE(sampled.Run(small).empty());

  // A contour reaching past a small frame is clipped to it.
  Detector even(0);
  even.Channel("A", cv::Rect(200, 100, 400, 300), 0, 100);
  Scene corner(320, 240, 200);
  corner.Animal({290, 200}, {20, 15}, 0, 40);
  const auto clipped = even.Run(corner);
  ASSERT_EQ(clipped.size(), 1u);
  ExpectAt(clipped[0], TrueCentroid(corner.AnimalMask()), 0.51);

  // A contour wholly outside the frame finds nothing.
  Detector outside(0);
  outside.Channel("A", cv::Rect(400, 300, 100, 100), 0, 100);
  EXPECT_TRUE(outside.Run(corner).empty());
}

// A platform row can hold any int as a contour edge: the region is still the
// frame's part of it, however far the contour reaches.
TEST(Sightrel, ContourOfAnyIntsIsClippedToTheFrame) {
  Scene scene(640, 480, 200);
  scene.Animal({630, 10}, {12, 8}, 0, 40);  // partly outside the frame
  struct Case {
    const char* name;
    int left, top, right, bottom;
    bool finds;
  };
  const Case cases[] = {
      {"every int", INT_MIN, INT_MIN, INT_MAX, INT_MAX, true},
      {"right and bottom at the int limit", 600, 0, INT_MAX, INT_MAX, true},
      {"left and top at the int limit", INT_MIN, INT_MIN, 639, 479, true},
      {"wholly right of the frame", INT_MAX - 1, 0, INT_MAX, 479, false},
      {"wholly above the frame", 0, INT_MIN, 639, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Detector d;
    d.sightrel.SetMouseSize(1, 200, 1, 200);
    d.sightrel.AddChannel("A");
    d.sightrel.SetContour("A", c.left, c.top, c.right, c.bottom);
    d.sightrel.SetBinaryMinThresh("A", 0);
    d.sightrel.SetBinaryMaxThresh("A", 100);
    const auto targets = d.Run(scene);
    ASSERT_EQ(targets.size(), c.finds ? 1u : 0u);
    if (c.finds) ExpectAt(targets[0], TrueCentroid(scene.AnimalMask()), 0.51);
  }
}

// Frames of one pixel, one row or one column, and odd widths (rows that are
// no multiple of the eight bytes skipped at a time), read without slack.
TEST(Sightrel, TinyAndOddFramesAreReadWithinTheirBytes) {
  struct Case {
    int width, height;
    cv::Rect animal;
  };
  const Case cases[] = {
      {1, 1, {0, 0, 1, 1}},  {1, 9, {0, 6, 1, 3}},   {13, 1, {12, 0, 1, 1}},
      {9, 3, {7, 0, 2, 3}},  {17, 5, {0, 1, 17, 3}}, {31, 7, {23, 2, 8, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Scene scene(c.width, c.height, 200);
    Scene floor = scene;
    cv::Mat frame(c.height, c.width, CV_8UC3, cv::Scalar::all(200));
    frame(c.animal).setTo(cv::Scalar::all(40));
    std::vector<unsigned char> bytes(frame.datastart, frame.dataend);
    for (int color : {SR_EVEN_BACKGROUND, SR_UNEVEN_BACKGROUND}) {
      for (int band : {0, 3}) {
        SCOPED_TRACE(testing::Message() << "colour " << color << ", band " << band);
        CSightrel s;
        s.SetVideoSize(c.width, c.height);
        s.SetMouseColorType(color);
        s.SetElectricBandWidth(band);
        s.SetMouseSize(1, 100, 1, 100);
        s.AddChannel("A");
        s.SetContour("A", -3, -3, c.width + 3, c.height + 3);
        // Even: the animal's grey itself; uneven: its distance from the floor.
        s.SetBinaryMinThresh("A", color == SR_EVEN_BACKGROUND ? 0 : 100);
        s.SetBinaryMaxThresh("A", color == SR_EVEN_BACKGROUND ? 100 : 255);
        const std::vector<unsigned char> background = floor.Bytes();
        s.ResampleBackground("A", background.data(), background.size());
        SR_MouseTarget target{};
        const int n = s.Sightrel(bytes.data(), c.width, c.height, &target, 1);
        // An opening wider than the animal removes it, as it removes a bar.
        const bool fits = band == 0 || (c.animal.width > band && c.animal.height > band);
        ASSERT_EQ(n, fits ? 1 : 0);
        if (!fits) continue;
        EXPECT_EQ(target.area_px, c.animal.area());
        EXPECT_EQ(target.width_px, c.animal.width);
        EXPECT_EQ(target.height_px, c.animal.height);
        EXPECT_NEAR(target.x, c.animal.x + (c.animal.width - 1) / 2.0, 0.51);
        EXPECT_NEAR(target.y, c.animal.y + (c.animal.height - 1) / 2.0, 0.51);
      }
    }
  }
}

TEST(Sightrel, AreaChangeRestartsAfterSettingsChangeOrALostAnimal) {
  Scene a(640, 480, 200), b(640, 480, 200), c(640, 480, 200);
  a.Animal({300, 200}, {20, 12}, 0, 50);
  b.Animal({320, 200}, {20, 12}, 0, 50);
  c.Animal({340, 200}, {20, 12}, 0, 50);
  const Scene empty(640, 480, 200);

  struct Case {
    const char* name;
    void (*change)(CSightrel&);
  };
  const Case cases[] = {
      {"nothing changed", [](CSightrel&) {}},
      {"lower threshold", [](CSightrel& s) { s.SetBinaryMinThresh("A", 1); }},
      {"upper threshold", [](CSightrel& s) { s.SetBinaryMaxThresh("A", 101); }},
      {"contour", [](CSightrel& s) { s.SetContour("A", 0, 0, 639, 478); }},
      {"band width", [](CSightrel& s) { s.SetElectricBandWidth(1); }},
      {"target size", [](CSightrel& s) { s.SetMouseSize(10, 201, 10, 200); }},
      {"video size", [](CSightrel& s) { s.SetVideoSize(640, 480); }},
      {"colour type", [](CSightrel& s) { s.SetMouseColorType(SR_EVEN_BACKGROUND); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Detector d;
    d.Channel("A", kWholeFrame, 0, 100);
    ASSERT_EQ(d.Run(a).size(), 1u);
    k.change(d.sightrel);
    const auto targets = d.Run(b);
    ASSERT_EQ(targets.size(), 1u);
    if (std::string(k.name) == "nothing changed") {
      EXPECT_NEAR(targets[0].area_change, TrueAreaChange(a.AnimalMask(), b.AnimalMask()), 1e-6);
    } else {
      EXPECT_EQ(targets[0].area_change, 0.0f);
    }
  }

  Detector lost;
  lost.Channel("A", kWholeFrame, 0, 100);
  lost.Run(a);
  EXPECT_TRUE(lost.Run(empty).empty());
  const auto again = lost.Run(c);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].area_change, 0.0f);
}

TEST(Sightrel, ChannelNamesAreKeys) {
  Scene scene(640, 480, 200);
  scene.Animal({100, 100}, {20, 15}, 0, 40);
  Detector d;
  d.Channel("A", kWholeFrame, 0, 100);
  d.sightrel.AddChannel("A");  // already there: still one channel
  d.sightrel.SetBinaryMinThresh("unknown", 0);
  d.sightrel.DeleteChannel("unknown");
  EXPECT_EQ(d.Run(scene).size(), 1u);
  d.sightrel.DeleteChannel("A");
  EXPECT_TRUE(d.Run(scene).empty());
}

}  // namespace
