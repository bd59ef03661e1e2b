#include "external/glyphon.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
const cv::Scalar kTextColour(0, 0, 255);  // blue, green, red

// Size values that would make cv::putText loop or assert, brought into a
// sane range instead of being refused: a label is better than none.
struct TextSizes {
  TextSizes(int thickness_in, float glyph_height_px, float spacing, float advance_px)
      : thickness(std::clamp(thickness_in, 1, 32)),
        height_px(std::isfinite(glyph_height_px) ? std::clamp(glyph_height_px, 4.0f, 512.0f) : 15.0f),
        gap(std::isfinite(spacing) ? std::clamp(spacing, 0.0f, 4.0f) : 0.0f),
        advance(std::isfinite(advance_px) ? std::clamp(advance_px, 1.0f, 512.0f) : 10.0f),
        scale(cv::getFontScaleFromHeight(kFont, static_cast<int>(height_px), thickness)),
        step(advance + gap * height_px) {}
  int thickness;
  float height_px;
  float gap;
  float advance;
  double scale;
  double step;
};

// The glyph drawn for one byte: printable ASCII as it is, anything else '?'.
char GlyphOf(unsigned char c) { return (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?'; }

}  // namespace

void GlyphonDrawText(unsigned char* pixels, int width, int height, const char* text, int x, int y,
                     int thickness, float glyph_height_px, float spacing, float advance_px) {
  if (pixels == nullptr || text == nullptr || *text == '\0' || width <= 0 || height <= 0) return;
  const TextSizes sizes(thickness, glyph_height_px, spacing, advance_px);
  cv::Mat frame(height, width, CV_8UC3, pixels);
  const int baseline = y + static_cast<int>(sizes.height_px);
  int index = 0;
  for (const char* p = text; *p != '\0'; ++p, ++index) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if ((c & 0xC0) == 0x80) {  // continuation byte of a UTF-8 character
      --index;
      continue;
    }
    const char glyph[2] = {GlyphOf(c), '\0'};
    const double left = x + index * sizes.step;
    if (left > width) break;
    cv::putText(frame, glyph, cv::Point(static_cast<int>(left), baseline), kFont, sizes.scale,
                kTextColour, sizes.thickness, cv::LINE_8);
  }
}

void GlyphonFitInFrame(int width, int height, const char* text, int thickness, float glyph_height_px,
                       float spacing, float advance_px, int& x, int& y) {
  if (text == nullptr || *text == '\0') return;
  const TextSizes sizes(thickness, glyph_height_px, spacing, advance_px);
  // The box the letters cover, from (x, y): the last cell's left edge plus
  // that letter's own width, and the letter height plus the deepest
  // descender below the baseline.
  int index = 0;
  int right = 0;
  int below = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if ((c & 0xC0) == 0x80) continue;
    const char glyph[2] = {GlyphOf(c), '\0'};
    int descent = 0;
    const cv::Size size = cv::getTextSize(glyph, kFont, sizes.scale, sizes.thickness, &descent);
    right = std::max(right, static_cast<int>(index * sizes.step) + size.width + sizes.thickness);
    below = std::max(below, descent + sizes.thickness);
    ++index;
  }
  const int bottom = static_cast<int>(sizes.height_px) + below;
  x = std::max(std::min(x, width - right), 0);
  y = std::max(std::min(y, height - bottom), 0);
}

void GlyphonDrawTextInFrame(unsigned char* pixels, int width, int height, const char* text, int x,
                            int y, int thickness, float glyph_height_px, float spacing,
                            float advance_px) {
  GlyphonFitInFrame(width, height, text, thickness, glyph_height_px, spacing, advance_px, x, y);
  GlyphonDrawText(pixels, width, height, text, x, y, thickness, glyph_height_px, spacing,
                  advance_px);
}
