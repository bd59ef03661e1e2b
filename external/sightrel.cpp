#include "external/sightrel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

namespace {

// A horizontal stretch of pixels [x0, x1) in row y.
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

// Buffers of the area change, kept from frame to frame so that a frame
// allocates nothing once sizes settle.
struct ChangeWork {
  std::vector<cv::Point> changed;  // pixels of changed membership
  std::vector<int> row_sums;       // see RowSums
  std::vector<Run> moved;          // where the outline moved, as stretches of rows
  std::vector<int> row_starts;     // where each row's stretches begin in `moved`
  std::vector<Run> spans;          // the discs' parts in one row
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
  ChangeWork work;  // buffers of the area change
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
// right. Zero bytes are skipped 32 and then 8 at a time: a mask is mostly
// floor.
void FindRuns(const cv::Mat& mask, std::vector<Run>& runs) {
  runs.clear();
  const int columns = mask.cols;
  for (int y = 0; y < mask.rows; ++y) {
    const unsigned char* row = mask.ptr<unsigned char>(y);
    int x = 0;
    while (x < columns) {
      while (x + 32 <= columns) {
        std::uint64_t words[4];
        std::memcpy(words, row + x, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) != 0) break;
        x += 32;
      }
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

// The disc over which the outline's displacement is measured: every pixel
// within kDiscRadiusPx of the centre, 29 in all, as one stretch of a row
// for each row offset. Its width through the centre is the same, to a
// tenth, in every direction.
constexpr int kDiscRadiusPx = 3;
constexpr int kDiscWidthPx = 2 * kDiscRadiusPx + 1;
// Half the width of the disc's row at each row offset -3 to 3.
constexpr int kDiscHalfRow[kDiscWidthPx] = {0, 2, 2, 3, 2, 2, 0};
static_assert(kDiscRadiusPx == 3, "RowSums::OverDisc spells out the rows of this disc");

// Grey levels the animal must differ from its floor by for its outline's
// displacement to be measured as such; a fainter animal is measured as if
// it had this contrast, which only makes its change read smaller.
constexpr long long kMinContrastGrey = 16;

// Greys of the floor (0) and of the animal (1) summed over rows of `near`.
struct GreySums {
  long long greys[2] = {0, 0};
  long long counts[2] = {0, 0};
};

GreySums SumGreys(const cv::Mat& grey, const cv::Mat& target_mask, const cv::Rect& near,
                  int row_step) {
  GreySums sums;
  for (int y = near.y; y < near.y + near.height; y += row_step) {
    const unsigned char* row = grey.ptr<unsigned char>(y);
    const unsigned char* now = target_mask.ptr<unsigned char>(y);  // 0 or 1
    int all_grey = 0;
    int animal_grey = 0;
    int animal_count = 0;
    for (int x = near.x; x < near.x + near.width; ++x) {
      all_grey += row[x];
      animal_grey += now[x] != 0 ? row[x] : 0;
      animal_count += now[x];
    }
    sums.greys[0] += all_grey - animal_grey;
    sums.greys[1] += animal_grey;
    sums.counts[0] += near.width - animal_count;
    sums.counts[1] += animal_count;
  }
  return sums;
}

// The mean grey of the animal minus that of the floor around it, within
// `near`: negative for a dark animal, and at least kMinContrastGrey either
// way. Every eighth row is plenty for the two means; all rows are taken
// when those miss the animal or the floor.
long long MeasureContrast(const cv::Mat& grey, const cv::Mat& target_mask, const cv::Rect& near) {
  GreySums sums = SumGreys(grey, target_mask, near, 8);
  if (sums.counts[0] == 0 || sums.counts[1] == 0) sums = SumGreys(grey, target_mask, near, 1);
  long long contrast = 0;
  // An animal that fills its surroundings has no floor to be seen against.
  if (sums.counts[0] > 0 && sums.counts[1] > 0) {
    contrast = (sums.greys[1] * sums.counts[0] - sums.greys[0] * sums.counts[1]) /
               (sums.counts[0] * sums.counts[1]);
  }
  return contrast < 0 ? std::min(contrast, -kMinContrastGrey)
                      : std::max(contrast, kMinContrastGrey);
}

// Whether eight bytes from a equal eight bytes from b: masks are mostly
// unchanged, so they are compared a word at a time.
bool SameEight(const unsigned char* a, const unsigned char* b) {
  std::uint64_t wa;
  std::uint64_t wb;
  std::memcpy(&wa, a, sizeof wa);
  std::memcpy(&wb, b, sizeof wb);
  return wa == wb;
}

// The grey change since the reference, summed along each row of `near`
// from its left edge: row y holds near.width + 1 sums, sum i being that of
// the first i pixels.
struct RowSums {
  cv::Rect near;
  std::vector<int>* sums;
  // The change summed over columns x0 to x1 of row y, clipped to `near`.
  int Over(int y, int x0, int x1) const {
    x0 = std::max(x0, near.x) - near.x;
    x1 = std::min(x1, near.x + near.width - 1) - near.x;
    if (x1 < x0) return 0;
    const int* row = sums->data() + static_cast<std::size_t>(y - near.y) *
                                        static_cast<std::size_t>(near.width + 1);
    return row[x1 + 1] - row[x0];
  }
  int OverDisc(int x, int y) const {
    const int column = x - near.x;
    const int first_row = y - kDiscRadiusPx - near.y;
    if (column >= kDiscRadiusPx && column + kDiscRadiusPx < near.width && first_row >= 0 &&
        first_row + kDiscWidthPx <= near.height) {
      // Wholly inside `near`, as it is but at the region's edges: the rows'
      // half widths are those of kDiscHalfRow.
      const std::ptrdiff_t stride = near.width + 1;
      const int* r = sums->data() + static_cast<std::ptrdiff_t>(first_row) * stride + column;
      const int* r1 = r + stride;
      const int* r2 = r1 + stride;
      const int* r3 = r2 + stride;
      const int* r4 = r3 + stride;
      const int* r5 = r4 + stride;
      const int* r6 = r5 + stride;
      return (r[1] - r[0]) + (r1[3] - r1[-2]) + (r2[3] - r2[-2]) + (r3[4] - r3[-3]) +
             (r4[3] - r4[-2]) + (r5[3] - r5[-2]) + (r6[1] - r6[0]);
    }
    int sum = 0;
    for (int dy = -kDiscRadiusPx; dy <= kDiscRadiusPx; ++dy) {
      const int row = y + dy;
      if (row < near.y || row >= near.y + near.height) continue;
      const int half = kDiscHalfRow[dy + kDiscRadiusPx];
      sum += Over(row, x - half, x + half);
    }
    return sum;
  }
};

// The pixels of the box whose membership of the animal differs from the
// reference, in raster order.
void FindChangedPixels(const cv::Mat& target_mask, const cv::Mat& reference_mask,
                       const cv::Rect& box, std::vector<cv::Point>& changed) {
  changed.clear();
  for (int y = box.y; y < box.y + box.height; ++y) {
    const unsigned char* now = target_mask.ptr<unsigned char>(y);
    const unsigned char* was = reference_mask.ptr<unsigned char>(y);
    const int end = box.x + box.width;
    int x = box.x;
    while (x < end) {
      if (x + 8 <= end && SameEight(now + x, was + x)) {
        x += 8;
      } else {
        if (now[x] != was[x]) changed.emplace_back(x, y);
        ++x;
      }
    }
  }
}

// Fills the sums of RowSums over `near`.
void SumRowChanges(const cv::Mat& grey, const cv::Mat& reference_grey, const cv::Rect& near,
                   std::vector<int>& row_sums) {
  row_sums.resize(static_cast<std::size_t>(near.height) * static_cast<std::size_t>(near.width + 1));
  for (int y = near.y; y < near.y + near.height; ++y) {
    const unsigned char* now = grey.ptr<unsigned char>(y) + near.x;
    const unsigned char* was = reference_grey.ptr<unsigned char>(y) + near.x;
    int* sums = row_sums.data() +
                static_cast<std::size_t>(y - near.y) * static_cast<std::size_t>(near.width + 1);
    int sum = 0;
    *sums++ = 0;
    // Four at a time, which halves the loop's own work.
    int i = 0;
    for (; i + 4 <= near.width; i += 4) {
      sum += now[i] - was[i];
      sums[i] = sum;
      sum += now[i + 1] - was[i + 1];
      sums[i + 1] = sum;
      sum += now[i + 2] - was[i + 2];
      sums[i + 2] = sum;
      sum += now[i + 3] - was[i + 3];
      sums[i + 3] = sum;
    }
    for (; i < near.width; ++i) {
      sum += now[i] - was[i];
      sums[i] = sum;
    }
  }
}

// The changed pixels around which the outline moved by more than the
// tolerance, as stretches of rows in raster order. Towards the animal the
// grey rises by the contrast: a pixel that joined the animal needs it to
// have risen there, one that left it to have fallen.
void FindMovedPixels(const cv::Mat& target_mask, const RowSums& change, long long contrast,
                     double tolerance_px, const std::vector<cv::Point>& changed,
                     std::vector<Run>& moved) {
  const auto needed =
      static_cast<int>(tolerance_px * kDiscWidthPx * static_cast<double>(std::abs(contrast)));
  const int towards_animal = contrast > 0 ? 1 : -1;
  moved.clear();
  for (const cv::Point& p : changed) {
    const int sign = target_mask.at<unsigned char>(p) != 0 ? towards_animal : -towards_animal;
    if (sign * change.OverDisc(p.x, p.y) <= needed) continue;
    if (!moved.empty() && moved.back().y == p.y && moved.back().x1 == p.x) {
      ++moved.back().x1;
    } else {
      moved.push_back(Run{p.y, p.x, p.x + 1});
    }
  }
}

// The reference takes the present picture over the discs around the moved
// pixels, row by row: the discs' parts in one row come from the stretches
// of the seven rows around it. Returns the pixels of changed membership
// among them.
long long TakeDiscs(const cv::Mat& grey, const cv::Mat& target_mask, cv::Mat& reference_mask,
                    cv::Mat& reference_grey, ChangeWork& work) {
  if (work.moved.empty()) return 0;
  const int moved_first = work.moved.front().y;
  const int moved_end = work.moved.back().y + 1;
  // Where each row's stretches begin in `moved`.
  std::vector<int>& starts = work.row_starts;
  starts.assign(static_cast<std::size_t>(moved_end - moved_first + 1), 0);
  for (const Run& run : work.moved) ++starts[static_cast<std::size_t>(run.y - moved_first + 1)];
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];

  long long counted = 0;
  const int first_row = std::max(moved_first - kDiscRadiusPx, 0);
  const int end_row = std::min(moved_end + kDiscRadiusPx, grey.rows);
  for (int y = first_row; y < end_row; ++y) {
    work.spans.clear();
    for (int source = std::max(y - kDiscRadiusPx, moved_first);
         source <= std::min(y + kDiscRadiusPx, moved_end - 1); ++source) {
      const int half = kDiscHalfRow[source - y + kDiscRadiusPx];
      const auto i = static_cast<std::size_t>(source - moved_first);
      for (int k = starts[i]; k < starts[i + 1]; ++k) {
        const Run& run = work.moved[static_cast<std::size_t>(k)];
        work.spans.push_back(
            Run{y, std::max(run.x0 - half, 0), std::min(run.x1 + half, grey.cols)});
      }
    }
    std::sort(work.spans.begin(), work.spans.end(),
              [](const Run& a, const Run& b) { return a.x0 < b.x0; });
    const unsigned char* now = target_mask.ptr<unsigned char>(y);
    const unsigned char* row = grey.ptr<unsigned char>(y);
    unsigned char* was = reference_mask.ptr<unsigned char>(y);
    unsigned char* grey_was = reference_grey.ptr<unsigned char>(y);
    int done = 0;  // the columns before it are taken already
    for (const Run& span : work.spans) {
      for (int x = std::max(span.x0, done); x < span.x1; ++x) {
        counted += now[x] != was[x] ? 1 : 0;
        was[x] = now[x];
        grey_was[x] = row[x];
      }
      done = std::max(done, span.x1);
    }
  }
  return counted;
}

// Counts the pixels of the box whose membership of the animal differs from
// the reference, where the outline has moved by more than the tolerance.
// Around each pixel of changed membership, the grey change since the
// reference is summed over a disc; divided by the contrast and the disc's
// width, that is how far the outline moved there, in pixels, towards the
// pixel's new side. Wherever it moved far enough, the reference takes the
// present picture over the disc, and the pixels of changed membership in
// it count. Other changed pixels are left as they were in the reference,
// so that a later movement can still count them; outside `keep` they are
// dropped with their present grey instead, so the reference never spreads
// far from the animal.
long long CountOutlineChange(const cv::Mat& grey, const cv::Mat& target_mask, const cv::Rect& box,
                             const cv::Rect& keep, double tolerance_px, cv::Mat& reference_mask,
                             cv::Mat& reference_grey, ChangeWork& work) {
  FindChangedPixels(target_mask, reference_mask, box, work.changed);
  if (work.changed.empty()) return 0;
  const cv::Rect near = cv::Rect(box.x - kDiscRadiusPx, box.y - kDiscRadiusPx,
                                 box.width + 2 * kDiscRadiusPx, box.height + 2 * kDiscRadiusPx) &
                        cv::Rect(0, 0, grey.cols, grey.rows);
  SumRowChanges(grey, reference_grey, near, work.row_sums);
  FindMovedPixels(target_mask, RowSums{near, &work.row_sums},
                  MeasureContrast(grey, target_mask, near), tolerance_px, work.changed, work.moved);
  const long long counted = TakeDiscs(grey, target_mask, reference_mask, reference_grey, work);
  for (const cv::Point& p : work.changed) {
    unsigned char& was = reference_mask.at<unsigned char>(p);
    if (was != target_mask.at<unsigned char>(p) && !keep.contains(p)) {
      was = target_mask.at<unsigned char>(p);
      reference_grey.at<unsigned char>(p) = grey.at<unsigned char>(p);
    }
  }
  return counted;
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
        CountOutlineChange(channel.grey, channel.target_mask, box, keep, kOutlineTolerancePx,
                           channel.reference_mask, channel.reference_grey, channel.work);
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
