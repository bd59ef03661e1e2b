#pragma once

#include <QPixmap>
#include <QPushButton>

#include "base/palette_dib.h"

class QPainter;

// A flat push button that draws itself: an optional icon and a centred,
// word-wrapped caption, six state colours, and a thin 3-D border only while
// the pointer is over it or it is pressed (never when the border is
// disabled). With check-box mode each click turns its check state over.
class CHoverButton : public QPushButton {
  Q_OBJECT

 public:
  // Indexes of the state colours.
  enum StateColor {
    kBackHover = 0, kTextHover = 1, kBackNormal = 2, kTextNormal = 3, kBackFocus = 4, kTextFocus = 5
  };
  // SetStateIcons: the out icon is absent, a grey copy or a darker copy of
  // the in icon.
  static constexpr int kNoIcon = 0;
  static constexpr int kGreyCopy = -2;
  static constexpr int kDarkerCopy = -3;

  explicit CHoverButton(QWidget* parent = nullptr);
  CHoverButton(const QString& text, QWidget* parent = nullptr);

  // 0, or 3 for an index above 5 (nothing changes).
  int SetStateColor(int index, ColorRef colour, bool repaint = true);
  ColorRef StateColor(int index) const;
  // 0; 3 for a bad index, 5 for a shift outside -255..255.
  int ShiftStateColor(int index, int shift, bool repaint = true);
  int EnableBorder(bool enable, bool repaint = true);
  // Icons from the program's resources by id; 0 on success, 1 when the in
  // icon cannot be loaded (then both are dropped).
  int SetStateIcons(int in_icon_id, int out_icon_id);
  // The same with pictures; a null out picture means no out icon unless
  // `out_kind` asks for a grey or darker copy of the in picture.
  int SetStateIcons(const QPixmap& in_icon, const QPixmap& out_icon, int out_kind = kNoIcon);

  // Check-box mode: the button keeps a check state that each click turns
  // over (the owner's clicked() still fires).
  void SetCheckBoxMode(bool on);
  bool IsCheckBoxMode() const { return check_box_mode_; }
  // 1 and 2 mean on; only in check-box mode.
  void SetCheck(int state);
  int GetCheck() const;

  bool IsHovering() const { return hovering_; }
  bool IsBorderEnabled() const { return border_enabled_; }
  const QPixmap& InIcon() const { return in_icon_; }
  const QPixmap& OutIcon() const { return out_icon_; }

  // Grey and darker copies of a picture: black stays black; the grey level
  // is 0.299 R + 0.587 G + 0.114 B truncated; darker takes a quarter off each
  // channel. Transparency is kept.
  static QPixmap GreyCopy(const QPixmap& icon);
  static QPixmap DarkerCopy(const QPixmap& icon);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

  // The drawing steps, in order.
  virtual void PaintBackground(QPainter& painter, const QRect& rect);
  virtual void PaintBorder(QPainter& painter, const QRect& rect);
  virtual void PaintIcon(QPainter& painter, bool has_caption, const QRect& item, QRect& caption,
                         bool pressed, bool disabled);
  virtual void PaintCaption(QPainter& painter, QRect caption, bool pressed, bool disabled);

  bool IsPressedState() const;
  void SetHovering(bool hovering);
  void ResetStateColors();

 private:
  static constexpr int kGap = 3;
  static constexpr int kPressedOffset = 1;

  bool hovering_ = false;
  bool check_box_mode_ = false;
  bool border_enabled_ = true;
  bool checked_ = false;
  ColorRef colors_[6] = {};
  QPixmap in_icon_;
  QPixmap out_icon_;
};

// A hover button with a shaded texture as background: the button of every
// dialog. Every dialog gives it the same texture at initialisation:
// SetTexture(3, 8, 20, 5, 0xFF3737) (see ApplyStandardTexture).
class CTexturedButton : public CHoverButton {
  Q_OBJECT

 public:
  using CHoverButton::CHoverButton;

  // Builds the textures from the button's size; a button not yet shown
  // builds them at its first paint, with the size it has then. A later
  // resize keeps them.
  void SetTexture(int shading_kind, int granularity, int highlight, int colouring, ColorRef colour);
  void ApplyStandardTexture() { SetTexture(3, 8, 20, 5, 0xFF3737); }

  const CPaletteDib& NormalTexture() const { return normal_; }
  const CPaletteDib& HighlightedTexture() const { return highlighted_; }

 protected:
  void PaintBackground(QPainter& painter, const QRect& rect) override;

 private:
  void BuildTextures();

  bool texture_pending_ = false;
  int granularity_ = 8;
  int highlight_ = 20;
  int colouring_ = 5;
  ColorRef colour_ = 0;
  CPaletteDib normal_;
  CPaletteDib highlighted_;
  QImage normal_image_;
  QImage highlighted_image_;
};

// The calculator's compute key. Its rounded frame is kept for its owner, but
// the drawing sequence never uses it, so it draws like a hover button.
class CRoundFrameButton : public CHoverButton {
  Q_OBJECT

 public:
  using CHoverButton::CHoverButton;
  int SetRoundCorners(bool round, bool repaint = true);
  bool HasRoundCorners() const { return round_corners_; }

 protected:
  // While hovering or pressed: fill with state colour 0 inside a black
  // outline, rounded (8 x 8 corners) when round corners are set.
  virtual void PaintRoundBackground(QPainter& painter, const QRect& rect);
  virtual void PaintNoBorder(QPainter&, const QRect&) {}

 private:
  bool round_corners_ = false;
};

// The texture image of a palette bitmap, for drawing.
QImage ImageFromPaletteDib(const CPaletteDib& dib);

// A push button of a dialog: the standard texture, its object name (for
// tests) and a minimum size.
CTexturedButton* MakeStandardButton(const QString& text, const char* object_name, QWidget* parent,
                                    QSize minimum = QSize(80, 26));
