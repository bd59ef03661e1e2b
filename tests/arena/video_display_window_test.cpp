// The video display window on the offscreen platform: what it draws and how
// synthesised mouse events edit the channels' regions and rulers.

#include "arena/ui/my_video_display_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <opencv2/core.hpp>

#include "model/channel.h"

namespace {

// 640 x 480, the left half red and the right half blue (blue-green-red
// bytes).
cv::Mat TwoColourFrame() {
  cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(255, 0, 0));
  frame(cv::Rect(0, 0, 320, 480)).setTo(cv::Scalar(0, 0, 255));
  return frame;
}

void Send(QWidget& widget, QEvent::Type type, QPoint p, Qt::MouseButton button,
          Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, QPointF(p), widget.mapToGlobal(QPointF(p)), button, buttons, modifiers);
  QApplication::sendEvent(&widget, &event);
}

void Drag(QWidget& widget, QPoint from, QPoint to) {
  Send(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Send(widget, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  Send(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Send(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A 640 x 480 video in a 320 x 240 window: two video pixels per display
// pixel.
struct DisplayWindow : testing::Test {
  DisplayWindow() {
    window.resize(320, 240);
    window.SetDisplaySize(320, 240);
    window.SetFrameSize(640, 480);
    window.AddShape("通道1", contour);
    window.AddRuler(ruler);
    window.show();
  }
  QRgb At(int x, int y) const { return window.Picture().pixel(x, y) & 0xFFFFFF; }
  // Some pixels black, some white and the rest (antialiased edges) grey.
  bool HasBlackTextOnWhite(const QRect& box) const {
    int white = 0, dark = 0, other = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        const QRgb c = window.Picture().pixel(x, y);
        if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) ++other;
        else if (qRed(c) == 255) ++white;
        else if (qRed(c) < 100) ++dark;
      }
    }
    return white > 0 && dark > 0 && other == 0;
  }

  CMyVideoDisplayWindow window;
  CCountedPtr<CRegionShape> contour = MakeChannelContour(101, 51, 301, 151);
  CCountedPtr<CRulerElement> ruler{new CRulerElement("通道1", 100, 150, 80)};
  QSignalSpy ruler_changed{&window, &CMyVideoDisplayWindow::WM_RULER_CHANGED};
  QSignalSpy shape_changed{&window, &CMyVideoDisplayWindow::WM_SHAPE_CHANGED};
  QSignalSpy refused{&window, &CMyVideoDisplayWindow::WM_EDIT_REFUSED};
};

TEST_F(DisplayWindow, DrawsTheScaledFrameThenRegionsRulersAndTheBusyText) {
  const cv::Mat frame = TwoColourFrame();
  window.DrawFrame(frame.data, frame.cols, frame.rows, 1);
  ASSERT_EQ(window.Picture().size(), QSize(320, 240));
  EXPECT_EQ(At(40, 200), 0xFF0000u) << "red on the left";
  EXPECT_EQ(At(280, 200), 0x0000FFu) << "blue on the right";
  EXPECT_EQ(At(100, 25), 0xFFFF00u) << "the contour's top edge, yellow, at half the video's y 51";
  EXPECT_EQ(At(150, 60), 0xFFFF00u) << "its right edge";
  EXPECT_EQ(At(60, 40), 0xFFFF00u) << "the ruler line from x 50 to 75 at y 40";
  // "Ruler" sits on a white box below the line; the busy text on another
  // at the top left.
  EXPECT_TRUE(HasBlackTextOnWhite(QRect(50, 42, 25, 12))) << "Ruler";
  EXPECT_TRUE(HasBlackTextOnWhite(QRect(0, 0, 100, 12))) << "the busy text";
  // The paint event shows the same picture.
  const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.pixel(100, 25) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(shown.pixel(280, 200) & 0xFFFFFF, 0x0000FFu);
  EXPECT_TRUE(window.grab().save(QStringLiteral(KELVORA_BUILD_DIR "/video_display_window.png")));

  // Without rulers and shapes only the frame is left; busy 2 writes no text.
  window.ShowRulers(false);
  window.ShowShapes(false);
  window.DrawFrame(frame, 2);
  EXPECT_EQ(At(100, 25), 0xFF0000u);
  EXPECT_EQ(At(60, 40), 0xFF0000u);
  EXPECT_FALSE(HasBlackTextOnWhite(QRect(0, 0, 100, 12)));
}

TEST_F(DisplayWindow, AFrameOfAnySizeAndStrideFillsTheDisplay) {
  // A 100 x 50 window onto a wider image: rows longer than the frame.
  cv::Mat wide(50, 300, CV_8UC3, cv::Scalar(0, 255, 0));
  wide(cv::Rect(0, 0, 50, 50)).setTo(cv::Scalar(0, 0, 255));
  window.ShowShapes(false);
  window.ShowRulers(false);
  window.DrawFrame(wide(cv::Rect(0, 0, 100, 50)), 0);
  EXPECT_EQ(At(10, 10), 0xFF0000u);
  EXPECT_EQ(At(300, 230), 0x00FF00u);
  window.DrawFrame(nullptr, 0, 0, 0);
  EXPECT_EQ(At(10, 10), 0xFFFFFFu) << "no frame: white";
}

TEST_F(DisplayWindow, MouseDragsAtHalfSizeReachTheChannelsObjectsAtFullSize) {
  window.DrawFrame(TwoColourFrame(), 0);
  window.SelectShape("通道1", "平台轮廓图");
  Drag(window, {100, 50}, {110, 56});  // the body, by (10, 6)
  ASSERT_EQ(shape_changed.count(), 1);
  EXPECT_EQ(shape_changed.takeFirst().at(0).toInt(), 0);
  EXPECT_EQ(contour->GetPoint(0), (ShapePoint{120, 62}));
  EXPECT_EQ(contour->GetPoint(1), (ShapePoint{320, 162}));
  EXPECT_EQ(At(100, 31), 0xFFFF00u) << "the picture follows the drag without a new frame";

  // The bottom-right handle, with the cursor it asks for while pressed.
  Send(window, QEvent::MouseButtonPress, {160, 81}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(window.cursor().shape(), Qt::SizeFDiagCursor);
  Send(window, QEvent::MouseMove, {200, 101}, Qt::NoButton, Qt::LeftButton);
  Send(window, QEvent::MouseButtonRelease, {200, 101}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(contour->GetPoint(1), (ShapePoint{400, 202}));

  // A move with Shift held drags nothing.
  Send(window, QEvent::MouseButtonPress, {150, 70}, Qt::LeftButton, Qt::LeftButton);
  Send(window, QEvent::MouseMove, {170, 90}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  Send(window, QEvent::MouseButtonRelease, {170, 90}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(contour->GetPoint(0), (ShapePoint{120, 62}));

  window.SelectRuler("通道1");
  Drag(window, {75, 40}, {95, 44});  // the far end, by 20 (y ignored)
  EXPECT_EQ(ruler_changed.count(), 1);
  EXPECT_EQ(ruler->GetStartX(), 100);
  EXPECT_EQ(ruler->GetEndX(), 190);
  EXPECT_EQ(ruler->GetY(), 80);
  EXPECT_EQ(refused.count(), 0);
}

TEST_F(DisplayWindow, LockedEditingAnswersAPressOnTheSelectionWithARefusal) {
  window.DrawFrame(TwoColourFrame(), 0);
  window.SelectShape("通道1", "平台轮廓图");
  window.SetEditLocked(true);
  Drag(window, {100, 50}, {120, 60});
  EXPECT_EQ(refused.count(), 1);
  EXPECT_EQ(shape_changed.count(), 0);
  EXPECT_EQ(contour->GetPoint(0), (ShapePoint{101, 51}));
  Drag(window, {300, 200}, {310, 210});  // away from the shape
  EXPECT_EQ(refused.count(), 1);

  window.SelectRuler("通道1");
  Drag(window, {60, 50}, {80, 60});
  EXPECT_EQ(refused.count(), 2);
  EXPECT_EQ(ruler_changed.count(), 0);
  EXPECT_EQ(ruler->GetStartX(), 100);
}

}  // namespace
