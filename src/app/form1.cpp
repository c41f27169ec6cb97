// The main window: see form1.h.
#include "app/form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>

#include "app/data_dir.h"
#include "convert/batch.h"
#include "data/cache_file.h"
#include "data/captions.h"
#include "data/startup.h"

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

QCheckBox* makeCheckBox(QWidget* parent, const QString& text, const QRect& where, double points) {
  auto* box = new QCheckBox(text, parent);
  box->setGeometry(where);
  box->setFont(pGothic(points));
  box->setChecked(true);
  return box;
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

  StartupOptions options;
  options.notice = [this](const std::string& text) {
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
      if (!outcome.message.empty()) {
        // The table is complete; only the cache could not be saved.
        ShowError(this, QString::fromStdString(outcome.message));
        setWindowTitle(
            QString::fromUtf8(kIdleCaption.data(), static_cast<qsizetype>(kIdleCaption.size())));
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
  OutputOptions options;
  options.outputzip = Check1->checkState() == Qt::Checked;
  options.choice.prefecture = Check2[0]->checkState() == Qt::Checked;
  options.choice.city = Check2[1]->checkState() == Qt::Checked;
  options.choice.district = Check2[2]->checkState() == Qt::Checked;
  const std::string output = ConvertBatch(TextBoxToCore(*Text1), ZipList_, options);
  Text2->setPlainText(CoreToTextBox(output));
}

void Form1::closeEvent(QCloseEvent* event) {
  closed_ = true;
  event->accept();
}

}  // namespace quelbin
