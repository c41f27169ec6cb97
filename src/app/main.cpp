// quelbin: the window program. Start-up runs once; the window then waits.
#include <QApplication>

#include "app/form1.h"
#include "app/qt_platform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quelbin"));
  quelbin::InstallFontSubstitutions();
  quelbin::Form1 form;
  if (form.Form_Load() == quelbin::Form1::Startup::kEnded) return form.exitCode();
  return QApplication::exec();
}
