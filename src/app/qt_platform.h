// The Qt side of the platform layer: fonts, text box line ends, message
// boxes, and the window caption as a status line.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>
#include <QTextCursor>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/status_line.h"

class QPlainTextEdit;
class QWidget;

namespace quelbin {

// The face the window's labels ask for. No Linux font answers to it, so it is
// mapped to its close substitute, IPA P Gothic.
inline const QString kMsPGothic = QStringLiteral("ＭＳ Ｐゴシック");
void InstallFontSubstitutions();

// Text box contents to and from the core's CR LF line ends.
// Line breaks (LF, and the document's paragraph and line separators) become
// CR LF.
std::string TextBoxToCore(const QString& text);
std::string TextBoxToCore(const QPlainTextEdit& box);
QString CoreToTextBox(std::string_view text);

// The same, appended to `out` (what `out` holds already is left alone). A
// box's raw text cut at its line breaks converts piece by piece to what the
// whole text converts to.
void AppendTextBoxToCore(std::string& out, QStringView text);
void AppendCoreToTextBox(QString& out, std::string_view text);
inline bool IsTextBoxLineBreak(QChar c) {
  return c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// Replaces the whole text of a box piece by piece, the pieces joined as
// they come, and leaves the box as setPlainText of the joined text does: the
// cursor at the start and in view, nothing to undo, not modified. Meanwhile
// the box does not paint, so events may run between pieces while the screen
// goes on showing the old text. Dropped unfinished, it leaves the box with
// the pieces so far.
class TextBoxFill {
 public:
  explicit TextBoxFill(QPlainTextEdit& box);
  ~TextBoxFill();
  TextBoxFill(const TextBoxFill&) = delete;
  TextBoxFill& operator=(const TextBoxFill&) = delete;

  void append(const QString& piece) { cursor_.insertText(piece); }
  void finish();

 private:
  QPlainTextEdit& box_;
  QTextCharFormat format_;
  bool undo_;
  bool updates_;
  QTextCursor cursor_;
  bool finished_ = false;
};

// A file name as the system holds it (bytes in the locale's encoding) and as
// the user sees it, both ways.
QString PathText(const std::filesystem::path& path);
std::filesystem::path TextPath(const QString& text);
// UTF-8 text from the core.
QString Utf8Text(std::string_view text);
// A count as the windows show it: 1,000,000.
QString CountText(std::size_t n);

// A modal box with an OK button only, no icon and the application's title.
void ShowMessage(QWidget* parent, const QString& text);
// The same for an error, with the warning icon.
void ShowError(QWidget* parent, const QString& text);

// Caption and event pump of a window. A title change costs the window system
// real time, so the window shows the newest caption at most about 60 times a
// second; flush() shows the last one set. An observer, when set, sees every
// caption.
class WindowStatusLine final : public StatusLine {
 public:
  explicit WindowStatusLine(QWidget& window) : window_(window) {}

  void setCaption(std::string_view text) override;
  void pumpEvents() override;
  bool stopRequested() const override { return stop_ && stop_(); }

  void flush();
  // True while pumpEvents runs: a handler called from it interrupts a long
  // loop of the start-up.
  bool pumping() const { return pumping_ > 0; }
  // The newest caption: the one waiting to be shown, or else the title.
  std::string caption() const;
  // Lets the window repaint, timers fire and a close arrive, but keeps
  // keys and clicks waiting until the running handler returns.
  void pumpEventsButInput();
  void setObserver(std::function<void(std::string_view)> observer) {
    observer_ = std::move(observer);
  }
  void setStopQuery(std::function<bool()> stop) { stop_ = std::move(stop); }

 private:
  QWidget& window_;
  std::string pending_;
  bool dirty_ = false;
  int pumping_ = 0;
  QElapsedTimer sinceShown_;
  std::function<void(std::string_view)> observer_;
  std::function<bool()> stop_;
};

// The message for an exception the window cannot go on from: "メモリーが
// 足りません。" for std::bad_alloc, else the failure's own words.
QString UnexpectedFailureText(const std::exception& e);

}  // namespace quelbin
