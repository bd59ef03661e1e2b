#include "tests/support/animal_video.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <numbers>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr double kPi = std::numbers::pi;

// Body and head, semi-axes in pixels: about 80 x 30 pixels in all, a mouse
// seen at about a millimetre per pixel.
constexpr double kBodyLength = 32;
constexpr double kBodyWidth = 14;
constexpr double kHeadLength = 10;
constexpr double kHeadWidth = 7.5;
constexpr double kHeadForward = 27;
// Beyond every part of the animal from its centre, for head sweeps up to
// 8 px and breathing up to 2 px.
constexpr int kPatchMargin = 50;

struct Greys {
  double floor, animal, rod;
};

// The rods lie between floor and animal, 0.83 of the way to the animal.
Greys GreysOf(const SAnimalVideoSpec& spec) {
  const double floor = spec.light_animal ? 45 : 200;
  const double towards_animal = spec.light_animal ? 1 : -1;
  return {floor, floor + towards_animal * spec.contrast_grey,
          floor + towards_animal * spec.contrast_grey * 120.0 / 145.0};
}

// Share of a pixel covered by an ellipse: one half minus the signed
// distance of the pixel's centre from the edge, clamped to [0, 1]. The
// distance is the first-order one, exact enough within a pixel of the edge.
class CEllipseCoverage {
 public:
  CEllipseCoverage(cv::Point2d centre, double a, double b, double angle)
      : centre_(centre), c_(std::cos(angle)), s_(std::sin(angle)), a2_(a * a), b2_(b * b) {}

  double At(double x, double y) const {
    const double dx = x - centre_.x;
    const double dy = y - centre_.y;
    const double u = c_ * dx + s_ * dy;
    const double v = -s_ * dx + c_ * dy;
    const double q2 = u * u / a2_ + v * v / b2_;
    // A quarter of the semi-axes (the smallest is 7.5 pixels) from the edge,
    // the pixel is wholly inside or outside.
    if (q2 < 0.75 * 0.75) return 1.0;
    if (q2 > 1.25 * 1.25) return 0.0;
    const double q = std::sqrt(q2);
    const double gradient = std::sqrt(u * u / (a2_ * a2_) + v * v / (b2_ * b2_)) / q;
    return std::clamp(0.5 - (q - 1.0) / gradient, 0.0, 1.0);
  }

 private:
  cv::Point2d centre_;
  double c_, s_, a2_, b2_;
};

// Little-endian RIFF writing for the AVI file.
void Put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}
void PutTag(std::string& out, const char* tag) { out.append(tag, 4); }
void Patch32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
// Opens a chunk or list; returns where its size goes.
std::size_t OpenChunk(std::string& out, const char* tag, const char* list_type = nullptr) {
  PutTag(out, tag);
  const std::size_t size_at = out.size();
  Put32(out, 0);
  if (list_type != nullptr) PutTag(out, list_type);
  return size_at;
}
void CloseChunk(std::string& out, std::size_t size_at) {
  Patch32(out, size_at, static_cast<std::uint32_t>(out.size() - size_at - 4));
  if (out.size() % 2 != 0) out.push_back('\0');
}

