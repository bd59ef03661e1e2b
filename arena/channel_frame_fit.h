#pragma once

class CChannel;

// What fitting a channel into a frame changed.
struct SChannelFit {
  bool contour_changed = false;
  bool ruler_changed = false;
  bool Changed() const { return contour_changed || ruler_changed; }
};

// Fits a channel's contour and ruler into a frame of width x height pixels
// (both at least 1), for a platform that takes the frame size of a new
// source. What lies within columns 0 to width - 1 and rows 0 to height - 1
// stays as it is; a contour that reaches beyond is clipped to the frame,
// edge by edge. A ruler is clipped the same way, except that one lying
// wholly beside the frame would keep no length (and give the channel no
// scale): it is moved in to end at the frame's edge, with its length kept
// where the frame is wide enough.
SChannelFit FitChannelToFrame(CChannel& channel, int width, int height);
