/*
 * Draws push buttons without the style's own button painting. Mouse, focus and window events feed
 * one hover flag through SetHovering, and that flag, the pressed or checked state and the focus
 * choose colours, border and icon at paint time. paintEvent runs the virtual steps in a fixed
 * order, background first, and the icon step narrows the rectangle that the caption step then
 * uses. The textured button replaces the background step with images made beforehand, and falls
 * back to the flat colour when it has none.
 */
#include "widgets/hover_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "widgets/color_ref.h"
#include "widgets/shared_resources.h"

namespace {

// Reads the active colour group, so the result does not depend on whether the window is active or
// the widget enabled.
ColorRef SystemColor(const QWidget& widget, QPalette::ColorRole role) {
  return ColorRefFromColor(widget.palette().color(QPalette::Active, role));
}

// Shadow and light edges of the 3-D border.
void Draw3dRect(QPainter& painter, const QRect& r, const QColor& top_left, const QColor& bottom_right) {
  // The lines include their end points, so the pair drawn second gives the top-right and
  // bottom-left corners their colour.
  painter.setPen(top_left);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(bottom_right);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

template <typename PixelFn>
QPixmap MapIcon(const QPixmap& icon, PixelFn fn) {
  if (icon.isNull()) return {};
  // ARGB32 is not premultiplied, so fn gets the true channel values of half-transparent pixels
  // too, and each pixel can be handled as one QRgb.
  QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = line[x];
      if ((p & 0x00FFFFFFu) == 0) continue;  // black stays black
      line[x] = fn(p);
    }
  }
  return QPixmap::fromImage(image);
}

}  // namespace

CHoverButton::CHoverButton(QWidget* parent) : CHoverButton(QString(), parent) {}

CHoverButton::CHoverButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // Without tracking, moves arrive only while a button is held, and mouseMoveEvent could not
  // restore the hover state after a focus loss cleared it.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover, true);
  setFlat(true);
  ResetStateColors();
}

// Even indexes are backgrounds and odd ones texts. All three states start alike, so hovering
// changes no colour until SetStateColor is called. A palette change runs this again and replaces
// colours set earlier.
void CHoverButton::ResetStateColors() {
  const ColorRef face = SystemColor(*this, QPalette::Button);
  const ColorRef text = SystemColor(*this, QPalette::ButtonText);
  for (int i = 0; i < 6; i += 2) {
    colors_[i] = face;
    colors_[i + 1] = text;
  }
}

int CHoverButton::SetStateColor(int index, ColorRef colour, bool repaint) {
  if (index < 0 || index > 5) return 3;
  colors_[index] = colour;
  if (repaint) update();
  return 0;
}

ColorRef CHoverButton::StateColor(int index) const {
  return index >= 0 && index <= 5 ? colors_[index] : 0;
}

int CHoverButton::ShiftStateColor(int index, int shift, bool repaint) {
  if (index < 0 || index > 5) return 3;
  if (shift < -255 || shift > 255) return 5;
  // The shift starts from the current colour, so repeated calls build on one another.
  colors_[index] = ShiftColor(colors_[index], shift);
  if (repaint) update();
  return 0;
}

int CHoverButton::EnableBorder(bool enable, bool repaint) {
  border_enabled_ = enable;
  if (repaint) update();
  return 0;
}

// A negative out id is not a resource but a kind of copy: -2 passes a null out picture with
// out_kind -2, and the other overload makes the grey copy. A positive id passes its picture with
// kNoIcon, which there means that the picture is used as given.
int CHoverButton::SetStateIcons(int in_icon_id, int out_icon_id) {
  const QPixmap in_icon = ResourcePicture(in_icon_id);
  const QPixmap out_icon = out_icon_id > 0 ? ResourcePicture(out_icon_id) : QPixmap();
  return SetStateIcons(in_icon, out_icon, out_icon_id < 0 ? out_icon_id : kNoIcon);
}