// An AVI file of one MJPG video stream: every frame a JPEG picture, with
// the index that players use to find them.
std::string BuildMjpgAvi(const std::vector<std::vector<unsigned char>>& jpegs, int width,
                         int height, double fps) {
  // The rate as rate / scale, exact for whole and hundredth rates.
  const std::uint32_t scale = std::abs(fps - std::round(fps)) < 1e-9 ? 1 : 100;
  const auto rate = static_cast<std::uint32_t>(std::lround(fps * scale));
  std::size_t largest = 0;
  for (const auto& jpeg : jpegs) largest = std::max(largest, jpeg.size());
  const auto frames = static_cast<std::uint32_t>(jpegs.size());

  std::string out;
  const std::size_t riff = OpenChunk(out, "RIFF", "AVI ");
  const std::size_t hdrl = OpenChunk(out, "LIST", "hdrl");
  const std::size_t avih = OpenChunk(out, "avih");
  Put32(out, static_cast<std::uint32_t>(std::lround(1e6 / fps)));  // microseconds per frame
  Put32(out, 0);                                                   // max bytes per second
  Put32(out, 0);                                                   // padding granularity
  Put32(out, 0x10);                                                // has an index
  Put32(out, frames);
  Put32(out, 0);  // initial frames
  Put32(out, 1);  // streams
  Put32(out, static_cast<std::uint32_t>(largest));
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  CloseChunk(out, avih);
  const std::size_t strl = OpenChunk(out, "LIST", "strl");
  const std::size_t strh = OpenChunk(out, "strh");
  PutTag(out, "vids");
  PutTag(out, "MJPG");
  Put32(out, 0);  // flags
  Put16(out, 0);  // priority
  Put16(out, 0);  // language
  Put32(out, 0);  // initial frames
  Put32(out, scale);
  Put32(out, rate);
  Put32(out, 0);  // start
  Put32(out, frames);
  Put32(out, static_cast<std::uint32_t>(largest));
  Put32(out, 0xFFFFFFFFu);  // quality: the default
  Put32(out, 0);            // sample size: varies
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint16_t>(width));
  Put16(out, static_cast<std::uint16_t>(height));
  CloseChunk(out, strh);
  const std::size_t strf = OpenChunk(out, "strf");
  Put32(out, 40);  // BITMAPINFOHEADER
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);   // planes
  Put16(out, 24);  // bits per pixel
  PutTag(out, "MJPG");
  Put32(out, static_cast<std::uint32_t>(width * height * 3));
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  CloseChunk(out, strf);
  CloseChunk(out, strl);
  CloseChunk(out, hdrl);

  const std::size_t movi = OpenChunk(out, "LIST", "movi");
  const std::size_t movi_tag = movi + 4;  // index offsets count from the list type
  std::vector<std::uint32_t> offsets;
  for (const auto& jpeg : jpegs) {
    offsets.push_back(static_cast<std::uint32_t>(out.size() - movi_tag));
    const std::size_t chunk = OpenChunk(out, "00dc");
    out.append(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    CloseChunk(out, chunk);
  }
  CloseChunk(out, movi);
  const std::size_t idx1 = OpenChunk(out, "idx1");
  for (std::size_t i = 0; i < jpegs.size(); ++i) {
    PutTag(out, "00dc");
    Put32(out, 0x10);  // a key frame
    Put32(out, offsets[i]);
    Put32(out, static_cast<std::uint32_t>(jpegs[i].size()));
  }
  CloseChunk(out, idx1);
  CloseChunk(out, riff);
  return out;
}

// Writes `count` frames of `size`, frame k given by frame_at(k), into an
// MJPG AVI at `fps`. The frames are compressed as a camera's MJPG stream
// is: each one a JPEG picture of its own (libjpeg at the given quality,
// chroma subsampled). False when a frame is of another size or cannot be
// compressed, or the file cannot be written.
bool WriteFramesAsMjpg(const std::string& path, int count, cv::Size size, double fps, int quality,
                       const std::function<const cv::Mat&(int)>& frame_at) {
  std::vector<std::vector<unsigned char>> jpegs(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const cv::Mat& frame = frame_at(k);
    if (frame.size() != size || !cv::imencode(".jpg", frame, jpegs[static_cast<std::size_t>(k)],
                                              {cv::IMWRITE_JPEG_QUALITY, quality})) {
      return false;
    }
  }
  const std::string avi = BuildMjpgAvi(jpegs, size.width, size.height, fps);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(avi.data(), static_cast<std::streamsize>(avi.size()));
  return static_cast<bool>(file);
}

}  // namespace

CAnimalVideo::CAnimalVideo(SAnimalVideoSpec spec) : spec_(std::move(spec)) {
  double t = 0;
  for (const SBout& bout : spec_.script) {
    bout_starts_.push_back(t);
    t += bout.duration_s;
  }
  duration_s_ = t;

  const Greys greys = GreysOf(spec_);
  floor_.create(spec_.height, spec_.width, CV_32F);
  floor_.setTo(greys.floor);
  if (spec_.grid_floor) {
    for (int x = spec_.rod_pitch_px / 2; x + spec_.rod_px <= spec_.width; x += spec_.rod_pitch_px) {
      floor_.colRange(x, x + spec_.rod_px).setTo(greys.rod);
    }
  }
  if (spec_.blur_sigma_px > 0) {
    cv::GaussianBlur(floor_, blurred_floor_, cv::Size(0, 0), spec_.blur_sigma_px);
  }
  if (spec_.noise_sigma > 0) {
    // Drawing fresh noise for every frame would cost more than all the rest
    // of a frame; frames take windows of one field twice the frame's size.
    noise_.create(2 * spec_.height, 2 * spec_.width, CV_32F);
    cv::RNG rng(spec_.seed);
    rng.fill(noise_, cv::RNG::NORMAL, 0.0, spec_.noise_sigma);
  }
}

int CAnimalVideo::FrameCount() const {
  return static_cast<int>(std::floor(duration_s_ * spec_.fps));
}

