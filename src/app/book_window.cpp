// The address-book window: see book_window.h.
#include "app/book_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "app/book_model.h"
#include "app/data_dir.h"
#include "app/qt_platform.h"
#include "data/book_sources.h"

namespace quelbin {
namespace {

// The local file a drag brings, or empty.
QString droppedFile(const QMimeData* data) {
  // Takes the first local-file URL in the drag; remote URLs are skipped. Null data or a drag
  // without URLs gives an empty string.
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

// The folder as a user finds it: the working directory in full.
std::filesystem::path shownFolder(const std::filesystem::path& dir) {
  // If absolute fails, the folder is shown as it was given. lexically_normal drops "." and ".."
  // parts.
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(dir, ec);
  return ec ? dir : full.lexically_normal();
}

const QString kTitle = QStringLiteral("Quelbin 住所録");

const QString kNoLists = QStringLiteral(
    "住所録の元になる一覧がありません。\n"
    "ken_all.csv・utf_ken_all.csv（またはその .zip）も、jigyosyo.csv（jigyosyo.zip）も、"
    "それから作る quelbin.sqlite も、このフォルダーにはありません。");
const QString kPutListsHere = QStringLiteral(
    "郵便局のサイトからダウンロードした一覧を次のフォルダーに置いて、もう一度起動してください。");
const QString kIdle =
    QStringLiteral("Ctrl+V で一覧を貼り付けます（表計算ソフトの列をそのまま貼り付けられます）。");

// The first rows come in a small block, so that the grid shows them at
// once; the rest in blocks large enough that the view's bookkeeping per
// block costs nothing.
constexpr std::size_t kFirstBlock = 2048;
// Used from the second block onward in answerSheet's worker.
constexpr std::size_t kBlock = 65536;

// The start-up's progress in the status bar. Events run meanwhile, but
// keys and clicks wait until the book is open.
class StartStatusLine final : public StatusLine {
 public:
  // Holds references, so the label and the flag must outlive it; start() makes it on its own stack
  // from status_ and closed_.
  StartStatusLine(QLabel& label, const bool& closed) : label_(label), closed_(closed) {}
  void setCaption(std::string_view text) override { label_.setText(Utf8Text(text)); }
  void pumpEvents() override {
    // Paint and close events still run, so closing the window during start-up sets closed_ through
    // closeEvent.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  // Reading closed_ through the reference lets a close during the long open ask OpenAddressBook to
  // stop.
  bool stopRequested() const override { return closed_; }

 private:
  QLabel& label_;
  const bool& closed_;
};

}  // namespace

// One background task. cancel and done are atomic because the worker thread reads cancel and
// writes done, while the GUI thread sets cancel and reads done in showProgress. A total of 0 means
// the size is unknown, and the bar then runs busy. The id tells this job apart from later ones in
// runJob's final step.
struct BookWindow::Job {
  int id = 0;
  QString what;
  std::size_t total = 0;
  std::atomic<bool> cancel{false};
  std::atomic<std::size_t> done{0};
  std::function<void(bool)> finished;
  std::unique_ptr<QThread> thread;
  QElapsedTimer clock;
};

BookWindow::BookWindow(std::filesystem::path dataDir, QWidget* parent)
    : QMainWindow(parent), dataDir_(std::move(dataDir)) {
  setObjectName(QStringLiteral("BookWindow"));
  setWindowTitle(kTitle);
  resize(1000, 640);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  auto* bar = new QHBoxLayout;
  layout->addLayout(bar);

  auto* directionLabel = new QLabel(QStringLiteral("向き(&D):"), central);
  directionBox_ = new QComboBox(central);
  directionBox_->setObjectName(QStringLiteral("direction"));
  directionBox_->addItem(QStringLiteral("郵便番号 → 住所"));
  directionBox_->addItem(QStringLiteral("住所 → 郵便番号"));
  directionLabel->setBuddy(directionBox_);

  auto* columnLabel = new QLabel(QStringLiteral("入力の列(&N):"), central);
  columnBox_ = new QSpinBox(central);
  columnBox_->setObjectName(QStringLiteral("column"));
  // Only column 1 is offered until takeSheet widens the range to the sheet's columns.
  columnBox_->setRange(1, 1);
  columnLabel->setBuddy(columnBox_);

  auto* checkLabel = new QLabel(QStringLiteral("照合する郵便番号の列(&K):"), central);
  checkBox_ = new QSpinBox(central);
  checkBox_->setObjectName(QStringLiteral("checkColumn"));
  // A value of 0 shows the special text and means there is no check column; settings() turns
  // values above 0 into 0-based columns.
  checkBox_->setRange(0, 0);
  checkBox_->setSpecialValueText(QStringLiteral("なし"));
  checkLabel->setBuddy(checkBox_);

  headerBox_ = new QCheckBox(QStringLiteral("先頭行は見出し"), central);
  headerBox_->setObjectName(QStringLiteral("header"));
  // The text has no & mnemonic, so Alt+H is set here directly.
  headerBox_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_H));

