#pragma once

#include <string>

#include "base/counted_ptr.h"

class CRegionShape;
class CRulerElement;

// What the platform view asks of its video display window: the frames, the
// channel regions and rulers drawn over them and edited with the mouse, and
// the editing lock. The widget side forwards to CMyVideoDisplayWindow; tests
// record the calls.
class IPlatformDisplay {
 public:
  virtual ~IPlatformDisplay() = default;

  virtual void SetFrameSize(int width, int height) = 0;
  // Draws a frame of width x height x 3 bytes (blue-green-red, top row
  // first) with the overlays; busy 1 also writes the analysis notice.
  virtual void DrawFrame(const unsigned char* pixels, int width, int height, int busy) = 0;
  // Forgets the last frame drawn: the display shows no picture until the
  // next frame.
  virtual void ClearFrame() = 0;
  // The channel's region (in video pixels), shown and edited from now on.
  virtual void AddShape(const std::string& channel_name, const CCountedPtr<CRegionShape>& shape) = 0;
  virtual void AddRuler(const CCountedPtr<CRulerElement>& ruler) = 0;
  virtual bool RemoveShape(const std::string& channel_name, const std::string& title) = 0;
  virtual void RemoveRuler(const std::string& name) = 0;
  virtual void ClearShapes() = 0;
  virtual void ClearRulers() = 0;
  virtual void SelectShape(const std::string& channel_name, const std::string& title) = 0;
  virtual void SelectRuler(const std::string& name) = 0;
  virtual void DeselectAll() = 0;
  // The channel's region in video pixels; false when the window has none.
  virtual bool FindVideoContour(const std::string& channel_name,
                                CCountedPtr<CRegionShape>& shape) = 0;
  // While locked, regions and rulers cannot be dragged.
  virtual void SetEditingLocked(bool locked) = 0;
  virtual void Repaint() = 0;
};
