#pragma once

// Writes `text` into a frame of width x height x 3 bytes (24-bit colour,
// blue-green-red, top row first). (x, y) is the top-left corner of the text
// in frame pixels. The four size values:
//   thickness        stroke width in pixels;
//   glyph_height_px  height of a capital letter in pixels;
//   spacing          extra gap after each letter, as a share of the height;
//   advance_px       width of each letter cell in pixels.
// The callers pass 2, 15.0, 0.1 and 10.0 or 15.0. The text is drawn in red and
// clipped at the frame's edges; characters outside printable ASCII are drawn
// as '?'. A null or empty frame or text draws nothing.
void GlyphonDrawText(unsigned char* pixels, int width, int height, const char* text, int x, int y,
                     int thickness, float glyph_height_px, float spacing, float advance_px);

// Moves (x, y) left and up as far as needed, and right and down onto the
// frame, so that `text` written there with the same size values lies
// wholly inside a frame of width x height (as far as it fits at all).
void GlyphonFitInFrame(int width, int height, const char* text, int thickness, float glyph_height_px,
                       float spacing, float advance_px, int& x, int& y);

// GlyphonDrawText at the place GlyphonFitInFrame finds from (x, y): a label
// set beside an animal at the frame's edge is written wholly inside it.
void GlyphonDrawTextInFrame(unsigned char* pixels, int width, int height, const char* text, int x,
                            int y, int thickness, float glyph_height_px, float spacing,
                            float advance_px);

inline void GlyphonDrawText(char* pixels, int width, int height, const char* text, int x, int y,
                            int thickness, float glyph_height_px, float spacing,
                            float advance_px) {
  GlyphonDrawText(reinterpret_cast<unsigned char*>(pixels), width, height, text, x, y, thickness,
                  glyph_height_px, spacing, advance_px);
}

inline void GlyphonDrawTextInFrame(char* pixels, int width, int height, const char* text, int x,
                                   int y, int thickness, float glyph_height_px, float spacing,
                                   float advance_px) {
  GlyphonDrawTextInFrame(reinterpret_cast<unsigned char*>(pixels), width, height, text, x, y,
                         thickness, glyph_height_px, spacing, advance_px);
}
