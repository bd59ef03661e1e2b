#pragma once

#include "tracking/scroll_position.h"
#include "widgets/my_model_dialog.h"

class QScrollBar;

// The base of the result pages: a child page on a white background whose
// content scrolls when the page is smaller than it. The size the page has
// when it is initialised (OnInitDialog) is the size of its content; each
// bar then runs from 1 to that size, and a smaller page shows part of it.
// Scrolling moves the page's controls, as a window's content scrolls.
//
// Each page keeps its own scroll positions.
class CScrollDialog : public CMyModelDialog {
  Q_OBJECT

 public:
  explicit CScrollDialog(QWidget* parent = nullptr);

  // Takes the page's present size as the size of its content: both bars get
  // minimum 1, maximum and page that size, position 1. The tab sheet calls
  // it when it shows its pages; a page used elsewhere is initialised by its
  // owner once its controls are placed.
  virtual void OnInitDialog();
  bool IsInitialised() const { return initialised_; }

  // The bar's position becomes `position`; the content moves by the
  // difference.
  void ScrollTo(Qt::Orientation bar, int position);
  // Back to the top of the content.
  void ScrollToTop();

  int ScrollPosition(Qt::Orientation bar) const;
  // The bar as the scroll requests see it (maximum = content size).
  ScrollBarInfo BarInfo(Qt::Orientation bar) const;
  QScrollBar* Bar(Qt::Orientation bar) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct BarState {
    QScrollBar* bar = nullptr;
    int maximum = 0;  // the content size along the bar
    int page = 0;
    int position = 1;
    bool shown = false;
  };
  BarState& State(Qt::Orientation bar);
  const BarState& State(Qt::Orientation bar) const;
  void OnBarAction(Qt::Orientation bar, int action);
  // The page of each bar from the client size, which excludes the bars
  // that are shown; then the bars' ranges and places.
  void UpdateBars();

  BarState horizontal_;
  BarState vertical_;
  bool initialised_ = false;
  bool in_action_ = false;
};
