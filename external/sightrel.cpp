#include "external/sightrel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

namespace {

// A horizontal stretch of animal pixels [x0, x1) in row y.
struct Run {
  int y;
  int x0;
  int x1;
};

// Sums over the runs of one 8-connected component.
struct Blob {
  int root = -1;
  long long area = 0;
  double sum_x = 0;
  double sum_y = 0;
  int left = 0;
  int right = 0;  // last column
  int top = 0;
  int bottom = 0;  // last row
};

}  // namespace

struct CSightrel::Channel {
  std::string name;
  // Contour in frame pixels, edges included; empty until set.
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  int upper = 255;
  int lower = 130;
  cv::Mat background_grey;  // whole frame as grey; empty when none was sampled

  // Work buffers, kept so that a frame allocates nothing once sizes settle.
  cv::Mat grey;
  cv::Mat mask;
  cv::Mat opened;  // the mask after the erosion of the opening
  std::vector<Run> runs;
  std::vector<int> parent;
  std::vector<int> blob_of_run;
  std::vector<Blob> blobs;
  std::vector<Run> target_runs;

  // The animal as last counted: per pixel of the region, whether it was
  // animal and its grey at that moment. The mask is zero outside
  // reference_box. Valid only while has_previous is set and the region is
  // unchanged.
  bool has_previous = false;
  cv::Rect previous_region;
  cv::Mat reference_mask;
  cv::Mat reference_grey;
  cv::Rect reference_box;
  // This frame's animal painted from its runs; zero again after each frame.
  cv::Mat target_mask;
  // The whole-pixel position last reported, region coordinates.
  int reported_x = 0;
  int reported_y = 0;
};

namespace {

// Pixels around the animal's box within which the reference of the area
// change keeps pixels that flickered out of the animal.
constexpr int kReferenceMarginPx = 8;

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

// Collects the stretches of non-zero pixels of a mask, row by row, left to
// right. Eight zero bytes are skipped at a time: a mask is mostly floor.
void FindRuns(const cv::Mat& mask, std::vector<Run>& runs) {
  runs.clear();
  const int columns = mask.cols;
  for (int y = 0; y < mask.rows; ++y) {
    const unsigned char* row = mask.ptr<unsigned char>(y);
    int x = 0;
    while (x < columns) {
      while (x + 8 <= columns) {
        std::uint64_t word;
        std::memcpy(&word, row + x, sizeof word);
        if (word != 0) break;
        x += 8;
      }
      while (x < columns && row[x] == 0) ++x;
      if (x >= columns) break;
      const int start = x;
      while (x < columns && row[x] != 0) ++x;
      runs.push_back(Run{y, start, x});
    }
  }
}

int FindRoot(std::vector<int>& parent, int i) {
  while (parent[static_cast<std::size_t>(i)] != i) {
    const int up = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
    parent[static_cast<std::size_t>(i)] = up;
    i = up;
  }
  return i;
}

// Keeps the lower index as the root, so a component's root is its first
// run in raster order.
void Unite(std::vector<int>& parent, int a, int b) {
  const int ra = FindRoot(parent, a);
  const int rb = FindRoot(parent, b);
  if (ra < rb) {
    parent[static_cast<std::size_t>(rb)] = ra;
  } else if (rb < ra) {
    parent[static_cast<std::size_t>(ra)] = rb;
  }
}

// Groups the runs into 8-connected components: two runs of neighbouring rows
// belong together when they overlap or touch diagonally. Blobs come out in
// the raster order of their first pixel.
void LabelRuns(const std::vector<Run>& runs, std::vector<int>& parent,
               std::vector<int>& blob_of_run, std::vector<Blob>& blobs) {
  const std::size_t count = runs.size();
  parent.resize(count);
  for (std::size_t i = 0; i < count; ++i) parent[i] = static_cast<int>(i);

  std::size_t previous_begin = 0;
  std::size_t previous_end = 0;
  std::size_t begin = 0;
  while (begin < count) {
    const int y = runs[begin].y;
    std::size_t end = begin;
    while (end < count && runs[end].y == y) ++end;
    if (previous_end > previous_begin && runs[previous_begin].y == y - 1) {
      std::size_t first = previous_begin;
      for (std::size_t k = begin; k < end; ++k) {
        // A run above touches run k when its last pixel (x1 - 1) reaches
        // column x0 - 1 and its first pixel reaches column x1.
        while (first < previous_end && runs[first].x1 < runs[k].x0) ++first;
        for (std::size_t m = first; m < previous_end && runs[m].x0 <= runs[k].x1; ++m) {
          Unite(parent, static_cast<int>(k), static_cast<int>(m));
        }
      }
    }
    previous_begin = begin;
    previous_end = end;
    begin = end;
  }

  blobs.clear();
  blob_of_run.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int root = FindRoot(parent, static_cast<int>(i));
    const Run& run = runs[i];
    if (root == static_cast<int>(i)) {
      blob_of_run[i] = static_cast<int>(blobs.size());
      Blob blob;
      blob.root = root;
      blob.left = run.x0;
      blob.right = run.x1 - 1;
      blob.top = run.y;
      blob.bottom = run.y;
      blobs.push_back(blob);
    } else {
      blob_of_run[i] = blob_of_run[static_cast<std::size_t>(root)];
    }
    Blob& blob = blobs[static_cast<std::size_t>(blob_of_run[i])];
    const long long length = run.x1 - run.x0;
    blob.area += length;
    blob.sum_x += static_cast<double>(length) * (run.x0 + run.x1 - 1) * 0.5;
    blob.sum_y += static_cast<double>(length) * run.y;
    blob.left = std::min(blob.left, run.x0);
    blob.right = std::max(blob.right, run.x1 - 1);
    blob.bottom = std::max(blob.bottom, run.y);
  }
}