  columnsButton_ = new QPushButton(QStringLiteral("表示する列(&L)"), central);
  columnsButton_->setObjectName(QStringLiteral("columns"));
  columnMenu_ = new QMenu(QStringLiteral("表示する列(&L)"), this);
  columnsButton_->setMenu(columnMenu_);

  for (QWidget* w :
       std::initializer_list<QWidget*>{directionLabel, directionBox_, columnLabel, columnBox_,
                                       checkLabel, checkBox_, headerBox_, columnsButton_}) {
    bar->addWidget(w);
  }
  bar->addStretch(1);

  model_ = new BookModel(this);
  grid_ = new QTableView(central);
  grid_->setObjectName(QStringLiteral("grid"));
  grid_->setModel(model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setTabKeyNavigation(false);
  grid_->setWordWrap(false);
  grid_->setCornerButtonEnabled(true);
  // Every row as high as the next, so that a million rows cost no layout.
  QHeaderView* rows = grid_->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // Fixed row height lets the view skip measuring rows.
  rows->setDefaultSectionSize(fontMetrics().height() + 6);
  QHeaderView* columns = grid_->horizontalHeader();
  columns->setSectionsMovable(true);
  columns->setDefaultSectionSize(120);
  // Right-clicking the header opens the same menu the columns button shows.
  columns->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(columns, &QHeaderView::customContextMenuRequested, this,
          [this, columns](const QPoint& at) { columnMenu_->popup(columns->mapToGlobal(at)); });
  layout->addWidget(grid_, 1);
  setCentralWidget(central);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  progress_ = new QProgressBar(this);
  progress_->setMaximumWidth(240);
  progress_->hide();
  cancelButton_ = new QPushButton(QStringLiteral("中止 (Esc)"), this);
  cancelButton_->setObjectName(QStringLiteral("cancel"));
  cancelButton_->hide();
  statusBar()->addWidget(status_, 1);
  statusBar()->addPermanentWidget(progress_);
  statusBar()->addPermanentWidget(cancelButton_);
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(100);
  // Every 100 ms; showProgress itself waits until a job has run for 300 ms.
  connect(progressTimer_, &QTimer::timeout, this, [this] { showProgress(); });

  setTabOrder(directionBox_, columnBox_);
  setTabOrder(columnBox_, checkBox_);
  setTabOrder(checkBox_, headerBox_);
  setTabOrder(headerBox_, columnsButton_);
  setTabOrder(columnsButton_, grid_);
  setTabOrder(grid_, cancelButton_);

  makeActions();
  setAcceptDrops(true);

  // Index 1 is the addresses-to-codes entry.
  connect(directionBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    setDirection(index == 1 ? SheetDirection::kAddresses : SheetDirection::kCodes);
  });
  // The header guess is redone for the new input column, but the check column is left as the user
  // set it (false).
  connect(columnBox_, &QSpinBox::valueChanged, this, [this] {
    guessChoices(false);
    answerSheet();
  });
  connect(checkBox_, &QSpinBox::valueChanged, this, [this] { answerSheet(); });
  // The clicked signal fires only for the user's own click, not for setChecked in guessChoices.
  // From then on the header is no longer guessed, until takeSheet clears headerChosen_.
  connect(headerBox_, &QCheckBox::clicked, this, [this] {
    headerChosen_ = true;
    answerSheet();
  });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
  // The window starts in the codes direction, where a check column has no use.
  checkBox_->setEnabled(false);
  updateColumnMenu();
}

// Cancels and waits for any worker thread, whose work holds this window's pointer.
BookWindow::~BookWindow() { endJob(); }

void BookWindow::makeActions() {
  // Each action is also added to the window itself, so its shortcut works wherever focus is, not
  // only while the menu is open.
  const auto add = [this](QMenu* menu, const QString& text, const QKeySequence& keys, auto&& slot) {
    auto* action = new QAction(text, this);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, slot);
    menu->addAction(action);
    addAction(action);
    return action;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
  QAction* open = add(file, QStringLiteral("ファイルを開く…"), QKeySequence::Open,
                      [this] { chooseFileToOpen(); });
  QAction* save =
      add(file, QStringLiteral("保存…"), QKeySequence::Save, [this] { chooseFileToSave(); });
  // The same two at hand above the grid, for the mouse; the keys reach
  // them from anywhere.
  QToolBar* tools = addToolBar(QStringLiteral("ファイル"));
  tools->setObjectName(QStringLiteral("fileTools"));
  tools->setMovable(false);
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  tools->addAction(open);
  tools->addAction(save);
  file->addSeparator();
  add(file, QStringLiteral("閉じる(&X)"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });

  QMenu* edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
  add(edit, QStringLiteral("貼り付け(&P)"), QKeySequence::Paste,
      [this] { pasteText(QGuiApplication::clipboard()->text()); });
  add(edit, QStringLiteral("コピー(&C)"), QKeySequence::Copy, [this] {
    const std::string text = copiedText();
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    // The count includes the header line, which the message says.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    showStatus(QStringLiteral("%1 行をコピーしました（見出しの行とも）。").arg(CountText(lines)));
  });
  add(edit, QStringLiteral("すべて選択(&A)"), QKeySequence::SelectAll,
      [this] { grid_->selectAll(); });
  edit->addSeparator();
  cancelAction_ =
      add(edit, QStringLiteral("中止(&S)"), QKeySequence(Qt::Key_Escape), [this] { cancel(); });
  // Enabled by runJob while a job runs, and disabled again when the job ends.
  cancelAction_->setEnabled(false);

  QMenu* view = menuBar()->addMenu(QStringLiteral("表示(&V)"));
  add(view, QStringLiteral("郵便番号 → 住所(&1)"), QKeySequence(Qt::CTRL | Qt::Key_1),
      [this] { directionBox_->setCurrentIndex(0); });
  add(view, QStringLiteral("住所 → 郵便番号(&2)"), QKeySequence(Qt::CTRL | Qt::Key_2),
      [this] { directionBox_->setCurrentIndex(1); });
  view->addSeparator();
  view->addMenu(columnMenu_);
}

QString BookWindow::statusText() const { return status_->text(); }

void BookWindow::showStatus(const QString& text) { status_->setText(text); }

// Setting closed_ makes start-up's status line ask for a stop. The exit code is kept for the
// caller.
BookWindow::Startup BookWindow::end(int code) {
  exitCode_ = code;
  closed_ = true;
  close();
  return Startup::kEnded;
}

// The window is shown and painted before the long open, so its progress has somewhere to appear. A
// throw ends with 1. A close or stop ends with 0. A failure shows its message and ends with 1.
// Having neither list ends with 0 after saying where to put them. Having one list only is noted in
// the status bar.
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
      // showDataFolder_ chooses between this dialog and a plain message that ends with the
      // folder's path.
      ShowMissingDataIn(this, kNoLists, folder, kPutListsHere);
    } else {
      ShowMessage(this, kNoLists + QStringLiteral("\n") + kPutListsHere + QStringLiteral("\n") +
                            PathText(folder));
    }
    return end(0);
  }
  // What the lists there cannot answer, said as the command line says it.
  QString lacking;
  if (!book_.hasAreas()) {
    lacking = QStringLiteral(
        "住所の一覧（ken_all.csv など）がないため、事業所の郵便番号だけを答えます。");
  } else if (!book_.hasOffices()) {
    lacking =
        QStringLiteral("事業所の一覧（jigyosyo.csv）がないため、事業所の郵便番号は答えません。");
  }
  showStatus(lacking.isEmpty() ? kIdle : lacking + QStringLiteral(" ") + kIdle);
  // A close that came during start-up still ends it here rather than leaving the window ready.
  return closed_ ? end(0) : Startup::kReady;
}

