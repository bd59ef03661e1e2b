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
  float area_change;       // word 0: share of the animal's pixels really changed since the last frame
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
//  5. the area change is the share of the animal's pixels that really
//     changed: a pixel counts when it changed membership of the animal AND
//     its grey value (the value the band applies to) moved by more than
//     kChangeCutoffGrey since the pixel was last counted. Camera noise and
//     compression make pixels at the body's edge flip in and out of the
//     band every frame with a grey change of a few levels; those are not
//     counted, so a still (breathing) animal reads close to 0. Comparing
//     with the grey at the last counted change, not with the previous
//     frame, lets an edge that moves less than a pixel per frame count when
//     it has moved far enough, so the value summed over a given time does
//     not depend on the frame rate. The count is divided by this frame's
//     animal area. It is 0 when the previous frame of the channel gave no
//     animal, for the first frame, and after any setting change.
//
// No setter fails: out-of-range values are clamped, unknown channel names
// are ignored. Not thread-safe; each instance belongs to one thread.
class CSightrel {
 public:
  // The most targets one call reports, whatever room the caller gives.
  static constexpr int kMaxTargets = 10;
  // Grey levels a pixel must move by for its change of membership to count
  // in the area change: well above the frame-to-frame noise of ordinary
  // cameras with compression (sigma 2 to 5 grey levels, so differences of
  // two frames rarely exceed 20), well below the contrast of an animal
  // against its floor.
  static constexpr int kChangeCutoffGrey = 24;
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
