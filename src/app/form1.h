// Form1, the main window: the two text boxes, the convert button, the check
// boxes, and the code table it owns. Form_Load is the start-up,
// Command1_Click the conversion.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <filesystem>

#include "app/qt_platform.h"
#include "data/zip_list.h"

namespace quelbin {

class Form1 : public QWidget {
  Q_OBJECT

 public:
  // `dataDir` is where zip.dat and ken_all.csv are looked for: the working
  // directory for the program (or its per-user folder when the menu started
  // it, see data_dir.h), a scratch directory for tests.
  explicit Form1(std::filesystem::path dataDir = ".", QWidget* parent = nullptr);

  enum class Startup { kReady, kEnded };
  // Shows the window and fills the table from zip.dat (or says why it
  // cannot). kEnded means the window is closed and the program should end
  // with exitCode().
  Startup Form_Load();
  int exitCode() const { return exitCode_; }
  // With data missing, also show where they belong and offer to open that
  // folder: for the per-user folder, which a user does not see otherwise.
  void setShowDataFolder(bool on) { showDataFolder_ = on; }

  // Converts every line of Text1 into Text2. One that takes long shows its
  // progress in the caption and lets the window repaint (keys and clicks
  // wait), then gives the caption back.
  void Command1_Click();
  // How long a conversion runs before it shows its progress (tests shorten
  // it).
  void setProgressAfterMs(qint64 ms) { progressAfterMs_ = ms; }

  const ZipList& zipList() const { return ZipList_; }
  WindowStatusLine& statusLine() { return status_; }

  QPlainTextEdit* Text1;
  QPlainTextEdit* Text2;
  QPushButton* Command1;
  QLabel* Label1;
  QCheckBox* Check1;
  std::array<QCheckBox*, 3> Check2;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Startup end(int code);

  std::filesystem::path dataDir_;
  ZipList ZipList_;
  WindowStatusLine status_;
  bool closed_ = false;
  bool converting_ = false;
  qint64 progressAfterMs_ = 500;
  bool showDataFolder_ = false;
  int exitCode_ = 0;
};

}  // namespace quelbin