// Sets the pixels of the runs in a mask of the region to value.
void PaintRuns(const std::vector<Run>& runs, cv::Mat& mask, unsigned char value) {
  for (const Run& run : runs) {
    std::memset(mask.ptr<unsigned char>(run.y) + run.x0, value,
                static_cast<std::size_t>(run.x1 - run.x0));
  }
}

// Counts the pixels of the box whose membership of the animal differs from
// the reference and whose grey moved by more than the noise cutoff since
// the reference took them; such a pixel is taken into the reference. A
// pixel whose membership changed but whose grey did not is sensor noise or
// compression at the body's edge: it is not counted and the reference
// keeps it as it was, so that a later real change still counts. Outside
// `keep` such a pixel is dropped with its present grey instead, so the
// reference never spreads far from the animal.
long long CountRealChange(const cv::Mat& grey, const cv::Mat& target_mask, const cv::Rect& box,
                          const cv::Rect& keep, cv::Mat& reference_mask, cv::Mat& reference_grey,
                          int cutoff) {
  long long changed = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const unsigned char* now = target_mask.ptr<unsigned char>(y);
    const unsigned char* grey_now = grey.ptr<unsigned char>(y);
    unsigned char* was = reference_mask.ptr<unsigned char>(y);
    unsigned char* grey_was = reference_grey.ptr<unsigned char>(y);
    const bool row_kept = y >= keep.y && y < keep.y + keep.height;
    for (int x = box.x; x < box.x + box.width; ++x) {
      if (now[x] == was[x]) continue;
      if (std::abs(grey_now[x] - grey_was[x]) > cutoff) {
        ++changed;
      } else if (row_kept && x >= keep.x && x < keep.x + keep.width) {
        continue;
      }
      was[x] = now[x];
      grey_was[x] = grey_now[x];
    }
  }
  return changed;
}

}  // namespace

CSightrel::CSightrel() { SetElectricBandWidth(band_width_px_); }

CSightrel::~CSightrel() = default;

CSightrel::Channel* CSightrel::Find(const std::string& name) {
  for (auto& channel : channels_) {
    if (channel->name == name) return channel.get();
  }
  return nullptr;
}

void CSightrel::ForgetPreviousTargets() {
  for (auto& channel : channels_) channel->has_previous = false;
}

void CSightrel::SetVideoSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  video_width_ = width;
  video_height_ = height;
  ForgetPreviousTargets();
}

void CSightrel::SetMouseColorType(int color_type) {
  if (color_type != SR_EVEN_BACKGROUND && color_type != SR_UNEVEN_BACKGROUND) return;
  color_type_ = color_type;
  ForgetPreviousTargets();
}

void CSightrel::SetElectricBandWidth(int band_width_px) {
  band_width_px_ = Clamp(band_width_px, 0, 20);
  // A square of side w + 1 fits in no bar w pixels thick, so the opening
  // erases such bars whatever their direction along the rows or columns.
  const int side = band_width_px_ + 1;
  opening_kernel_ = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side));
  ForgetPreviousTargets();
}

