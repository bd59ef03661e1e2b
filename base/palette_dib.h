#pragma once

#include <cstdint>
#include <vector>

// Colours are COLORREF values: 0x00BBGGRR.
using ColorRef = std::uint32_t;

constexpr ColorRef MakeColorRef(int red, int green, int blue) {
  return static_cast<ColorRef>(red & 0xFF) | (static_cast<ColorRef>(green & 0xFF) << 8) |
         (static_cast<ColorRef>(blue & 0xFF) << 16);
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

// A small palette bitmap (1, 4 or 8 bits per pixel) behind the button
// textures. Rows are kept bottom-up, as in a device-independent bitmap: the
// first row in memory is the bottom line; coordinates given to the calls
// count y from the top.
class CPaletteDib {
 public:
  // Replaces the image by a new one with every pixel and palette entry 0.
  // Other depths than 1, 4 and 8 give an image without palette.
  void Create(int width, int height, int bits_per_pixel);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bits_; }
  int PaletteEntryCount() const { return static_cast<int>(palette_.size()); }
  int Stride() const { return stride_; }  // ((width * bits + 31) / 32) * 4
  int ImageSize() const { return stride_ * height_; }

  // Index below the entry count; others are ignored.
  void SetPaletteEntry(int index, int red, int green, int blue);
  ColorRef PaletteEntry(int index) const;
  // Every channel c becomes (colour's channel * percent + c * (100 - percent))
  // / 100 in integer arithmetic; percent is cut to 0..100.
  void BlendPalette(ColorRef colour, int percent);

  // x and y inside the image; others are ignored. y counts from the top.
  void SetPixelIndex(int x, int y, int value);
  int PixelIndex(int x, int y) const;
  // Sets every byte of the pixel rows.
  void Fill(std::uint8_t byte);
  void CopyFrom(const CPaletteDib& other) { *this = other; }

  // The colour a pixel shows (its palette entry).
  ColorRef PixelColor(int x, int y) const { return PaletteEntry(PixelIndex(x, y)); }

  const std::vector<std::uint8_t>& Bits() const { return bits_data_; }

 private:
  int width_ = 0;
  int height_ = 0;
  int bits_ = 0;
  int stride_ = 0;
  std::vector<ColorRef> palette_;
  std::vector<std::uint8_t> bits_data_;
};

// The pseudo-random generator of the old C runtime: values 0 to 32767, the
// same sequence in every run (it is never seeded). The button textures draw
// their noise from one program-wide instance.
class CLegacyRandom {
 public:
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }
  void Reset() { state_ = 1; }

 private:
  std::uint32_t state_ = 1;
};
CLegacyRandom& ProgramRandom();

// The system colours a texture is built from.
struct TextureColors {
  ColorRef shadow;     // button shadow
  ColorRef face;       // button face
  ColorRef highlight;  // button highlight (the light 3-D edge)
  ColorRef selection;  // the system highlight colour, for the hover texture
};

// Builds the normal and highlighted textures of a textured button of
// width x height pixels with the one shading the program uses (kind 3: a
// horizontal gradient with noise). `granularity` sets the noise (up to
// 2 * granularity levels), `highlight` the percent blend toward the selection
// colour for the hover texture, `colouring` the percent blend toward
// `colour`.
void BuildButtonTextures(int width, int height, int granularity, int highlight, int colouring,
                         ColorRef colour, const TextureColors& system, CLegacyRandom& random,
                         CPaletteDib& normal, CPaletteDib& highlighted);

// Brightens (shift > 0) or darkens (shift < 0) all three channels by the same
// amount, limited so that no channel leaves 0..255.
ColorRef ShiftColor(ColorRef colour, int shift);