int CHoverButton::SetStateIcons(const QPixmap& in_icon, const QPixmap& out_icon, int out_kind) {
  in_icon_ = QPixmap();
  out_icon_ = QPixmap();
  if (in_icon.isNull()) {
    update();
    return 1;
  }
  in_icon_ = in_icon;
  if (out_kind == kGreyCopy) {
    out_icon_ = GreyCopy(in_icon);
  } else if (out_kind == kDarkerCopy) {
    out_icon_ = DarkerCopy(in_icon);
  } else {
    out_icon_ = out_icon;
  }
  update();
  return 0;
}

QPixmap CHoverButton::GreyCopy(const QPixmap& icon) {
  return MapIcon(icon, [](QRgb p) {
    // For red 200, green 100, blue 50 the sum is 59.8 + 58.7 + 5.7 = 124.2, so the grey is 124.
    const int grey = static_cast<int>(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
    return qRgba(grey, grey, grey, qAlpha(p));
  });
}

QPixmap CHoverButton::DarkerCopy(const QPixmap& icon) {
  return MapIcon(icon, [](QRgb p) {
    // 200 becomes 150, and 255 becomes 191 (191.25 truncated).
    const auto darker = [](int v) { return static_cast<int>(v - 0.25 * v); };
    return qRgba(darker(qRed(p)), darker(qGreen(p)), darker(qBlue(p)), qAlpha(p));
  });
}

void CHoverButton::SetCheckBoxMode(bool on) {
  check_box_mode_ = on;
  // A checkable QPushButton turns its own state over on a click, so no click handler is needed
  // here. Changing the mode clears the check state.
  setCheckable(on);
}

void CHoverButton::SetCheck(int state) {
  if (!check_box_mode_) return;
  // States 1 and 2 are stored alike, so GetCheck returns 1 after SetCheck(2).
  setChecked(state == 1 || state == 2);
  update();
}

int CHoverButton::GetCheck() const { return check_box_mode_ && isChecked() ? 1 : 0; }

// A checked box counts as pressed even when the mouse button is up, so it keeps the sunken border,
// the hover colours and the in icon.
bool CHoverButton::IsPressedState() const {
  return isDown() || (check_box_mode_ && isChecked());
}

void CHoverButton::SetHovering(bool hovering) {
  // Mouse moves call this constantly; the test limits repaints to real changes.
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  update();
}

void CHoverButton::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  // A drag that started elsewhere does not light the button up.
  if (!(QApplication::mouseButtons() & Qt::LeftButton) || hovering_) SetHovering(true);
}

void CHoverButton::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  SetHovering(false);
}

void CHoverButton::mouseMoveEvent(QMouseEvent* event) {
  QPushButton::mouseMoveEvent(event);
  // Once a drag has left the button, coming back with the left button still held does not set the
  // hover flag; the first move after the release does.
  if ((event->buttons() & Qt::LeftButton) && !hovering_) return;
  // While a mouse button is held the widget keeps receiving moves from outside its area, so the
  // position has to be tested.
  SetHovering(rect().contains(event->position().toPoint()));
}

void CHoverButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  SetHovering(false);
}

void CHoverButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  switch (event->type()) {
    case QEvent::EnabledChange:
      // Qt itself moves the focus on to the next control when a focused
      // widget is disabled.
      if (!isEnabled()) SetHovering(false);
      break;
    case QEvent::ActivationChange:
      if (!isActiveWindow()) SetHovering(false);
      break;
    case QEvent::PaletteChange:
      ResetStateColors();
      update();
      break;
    default:
      break;
  }
}

bool CHoverButton::event(QEvent* event) {
  // Takes the focus on a press of any mouse button, whatever the focus policy, before the base
  // class handles the press.
  if (event->type() == QEvent::MouseButtonPress) setFocus(Qt::MouseFocusReason);
  return QPushButton::event(event);
}

void CHoverButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool pressed = IsPressedState();
  const bool disabled = !isEnabled();
  const QRect item = rect();
  PaintBackground(painter, item);
  PaintBorder(painter, item);
  // Starts as the whole button, so the caption is centred there unless PaintIcon cuts off the left
  // part.
  QRect caption = item;
  const QString text = this->text();
  if (!in_icon_.isNull()) PaintIcon(painter, !text.isEmpty(), item, caption, pressed, disabled);
  if (!text.isEmpty()) PaintCaption(painter, caption, pressed, disabled);
}

void CHoverButton::PaintBackground(QPainter& painter, const QRect& rect) {
  int index = kBackNormal;
  // Hover and pressed outrank focus; PaintCaption picks the text colour in the same order, which
  // keeps the pairs of state colours together.
  if (hovering_ || IsPressedState()) {
    index = kBackHover;
  } else if (hasFocus()) {
    index = kBackFocus;
  }
  painter.fillRect(rect, ColorFromColorRef(colors_[index]));
}

void CHoverButton::PaintBorder(QPainter& painter, const QRect& rect) {
  if (!border_enabled_) return;
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor light = palette().color(QPalette::Light);
  const QRect r = rect.adjusted(0, 0, -1, -1);
  // Shadow at the top left looks sunken, light at the top left looks raised. An idle button gets
  // no border, even with the focus.
  if (IsPressedState()) {
    Draw3dRect(painter, r, shadow, light);
  } else if (hovering_) {
    Draw3dRect(painter, r, light, shadow);
  }
}

void CHoverButton::PaintIcon(QPainter& painter, bool has_caption, const QRect& item, QRect& caption,
                             bool pressed, bool disabled) {
  // The out icon is for the idle button. In check-box mode hovering does not change the icon: out
  // means unchecked, in means checked or held down.
  const bool use_out = !out_icon_.isNull() && !pressed && (check_box_mode_ || !hovering_);
  const QPixmap& icon = use_out ? out_icon_ : in_icon_;
  // The logical size, so a high-resolution pixmap is placed by the space it takes on screen, not
  // by its pixel count.
  const QSize size = icon.deviceIndependentSize().toSize();
  QPoint at;
  if (has_caption) {
    at.setX(item.left() + kGap);
    // With an icon 16 wide in a button starting at 0, the icon covers x 3 to 18 and the caption
    // begins at 19.
    caption.setLeft(caption.left() + size.width() + kGap);
  } else {
    at.setX(item.left() + (item.width() - size.width()) / 2);
  }
  at.setY(item.top() + (item.height() - size.height()) / 2);
  // A check box stays pressed while checked, so the offset would leave its icon displaced.
  if (pressed && !check_box_mode_) at += QPoint(kPressedOffset, kPressedOffset);
  if (disabled) {
    QStyleOption option;
    option.initFrom(this);
    painter.drawPixmap(at, style()->generatedIconPixmap(QIcon::Disabled, icon, &option));
  } else {
    painter.drawPixmap(at, icon);
  }
}

void CHoverButton::PaintCaption(QPainter& painter, QRect caption, bool pressed, bool disabled) {
  if (pressed && !check_box_mode_) caption.translate(kPressedOffset, kPressedOffset);
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  const QString text = this->text();
  // The wrapped text is measured first, then a block of that size is centred in the space left by
  // the icon.
  const QRect measured = painter.boundingRect(caption, flags, text);
  QRect block(QPoint(0, 0), measured.size());
  block.moveCenter(caption.center());
  if (disabled) {
    // The light copy one pixel down and right must come first; the dark text over it gives the
    // etched look. The state colours play no part here.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(block.translated(1, 1), flags, text);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(block, flags, text);
    return;
  }
  int text_index = kTextNormal;
  if (hovering_ || pressed) {
    text_index = kTextHover;
  } else if (hasFocus()) {
    text_index = kTextFocus;
  }
  painter.setPen(ColorFromColorRef(colors_[text_index]));
  painter.drawText(block, flags, text);
}

// --- CTexturedButton --------------------------------------------------------

