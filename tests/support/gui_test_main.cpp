// The main() of every GUI test: GoogleTest inside a QApplication on Qt's
// offscreen platform (add_gui_test sets QT_QPA_PLATFORM), so widgets can be
// created, driven with QTest and grabbed into pictures.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
