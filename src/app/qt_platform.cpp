// The Qt side of the platform layer: see qt_platform.h.
#include "app/qt_platform.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTextCharFormat>
#include <QTextCursor>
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
  std::string out;
  AppendTextBoxToCore(out, text);
  return out;
}

std::string TextBoxToCore(const QPlainTextEdit& box) {
  // The raw text keeps every character as typed (toPlainText would turn a
  // no-break space into a blank); only the line breaks need mapping.
  return TextBoxToCore(box.document()->toRawText());
}

TextBoxFill::TextBoxFill(QPlainTextEdit& box)
    : box_(box),
      format_(box.currentCharFormat()),
      undo_(box.document()->isUndoRedoEnabled()),
      updates_(box.updatesEnabled()) {
  // What QPlainTextEdit::setPlainText does, in steps: no undo for the
  // filling, the old text cleared, the new one inserted.
  box.setUpdatesEnabled(false);
  QTextDocument& document = *box.document();
  document.setUndoRedoEnabled(false);
  document.clear();
  cursor_ = QTextCursor(&document);
}

TextBoxFill::~TextBoxFill() {
  if (finished_) return;
  cursor_ = QTextCursor();
  box_.document()->setUndoRedoEnabled(undo_);
  box_.setUpdatesEnabled(updates_);
}

void TextBoxFill::finish() {
  QTextDocument& document = *box_.document();
  cursor_ = QTextCursor();
  // setPlainText gives every character the cursor's format once more, a
  // tenth of its time for a million lines; a character inserted here has
  // the default format already.
  if (format_ != QTextCharFormat()) {
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    all.setCharFormat(format_);
  }
  document.setUndoRedoEnabled(undo_);
  document.setModified(false);
  box_.setTextCursor(QTextCursor(&document));
  box_.setUpdatesEnabled(updates_);
  finished_ = true;
}

void AppendTextBoxToCore(std::string& out, QStringView text) {
  out.reserve(out.size() + static_cast<std::size_t>(text.size()) + 16);
  const QChar* const end = text.end();
  for (const QChar* p = text.begin(); p != end;) {
    const char16_t c = p->unicode();
    if (c < 0x80) {
      // Codes are ASCII: this is the path nearly every character takes.
      if (c == u'\n') {
        out += "\r\n";
      } else {
        out += static_cast<char>(c);
      }
      ++p;
    } else if (IsTextBoxLineBreak(*p)) {
      out += "\r\n";
      ++p;
    } else {
      // A run of other characters goes through Qt's own encoder, so that it
      // comes out byte for byte as in a conversion of the whole text.
      const QChar* runEnd = p;
      while (runEnd != end && runEnd->unicode() >= 0x80 && !IsTextBoxLineBreak(*runEnd)) ++runEnd;
      const QByteArray utf8 = QStringView(p, runEnd).toUtf8();
      out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
      p = runEnd;
    }
  }
}

QString CoreToTextBox(std::string_view text) {
  QString plain;
  AppendCoreToTextBox(plain, text);
  return plain;
}

void AppendCoreToTextBox(QString& out, std::string_view text) {
  const qsizetype from = out.size();
  // Decoded straight into `out`, as QString::fromUtf8 decodes (a byte order
  // mark included), without a string of its own.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
  out.resize(from + decoder.requiredSpace(bytes.size()));
  out.truncate(decoder.appendToBuffer(out.data() + from, bytes) - out.constData());
  // CR LF to LF in place, in one pass: QString::replace moves the tail once
  // per batch of matches, which a million lines make slow.
  QChar* const data = out.data();
  const qsizetype size = out.size();
  qsizetype kept = from;
  for (qsizetype i = from; i < size; ++i) {
    if (data[i] == u'\r' && i + 1 < size && data[i + 1] == u'\n') continue;
    data[kept++] = data[i];
  }
  out.truncate(kept);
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

QString PathText(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

std::filesystem::path TextPath(const QString& text) {
  return std::filesystem::path(QFile::encodeName(text).toStdString());
}

QString Utf8Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString CountText(std::size_t n) {
  return QLocale(QLocale::Japanese, QLocale::Japan).toString(static_cast<qulonglong>(n));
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

void WindowStatusLine::pumpEvents() {
  ++pumping_;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --pumping_;
}

void WindowStatusLine::pumpEventsButInput() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::string WindowStatusLine::caption() const {
  return dirty_ ? pending_ : window_.windowTitle().toStdString();
}

void WindowStatusLine::flush() {
  if (!dirty_) return;
  window_.setWindowTitle(QString::fromStdString(pending_));
  dirty_ = false;
  sinceShown_.start();
}

}  // namespace quelbin
