// The main window: see form1.h.
#include "app/form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QScopedValueRollback>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "app/data_dir.h"
#include "convert/line_converter.h"
#include "data/cache_file.h"
#include "data/captions.h"
#include "data/csv_import.h"
#include "data/startup.h"
#include "platform/numbers.h"
#include "platform/text_file.h"

namespace quelbin {
namespace {

// Positions and sizes are designed in twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height) {
  return QRect(left / 15, top / 15, width / 15, height / 15);
}

QFont pGothic(double points) {
  QFont font(kMsPGothic);
  font.setPointSizeF(points);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

QPlainTextEdit* makeTextBox(QWidget* parent, const QRect& where) {
  auto* box = new QPlainTextEdit(parent);
  box->setGeometry(where);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setTabChangesFocus(true);
  return box;
}

// A piece of the conversion: small enough that a long one repaints often,
// large enough that the pieces cost nothing.
constexpr std::int32_t kLinesPerPiece = 8192;
// Inputs up to this many lines are converted first and put in Text2 at once:
// a quarter of a second on the machine the benchmarks ran on.
constexpr std::int32_t kLinesInOnePiece = 16 * kLinesPerPiece;
// The number of lines of a box's raw text from `from` on.
std::int32_t linesFrom(QStringView text, qsizetype from) {
  std::int32_t count = 1;
  for (qsizetype i = from; i < text.size(); ++i) {
    if (IsTextBoxLineBreak(text[i])) ++count;
  }
  return count;
}

// "変換中・・・ 8192/100001行"
void convertingCaption(std::string& out, std::int32_t done, std::int32_t total) {
  out.assign("変換中・・・ ");
  AppendIntText(out, done);
  out += '/';
  AppendIntText(out, total);
  out += "行";
}

QCheckBox* makeCheckBox(QWidget* parent, const QString& text, const QRect& where, double points) {
  auto* box = new QCheckBox(text, parent);
  box->setGeometry(where);
  box->setFont(pGothic(points));
  box->setChecked(true);
  return box;
}

// The warning for a table that loaded but holds no record, so that every
// code comes back without an address; empty when it holds some. The window
// rebuilds zip.dat only when it is missing or damaged, so an empty one stays
// until it is deleted. `showFolder` names the folder too, for the per-user
// one that a user does not see otherwise.
QString emptyTableWarning(const ZipList& list, const std::filesystem::path& dir, bool showFolder) {
  if (!IsEmptyTable(list)) return {};
  const auto zipDat = FindDataFile(dir, kZipDatName);
  const auto kenAllFile = FindDataFile(dir, kKenAllName);
  const auto kenAll = kenAllFile ? kenAllFile : FindDataFile(dir, kKenAllArchiveName);
  std::string text;
  std::error_code ec;
  if (zipDat && std::filesystem::file_size(*zipDat, ec) == 0) {
    const std::string zipDatName = zipDat->filename().string();
    text = zipDatName + " が空です。どの郵便番号も見つかりません。\n";
    if (kenAll) {
      text += kenAll->filename().string() + " から作り直すには、" + zipDatName +
              " を削除して起動しなおしてください。";
    } else {
      text += std::string(kKenAllName) + " を同じフォルダーに置いて " + zipDatName +
              " を削除し、起動しなおしてください。";
    }
  } else if (kenAllFile) {
    text =
        kenAllFile->filename().string() + " にレコードがありません。どの郵便番号も見つかりません。";
  } else if (kenAll) {
    text = kenAll->filename().string() + " 内の " + std::string(kKenAllName) +
           " にレコードがありません。どの郵便番号も見つかりません。";
  } else {
    return {};
  }
  QString shown = QString::fromStdString(text);
  if (showFolder) {
    shown += QStringLiteral("\n") + QFile::decodeName(QByteArray::fromStdString(dir.string()));
  }
  return shown;
}

}  // namespace

Form1::Form1(std::filesystem::path dataDir, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      dataDir_(std::move(dataDir)),
      status_(*this) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Quelbin v1.0"));
  setGeometry(twips(1230, 1920, 9675, 5700));
  setFixedSize(9675 / 15, 5700 / 15);

  Text1 = makeTextBox(this, twips(120, 120, 2295, 4335));
  Text2 = makeTextBox(this, twips(3360, 120, 6255, 4335));

  Command1 = new QPushButton(QStringLiteral("変換"), this);
  Command1->setGeometry(twips(6480, 4680, 1215, 495));
  Command1->setFont(pGothic(12));

  Label1 = new QLabel(QStringLiteral("→"), this);
  Label1->setGeometry(twips(2760, 2280, 255, 495));
  Label1->setFont(pGothic(12));

  Check1 = makeCheckBox(this, QStringLiteral("番号も出力"), twips(600, 4680, 2055, 255), 12);
  Check2[0] = makeCheckBox(this, QStringLiteral("都道府県名"), twips(3360, 4560, 1815, 255), 11.25);
  Check2[1] = makeCheckBox(this, QStringLiteral("区市町村名"), twips(3360, 4920, 1815, 255), 11.25);
  Check2[2] = makeCheckBox(this, QStringLiteral("地区名"), twips(3360, 5280, 1815, 255), 11.25);

  Text1->setObjectName(QStringLiteral("Text1"));
  Text2->setObjectName(QStringLiteral("Text2"));
  Command1->setObjectName(QStringLiteral("Command1"));
  Label1->setObjectName(QStringLiteral("Label1"));
  Check1->setObjectName(QStringLiteral("Check1"));
  for (std::size_t i = 0; i < Check2.size(); ++i) {
    Check2[i]->setObjectName(QStringLiteral("Check2_%1").arg(i));
  }

  // The label takes no focus, so the chain runs past it.
  setTabOrder(Text1, Text2);
  setTabOrder(Text2, Command1);
  setTabOrder(Command1, Check1);
  setTabOrder(Check1, Check2[0]);
  setTabOrder(Check2[0], Check2[1]);
  setTabOrder(Check2[1], Check2[2]);

  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  status_.setStopQuery([this] { return closed_; });
}

Form1::Startup Form1::end(int code) {
  exitCode_ = code;
  closed_ = true;
  close();
  return Startup::kEnded;
}

Form1::Startup Form1::Form_Load() {
  show();
  // Typing goes to the first box at once, as the tab order starts there.
  activateWindow();
  Text1->setFocus();
  QCoreApplication::processEvents();

  // What does not stop the start (a damaged zip.dat rebuilt, a table that
  // could not be saved) is shown in a box as it comes.
  StartupOptions options;
  options.warn = [this](const std::string& text) {
    status_.flush();
    ShowError(this, QString::fromStdString(text));
  };
  StartupOutcome outcome;
  try {
    outcome = LoadPostalData(ZipList_, dataDir_, status_, options);
  } catch (const std::exception& e) {
    // Out of memory, or a converter the system lacks: said once, then the
    // program ends, rather than in std::terminate.
    status_.flush();
    ShowError(this, UnexpectedFailureText(e));
    return end(1);
  }
  status_.flush();
  switch (outcome.kind) {
    case StartupOutcome::Kind::kReady:
      if (outcome.unsaved) {
        // The table is complete; only the cache could not be saved, and the
        // warning said so. The writing's caption is not left standing.
        setWindowTitle(
            QString::fromUtf8(kIdleCaption.data(), static_cast<qsizetype>(kIdleCaption.size())));
      }
      if (const QString warning = emptyTableWarning(ZipList_, dataDir_, showDataFolder_);
          !warning.isEmpty()) {
        ShowError(this, warning);
      }
      break;
    case StartupOutcome::Kind::kMissing:
      if (showDataFolder_) {
        ShowMissingDataIn(this, QString::fromStdString(MissingDataMessage()), dataDir_);
      } else {
        ShowMessage(this, QString::fromStdString(MissingDataMessage()));
      }
      return end(0);
    case StartupOutcome::Kind::kFailed:
      ShowError(this, QString::fromStdString(outcome.message));
      return end(1);
    case StartupOutcome::Kind::kStopped:
      return end(0);
  }
  return closed_ ? end(0) : Startup::kReady;
}

void Form1::Command1_Click() {
  // A click posted while a long conversion lets events run would start a
  // second one on top of it.
  if (converting_) return;
  const QScopedValueRollback<bool> converting(converting_, true);

  OutputOptions options;
  options.outputzip = Check1->checkState() == Qt::Checked;
  options.choice.prefecture = Check2[0]->checkState() == Qt::Checked;
  options.choice.city = Check2[1]->checkState() == Qt::Checked;
  options.choice.district = Check2[2]->checkState() == Qt::Checked;

  // The core cuts its text at CR LF after removing hyphens. Every line
  // break of the box becomes a CR LF, and every LF the core would see comes
  // from one, so removing hyphens cannot join a CR to an LF elsewhere: the
  // box's line breaks are exactly the core's, and the converter removes
  // each line's hyphens itself. A click from inside a loading loop's event
  // pump meets a table that is still filling, which the converter's cache
  // must not see.
  LineConverter converter(
      ZipList_, options, "\r\n",
      status_.pumping() ? LineConverter::Caching::kNever : LineConverter::Caching::kWhenWorthIt);
  const QString input = Text1->document()->toRawText();
  const QStringView text(input);
  TextBoxFill output(*Text2);
  QElapsedTimer clock;
  clock.start();
  std::optional<std::string> captionBefore;
  std::string caption;
  std::string line;
  std::string core;
  QString pending;
  std::int32_t linesDone = 0;
  const std::int32_t linesTotal = linesFrom(text, 0);
  qsizetype from = 0;
  while (true) {
    // A piece of lines at a time: converted in UTF-8, then decoded into the
    // box's own form.
    core.clear();
    qsizetype end = from;
    for (std::int32_t lines = 0; lines < kLinesPerPiece; ++lines) {
      end = from;
      while (end < text.size() && !IsTextBoxLineBreak(text[end])) ++end;
      line.clear();
      AppendTextBoxToCore(line, text.sliced(from, end - from));
      converter.add(line, core);
      ++linesDone;
      if (end == text.size()) break;
      from = end + 1;
    }
    converter.flush(core);
    AppendCoreToTextBox(pending, core);
    if (end == text.size()) break;
    if (linesDone == kLinesPerPiece && linesTotal <= kLinesInOnePiece) {
      // The first piece tells roughly how long the whole result will be.
      pending.reserve(static_cast<qsizetype>(static_cast<double>(pending.size()) *
                                             static_cast<double>(text.size()) /
                                             static_cast<double>(from) * 1.05));
    }
    // A short conversion goes into the box in one piece, which leaves its
    // document the least to grow. A long one goes in a piece at a time, so
    // that it can show how far it is and keep the window painted; Text2
    // goes on showing its old text until the end.
    const bool late = clock.elapsed() >= progressAfterMs_;
    if (!late && linesTotal <= kLinesInOnePiece) continue;
    output.append(pending);
    pending.truncate(0);
    if (!late) continue;
    if (!captionBefore) captionBefore = status_.caption();
    convertingCaption(caption, linesDone, linesTotal);
    status_.setCaption(caption);
    status_.pumpEventsButInput();
    if (status_.stopRequested()) return;
  }
  output.append(pending);
  output.finish();
  if (captionBefore) {
    status_.setCaption(*captionBefore);
    status_.flush();
  }
}

void Form1::closeEvent(QCloseEvent* event) {
  closed_ = true;
  event->accept();
}

}  // namespace quelbin
