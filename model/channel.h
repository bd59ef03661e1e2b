#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/counted_ptr.h"
#include "base/record_array.h"
#include "model/region_shape.h"
#include "model/ruler_element.h"
#include "stimulus/plan_executor.h"

// One region of a platform's video picture holding one animal: its name, its
// contour, the grey thresholds of the detector, its ruler and the ruler's
// real length (together the millimetre scale), an optional background
// picture, and the buffers the test running on it fills.
//
// A channel, its contour and its ruler are shared between the platform, the
// video display window and the dialogs through CCountedPtr. The fields are
// public: the platform view and the channel table write the thresholds and
// the calibration directly, and the tracks and the analyser take the set
// pointers. UI thread only.
class CChannel {
 public:
  static constexpr int kDefaultHighThreshold = 255;
  static constexpr int kDefaultLowThreshold = 130;
  static constexpr int kDefaultCalibrationMm = 200;
  static constexpr const char* kContourTitle = "平台轮廓图";

  // A channel with its defaults: thresholds 255 and 130, calibration 200 mm,
  // no picture, not stored (ChannelID -1), empty sets, the contour
  // (100, 100)-(200, 200) of role 0 and the ruler from x 100 to x 150 at
  // y 80, so the scale starts at 4 mm per pixel.
  explicit CChannel(std::string name);
  ~CChannel();
  CChannel(const CChannel&) = delete;
  CChannel& operator=(const CChannel&) = delete;

  std::string GetName() const { return ChannelName; }

  // A new counted pointer to the contour; stays valid after SetShape.
  CCountedPtr<CRegionShape> GetShape() const { return contour; }
  void SetShape(const CCountedPtr<CRegionShape>& shape) { contour = shape; }
  CCountedPtr<CRulerElement> GetRuler() const { return ruler; }
  void SetRuler(const CCountedPtr<CRulerElement>& new_ruler) { ruler = new_ruler; }

  // Replaces the picture by a copy of size bytes; null or a size of 0 or
  // less leaves the channel without a picture.
  void SetBackgroundPicture(const std::uint8_t* bytes, int size);
  // The channel's own buffer (not a copy) and its size; false, the outputs
  // untouched, when there is no picture.
  bool GetBackgroundPicture(const std::uint8_t*& bytes, int& size) const;

  // CalibrationValue divided by the ruler's length in pixels
  // (|end x - start x|; the ruler is horizontal). A channel without a ruler,
  // or with a ruler of zero length, has no scale: 0, never a division by
  // zero.
  float GetMmPerPixel() const;
  bool HasScale() const;

  // Drops the ruler, then the contour.
  void ReleaseShapes();
  // Frees the background picture and the three sets (their pointers become
  // null); a removed channel keeps no buffers while others still hold it.
  void FreeBuffers();

  std::string ChannelName;
  CCountedPtr<CRegionShape> contour;
  int ChannelID = -1;  // row id in the channel table, -1 until stored
  int HighThreshold = kDefaultHighThreshold;  // detector's binary maximum
  int LowThreshold = kDefaultLowThreshold;    // detector's binary minimum
  int CalibrationValue = kDefaultCalibrationMm;  // the ruler's real length, mm
  CCountedPtr<CRulerElement> ruler;

  // The sets of the test running on the channel; every track recorded on it
  // points at these same buffers until it is stored.
  std::unique_ptr<CTrackPointArray> PointSet;
  std::unique_ptr<CMouseStateArray> StateSet;
  std::unique_ptr<CTrackArray> SpeedSet;

  // The executor that plays the plan of the test on this channel, created
  // idle; the destructor stops it and waits for its worker (which switches
  // the channel's outputs off) before the channel goes.
  std::unique_ptr<CPlanExecutor> PlanExecutor;

 private:
  // A copy of a whole video frame (width x height x 3 bytes) taken when the
  // background was sampled.
  std::unique_ptr<std::uint8_t[]> background_;
  int background_size_ = 0;
};

// A channel's contour: the rectangle (x1, y1)-(x2, y2) with the contour's
// role and title.
CCountedPtr<CRegionShape> MakeChannelContour(int x1, int y1, int x2, int y2);
