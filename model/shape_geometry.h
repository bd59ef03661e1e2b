#pragma once

#include <climits>
#include <cmath>

// Small geometry shared by the region shapes and the rulers drawn over the
// video: integer points and rectangles, the cursor a hit part asks for, and
// the truncating conversions between video and display pixels.

struct ShapePoint {
  int x = 0;
  int y = 0;
  bool operator==(const ShapePoint&) const = default;
};

// A rectangle with its left and top edges inside and its right and bottom
// edges outside, as a hit box.
struct ShapeRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
  bool operator==(const ShapeRect&) const = default;
};

// The mouse cursor a hit part asks for; the widget maps it to its own
// cursors.
enum class ShapeCursor {
  SizeNwSe,  // north-west / south-east
  SizeNS,
  SizeNeSw,
  SizeWE,
  SizeAll,  // four-way move
};

// value truncated toward zero, kept inside the int range (NaN gives 0), so
// no product or quotient of a coordinate can overflow.
inline int TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// A scale factor that can be divided by: finite and above zero.
inline bool IsUsableScale(float factor) { return std::isfinite(factor) && factor > 0.0f; }

// A coordinate times or divided by a factor, computed in float as the
// stored coordinates always were, then truncated. DivideBy needs a usable
// scale; the callers check it first.
inline int ScaleBy(int coordinate, float factor) {
  return TruncateToInt(static_cast<double>(static_cast<float>(coordinate) * factor));
}
inline int DivideBy(int coordinate, float factor) {
  return TruncateToInt(static_cast<double>(static_cast<float>(coordinate) / factor));
}
