// main for the window tests: one QApplication for the whole run, on the
// offscreen platform unless the caller chose another, named and with the
// font substitutions that the program itself installs.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/qt_platform.h"

int main(int argc, char** argv) {
  // Test discovery runs this binary at build time without CTest's
  // environment, so the platform has to be chosen here, before the
  // application object connects to one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quelbin"));
  quelbin::InstallFontSubstitutions();
  return RUN_ALL_TESTS();
}
