// BookWindow, the address-book window (quelbin --book): one grid of what
// the user pasted or opened, a row each, with the address book's answers in
// the columns after it. Every answer comes from src/convert/ (SheetAnswers);
// the window reads the clipboard and files, runs the answering off the GUI
// thread a block at a time, and shows, copies and saves the rows.
#pragma once

#include <QMainWindow>
#include <filesystem>

#include "data/address_book.h"

class QLabel;
class QTableView;

namespace quelbin {

class BookWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `dataDir` holds the lists the address book is made from (see data_dir.h).
  explicit BookWindow(std::filesystem::path dataDir, QWidget* parent = nullptr);
  ~BookWindow() override;

  enum class Startup { kReady, kEnded };
  // Shows the window and opens the address book (building its store when
  // the lists are newer), or says why it cannot. kEnded means the window is
  // closed and the program should end with exitCode().
  Startup start();
  int exitCode() const { return exitCode_; }
  // With no lists, also show where they belong and offer to open that
  // folder: for the per-user folder, which a user does not see otherwise.
  void setShowDataFolder(bool on) { showDataFolder_ = on; }

  QTableView* grid() const { return grid_; }
  QString statusText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Startup end(int code);
  void showStatus(const QString& text);

  std::filesystem::path dataDir_;
  AddressBook book_;
  bool showDataFolder_ = false;
  bool closed_ = false;
  int exitCode_ = 0;

  QTableView* grid_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace quelbin
