#include "base/palette_dib.h"

#include <algorithm>

void CPaletteDib::Create(int width, int height, int bits_per_pixel) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  bits_ = bits_per_pixel;
  int entries = 0;
  if (bits_ == 1) entries = 2;
  if (bits_ == 4) entries = 16;
  if (bits_ == 8) entries = 256;
  palette_.assign(static_cast<std::size_t>(entries), 0);
  stride_ = (width_ * std::max(bits_, 0) + 31) / 32 * 4;
  bits_data_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_), 0);
}

void CPaletteDib::SetPaletteEntry(int index, int red, int green, int blue) {
  if (index < 0 || index >= PaletteEntryCount()) return;
  palette_[static_cast<std::size_t>(index)] = MakeColorRef(red, green, blue);
}

ColorRef CPaletteDib::PaletteEntry(int index) const {
  if (index < 0 || index >= PaletteEntryCount()) return 0;
  return palette_[static_cast<std::size_t>(index)];
}

void CPaletteDib::BlendPalette(ColorRef colour, int percent) {
  percent = std::clamp(percent, 0, 100);
  const auto mix = [percent](int target, int channel) {
    return (target * percent + channel * (100 - percent)) / 100;
  };
  for (auto& entry : palette_) {
    entry = MakeColorRef(mix(RedOf(colour), RedOf(entry)), mix(GreenOf(colour), GreenOf(entry)),
                         mix(BlueOf(colour), BlueOf(entry)));
  }
}

void CPaletteDib::SetPixelIndex(int x, int y, int value) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || palette_.empty()) return;
  const std::size_t row = static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(stride_);
  const int bit = x * bits_;
  std::uint8_t& byte = bits_data_[row + static_cast<std::size_t>(bit / 8)];
  const int shift = 8 - bits_ - bit % 8;  // the leftmost pixel sits in the high bits
  const int mask = ((1 << bits_) - 1) << shift;
  byte = static_cast<std::uint8_t>((byte & ~mask) | ((value << shift) & mask));
}

int CPaletteDib::PixelIndex(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || palette_.empty()) return 0;
  const std::size_t row = static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(stride_);
  const int bit = x * bits_;
  const std::uint8_t byte = bits_data_[row + static_cast<std::size_t>(bit / 8)];
  const int shift = 8 - bits_ - bit % 8;
  return (byte >> shift) & ((1 << bits_) - 1);
}

void CPaletteDib::Fill(std::uint8_t byte) { std::fill(bits_data_.begin(), bits_data_.end(), byte); }

CLegacyRandom& ProgramRandom() {
  static CLegacyRandom random;
  return random;
}

void BuildButtonTextures(int width, int height, int granularity, int highlight, int colouring,
                         ColorRef colour, const TextureColors& system, CLegacyRandom& random,
                         CPaletteDib& normal, CPaletteDib& highlighted) {
  normal.Create(width, height, 8);
  // 256 entries: shadow to face over the first half, face to the light edge
  // over the second (entry 128 takes the second half's first value).
  const auto lerp = [](ColorRef from, ColorRef to, int step) {
    return MakeColorRef((RedOf(from) * (128 - step) + RedOf(to) * step) / 128,
                        (GreenOf(from) * (128 - step) + GreenOf(to) * step) / 128,
                        (BlueOf(from) * (128 - step) + BlueOf(to) * step) / 128);
  };
  for (int i = 0; i <= 128; ++i) {
    const ColorRef c = lerp(system.shadow, system.face, i);
    normal.SetPaletteEntry(i, RedOf(c), GreenOf(c), BlueOf(c));
  }
  for (int u = 1; u <= 128; ++u) {
    const ColorRef c = lerp(system.face, system.highlight, u);
    normal.SetPaletteEntry(127 + u, RedOf(c), GreenOf(c), BlueOf(c));
  }
  normal.BlendPalette(colour, colouring);

  granularity = std::clamp(granularity, 1, 127);
  const int top = 255 - 2 * granularity;
  const int divisor = 32767 / (2 * granularity);
  for (int x = 0; x < width; ++x) {
    const int base = (top * width - top * x) / width;
    for (int y = 0; y < height; ++y) {
      normal.SetPixelIndex(x, y, base + random.Next() / divisor);
    }
  }
  highlighted.CopyFrom(normal);
  highlighted.BlendPalette(system.selection, highlight);
}

ColorRef ShiftColor(ColorRef colour, int shift) {
  const int r = RedOf(colour), g = GreenOf(colour), b = BlueOf(colour);
  int amount = shift;
  if (shift > 0) {
    amount = std::min({shift, 255 - r, 255 - g, 255 - b});
  } else if (shift < 0) {
    amount = std::max({shift, -r, -g, -b});
  }
  return MakeColorRef(r + amount, g + amount, b + amount);
}
