#pragma once

#include <QFont>
#include <QGroupBox>

#include "base/palette_dib.h"

// A group box with a frame of two coloured lines (or one) of a chosen width
// and a coloured caption set into the top line.
class CCaptionGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  // Frame styles: two lines with the second inside (the default), two lines
  // with the second outside, one line.
  static constexpr int kInnerLine = 11;
  static constexpr int kOuterLine = 12;
  static constexpr int kSingleLine = 0x8000;

  explicit CCaptionGroupBox(QWidget* parent = nullptr);
  CCaptionGroupBox(const QString& caption, QWidget* parent = nullptr);

  // 0 for a colour means its default (the button shadow for A, the light
  // 3-D edge for B).
  void SetFrameColors(ColorRef colour_a, ColorRef colour_b, bool repaint = true);
  void SetCaptionColor(ColorRef colour, bool repaint = true);
  // 11, 12 or 0x8000; anything else gives 11.
  void SetFrameStyle(int style);
  int FrameStyle() const { return frame_style_; }
  // Caption alignment: Qt::AlignLeft (the default), AlignRight or AlignHCenter.
  void SetCaptionAlignment(Qt::Alignment alignment);
  void SetNoCaption(bool no_caption);

  // Set directly by the owner.
  int line_width = 1;
  int caption_raise = 0;

  // The caption's left and right ends on the top line, as last painted.
  int CaptionLeft() const { return x0_; }
  int CaptionRight() const { return x1_; }
  int LineY() const { return line_y_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kIndent = 8;

  ColorRef colour_a_;
  ColorRef colour_b_;
  ColorRef default_a_;
  ColorRef default_b_;
  ColorRef caption_colour_ = 0;
  QFont caption_font_;
  bool no_caption_ = false;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  int frame_style_ = kInnerLine;
  int x0_ = 0, x1_ = 0, line_y_ = 0;
};

// The frame of the Tools dialogs (calculator, stopwatch): caption colour
// 0xC8, one line 5 pixels wide in 0xC83C3C.
void ApplyToolsFrameStyle(CCaptionGroupBox& box);
