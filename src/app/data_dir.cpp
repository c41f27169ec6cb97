// The window's data directory and the per-user folder's missing-data box: see
// data_dir.h.
#include "app/data_dir.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <system_error>

namespace quelbin {
namespace {

std::filesystem::path toPath(const QString& text) {
  return std::filesystem::path(QFile::encodeName(text).toStdString());
}

QString toText(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

}  // namespace

std::filesystem::path DesktopDataDir(const QProcessEnvironment& env) {
  const std::filesystem::path dataHome = toPath(env.value(QStringLiteral("XDG_DATA_HOME")));
  if (dataHome.is_absolute()) return dataHome / "quelbin";
  const std::filesystem::path home = toPath(env.value(QStringLiteral("HOME")));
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
    choice.error = toText(choice.dir) + QStringLiteral(": 作成できません: ") +
                   QString::fromStdString(ec.message());
  }
  return choice;
}

void ShowMissingDataIn(QWidget* parent, const QString& message,
                       const std::filesystem::path& folder) {
  const QString path = toText(folder);
  QMessageBox box(parent);
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(QApplication::applicationName());
  box.setTextFormat(Qt::PlainText);
  box.setText(message);
  // Rich text, so that the path shows as it is whatever characters it holds.
  box.setInformativeText(
      QStringLiteral("<p>ken_all.csv を次のフォルダーに置いて、もう一度起動してください。</p><p>") +
      path.toHtmlEscaped() + QStringLiteral("</p>"));
  // The path is there to be copied into a download dialog or a shell.
  if (auto* info = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  QPushButton* open = box.addButton(QStringLiteral("フォルダーを開く"), QMessageBox::ActionRole);
  box.addButton(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
  if (box.clickedButton() == open) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace quelbin