EBehaviour CAnimalVideo::BehaviourAt(double t) const {
  for (std::size_t i = spec_.script.size(); i-- > 0;) {
    if (t >= bout_starts_[i]) return spec_.script[i].behaviour;
  }
  return spec_.script.empty() ? EBehaviour::kFreeze : spec_.script.front().behaviour;
}

int CAnimalVideo::TruthOfFrame(int k) const {
  return StateOf(BehaviourAt(k > 0 ? (k - 0.5) / spec_.fps : 0.0));
}

bool CAnimalVideo::IntervalIsOnly(int k, EBehaviour behaviour) const {
  // Bouts last far longer than a frame interval, so both ends tell.
  constexpr double kInside = 1e-9;
  return k >= 1 && BehaviourAt((k - 1) / spec_.fps + kInside) == behaviour &&
         BehaviourAt(k / spec_.fps - kInside) == behaviour;
}

int CAnimalVideo::StateOf(EBehaviour behaviour) {
  switch (behaviour) {
    case EBehaviour::kWalk:
      return 0;
    case EBehaviour::kGroom:
      return 1;
    case EBehaviour::kFreeze:
      break;
  }
  return 2;
}

std::vector<std::pair<double, double>> CAnimalVideo::BoutsOf(EBehaviour behaviour) const {
  std::vector<std::pair<double, double>> bouts;
  for (std::size_t i = 0; i < spec_.script.size(); ++i) {
    if (spec_.script[i].behaviour != behaviour) continue;
    const double start = bout_starts_[i];
    const double end = start + spec_.script[i].duration_s;
    if (!bouts.empty() && bouts.back().second == start) {
      bouts.back().second = end;
    } else {
      bouts.emplace_back(start, end);
    }
  }
  return bouts;
}

SAnimalPose CAnimalVideo::PoseAt(double t) const {
  double walked_s = 0;
  double groom_start = -1;
  double groom_end = -1;
  for (std::size_t i = 0; i < spec_.script.size(); ++i) {
    const double start = bout_starts_[i];
    if (start > t) break;
    const double end = start + spec_.script[i].duration_s;
    if (spec_.script[i].behaviour == EBehaviour::kWalk) walked_s += std::min(t, end) - start;
    if (spec_.script[i].behaviour == EBehaviour::kGroom && t < end) {
      groom_start = start;
      groom_end = end;
    }
  }
  const double radius = std::min(spec_.width, spec_.height) / 2.0 - 55;
  const double angle = 0.3 + spec_.walk_speed_px_s * walked_s / radius;

  SAnimalPose pose;
  pose.x = spec_.width / 2.0 + radius * std::cos(angle);
  pose.y = spec_.height / 2.0 + radius * std::sin(angle);
  pose.heading_rad = angle + kPi / 2;
  pose.head_forward_px = kHeadForward;
  if (groom_start >= 0) {
    // The head runs small loops from its resting place, growing to their
    // size as grooming begins and shrinking back before it ends, so the
    // head never jumps.
    constexpr double kRampS = 0.15;
    const double envelope = std::min({1.0, (t - groom_start) / kRampS, (groom_end - t) / kRampS});
    const double amplitude = spec_.groom_amplitude_px * envelope;
    const double phase = 2 * kPi * spec_.groom_hz * (t - groom_start);
    pose.head_forward_px += amplitude * std::sin(phase);
    pose.head_side_px = 0.8 * amplitude * (1 - std::cos(phase));
  }
  // Area goes with the square of the scale: a quarter of the area share on
  // each axis gives half of it either way.
  pose.body_scale =
      1 + spec_.breathing_px / kBodyLength * std::sin(2 * kPi * spec_.breathing_hz * t);
  return pose;
}

void CAnimalVideo::Coverage(const SAnimalPose& pose, cv::Rect& patch, cv::Mat& alpha) const {
  const int cx = static_cast<int>(std::lround(pose.x));
  const int cy = static_cast<int>(std::lround(pose.y));
  patch = cv::Rect(cx - kPatchMargin, cy - kPatchMargin, 2 * kPatchMargin + 1,
                   2 * kPatchMargin + 1) &
          cv::Rect(0, 0, spec_.width, spec_.height);
  alpha.create(patch.size(), CV_32F);
  const double c = std::cos(pose.heading_rad);
  const double s = std::sin(pose.heading_rad);
  const cv::Point2d body(pose.x, pose.y);
  const cv::Point2d head(pose.x + c * pose.head_forward_px - s * pose.head_side_px,
                         pose.y + s * pose.head_forward_px + c * pose.head_side_px);
  const double head_angle = pose.heading_rad + std::atan2(pose.head_side_px, kHeadForward);
  const CEllipseCoverage body_cover(body, kBodyLength * pose.body_scale,
                                    kBodyWidth * pose.body_scale, pose.heading_rad);
  const CEllipseCoverage head_cover(head, kHeadLength, kHeadWidth, head_angle);
  for (int y = 0; y < patch.height; ++y) {
    float* row = alpha.ptr<float>(y);
    for (int x = 0; x < patch.width; ++x) {
      const double px = patch.x + x;
      const double py = patch.y + y;
      row[x] = static_cast<float>(std::max(body_cover.At(px, py), head_cover.At(px, py)));
    }
  }
}

