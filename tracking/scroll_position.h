#pragma once

// How a result page's scroll bar answers a scroll request. A bar runs from
// minimum to maximum and shows `page` units at a time, so its position can
// go from minimum to maximum - page + 1.

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbTrack, Top, Bottom, Other };

struct ScrollBarInfo {
  int minimum = 0;
  int maximum = 0;
  int page = 0;
  int position = 0;
  int track_position = 0;  // where the thumb is being dragged
};

// The position a scroll request leads to, or -1 for a request that changes
// nothing. A page larger than the range leaves nowhere to go past the
// minimum.
int NewPosition(const ScrollBarInfo& bar, ScrollCode code);