// The clipboard text is split into a sheet on the worker thread, with total 0 so the bar runs
// busy. The sheet is taken only if the job was not cancelled.
void BookWindow::pasteText(const QString& text) {
  if (text.isEmpty()) {
    showStatus(QStringLiteral("クリップボードに貼り付けられる文字がありません。"));
    return;
  }
  auto sheet = std::make_shared<Sheet>();
  runJob(
      QStringLiteral("貼り付けた一覧を読んでいます"), 0,
      [sheet, text](Job&) {
        const QByteArray utf8 = text.toUtf8();
        AppendTabText(*sheet, std::string_view(utf8.constData(), utf8.size()));
      },
      [this, sheet](bool cancelled) {
        if (!cancelled) takeSheet(sheet);
      });
}

void BookWindow::chooseFileToOpen() {
  QStringList patterns;
  // One filter joins every format's patterns; a second allows all files. An empty path means the
  // dialog was dismissed.
  for (const SheetFormat* format : SheetFormats()) patterns << format->patterns();
  const QStringList filters = {
      QStringLiteral("表のファイル (%1)").arg(patterns.join(QLatin1Char(' '))),
      QStringLiteral("すべてのファイル (*)")};
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("ファイルを開く"),
                                                    QString(), filters.join(QStringLiteral(";;")));
  if (!path.isEmpty()) openFile(TextPath(path));
}