void CSightrel::SetMouseSize(int width_min, int width_max, int height_min, int height_max) {
  width_min_ = std::max(width_min, 0);
  width_max_ = std::max(width_max, 0);
  height_min_ = std::max(height_min, 0);
  height_max_ = std::max(height_max, 0);
  ForgetPreviousTargets();
}

void CSightrel::AddChannel(const std::string& name) {
  if (Find(name) != nullptr) return;
  auto channel = std::make_unique<Channel>();
  channel->name = name;
  channels_.push_back(std::move(channel));
}

void CSightrel::DeleteChannel(const std::string& name) {
  std::erase_if(channels_, [&](const auto& channel) { return channel->name == name; });
}

void CSightrel::SetContour(const std::string& name, int left, int top, int right, int bottom) {
  Channel* channel = Find(name);
  if (channel == nullptr) return;
  channel->left = std::min(left, right);
  channel->right = std::max(left, right);
  channel->top = std::min(top, bottom);
  channel->bottom = std::max(top, bottom);
  channel->has_previous = false;
}

void CSightrel::SetBinaryMaxThresh(const std::string& name, int upper) {
  Channel* channel = Find(name);
  if (channel == nullptr) return;
  channel->upper = Clamp(upper, 0, 255);
  channel->has_previous = false;
}

void CSightrel::SetBinaryMinThresh(const std::string& name, int lower) {
  Channel* channel = Find(name);
  if (channel == nullptr) return;
  channel->lower = Clamp(lower, 0, 255);
  channel->has_previous = false;
}

void CSightrel::ResampleBackground(const std::string& name, const unsigned char* frame,
                                   std::size_t frame_bytes) {
  Channel* channel = Find(name);
  if (channel == nullptr) return;
  channel->has_previous = false;
  const std::size_t expected =
      static_cast<std::size_t>(video_width_) * static_cast<std::size_t>(video_height_) * 3;
  if (frame == nullptr || frame_bytes != expected) {
    channel->background_grey.release();
    return;
  }
  const cv::Mat colour(video_height_, video_width_, CV_8UC3, const_cast<unsigned char*>(frame));
  cv::cvtColor(colour, channel->background_grey, cv::COLOR_BGR2GRAY);
}

