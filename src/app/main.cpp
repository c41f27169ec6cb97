// quelbin: the window program. Start-up runs once; the window then waits.
// Started from a shell it reads its data from the working directory; started
// from its menu entry (see data_dir.h), from a folder of the user's own.
// With --book it opens the address-book window instead of the legacy one.
#include <QApplication>
#include <QIcon>
#include <QProcessEnvironment>
#include <cstdlib>
#include <exception>

#include "app/book_window.h"
#include "app/data_dir.h"
#include "app/form1.h"
#include "app/qt_platform.h"
#include "platform/temp_file.h"

namespace {

// Ends the program with one message box when an event handler (a click on
// the convert button) meets a failure it cannot go on from.
class Application final : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      quelbin::ShowError(nullptr, quelbin::UnexpectedFailureText(e));
      std::exit(1);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // zip.dat and the address book's store are written through temporary
  // files; a stop by signal removes them.
  quelbin::InstallTempFileCleanup();
  Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quelbin"));
  const bool book = QCoreApplication::arguments().mid(1).contains(QStringLiteral("--book"));
  // Lets a Wayland compositor or a task bar match the window to its entry.
  QGuiApplication::setDesktopFileName(book ? QStringLiteral("quelbin-book")
                                           : QStringLiteral("quelbin"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quelbin.svg")));
  quelbin::InstallFontSubstitutions();

  const quelbin::DataDirChoice data = quelbin::ChooseDataDir(
      QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment());
  if (!data.error.isEmpty()) {
    quelbin::ShowError(nullptr, data.error);
    return 1;
  }
  if (book) {
    quelbin::BookWindow window(data.dir);
    window.setShowDataFolder(data.desktop);
    if (window.start() == quelbin::BookWindow::Startup::kEnded) return window.exitCode();
    return QApplication::exec();
  }
  quelbin::Form1 form(data.dir);
  form.setShowDataFolder(data.desktop);
  if (form.Form_Load() == quelbin::Form1::Startup::kEnded) return form.exitCode();
  return QApplication::exec();
}