const cv::Mat& CAnimalVideo::RenderFrame(int k) const {
  return RenderPose(PoseAt(k / spec_.fps), k);
}

const cv::Mat& CAnimalVideo::RenderPose(const SAnimalPose& pose, int k) const {
  // Whole-frame buffers are reused from frame to frame: allocating a few of
  // them for every frame costs more than drawing it (under the address
  // sanitizer, several times more).
  cv::Rect patch;
  Coverage(pose, patch, scratch_.alpha);
  const Greys greys = GreysOf(spec_);

  if (scratch_.sharp.empty()) floor_.copyTo(scratch_.sharp);
  cv::Mat region = scratch_.sharp(patch);
  // grey = floor (1 - alpha) + animal alpha
  region = floor_(patch).mul(1.0 - scratch_.alpha) + scratch_.alpha * greys.animal;
  cv::Mat& grey = scratch_.grey;
  if (spec_.blur_sigma_px > 0) {
    // Only what lies near the animal differs from the blurred floor. A
    // filter on part of a picture reads the pixels around that part, so the
    // result is the same as blurring the whole frame.
    const int margin = static_cast<int>(std::ceil(4 * spec_.blur_sigma_px)) + 1;
    const cv::Rect near =
        cv::Rect(patch.x - margin, patch.y - margin, patch.width + 2 * margin,
                 patch.height + 2 * margin) &
        cv::Rect(0, 0, spec_.width, spec_.height);
    blurred_floor_.copyTo(grey);
    cv::GaussianBlur(scratch_.sharp(near), scratch_.blurred_near, cv::Size(0, 0),
                     spec_.blur_sigma_px);
    scratch_.blurred_near.copyTo(grey(near));
  } else {
    scratch_.sharp.copyTo(grey);
  }
  floor_(patch).copyTo(region);  // the floor again for the next frame
  if (!noise_.empty()) {
    // A window of the noise field at a fresh random place: no pixel sees the
    // same noise in two frames that follow each other.
    cv::RNG rng(spec_.seed * 1000003u + static_cast<unsigned>(k));
    const int dx = rng.uniform(0, noise_.cols - spec_.width + 1);
    const int dy = rng.uniform(0, noise_.rows - spec_.height + 1);
    cv::add(grey, noise_(cv::Rect(dx, dy, spec_.width, spec_.height)), grey);
  }
  grey.convertTo(scratch_.grey8, CV_8U);  // rounds and saturates
  cv::cvtColor(scratch_.grey8, scratch_.colour, cv::COLOR_GRAY2BGR);
  return scratch_.colour;
}

cv::Mat CAnimalVideo::TrueMask(int k) const { return TrueMaskOf(PoseAt(k / spec_.fps)); }

cv::Mat CAnimalVideo::TrueMaskOf(const SAnimalPose& pose) const {
  cv::Rect patch;
  cv::Mat alpha;
  Coverage(pose, patch, alpha);
  cv::Mat mask(spec_.height, spec_.width, CV_8U, cv::Scalar(0));
  cv::Mat inside = alpha >= 0.5f;
  inside.copyTo(mask(patch));
  return mask;
}

std::pair<int, int> CAnimalVideo::GreyBand() const {
  const Greys greys = GreysOf(spec_);
  const int middle = static_cast<int>(std::lround((greys.floor + greys.animal) / 2));
  return spec_.light_animal ? std::pair{middle, 255} : std::pair{0, middle};
}

bool CAnimalVideo::WriteMjpg(const std::string& path, int quality) const {
  return WriteFramesAsMjpg(path, FrameCount(), cv::Size(spec_.width, spec_.height), spec_.fps,
                           quality, [this](int k) -> const cv::Mat& { return RenderFrame(k); });
}

bool WriteMjpgFrames(const std::string& path, const std::vector<cv::Mat>& frames, double fps,
                     int quality) {
  if (frames.empty()) return false;
  return WriteFramesAsMjpg(
      path, static_cast<int>(frames.size()), frames[0].size(), fps, quality,
      [&frames](int k) -> const cv::Mat& { return frames[static_cast<std::size_t>(k)]; });
}