// problem and warning are shared because the worker writes them and the finishing callback reads
// them on the GUI thread. That happens only after runJob has waited for the thread. A problem
// discards the sheet; a warning is shown, but the sheet is still taken.
void BookWindow::openFile(const std::filesystem::path& path) {
  auto sheet = std::make_shared<Sheet>();
  auto problem = std::make_shared<QString>();
  auto warning = std::make_shared<QString>();
  runJob(
      QStringLiteral("%1 を読んでいます").arg(PathText(path.filename())), 0,
      [path, sheet, problem, warning](Job& job) {
        *problem =
            SheetFormatToRead(path).read(path, *sheet, FileWork{&job.cancel, &job.done}, *warning);
      },
      [this, path, sheet, problem, warning](bool cancelled) {
        if (cancelled) {
          showStatus(QStringLiteral("中止しました。"));
          return;
        }
        if (!problem->isEmpty()) {
          showStatus(QString());
          ShowError(this, *problem);
          return;
        }
        if (!warning->isEmpty()) ShowError(this, *warning);
        takeSheet(sheet, path);
      });
}

void BookWindow::chooseFileToSave() {
  if (!sheet_ || model_->rowCount() == 0) {
    ShowMessage(this, QStringLiteral("保存する行がありません。"));
    return;
  }
  QStringList filters;
  std::vector<std::pair<const SheetFormat*, int>> choices;
  // choices runs parallel to filters, so the chosen filter's position maps back to its format and
  // that format's own filter index. A filter not found (-1) is clamped to the first.
  for (const SheetFormat* format : SheetFormats()) {
    const QStringList own = format->filters();
    for (int i = 0; i < own.size(); ++i) {
      filters << own[i];
      choices.emplace_back(format, i);
    }
  }
  // For example, a source of list.xlsx suggests list-住所録.csv in the same folder; pasted text
  // suggests 住所録.csv.
  std::filesystem::path suggested =
      source_.empty() ? std::filesystem::path("住所録.csv")
                      : source_.parent_path() / (source_.stem().string() + "-住所録.csv");
  QString chosenFilter = filters.front();
  const QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("保存"), PathText(suggested),
                                   filters.join(QStringLiteral(";;")), &chosenFilter);
  if (path.isEmpty()) return;
  const auto at = static_cast<std::size_t>(std::max<qsizetype>(filters.indexOf(chosenFilter), 0));
  const auto& [format, filter] = choices[at];
  // A name without an extension gets the chosen kind's.
  std::filesystem::path target = TextPath(path);
  if (!target.has_extension()) target += format->extension();
  saveTo(target, format->choiceFor(filter));
}

