// BookWindow, the address-book window (quelbin --book): one grid of what
// the user pasted or opened, a row each, with the address book's answers in
// the columns after it. Every answer comes from src/convert/ (SheetAnswers);
// the window reads the clipboard and files, runs the answering off the GUI
// thread a block at a time, fills the model on the GUI thread, and shows,
// copies and saves the rows.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/sheet_files.h"
#include "convert/sheet.h"
#include "convert/sheet_answers.h"
#include "data/address_book.h"
#include "data/address_index.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace quelbin {

class BookModel;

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

  // The rows of `text` (TAB-separated columns, a line a row), as a paste of
  // it puts them in the grid.
  void pasteText(const QString& text);
  // The selected rows (every row when none is) of the visible columns, in
  // their order, as Ctrl+C copies them: a header line of the columns' names
  // in the command line's output, then a line per row, in TSV, each line
  // ending in LF.
  std::string copiedText() const;

  // Opens a file (a CSV file or a workbook's first sheet, sheet_files.h) as
  // a paste of its rows.
  void openFile(const std::filesystem::path& path);
  // Saves the rows to `path`: every column of the file or paste, then the
  // answer columns shown, after a header row. Never over the file opened.
  void saveTo(const std::filesystem::path& path, const SaveChoice& choice);

  void setDirection(SheetDirection direction);
  SheetDirection direction() const { return direction_; }
  // Shows or hides an answer column (of the current direction).
  void setColumnShown(BookColumn column, bool shown);

  // True while rows are read, answered or saved.
  bool busy() const { return job_ != nullptr; }
  // Asks the work under way to stop; what was answered stays.
  void cancel();
  // Waits until the work under way has ended and its rows are in the grid.
  void waitUntilIdle();

  QTableView* grid() const { return grid_; }
  BookModel* model() const { return model_; }
  QComboBox* directionBox() const { return directionBox_; }
  QSpinBox* columnBox() const { return columnBox_; }
  QSpinBox* checkBox() const { return checkBox_; }
  QCheckBox* headerBox() const { return headerBox_; }
  QString statusText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Job;

  Startup end(int code);
  void makeActions();
  void chooseFileToOpen();
  void chooseFileToSave();
  void showStatus(const QString& text);

  // A new sheet (from `source`, or pasted): the choices that depend on it
  // guessed, then answered.
  void takeSheet(std::shared_ptr<const Sheet> sheet, const std::filesystem::path& source = {});
  // The header row (unless the user chose) and, with `check`, the column to
  // check, guessed from the sheet.
  void guessChoices(bool check);
  // Answers the sheet with the choices made (again, after a change).
  void answerSheet();
  SheetSettings settings() const;
  // The address search's index, loaded on first use; null (the user told
  // why) when the book has no areas or the index cannot be read.
  const AddressIndex* addressIndex();

  // Runs `work` off the GUI thread with progress in the status bar, after
  // ending any work under way; `finished(cancelled)` then runs on the GUI
  // thread.
  void runJob(const QString& what, std::size_t total, std::function<void(Job&)> work,
              std::function<void(bool cancelled)> finished);
  void endJob();
  void showProgress();

  // The answer columns shown as the user left them for this direction.
  void columnsChanged();
  void updateColumnMenu();

  std::filesystem::path dataDir_;
  AddressBook book_;
  std::unique_ptr<AddressIndex> index_;
  bool indexTried_ = false;
  bool showDataFolder_ = false;
  bool closed_ = false;
  int exitCode_ = 0;

  SheetDirection direction_ = SheetDirection::kCodes;
  std::shared_ptr<const Sheet> original_;  // as pasted or read
  std::shared_ptr<const Sheet> sheet_;     // as answered: original_ or its zeros restored
  std::filesystem::path source_;           // the file the sheet came from; empty: pasted
  bool headerChosen_ = false;              // the user set the header box for this sheet
  // The answer columns shown, per direction (and, for addresses, with a
  // code checked or not).
  std::map<std::pair<SheetDirection, bool>, std::set<BookColumn>> shown_;

  QComboBox* directionBox_ = nullptr;
  QSpinBox* columnBox_ = nullptr;
  QSpinBox* checkBox_ = nullptr;
  QCheckBox* headerBox_ = nullptr;
  QPushButton* columnsButton_ = nullptr;
  QMenu* columnMenu_ = nullptr;
  QHash<int, QAction*> columnActions_;  // by BookColumn
  QTableView* grid_ = nullptr;
  BookModel* model_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  QAction* cancelAction_ = nullptr;

  std::unique_ptr<Job> job_;
  int generation_ = 0;  // of the sheet's answering; blocks of an earlier one are dropped
};

}  // namespace quelbin
