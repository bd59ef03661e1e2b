#include "external/glyphon.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
const cv::Scalar kTextColour(0, 0, 255);  // blue, green, red
}  // namespace

void GlyphonDrawText(unsigned char* pixels, int width, int height, const char* text, int x, int y,
                     int thickness, float glyph_height_px, float spacing, float advance_px) {
  if (pixels == nullptr || text == nullptr || *text == '\0' || width <= 0 || height <= 0) return;
  // Size values that would make cv::putText loop or assert are brought into
  // a sane range instead of being refused: a label is better than none.
  thickness = std::clamp(thickness, 1, 32);
  const float height_px =
      std::isfinite(glyph_height_px) ? std::clamp(glyph_height_px, 4.0f, 512.0f) : 15.0f;
  const float gap = std::isfinite(spacing) ? std::clamp(spacing, 0.0f, 4.0f) : 0.0f;
  const float advance = std::isfinite(advance_px) ? std::clamp(advance_px, 1.0f, 512.0f) : 10.0f;

  cv::Mat frame(height, width, CV_8UC3, pixels);
  const double scale = cv::getFontScaleFromHeight(kFont, static_cast<int>(height_px), thickness);
  const double step = advance + gap * height_px;
  const int baseline = y + static_cast<int>(height_px);
  int index = 0;
  for (const char* p = text; *p != '\0'; ++p, ++index) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if ((c & 0xC0) == 0x80) {  // continuation byte of a UTF-8 character
      --index;
      continue;
    }
    const char glyph[2] = {(c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?', '\0'};
    const double left = x + index * step;
    if (left > width) break;
    cv::putText(frame, glyph, cv::Point(static_cast<int>(left), baseline), kFont, scale,
                kTextColour, thickness, cv::LINE_8);
  }
}
