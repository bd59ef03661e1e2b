/*
 * Draws a group box by hand: a frame of one or two polylines, broken along its top for the
 * caption. The setters store state and may request a repaint; paintEvent then works out the
 * geometry afresh from the widget's size, fonts and alignment. It also stores the caption's ends
 * and the line's height for the getters, which return 0 until the first paint.
 */
#include "widgets/caption_group_box.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/color_ref.h"

CCaptionGroupBox::CCaptionGroupBox(QWidget* parent) : CCaptionGroupBox(QString(), parent) {}

CCaptionGroupBox::CCaptionGroupBox(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {
  // Read from the palette once, so a later palette change does not reach the frame. The defaults
  // are also the frame colours while the box is disabled.
  default_a_ = ColorRefFromColor(palette().color(QPalette::Active, QPalette::Dark));
  default_b_ = ColorRefFromColor(palette().color(QPalette::Active, QPalette::Light));
  colour_a_ = default_a_;
  colour_b_ = default_b_;
  caption_font_ = QFont(QStringLiteral("MS Sans Serif"), 8, QFont::Normal);
}

void CCaptionGroupBox::SetFrameColors(ColorRef colour_a, ColorRef colour_b, bool repaint) {
  // Since 0 selects the default, it cannot ask for a black line; as a caption colour 0 is plain
  // black.
  colour_a_ = colour_a == 0 ? default_a_ : colour_a;
  colour_b_ = colour_b == 0 ? default_b_ : colour_b;
  if (repaint) update();
}

void CCaptionGroupBox::SetCaptionColor(ColorRef colour, bool repaint) {
  caption_colour_ = colour;
  if (repaint) update();
}

void CCaptionGroupBox::SetFrameStyle(int style) {
  frame_style_ = (style == kOuterLine || style == kSingleLine) ? style : kInnerLine;
  update();
}

void CCaptionGroupBox::SetCaptionAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void CCaptionGroupBox::SetNoCaption(bool no_caption) {
  no_caption_ = no_caption;
  update();
}

void CCaptionGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QString caption = QStringLiteral(" %1 ").arg(title());
  const int first_height = QFontMetrics(font()).height();
  const QFontMetrics caption_metrics(caption_font_);
  const int caption_width = caption_metrics.horizontalAdvance(caption);

  const int left = 0, top = 0, right = width() - 1, bottom = height() - 1;
  const int y = top + first_height / 2 - 1;
  int x0 = left + kIndent;
  if (alignment_ & Qt::AlignRight) {
    // With a width of 200 and a caption 60 wide, right is 199: the caption starts at 131 when
    // right-aligned, at 69 when centred and at 8 otherwise.
    x0 = right - kIndent - caption_width;
  } else if (alignment_ & Qt::AlignHCenter) {
    x0 = (right - caption_width - left) / 2;
  }
  const int x1 = x0 + caption_width;
  x0_ = x0;
  x1_ = x1;
  line_y_ = y;

  const int w = line_width;
  const auto pen = [w](ColorRef c) {
    QPen p(ColorFromColorRef(c), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    return p;
  };
  const QPen pen_a = pen(isEnabled() ? colour_a_ : default_a_);
  const QPen pen_b = pen(isEnabled() ? colour_b_ : default_b_);
  const auto polyline = [&painter](const QPen& p, std::initializer_list<QPoint> points) {
    painter.setPen(p);
    painter.drawPolyline(std::data(points), static_cast<int>(points.size()));
  };

  if (frame_style_ == kSingleLine) {
    polyline(pen_a, {{x0, y}, {left, y}, {left, bottom}, {right, bottom}, {right, y}, {x1, y}});
  } else if (frame_style_ == kOuterLine) {
    polyline(pen_a, {{x0, y}, {left, y}, {left, bottom}, {right, bottom}, {right, y}, {x1, y}});
    polyline(pen_b, {{x0, y - w}, {left - w, y - w}, {left - w, bottom + w}, {right + w, bottom + w},
                     {right + w, y - w}, {x1, y - w}});
  } else {
    // In a 100 by 60 box with w = 1, line A runs down x = 0 and x = 98 and along y = 58, while
    // line B takes x = 1, x = 99 and y = 59, which gives a groove.
    polyline(pen_a, {{x0, y}, {left, y}, {left, bottom - w}, {right - w, bottom - w}, {right - w, y},
                     {x1, y}});
    polyline(pen_b, {{x0, y + w}, {left + w, y + w}, {left + w, bottom - 2 * w}});
    polyline(pen_b, {{left + w, bottom}, {right, bottom}, {right, y + w}});
    polyline(pen_b, {{right - 2 * w, y + w}, {x1, y + w}});
  }

  if (title().isEmpty() || no_caption_) return;
  painter.setFont(caption_font_);
  const int caption_height = caption_metrics.height();
  if (isEnabled()) {
    painter.setPen(ColorFromColorRef(caption_colour_));
    // The band grows upwards by caption_raise and the text is centred in it, so a raise of 4 lifts
    // the text by 2.
    const QRect band(x0, y - caption_height / 2 - caption_raise, caption_width,
                     caption_height + caption_raise);
    painter.drawText(band, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, caption);
  } else {
    const QRect band(x0, y - caption_height / 2, caption_width, caption_height);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(band.translated(1, 1), Qt::AlignLeft | Qt::TextSingleLine, caption);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(band, Qt::AlignLeft | Qt::TextSingleLine, caption);
  }
}

void ApplyToolsFrameStyle(CCaptionGroupBox& box) {
  // With red in the low byte, 0xC8 is a red of 200, and 0xC83C3C is red 60, green 60, blue 200.
  box.SetCaptionColor(0xC8);
  box.SetFrameColors(0xC83C3C, 0);
  box.line_width = 5;
  box.SetFrameStyle(CCaptionGroupBox::kSingleLine);
}