void CTexturedButton::SetTexture(int /*shading_kind*/, int granularity, int highlight,
                                 int colouring, ColorRef colour) {
  // Only the horizontal gradient with noise is used by the program, so every
  // shading kind draws it.
  granularity_ = granularity;
  highlight_ = highlight;
  colouring_ = colouring;
  colour_ = colour;
  texture_pending_ = true;
  // A hidden button may not have its final size yet, so the work waits for PaintBackground.
  if (isVisible()) BuildTextures();
}

void CTexturedButton::BuildTextures() {
  texture_pending_ = false;
  // The palette is read at build time, so a later palette change shows in the textures only after
  // another SetTexture.
  const TextureColors system{
      ColorRefFromColor(palette().color(QPalette::Active, QPalette::Dark)),
      ColorRefFromColor(palette().color(QPalette::Active, QPalette::Button)),
      ColorRefFromColor(palette().color(QPalette::Active, QPalette::Light)),
      ColorRefFromColor(palette().color(QPalette::Active, QPalette::Highlight))};
  BuildButtonTextures(width(), height(), granularity_, highlight_, colouring_, colour_, system,
                      ProgramRandom(), normal_, highlighted_);
  // Converted once per build, so painting just draws a ready image.
  normal_image_ = ImageFromPaletteDib(normal_);
  highlighted_image_ = ImageFromPaletteDib(highlighted_);
}

void CTexturedButton::PaintBackground(QPainter& painter, const QRect& rect) {
  if (texture_pending_) BuildTextures();
  if (normal_image_.isNull()) {
    CHoverButton::PaintBackground(painter, rect);
    return;
  }
  // Hovering is tested first: a button pressed from the keyboard without the pointer over it keeps
  // the normal texture.
  if (!IsHovering()) {
    painter.drawImage(QPoint(0, 0), normal_image_);
  } else if (IsPressedState()) {
    // The shift equals kPressedOffset, by which the icon and caption move outside check-box mode.
    painter.drawImage(QPoint(1, 1), highlighted_image_);
  } else {
    painter.drawImage(QPoint(0, 0), highlighted_image_);
  }
}

// --- CRoundFrameButton ------------------------------------------------------

int CRoundFrameButton::SetRoundCorners(bool round, bool repaint) {
  round_corners_ = round;
  if (repaint) update();
  return 0;
}

void CRoundFrameButton::PaintRoundBackground(QPainter& painter, const QRect& rect) {
  if (!(IsHovering() || IsPressedState())) {
    CHoverButton::PaintBackground(painter, rect);
    return;
  }
  painter.save();
  painter.setPen(Qt::black);
  painter.setBrush(ColorFromColorRef(StateColor(kBackHover)));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so an 80-wide
  // button needs a 79-wide rectangle to stay inside.
  const QRect r = rect.adjusted(0, 0, -1, -1);
  if (round_corners_) {
    painter.drawRoundedRect(r, 4, 4);
  } else {
    painter.drawRect(r);
  }
  painter.restore();
}

CTexturedButton* MakeStandardButton(const QString& text, const char* object_name, QWidget* parent,
                                    QSize minimum) {
  auto* button = new CTexturedButton(text, parent);
  button->setObjectName(QLatin1String(object_name));
  button->setMinimumSize(minimum);
  // The new button is not visible yet, so this stores the settings and the first paint builds the
  // textures at the size the layout has given.
  button->ApplyStandardTexture();
  return button;
}

QImage ImageFromPaletteDib(const CPaletteDib& dib) {
  // The null image tells PaintBackground to use the flat colour.
  if (dib.Width() <= 0 || dib.Height() <= 0 || dib.PaletteEntryCount() == 0) return {};
  QImage image(dib.Width(), dib.Height(), QImage::Format_RGB32);
  for (int y = 0; y < dib.Height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < dib.Width(); ++x) {
      const ColorRef c = dib.PixelColor(x, y);
      // QRgb holds blue in the low byte where ColorRef holds red, so the channels are repacked:
      // 0xFF3737 becomes red 0x37, green 0x37, blue 0xFF.
      line[x] = qRgb(RedOf(c), GreenOf(c), BlueOf(c));
    }
  }
  return image;
}
