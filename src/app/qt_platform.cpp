// The Qt side of the platform layer: see qt_platform.h.
#include "app/qt_platform.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWidget>
#include <new>

namespace quelbin {

void InstallFontSubstitutions() {
  QFont::insertSubstitutions(kMsPGothic,
                             {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                              QStringLiteral("Noto Sans CJK JP")});
}

std::string TextBoxToCore(const QString& text) {
  QString crlf = text;
  crlf.replace(QChar(u'\n'), QStringLiteral("\r\n"));
  crlf.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  crlf.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return crlf.toStdString();
}

std::string TextBoxToCore(const QPlainTextEdit& box) {
  // The raw text keeps every character as typed (toPlainText would turn a
  // no-break space into a blank); only the line breaks need mapping.
  return TextBoxToCore(box.document()->toRawText());
}

QString CoreToTextBox(std::string_view text) {
  QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return plain;
}

namespace {

void showBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(parent);
  box.setIcon(icon);
  box.setWindowTitle(QApplication::applicationName());
  box.setText(text);
  box.setTextFormat(Qt::PlainText);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

}  // namespace

QString UnexpectedFailureText(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("メモリーが足りません。");
  return QStringLiteral("処理を続けられません（%1）。").arg(QString::fromLocal8Bit(e.what()));
}

void ShowMessage(QWidget* parent, const QString& text) {
  showBox(parent, text, QMessageBox::NoIcon);
}

void ShowError(QWidget* parent, const QString& text) {
  showBox(parent, text, QMessageBox::Warning);
}

void WindowStatusLine::setCaption(std::string_view text) {
  if (observer_) observer_(text);
  pending_.assign(text);
  dirty_ = true;
  if (!sinceShown_.isValid() || sinceShown_.elapsed() >= 16) flush();
}

void WindowStatusLine::pumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void WindowStatusLine::flush() {
  if (!dirty_) return;
  window_.setWindowTitle(QString::fromStdString(pending_));
  dirty_ = false;
  sinceShown_.start();
}

}  // namespace quelbin
