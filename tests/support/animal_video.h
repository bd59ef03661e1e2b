#pragma once

#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

// A generated top view of one animal in an arena, with the animal's true
// behaviour known for every frame. The animal is a body ellipse with a head
// ellipse in front; its edges are anti-aliased and the picture goes through
// an optical blur (none for a sharp lens), camera noise (in grey levels)
// and, when written to a file, MJPG compression, as a camera would give it.
//
// Behaviour is a continuous function of time, so the same script seen at
// another frame rate is the same motion sampled more or less often:
//  - walk: the animal follows a circle around the arena's centre, heading
//    along it, at walk_speed_px_s;
//  - groom: it stays where it stopped and its head sweeps in small loops
//    (groom_amplitude_px either way along the body and up to 1.6 times that
//    to one side, at groom_hz, taken up and put down within the first and
//    last 0.15 s of the bout), the body keeps still;
//  - freeze: everything is still but the breathing body, which swells and
//    shrinks at breathing_hz so that its half-length changes by
//    breathing_px either way (and its half-width in proportion).
enum class EBehaviour { kWalk, kGroom, kFreeze };

struct SBout {
  EBehaviour behaviour;
  double duration_s;
};

struct SAnimalVideoSpec {
  double fps = 15;
  int width = 320;
  int height = 240;
  bool light_animal = true;  // light animal on a dark floor, else dark on a light floor
  int contrast_grey = 145;   // animal against floor, grey levels (at most 200)
  bool grid_floor = false;   // parallel rods under the animal, of the animal's polarity
  int rod_px = 2;            // rod thickness
  int rod_pitch_px = 14;
  double noise_sigma = 2;    // camera noise, grey levels
  double blur_sigma_px = 0.8;
  double walk_speed_px_s = 55;
  double groom_amplitude_px = 3;
  double groom_hz = 3;
  double breathing_px = 0.4;
  double breathing_hz = 3;
  unsigned seed = 1;
  std::vector<SBout> script;
};

// Where the animal is and how it holds itself at one moment.
struct SAnimalPose {
  double x = 0;  // body centre, frame pixels
  double y = 0;
  double heading_rad = 0;
  double head_forward_px = 0;  // head centre ahead of the body centre
  double head_side_px = 0;     // and to its side
  double body_scale = 1;       // breathing
};

class CAnimalVideo {
 public:
  explicit CAnimalVideo(SAnimalVideoSpec spec);

  const SAnimalVideoSpec& Spec() const { return spec_; }
  double DurationS() const { return duration_s_; }
  // Frames of the whole script: frame k shows the moment k / fps.
  int FrameCount() const;
  EBehaviour BehaviourAt(double t) const;
  // The state code of what the animal did in the frame interval that ends
  // with frame k, which is what the detector sees change in that frame
  // (frame 0: the first moment).
  int TruthOfFrame(int k) const;
  // The behaviour's state code: 0 Mobility (walk), 1 Immobility (groom),
  // 2 Freezing (freeze).
  static int StateOf(EBehaviour behaviour);
  // Whether the animal did nothing but `behaviour` in the frame interval
  // that ends with frame k (k >= 1).
  bool IntervalIsOnly(int k, EBehaviour behaviour) const;
  // [start, end) in seconds of every bout of the behaviour, in order.
  std::vector<std::pair<double, double>> BoutsOf(EBehaviour behaviour) const;
  SAnimalPose PoseAt(double t) const;

  // Frame k as 24-bit blue-green-red, noise included, not compressed; the
  // picture stays valid until the next call.
  const cv::Mat& RenderFrame(int k) const;
  // The same for the animal held in any pose, with the noise of frame k.
  const cv::Mat& RenderPose(const SAnimalPose& pose, int k) const;
  // The animal's true pixels in frame k, or in a pose (coverage of at
  // least one half).
  cv::Mat TrueMask(int k) const;
  cv::Mat TrueMaskOf(const SAnimalPose& pose) const;
  // Grey thresholds [lower, upper] that separate the animal from the floor:
  // half way between them, up to the end of the grey scale.
  std::pair<int, int> GreyBand() const;

  // Writes every frame into an MJPG AVI at the spec's rate and the given
  // JPEG quality. False when the file cannot be written.
  bool WriteMjpg(const std::string& path, int quality = 80) const;

 private:
  // Share of each pixel of a patch covered by the animal (0 to 1).
  void Coverage(const SAnimalPose& pose, cv::Rect& patch, cv::Mat& alpha) const;

  SAnimalVideoSpec spec_;
  std::vector<double> bout_starts_;
  double duration_s_ = 0;
  cv::Mat floor_;  // CV_32F, rods included
  cv::Mat blurred_floor_;
  cv::Mat noise_;  // CV_32F, grey levels
  // Buffers of RenderFrame, kept from one frame to the next.
  struct SScratch {
    cv::Mat alpha, sharp, blurred_near, grey, grey8, colour;
  };
  mutable SScratch scratch_;
};

// Writes the frames (24-bit blue-green-red, all of one size, any size: odd
// widths and heights too, which OpenCV's own writer rounds to even) into an
// MJPG AVI at `fps` and the given JPEG quality. False when there are no
// frames or the file cannot be written.
bool WriteMjpgFrames(const std::string& path, const std::vector<cv::Mat>& frames, double fps,
                     int quality = 80);
