// The window tests' entry: one QApplication on the X server, with the Fusion style
// and the DejaVu Sans font, so that sizes and pictures are the same on every machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QStyle>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time) needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  qputenv("QT_QPA_PLATFORM", "xcb");
  // Qt's own file dialog, not a desktop's, whatever the machine has installed.
  qputenv("QT_QPA_PLATFORMTHEME", "");
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