void BookWindow::saveTo(const std::filesystem::path& path, const SaveChoice& choice) {
  std::error_code ec;
  // equivalent also catches the same file under another spelling. When the target does not exist
  // yet, it sets ec and returns false, so a new name passes.
  if (!source_.empty() && (path == source_ || std::filesystem::equivalent(path, source_, ec))) {
    ShowError(this, QStringLiteral("読み込んだファイル %1 には上書きしません。"
                                   "別の名前で保存してください。")
                        .arg(PathText(source_.filename())));
    return;
  }
  if (busy()) {
    ShowMessage(this, QStringLiteral("答えがそろってから保存してください。"));
    return;
  }
  if (!sheet_ || !model_->answers()) return;
  // What the worker writes: the sheet's every column, then the answer
  // columns shown, in their order.
  const std::shared_ptr<const Sheet> sheet = sheet_;
  const std::shared_ptr<SheetAnswers> answers = model_->answers();
  // Copied from the model, so what the worker writes is fixed at this point.
  const auto rows = std::make_shared<std::vector<std::string_view>>(model_->answerRows());
  const auto width = static_cast<std::size_t>(model_->sheetColumns());
  std::vector<std::size_t> shown;
  auto output = std::make_shared<SheetOutput>();
  // The sheet's own header row as it was; without one, the names a copy
  // gives its columns.
  for (int c = 0; c < model_->sheetColumns(); ++c) {
    std::string scratch;
    output->header.emplace_back(
        answers->settings().header
            ? std::string(sheet->cell(0, static_cast<std::size_t>(c), scratch))
            : model_->columnName(c).toStdString());
  }
  const QHeaderView* header = grid_->horizontalHeader();
  // Answer columns go in the grid's visual order, with hidden ones left out; sheet columns were
  // added above whatever their state.
  for (int v = 0; v < header->count(); ++v) {
    const int logical = header->logicalIndex(v);
    const GridColumn c = model_->gridColumn(logical);
    if (!c.answer || header->isSectionHidden(logical)) continue;
    shown.push_back(c.index);
    output->header.push_back(model_->columnName(logical).toStdString());
  }
  output->rows = rows->size();
  output->columns = width + shown.size();
  const std::size_t first = answers->firstRow();
  // One scratch string per output column, so one cell's built text is not overwritten by the next
  // cell's while the row is still in use.
  auto scratch = std::make_shared<std::vector<std::string>>(output->columns);
  output->row = [sheet, rows, width, shown, first, scratch](std::size_t r,
                                                            std::vector<std::string_view>& cells) {
    for (std::size_t c = 0; c < width; ++c)
      cells.push_back(sheet->cell(first + r, c, (*scratch)[c]));
    for (std::size_t k = 0; k < shown.size(); ++k) {
      cells.push_back(TsvFieldText(TsvField((*rows)[r], shown[k]), (*scratch)[width + k]));
    }
  };
  auto problem = std::make_shared<QString>();
  auto warning = std::make_shared<QString>();
  const SheetFormat& format = SheetFormatFor(path);
  runJob(
      QStringLiteral("%1 に保存しています").arg(PathText(path.filename())), output->rows,
      [path, output, choice, problem, warning, &format](Job& job) {
        *problem = format.write(path, *output, choice, FileWork{&job.cancel, &job.done}, *warning);
      },
      [this, path, problem, warning](bool cancelled) {
        if (cancelled) {
          showStatus(QStringLiteral("保存を中止しました。"));
        } else if (!problem->isEmpty()) {
          showStatus(QString());
          ShowError(this, *problem);
        } else {
          showStatus(QStringLiteral("%1 に保存しました。").arg(PathText(path)));
          if (!warning->isEmpty()) ShowMessage(this, *warning);
        }
      });
}

void BookWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Refusing drags without a local file shows the user that they cannot be dropped.
  if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void BookWindow::dropEvent(QDropEvent* event) {
  const QString path = droppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  openFile(TextPath(path));
}

// original_ keeps the sheet as read; sheet_ may later become a copy with zeros restored. Signals
// are blocked while the ranges and values change, so answering runs once, after guessChoices,
// rather than on each change.
void BookWindow::takeSheet(std::shared_ptr<const Sheet> sheet,
                           const std::filesystem::path& source) {
  original_ = std::move(sheet);
  sheet_ = original_;
  source_ = source;
  setWindowTitle(source_.empty()
                     ? kTitle
                     : QStringLiteral("%1 - %2").arg(PathText(source_.filename()), kTitle));
  headerChosen_ = false;
  const int columns = static_cast<int>(std::max<std::size_t>(sheet_->columns(), 1));
  {
    const QSignalBlocker a(columnBox_);
    const QSignalBlocker b(checkBox_);
    columnBox_->setRange(1, columns);
    checkBox_->setRange(0, columns);
    checkBox_->setValue(0);
  }
  guessChoices(true);
  answerSheet();
}

