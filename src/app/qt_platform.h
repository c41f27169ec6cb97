// The Qt side of the platform layer: fonts, text box line ends, message
// boxes, and the window caption as a status line.
#pragma once

#include <exception>

#include <QElapsedTimer>
#include <QString>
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
  void setObserver(std::function<void(std::string_view)> observer) {
    observer_ = std::move(observer);
  }
  void setStopQuery(std::function<bool()> stop) { stop_ = std::move(stop); }

 private:
  QWidget& window_;
  std::string pending_;
  bool dirty_ = false;
  QElapsedTimer sinceShown_;
  std::function<void(std::string_view)> observer_;
  std::function<bool()> stop_;
};

// The message for an exception the window cannot go on from: "メモリーが
// 足りません。" for std::bad_alloc, else the failure's own words.
QString UnexpectedFailureText(const std::exception& e);

}  // namespace quelbin
