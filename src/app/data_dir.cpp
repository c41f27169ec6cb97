// The window's data directory and the per-user folder's missing-data box: see
// data_dir.h.
#include "app/data_dir.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <system_error>

#include "app/qt_platform.h"

namespace quelbin {
namespace {

// The missing-data box, with or without the button that opens the folder;
// true when that button was clicked.
bool missingDataBox(QWidget* parent, const QString& message, const QString& hint,
                    const QString& path, bool offerToOpen) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(QApplication::applicationName());
  box.setTextFormat(Qt::PlainText);
  box.setText(message);
  // Rich text, so that the path shows as it is whatever characters it holds.
  box.setInformativeText(
      QStringLiteral("<p>") +
      (hint.isEmpty()
           ? QStringLiteral("ken_all.csv を次のフォルダーに置いて、もう一度起動してください。")
           : hint.toHtmlEscaped()) +
      QStringLiteral("</p><p>") + path.toHtmlEscaped() + QStringLiteral("</p>"));
  // The path is there to be copied into a download dialog or a shell.
  if (auto* info = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  QPushButton* open =
      offerToOpen ? box.addButton(QStringLiteral("フォルダーを開く"), QMessageBox::ActionRole)
                  : nullptr;
  box.addButton(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
  return open != nullptr && box.clickedButton() == open;
}

}  // namespace

std::filesystem::path DesktopDataDir(const QProcessEnvironment& env) {
  const std::filesystem::path dataHome = TextPath(env.value(QStringLiteral("XDG_DATA_HOME")));
  if (dataHome.is_absolute()) return dataHome / "quelbin";
  const std::filesystem::path home = TextPath(env.value(QStringLiteral("HOME")));
  if (home.is_absolute()) return home / ".local" / "share" / "quelbin";
  return {};
}

DataDirChoice ChooseDataDir(const QStringList& arguments, const QProcessEnvironment& env) {
  DataDirChoice choice;
  if (!arguments.mid(1).contains(kDesktopArgument)) {
    choice.dir = ".";
    return choice;
  }
  choice.desktop = true;
  choice.dir = DesktopDataDir(env);
  if (choice.dir.empty()) {
    choice.error = QStringLiteral(
        "データフォルダーが決まりません: HOME も XDG_DATA_HOME も絶対パスではありません");
    return choice;
  }
  std::error_code ec;
  std::filesystem::create_directories(choice.dir, ec);
  if (ec) {
    choice.error = PathText(choice.dir) + QStringLiteral(": 作成できません: ") +
                   QString::fromStdString(ec.message());
  }
  return choice;
}

void ShowMissingDataIn(QWidget* parent, const QString& message, const std::filesystem::path& folder,
                       const QString& hint) {
  const QString path = PathText(folder);
  if (!missingDataBox(parent, message, hint, path, true)) return;
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return;
  // Nothing opens folders here (no xdg-open, say). The user is told, then
  // comes back to the box with its path to copy, without the button that
  // cannot work; that box ends the program as before.
  ShowError(parent, QStringLiteral("フォルダーを開けませんでした。\n") + path);
  missingDataBox(parent, message, hint, path, false);
}

}  // namespace quelbin
