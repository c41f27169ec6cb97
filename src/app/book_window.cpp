// The address-book window: see book_window.h.
#include "app/book_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>
#include <string>
#include <system_error>

#include "app/data_dir.h"
#include "app/qt_platform.h"
#include "data/book_sources.h"

namespace quelbin {
namespace {

QString pathText(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The folder as a user finds it: the working directory in full.
std::filesystem::path shownFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(dir, ec);
  return ec ? dir : full.lexically_normal();
}

const QString kNoLists = QStringLiteral(
    "住所録の元になる一覧がありません。\n"
    "ken_all.csv・utf_ken_all.csv（またはその .zip）も、jigyosyo.csv（jigyosyo.zip）も、"
    "それから作る quelbin.sqlite も、このフォルダーにはありません。");
const QString kPutListsHere = QStringLiteral(
    "郵便局のサイトからダウンロードした一覧を次のフォルダーに置いて、もう一度起動してください。");

// The start-up's progress in the status bar. Events run meanwhile, but
// keys and clicks wait until the book is open.
class StartStatusLine final : public StatusLine {
 public:
  StartStatusLine(QLabel& label, const bool& closed) : label_(label), closed_(closed) {}
  void setCaption(std::string_view text) override {
    label_.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
  void pumpEvents() override {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  bool stopRequested() const override { return closed_; }

 private:
  QLabel& label_;
  const bool& closed_;
};

}  // namespace

BookWindow::BookWindow(std::filesystem::path dataDir, QWidget* parent)
    : QMainWindow(parent), dataDir_(std::move(dataDir)) {
  setObjectName(QStringLiteral("BookWindow"));
  setWindowTitle(QStringLiteral("Quelbin 住所録"));
  resize(960, 600);

  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("grid"));
  setCentralWidget(grid_);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  statusBar()->addWidget(status_, 1);
}

BookWindow::~BookWindow() = default;

QString BookWindow::statusText() const { return status_->text(); }

void BookWindow::showStatus(const QString& text) { status_->setText(text); }

BookWindow::Startup BookWindow::end(int code) {
  exitCode_ = code;
  closed_ = true;
  close();
  return Startup::kEnded;
}

BookWindow::Startup BookWindow::start() {
  show();
  activateWindow();
  grid_->setFocus();
  QCoreApplication::processEvents();

  StartStatusLine status(*status_, closed_);
  const Warnings warn = [this](const std::string& text) {
    ShowError(this, QString::fromStdString(text));
  };
  Status opened = Status::Ok();
  try {
    opened = OpenAddressBook(book_, dataDir_, status, warn);
  } catch (const std::exception& e) {
    ShowError(this, UnexpectedFailureText(e));
    return end(1);
  }
  if (closed_ || opened.stopped()) return end(0);
  if (!opened.ok()) {
    ShowError(this, QString::fromStdString(opened.message()));
    return end(1);
  }
  if (!book_.hasAreas() && !book_.hasOffices()) {
    const std::filesystem::path folder = shownFolder(dataDir_);
    if (showDataFolder_) {
      ShowMissingDataIn(this, kNoLists, folder, kPutListsHere);
    } else {
      ShowMessage(this, kNoLists + QStringLiteral("\n") + kPutListsHere + QStringLiteral("\n") +
                            pathText(folder));
    }
    return end(0);
  }
  showStatus(QString());
  return closed_ ? end(0) : Startup::kReady;
}

void BookWindow::closeEvent(QCloseEvent* event) {
  closed_ = true;
  event->accept();
}

}  // namespace quelbin