// Guesses are made from original_, before any zeros are restored. Signals are blocked so the
// guesses do not start answering; callers call answerSheet themselves. In the addresses direction,
// without an index, nothing is guessed. The stored check column is 1-based, with 0 meaning none.
void BookWindow::guessChoices(bool check) {
  if (!sheet_) return;
  const SheetSettings now = settings();
  const BookConverter converter(book_, {});
  std::optional<AddressSearch> search;
  if (direction_ == SheetDirection::kAddresses) {
    const AddressIndex* index = addressIndex();
    if (!index) return;
    search.emplace(*index);
  }
  const QSignalBlocker a(headerBox_);
  const QSignalBlocker b(checkBox_);
  if (!headerChosen_) {
    headerBox_->setChecked(LooksLikeHeader(*original_, direction_, now.column, converter,
                                           search ? &*search : nullptr));
  }
  if (check && direction_ == SheetDirection::kAddresses) {
    const std::optional<std::size_t> column =
        GuessCheckColumn(*original_, now.column, headerBox_->isChecked(), converter);
    checkBox_->setValue(column ? static_cast<int>(*column) + 1 : 0);
  }
}

SheetSettings BookWindow::settings() const {
  SheetSettings s;
  s.direction = direction_;
  // The spin boxes count from 1; settings count from 0.
  s.column = static_cast<std::size_t>(columnBox_->value() - 1);
  // A check column exists only in the addresses direction, and only when it is not the input
  // column: input 2 with check 2 gives none.
  if (direction_ == SheetDirection::kAddresses && checkBox_->value() > 0 &&
      checkBox_->value() - 1 != columnBox_->value() - 1) {
    s.checkColumn = static_cast<std::size_t>(checkBox_->value() - 1);
  }
  s.header = headerBox_->isChecked();
  return s;
}