void CSightrel::BuildMask(Channel& channel, const cv::Mat& frame, const cv::Rect& roi) {
  cv::cvtColor(frame(roi), channel.grey, cv::COLOR_BGR2GRAY);
  if (color_type_ == SR_UNEVEN_BACKGROUND && !channel.background_grey.empty()) {
    cv::absdiff(channel.grey, channel.background_grey(roi), channel.grey);
  }
  cv::inRange(channel.grey, cv::Scalar(channel.lower), cv::Scalar(channel.upper), channel.mask);
  if (band_width_px_ > 0) {
    // The dilation uses the mirrored anchor of the erosion: with one anchor
    // for both, a square of even side would shift what it keeps by a pixel
    // to the right and down. Outside the region counts as floor: with
    // OpenCV's default border a bar along the region's edge would look
    // thicker than it is and stay.
    const int side = opening_kernel_.cols;
    const int anchor = side / 2;
    const int mirrored = side - 1 - anchor;
    cv::erode(channel.mask, channel.opened, opening_kernel_, cv::Point(anchor, anchor), 1,
              cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::dilate(channel.opened, channel.mask, opening_kernel_, cv::Point(mirrored, mirrored), 1,
               cv::BORDER_CONSTANT, cv::Scalar(0));
  }
}

bool CSightrel::DetectInChannel(Channel& channel, const cv::Mat& frame, SR_MouseTarget& target) {
  // Clipped edge by edge: a contour read from a platform may hold any int,
  // and its width would not fit in one.
  const int left = std::max(channel.left, 0);
  const int top = std::max(channel.top, 0);
  const int right = std::min(channel.right, frame.cols - 1);
  const int bottom = std::min(channel.bottom, frame.rows - 1);
  const bool background_fits =
      channel.background_grey.empty() || channel.background_grey.size() == frame.size();
  if (right < left || bottom < top || (color_type_ == SR_UNEVEN_BACKGROUND && !background_fits)) {
    channel.has_previous = false;
    return false;
  }
  const cv::Rect roi(left, top, right - left + 1, bottom - top + 1);
  BuildMask(channel, frame, roi);
  FindRuns(channel.mask, channel.runs);
  LabelRuns(channel.runs, channel.parent, channel.blob_of_run, channel.blobs);

  int best = -1;
  for (std::size_t i = 0; i < channel.blobs.size(); ++i) {
    const Blob& blob = channel.blobs[i];
    const int width = blob.right - blob.left + 1;
    const int height = blob.bottom - blob.top + 1;
    if (width < width_min_ || width > width_max_ || height < height_min_ || height > height_max_) {
      continue;
    }
    if (best < 0 || blob.area > channel.blobs[static_cast<std::size_t>(best)].area) {
      best = static_cast<int>(i);
    }
  }
  if (best < 0) {
    channel.has_previous = false;
    return false;
  }
  const Blob& blob = channel.blobs[static_cast<std::size_t>(best)];

  channel.target_runs.clear();
  for (std::size_t i = 0; i < channel.runs.size(); ++i) {
    if (channel.blob_of_run[i] == best) channel.target_runs.push_back(channel.runs[i]);
  }
  if (channel.target_mask.size() != roi.size()) {
    channel.target_mask.create(roi.size(), CV_8UC1);
    channel.target_mask.setTo(0);
  }
  PaintRuns(channel.target_runs, channel.target_mask, 1);
  const cv::Rect target_box(blob.left, blob.top, blob.right - blob.left + 1,
                            blob.bottom - blob.top + 1);
  const bool continuing = channel.has_previous && channel.previous_region == roi;
  float area_change = 0.0f;
  if (continuing) {
    // The animal's extremities may flicker out of its box by noise; the
    // reference keeps them within a margin around it.
    const cv::Rect keep =
        cv::Rect(target_box.x - kReferenceMarginPx, target_box.y - kReferenceMarginPx,
                 target_box.width + 2 * kReferenceMarginPx,
                 target_box.height + 2 * kReferenceMarginPx) &
        cv::Rect(0, 0, roi.width, roi.height);
    const cv::Rect box = channel.reference_box | target_box;
    const long long changed =
        CountRealChange(channel.grey, channel.target_mask, box, keep, channel.reference_mask,
                        channel.reference_grey, kChangeCutoffGrey);
    area_change = static_cast<float>(changed) / static_cast<float>(blob.area);
    channel.reference_box = box & keep;
  } else {
    channel.reference_mask.create(roi.size(), CV_8UC1);
    channel.reference_mask.setTo(0);
    channel.target_mask(target_box).copyTo(channel.reference_mask(target_box));
    channel.grey.copyTo(channel.reference_grey);
    channel.reference_box = target_box;
  }
  PaintRuns(channel.target_runs, channel.target_mask, 0);
  channel.previous_region = roi;
  channel.has_previous = true;

  target = SR_MouseTarget{};
  target.area_change = area_change;
  target.area_px = static_cast<std::int32_t>(blob.area);
  const double centre_x = blob.sum_x / static_cast<double>(blob.area);
  const double centre_y = blob.sum_y / static_cast<double>(blob.area);
  if (!continuing || std::hypot(centre_x - channel.reported_x, centre_y - channel.reported_y) >
                         kPositionHysteresisPx) {
    channel.reported_x = static_cast<int>(std::lround(centre_x));
    channel.reported_y = static_cast<int>(std::lround(centre_y));
  }
  target.x = roi.x + channel.reported_x;
  target.y = roi.y + channel.reported_y;
  target.width_px = blob.right - blob.left + 1;
  target.height_px = blob.bottom - blob.top + 1;
  return true;
}

int CSightrel::Sightrel(const unsigned char* frame, int width, int height, SR_MouseTarget* targets,
                        int target_capacity) {
  if (frame == nullptr || targets == nullptr || width <= 0 || height <= 0) return 0;
  const int room = std::min(target_capacity, kMaxTargets);
  const cv::Mat image(height, width, CV_8UC3, const_cast<unsigned char*>(frame));
  int written = 0;
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    Channel& channel = *channels_[i];
    if (written >= room) {
      // Not looked at in this frame, so the next frame has nothing to compare with.
      channel.has_previous = false;
      continue;
    }
    if (DetectInChannel(channel, image, targets[written])) {
      targets[written].channel = static_cast<std::int32_t>(i);
      ++written;
    }
  }
  return written;
}
