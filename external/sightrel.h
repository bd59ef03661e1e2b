#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

// Background brightness of an arena, which decides how an animal pixel is
// recognised: on an even background by its own grey value, on an uneven one
// by how far its grey value lies from the channel's sampled background.
enum SR_TARGET_COLOR : int {
  SR_EVEN_BACKGROUND = 0,
  SR_UNEVEN_BACKGROUND = 1,
};

// One detected animal: eight 32-bit words. The program reads words 0, 3 and
// 4; the other words carry extra facts about the target for diagnostics.
struct SR_MouseTarget {
  float area_change;       // word 0: share of the animal's pixels where its outline really moved
  std::int32_t area_px;    // word 1: number of pixels of the animal
  std::int32_t channel;    // word 2: position of the channel in the order it was added
  std::int32_t x;          // word 3: centroid column, frame pixels
  std::int32_t y;          // word 4: centroid row, frame pixels
  std::int32_t width_px;   // word 5: width of the animal's bounding box
  std::int32_t height_px;  // word 6: height of the animal's bounding box
  std::int32_t reserved;   // word 7: always 0
};
static_assert(sizeof(SR_MouseTarget) == 32);
static_assert(offsetof(SR_MouseTarget, area_change) == 0);
static_assert(offsetof(SR_MouseTarget, x) == 12 && offsetof(SR_MouseTarget, y) == 16);

// Finds at most one animal per channel in 24-bit blue-green-red frames (top
// row first). Per channel and frame:
//  1. the channel's contour, clipped to the frame, is taken as grey;
//  2. even background: a pixel is animal when its grey value lies within the
//     channel's [lower, upper] thresholds; uneven background: the same band
//     is applied to the absolute grey difference from the channel's sampled
//     background (a channel that has none is compared with black, as a
//     background sampled from no frame would be);
//  3. a morphological opening with a square of side band width + 1 removes
//     every structure at most band-width pixels thick, so the bars of an
//     electric grid floor vanish while the animal stays;
//  4. the target is the largest 8-connected component whose bounding box
//     lies within the target-size limits; its centroid, in whole pixels, is
//     the position. The reported position stays where it was until the
//     centroid lies more than kPositionHysteresisPx from it: noise at the
//     body's edge moves a still animal's centroid by a few tenths of a
//     pixel, which would otherwise flip its rounding back and forth and add
//     a pixel of path per frame, the more the higher the frame rate; and an
//     animal moving less than a pixel per frame would walk a staircase up
//     to 40% longer than its path. The position is never more than that
//     distance from the centroid;
//  5. the area change is the share of the animal's pixels where its outline
//     really moved: a pixel counts when it changed membership of the animal
//     since the reference last took it AND the outline around it moved by
//     more than kOutlineTolerancePx. The displacement is measured, not the
//     grey step. When an edge of contrast C (this frame's mean grey of the
//     animal minus that of the floor around it) moves by d pixels, the grey
//     summed along a line across the edge changes by C x d, whatever the
//     edge's sharpness: a blur spreads the change over more pixels but
//     keeps its sum. So the grey change since the reference, summed over a
//     disc around a changed pixel (7 px wide, wider than the blur of a
//     focused camera) and divided by C and the disc's width, is how far the
//     outline moved there, to a fraction of a pixel.
//     - Breathing moves the outline by up to 0.6 px either way. On a sharp,
//       high-contrast edge that steps a rim pixel's grey by up to 0.6 C
//       (about 100 levels for a black mouse on a white floor) and flips
//       rim pixels in and out of the band, but the outline never moves by
//       more than 1.2 px from where it was, so a breathing animal reads as
//       still, blurred or sharp.
//     - A head or body that moves by 2 px or more passes the tolerance; the
//       pixels of changed membership within the disc around the moved part
//       count, and the reference takes the present picture there.
//     - Camera noise and compression move single pixels' greys both ways;
//       summed over the disc's 29 pixels they stay far below the C x 8.4
//       the tolerance needs. A change of the lighting by b levels moves
//       them all one way and reads as 4 b / C px: the light is taken to
//       be steady.
//     - A changed pixel that does not count keeps its reference, so an edge
//       that moves less than a pixel per frame counts once it has moved far
//       enough, and the value summed over a given time does not depend on
//       the frame rate.
//     The count is divided by this frame's animal area. It is 0 when the
//     previous frame of the channel gave no animal, for the first frame,
//     and after any setting change.
//
// No setter fails: out-of-range values are clamped, unknown channel names
// are ignored. Not thread-safe; each instance belongs to one thread.
class CSightrel {
 public:
  // The most targets one call reports, whatever room the caller gives.
  static constexpr int kMaxTargets = 10;
  // Pixels the outline must have moved by for its change to count in the
  // area change: above the swing of a breathing body (at most 0.6 px either
  // way, so 1.2 px between any two moments), below the movement of a head
  // or body that the animal really moves (2 px and more).
  static constexpr double kOutlineTolerancePx = 1.2;
  // Pixels the centroid must move away from the reported position before
  // the position follows it.
  static constexpr double kPositionHysteresisPx = 1.0;

  CSightrel();
  ~CSightrel();
  CSightrel(const CSightrel&) = delete;
  CSightrel& operator=(const CSightrel&) = delete;

  // Size of the frames of the video source; a background must have it.
  void SetVideoSize(int width, int height);
  // Only SR_EVEN_BACKGROUND and SR_UNEVEN_BACKGROUND are taken.
  void SetMouseColorType(int color_type);
  // Thickness in pixels (0 to 20) of the grid bars to remove; 0 removes nothing.
  void SetElectricBandWidth(int band_width_px);
  // Limits, in pixels, of the animal's bounding box (both ends included).
  void SetMouseSize(int width_min, int width_max, int height_min, int height_max);

  // A name already present is not added twice.
  void AddChannel(const std::string& name);
  void DeleteChannel(const std::string& name);
  // The channel's rectangle in frame pixels, all four edges included.
  void SetContour(const std::string& name, int left, int top, int right, int bottom);
  void SetBinaryMaxThresh(const std::string& name, int upper);
  void SetBinaryMinThresh(const std::string& name, int lower);
  // Takes a frame of the video size (width x height x 3 bytes) as the
  // channel's background. A buffer of any other size is refused and leaves
  // the channel without background.
  void ResampleBackground(const std::string& name, const unsigned char* frame,
                          std::size_t frame_bytes);

  // Detects in one frame of width x height x 3 bytes and writes at most
  // min(target_capacity, kMaxTargets) records, one per channel that holds an
  // animal, in channel order. Returns the number written. A channel whose
  // background does not have the frame's size finds nothing.
  int Sightrel(const unsigned char* frame, int width, int height, SR_MouseTarget* targets,
               int target_capacity);

 private:
  struct Channel;

  Channel* Find(const std::string& name);
  void ForgetPreviousTargets();
  bool DetectInChannel(Channel& channel, const cv::Mat& frame, SR_MouseTarget& target);
  void BuildMask(Channel& channel, const cv::Mat& frame, const cv::Rect& roi);

  int video_width_ = 640;
  int video_height_ = 480;
  int color_type_ = SR_EVEN_BACKGROUND;
  int band_width_px_ = 2;
  int width_min_ = 20;
  int width_max_ = 400;
  int height_min_ = 20;
  int height_max_ = 400;
  cv::Mat opening_kernel_;
  std::vector<std::unique_ptr<Channel>> channels_;
};