// Built once, on first need, under a wait cursor. After a failure index_ stays empty, so the next
// call tries to load it again.
const AddressIndex* BookWindow::addressIndex() {
  if (index_) return index_.get();
  if (!book_.hasAreas()) {
    ShowError(this, QStringLiteral("住所から郵便番号を探すには、住所の一覧（ken_all.csv・"
                                   "utf_ken_all.csv またはその .zip）が要ります。"));
    return nullptr;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto index = std::make_unique<AddressIndex>();
  const Status loaded = LoadAddressIndex(book_, *index);
  QApplication::restoreOverrideCursor();
  if (!loaded.ok()) {
    ShowError(this, QString::fromStdString(loaded.message()));
    return nullptr;
  }
  index_ = std::move(index);
  return index_.get();
}

void BookWindow::setDirection(SheetDirection direction) {
  // When there is no index, the box goes back to codes without emitting its signal, so this method
  // is not entered again.
  if (direction == SheetDirection::kAddresses && !addressIndex()) {
    const QSignalBlocker block(directionBox_);
    directionBox_->setCurrentIndex(0);
    return;
  }
  {
    const QSignalBlocker block(directionBox_);
    directionBox_->setCurrentIndex(direction == SheetDirection::kAddresses ? 1 : 0);
  }
  if (direction == direction_) return;
  // direction_ changes before guessing and answering, since both read it through settings().
  direction_ = direction;
  checkBox_->setEnabled(direction_ == SheetDirection::kAddresses);
  guessChoices(true);
  answerSheet();
  updateColumnMenu();
}

void BookWindow::answerSheet() {
  if (!sheet_) return;
  const SheetSettings s = settings();
  const AddressIndex* index = nullptr;
  if (s.direction == SheetDirection::kAddresses) {
    index = addressIndex();
    if (!index) return;
  }
  // Stops any earlier answering first, so its rows stop coming.
  endJob();
  // A workbook's numbers that lost their zeros are codes in the columns of
  // codes, given back their zeros there (in the grid, copies and saves, as
  // the command line gives them).
  std::vector<std::size_t> codeColumns;
  if (s.direction == SheetDirection::kCodes) codeColumns.push_back(s.column);
  if (s.checkColumn) codeColumns.push_back(*s.checkColumn);
  sheet_ = original_->hasDroppedZeros(codeColumns)
               ? std::make_shared<const Sheet>(original_->withZerosRestored(codeColumns))
               : original_;
  auto answers = std::make_shared<SheetAnswers>(book_, index, s);
  // The columns as the user left them, when they are the same columns.
  QHeaderView* header = grid_->horizontalHeader();
  // Header state is saved before reset, and restored only when both the answer columns and the
  // sheet width match. Otherwise the old order would apply to other columns.
  const bool sameColumns =
      model_->answers() && model_->answers()->columns() == answers->columns() &&
      model_->sheetColumns() == static_cast<int>(std::max<std::size_t>(sheet_->columns(), 1));
  const QByteArray layout = header->saveState();
  model_->reset(sheet_, answers);
  if (sameColumns) header->restoreState(layout);
  columnsChanged();

  // Each answering gets a new generation; queued blocks and the finish from an older one compare
  // it and drop out.
  const int generation = ++generation_;
  const std::shared_ptr<const Sheet> sheet = sheet_;
  const std::size_t first = answers->firstRow();
  const std::size_t total = model_->expectedRows();
  runJob(
      QStringLiteral("答えを求めています"), total,
      [this, sheet, answers, first, generation](Job& job) {
        std::size_t at = first;
        std::size_t block = kFirstBlock;
        while (at < sheet->rows() && !job.cancel) {
          // With 100000 rows to answer, the blocks are 2048, 65536 and 32416.
          const std::size_t n = std::min(block, sheet->rows() - at);
          std::vector<std::string_view> rows;
          answers->answer(*sheet, at, n, rows);
          at += n;
          job.done = at - first;
          QMetaObject::invokeMethod(
              this,
              [this, generation, rows = std::move(rows)]() mutable {
                // Once the user asked to stop, the rows shown stay as they are.
                if (generation == generation_ && job_ && !job_->cancel) {
                  model_->appendAnswers(std::move(rows));
                }
              },
              Qt::QueuedConnection);
          block = kBlock;
        }
      },
      [this, generation](bool cancelled) {
        if (generation != generation_) return;
        const QString count = CountText(static_cast<std::size_t>(model_->rowCount()));
        showStatus(cancelled ? QStringLiteral("中止しました（%1 件まで）").arg(count)
                             : QStringLiteral("%1 件 完了").arg(count));
      });
}

void BookWindow::runJob(const QString& what, std::size_t total, std::function<void(Job&)> work,
                        std::function<void(bool)> finished) {
  // Only one job runs at a time; starting one ends the one before.
  endJob();
  static int jobs = 0;
  auto job = std::make_unique<Job>();
  Job* const raw = job.get();
  job->id = ++jobs;
  job->what = what;
  job->total = total;
  job->finished = std::move(finished);
  const int id = job->id;
  // raw stays valid for the work, because the Job is destroyed only after its thread is waited on,
  // in endJob or in the finish below.
  job->thread.reset(QThread::create([this, raw, id, work = std::move(work)] {
    try {
      work(*raw);
    } catch (const std::exception& e) {
      const QString why = UnexpectedFailureText(e);
      QMetaObject::invokeMethod(
          this, [this, why] { ShowError(this, why); }, Qt::QueuedConnection);
      // A failed job finishes as cancelled.
      raw->cancel = true;
    }
    // After the last block that the work posted.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
          if (!job_ || job_->id != id) return;
          job_->thread->wait();
          const bool cancelled = job_->cancel;
          const std::function<void(bool)> done = std::move(job_->finished);
          job_.reset();
          progressTimer_->stop();
          progress_->hide();
          cancelButton_->hide();
          cancelAction_->setEnabled(false);
          done(cancelled);
        },
        Qt::QueuedConnection);
  }));
  job->clock.start();
  job_ = std::move(job);
  showStatus(what + QStringLiteral("…"));
  cancelAction_->setEnabled(true);
  progressTimer_->start();
  job_->thread->start();
}

// A job ended here never runs its finished callback, since its queued finish no longer finds it in
// job_.
void BookWindow::endJob() {
  if (!job_) return;
  job_->cancel = true;
  job_->thread->wait();
  job_.reset();
  progressTimer_->stop();
  progress_->hide();
  cancelButton_->hide();
  cancelAction_->setEnabled(false);
}

void BookWindow::cancel() {
  // Only sets the flag: the work stops at its next check, and the finish then reports it as
  // cancelled.
  if (job_) job_->cancel = true;
}

void BookWindow::waitUntilIdle() {
  while (job_) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents();
}

void BookWindow::showProgress() {
  // Jobs shorter than 300 ms never show the bar.
  if (!job_ || job_->clock.elapsed() < 300) return;
  progress_->show();
  cancelButton_->show();
  if (job_->total == 0) {
    progress_->setRange(0, 0);
    return;
  }
  // QProgressBar takes int, so counts are clamped to INT32_MAX.
  progress_->setRange(0, static_cast<int>(std::min<std::size_t>(job_->total, INT32_MAX)));
  const std::size_t done = job_->done;
  progress_->setValue(static_cast<int>(std::min<std::size_t>(done, INT32_MAX)));
  showStatus(job_->what +
             QStringLiteral("… %1 / %2 件").arg(CountText(done), CountText(job_->total)));
}

void BookWindow::columnsChanged() {
  const bool check = settings().checkColumn.has_value();
  // Each direction, with and without a check column, keeps its own set of shown columns. The
  // defaults apply on first use.
  const auto key = std::make_pair(direction_, check);
  if (!shown_.count(key)) {
    const std::vector<BookColumn> defaults = SheetDefaultColumns(direction_, check);
    shown_[key] = std::set<BookColumn>(defaults.begin(), defaults.end());
  }
  const std::set<BookColumn>& shown = shown_[key];
  if (model_->answers()) {
    for (const BookColumn c : model_->answers()->columns()) {
      grid_->horizontalHeader()->setSectionHidden(model_->answerColumn(c), !shown.count(c));
    }
  }
  updateColumnMenu();
}

void BookWindow::setColumnShown(BookColumn column, bool shown) {
  const int logical = model_->answerColumn(column);
  if (logical < 0) return;
  const auto key = std::make_pair(direction_, settings().checkColumn.has_value());
  if (shown) {
    shown_[key].insert(column);
  } else {
    shown_[key].erase(column);
  }
  grid_->horizontalHeader()->setSectionHidden(logical, !shown);
  // Blocking the action's signals keeps setChecked from reentering this method through toggled.
  if (QAction* action = columnActions_.value(static_cast<int>(column))) {
    const QSignalBlocker block(action);
    action->setChecked(shown);
  }
}

void BookWindow::updateColumnMenu() {
  columnMenu_->clear();
  columnActions_.clear();
  const bool check = settings().checkColumn.has_value();
  const std::vector<BookColumn> columns = SheetColumns(direction_, check);
  const auto key = std::make_pair(direction_, check);
  // Reads the stored set without creating one, falling back to a local copy of the defaults.
  std::set<BookColumn> shown;
  if (shown_.count(key)) {
    shown = shown_[key];
  } else {
    const std::vector<BookColumn> defaults = SheetDefaultColumns(direction_, check);
    shown.insert(defaults.begin(), defaults.end());
  }
  for (const BookColumn c : columns) {
    QAction* action = columnMenu_->addAction(ColumnLabel(c) + QStringLiteral("  (") +
                                             Utf8Text(ColumnName(c)) + QStringLiteral(")"));
    action->setCheckable(true);
    action->setChecked(shown.count(c) > 0);
    columnActions_.insert(static_cast<int>(c), action);
    connect(action, &QAction::toggled, this, [this, c](bool on) { setColumnShown(c, on); });
  }
}

std::string BookWindow::copiedText() const {
  std::vector<std::pair<std::size_t, std::size_t>> rows;
  const QItemSelection selection = grid_->selectionModel()->selection();
  for (const QItemSelectionRange& range : selection) {
    // Each selection range becomes the half-open rows [top, bottom+1).
    rows.emplace_back(static_cast<std::size_t>(range.top()),
                      static_cast<std::size_t>(range.bottom()) + 1);
  }
  std::sort(rows.begin(), rows.end());
  std::vector<std::pair<std::size_t, std::size_t>> merged;
  for (const auto& r : rows) {
    // Overlapping or touching ranges merge: (0,3), (2,5) and (5,7) become (0,7), so no row is
    // copied twice.
    if (!merged.empty() && r.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  // With nothing selected, every answered row is copied.
  if (merged.empty()) merged.emplace_back(0, static_cast<std::size_t>(model_->rowCount()));
  const QHeaderView* header = grid_->horizontalHeader();
  std::vector<int> columns;
  // Visible columns go in the order they are shown, which may differ from logical order after the
  // user moves them.
  for (int v = 0; v < header->count(); ++v) {
    const int logical = header->logicalIndex(v);
    if (!header->isSectionHidden(logical)) columns.push_back(logical);
  }
  return model_->copyText(merged, columns);
}

void BookWindow::closeEvent(QCloseEvent* event) {
  // closed_ also stops a start-up still in progress; endJob waits for any worker before the window
  // goes.
  closed_ = true;
  endJob();
  event->accept();
}

}  // namespace quelbin
