// The address-book window in-process: its start on the address book of a
// scratch folder (and the box it shows when the folder holds no list), the
// grid's focus, pasting, the answers in both directions against the
// command line's on the same lines, the header row's guess, copying, and
// files opened and saved.
#include "app/book_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/book_model.h"
#include "cli/cli.h"
#include "convert/sheet.h"
#include "fixtures.h"
#include "platform/cp932.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;

// What a message box showed.
struct SeenBox {
  QString text;
  QString informative;
  QStringList buttons;
};

// Answers every modal message box with its default button as soon as it is
// up, and keeps what it showed: a box a test does not expect is a failed
// expectation instead of a test that never ends.
class BoxWatcher {
 public:
  BoxWatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start();
  }
  const std::vector<SeenBox>& seen() const { return seen_; }

 private:
  void answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    SeenBox s{box->text(), box->informativeText(), {}};
    for (QAbstractButton* b : box->buttons()) s.buttons << b->text();
    seen_.push_back(s);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
  }

  QTimer timer_;
  std::vector<SeenBox> seen_;
};

// UTF-8 text as the postal service ships its code page 932 lists: CR LF.
std::string cp932WithCrLf(const std::string& utf8) {
  std::string crlf;
  for (const char c : utf8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return EncodeCp932(crlf);
}

// The address search's fixture: a few real records and two offices.
void writeLists(const TempDir& dir) {
  const fs::path data = fs::path(QUELBIN_TEST_DATA) / "address";
  dir.write("utf_ken_all.csv", ReadFile(data / "utf_ken_all.csv"));
  dir.write("JIGYOSYO.CSV", cp932WithCrLf(ReadFile(data / "jigyosyo.txt")));
}

TEST(BookWindowStart, WithoutListsSaysWhichAndWhereAndEnds) {
  TempDir dir;
  dir.write("zip.dat", "");  // the legacy window's table is not a list of the book
  for (const bool desktop : {false, true}) {
    BoxWatcher boxes;
    BookWindow window(dir.path());
    window.setShowDataFolder(desktop);
    EXPECT_EQ(window.start(), BookWindow::Startup::kEnded) << desktop;
    EXPECT_EQ(window.exitCode(), 0);
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(boxes.seen().size(), 1u) << desktop;
    const SeenBox& box = boxes.seen().front();
    const QString all = box.text + box.informative;
    for (const char* name : {"ken_all.csv", "utf_ken_all.csv", "jigyosyo.csv", "quelbin.sqlite"}) {
      EXPECT_TRUE(all.contains(QLatin1String(name))) << name << " in " << all.toStdString();
    }
    EXPECT_TRUE(all.contains(QString::fromStdString(dir.path().string()))) << all.toStdString();
    // From the menu the box offers to open the folder, as the legacy window's does.
    EXPECT_EQ(box.buttons.contains(QStringLiteral("フォルダーを開く")), desktop);
    EXPECT_FALSE(fs::exists(dir / "quelbin.sqlite"));
  }
}

TEST(BookWindowStart, OpensTheBookWithTheGridFocused) {
  TempDir dir;
  writeLists(dir);
  BoxWatcher boxes;
  BookWindow window(dir.path());
  ASSERT_EQ(window.start(), BookWindow::Startup::kReady);
  EXPECT_TRUE(boxes.seen().empty());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.grid()->hasFocus());
  EXPECT_TRUE(fs::exists(dir / "quelbin.sqlite"));
}

// With one of the two lists, the window opens and says what it cannot
// answer, as the command line does.
TEST(BookWindowStart, WithOneListSaysWhatItCannotAnswer) {
  const fs::path data = fs::path(QUELBIN_TEST_DATA) / "address";
  TempDir areas;
  areas.write("utf_ken_all.csv", ReadFile(data / "utf_ken_all.csv"));
  TempDir offices;
  offices.write("JIGYOSYO.CSV", cp932WithCrLf(ReadFile(data / "jigyosyo.txt")));
  for (const auto& [dir, says] :
       {std::pair<const TempDir*, QString>{&areas, QStringLiteral("事業所の郵便番号は答えません")},
        {&offices, QStringLiteral("事業所の郵便番号だけを答えます")}}) {
    BoxWatcher boxes;
    BookWindow window(dir->path());
    ASSERT_EQ(window.start(), BookWindow::Startup::kReady);
    EXPECT_TRUE(window.statusText().contains(says)) << window.statusText().toStdString();
    window.pasteText(QStringLiteral("1008941\n"));
    window.waitUntilIdle();
    EXPECT_EQ(window.model()->index(0, 5).data().toString().isEmpty(), dir == &areas);
    EXPECT_TRUE(boxes.seen().empty());
  }
}

TEST(BookWindowStart, ADamagedStoreWithoutListsIsAnErrorAndEndsWithOne) {
  TempDir dir;
  dir.write("quelbin.sqlite", "not a database");
  BoxWatcher boxes;
  BookWindow window(dir.path());
  EXPECT_EQ(window.start(), BookWindow::Startup::kEnded);
  EXPECT_EQ(window.exitCode(), 1);
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_TRUE(boxes.seen().front().text.contains(QStringLiteral("quelbin.sqlite")))
      << boxes.seen().front().text.toStdString();
  EXPECT_EQ(ReadFile(dir / "quelbin.sqlite"), "not a database");
}

// A window started on the fixture's lists, and the command line on the same
// folder.
class BookWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeLists(dir_);
    window_ = std::make_unique<BookWindow>(dir_.path());
    ASSERT_EQ(window_->start(), BookWindow::Startup::kReady);
  }

  // Pastes `text` and waits until every row is in the grid.
  void paste(const std::string& text) {
    window_->pasteText(QString::fromStdString(text));
    window_->waitUntilIdle();
  }
  std::string copyAll() {
    window_->grid()->selectAll();
    return window_->copiedText();
  }

  // quelbin-cli's output for `input` (it must succeed).
  std::string cli(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), {"-q", "-d", dir_.path().string()});
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runCli(args, in, out, err), 0) << err.str();
    return out.str();
  }
  // The command line's rows for `lines` with `--header --columns
  // input,...`: its output without the input column, each line's own text
  // put first as TSV writes a field.
  std::string cliWithInput(std::vector<std::string> args, const std::vector<std::string>& lines) {
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    args.push_back("--header");
    std::istringstream out(cli(args, input));
    std::string expected = "input\t";
    std::string row;
    std::getline(out, row);
    expected += row + "\n";
    for (const std::string& line : lines) {
      EXPECT_TRUE(std::getline(out, row)) << line;
      AppendTsvField(expected, line);
      expected += "\t" + row + "\n";
    }
    return expected;
  }

  TempDir dir_;
  BoxWatcher boxes_;
  std::unique_ptr<BookWindow> window_;
};

// Codes as people type them, business codes, codes the list does not hold,
// and lines that are no code: the rows are the command line's with
// --offices, the line first.
TEST_F(BookWindowTest, CodesAnswerAsTheCommandLineDoes) {
  const std::vector<std::string> lines = {
      "1000013", "100-0000", "〒060-0042", "０６４－０８２０", "9999999",    "",
      "abc",     "100-8941", "0608545",    "=\"0741273\"",     "  6008093 ", "12345678"};
  std::string text = "郵便番号\r\n";  // a header, and the line ends of a Windows clipboard
  for (const std::string& line : lines) text += line + "\r\n";
  paste(text);
  EXPECT_TRUE(window_->headerBox()->isChecked());
  EXPECT_EQ(window_->model()->rowCount(), static_cast<int>(lines.size()));
  EXPECT_EQ(window_->statusText(), QStringLiteral("12 件 完了"));
  EXPECT_EQ(copyAll(),
            cliWithInput({"--columns", "code,prefecture,city,town", "--offices"}, lines));
  // The grid's own header names the input column as the sheet's header row.
  EXPECT_EQ(window_->model()->headerData(0, Qt::Horizontal), QStringLiteral("郵便番号"));
  EXPECT_EQ(window_->model()->headerData(1, Qt::Horizontal), QStringLiteral("郵便番号"));
  EXPECT_EQ(window_->model()->headerData(2, Qt::Horizontal), QStringLiteral("都道府県"));
  EXPECT_EQ(window_->model()->index(2, 2).data(), QStringLiteral("北海道"));
}

// A hundred thousand codes, most from the per-code table of finished rows,
// arrive in blocks and copy out as the command line writes them.
TEST_F(BookWindowTest, ManyCodesComeInBlocksAndCopyAsTheCommandLine) {
  const std::vector<std::string> some = {"1000013", "0600042", "9806112", "1008941",
                                         "0000000", "x",       "6008093"};
  std::vector<std::string> lines;
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    lines.push_back(some[static_cast<std::size_t>(i * 7919) % some.size()]);
    text += lines.back() + "\n";
  }
  int inserts = 0;
  QObject::connect(window_->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
  paste(text);
  EXPECT_GT(inserts, 1);
  EXPECT_EQ(window_->statusText(), QStringLiteral("100,000 件 完了"));
  EXPECT_EQ(copyAll(),
            cliWithInput({"--columns", "code,prefecture,city,town", "--offices"}, lines));
}

// Addresses, one a line: the rows of --address.
TEST_F(BookWindowTest, AddressesAnswerAsTheCommandLineDoes) {
  const std::vector<std::string> lines = {"北海道札幌市中央区大通西5丁目3",
                                          "京都市下京区竹屋町",
                                          "千代田区霞が関3-2-2 会計検査院",
                                          "",
                                          "どこでもない",
                                          "仙台市青葉区中央アエル12階"};
  std::string text = "住所\n";
  for (const std::string& line : lines) text += line + "\n";
  window_->setDirection(SheetDirection::kAddresses);
  paste(text);
  EXPECT_TRUE(window_->headerBox()->isChecked());
  EXPECT_EQ(window_->checkBox()->value(), 0);
  EXPECT_EQ(
      copyAll(),
      cliWithInput({"--address", "--columns", "code,match,prefecture,city,town,rest"}, lines));
  EXPECT_EQ(window_->model()->headerData(2, Qt::Horizontal), QStringLiteral("一致"));
}

// A second column of codes is checked against the addresses: the rows are
// those of --check-column on the same records.
TEST_F(BookWindowTest, ASecondColumnOfCodesIsChecked) {
  window_->setDirection(SheetDirection::kAddresses);
  paste(
      "住所\t郵便番号\n札幌市中央区大通西5丁目\t064-0820\n"
      "千代田区霞が関3-2-2 会計検査院\t100-8941\nどこか\t\n");
  EXPECT_EQ(window_->checkBox()->value(), 2);
  const std::string csv =
      "住所,郵便番号\n札幌市中央区大通西5丁目,064-0820\n"
      "\"千代田区霞が関3-2-2 会計検査院\",100-8941\nどこか,\n";
  const std::string expected =
      cli({"--address", "--csv-column", "1", "--check-column", "2", "--header"}, csv);
  const std::string copied = copyAll();
  // The rows alike; the header names the answered column `input`.
  EXPECT_EQ(copied.substr(copied.find('\n')), expected.substr(expected.find('\n')));
  EXPECT_EQ(copied.substr(0, copied.find('\n')),
            "input\t郵便番号\tcode\tmatch\tprefecture\tcity\ttown\trest\tverdict\tsuggested");
}

// The first row is a header when its chosen cell holds no code (or no
// address); the box overrides the guess, and the row is answered then.
TEST_F(BookWindowTest, TheFirstRowIsAHeaderWhenItIsNoCode) {
  struct Case {
    const char* text;
    SheetDirection direction;
    int column;
    bool header;
  };
  const Case cases[] = {
      {"郵便番号\n1000013\n", SheetDirection::kCodes, 1, true},
      {"1000013\n1000013\n", SheetDirection::kCodes, 1, false},
      {"〒100-0013\nx\n", SheetDirection::kCodes, 1, false},
      {"\n1000013\n", SheetDirection::kCodes, 1, false},
      {"名前\t番号\nA\t1000013\n", SheetDirection::kCodes, 2, true},
      {"A\t1000013\nB\t1000013\n", SheetDirection::kCodes, 2, false},
      {"住所\n京都市下京区竹屋町\n", SheetDirection::kAddresses, 1, true},
      {"京都市下京区竹屋町\n住所\n", SheetDirection::kAddresses, 1, false},
  };
  for (const Case& c : cases) {
    window_->setDirection(c.direction);
    window_->columnBox()->setValue(c.column);
    paste(c.text);
    EXPECT_EQ(window_->headerBox()->isChecked(), c.header) << c.text;
    EXPECT_EQ(window_->model()->rowCount(), c.header ? 1 : 2) << c.text;
  }
  window_->setDirection(SheetDirection::kCodes);
  window_->columnBox()->setValue(1);
  paste("郵便番号\n1000013\n");
  window_->headerBox()->click();
  window_->waitUntilIdle();
  EXPECT_FALSE(window_->headerBox()->isChecked());
  EXPECT_EQ(window_->model()->rowCount(), 2);
  EXPECT_EQ(window_->model()->headerData(0, Qt::Horizontal), QStringLiteral("入力"));
  // Another column keeps the user's choice.
  window_->columnBox()->setValue(1);
  EXPECT_FALSE(window_->headerBox()->isChecked());
}

// Hidden columns are not copied, moved ones are copied where they stand,
// and a column shown again comes back.
TEST_F(BookWindowTest, TheCopyFollowsTheColumnsShownAndTheirOrder) {
  paste("1000013\n");
  window_->setColumnShown(BookColumn::kOfficeKana, false);
  window_->setColumnShown(BookColumn::kStreet, false);
  window_->setColumnShown(BookColumn::kOffice, false);
  window_->setColumnShown(BookColumn::kCount, true);
  QHeaderView* header = window_->grid()->horizontalHeader();
  const int town = window_->model()->answerColumn(BookColumn::kTown);
  header->moveSection(header->visualIndex(town), 0);
  EXPECT_EQ(copyAll(),
            "town\tinput\tcode\tprefecture\tcity\tcount\n"
            "霞が関\t1000013\t100-0013\t東京都\t千代田区\t1\n");
  // The same columns after the rows are answered again.
  window_->headerBox()->click();
  window_->waitUntilIdle();
  EXPECT_EQ(copyAll(), "town\tinput\tcode\tprefecture\tcity\tcount\n");
}

// Ctrl+V, Ctrl+A and Ctrl+C on the grid, as a user presses them.
TEST_F(BookWindowTest, KeysPasteSelectAndCopy) {
  QGuiApplication::clipboard()->setText(QStringLiteral("1000013\n0600042\n"));
  QTest::keyClick(window_->grid(), Qt::Key_V, Qt::ControlModifier);
  window_->waitUntilIdle();
  EXPECT_EQ(window_->model()->rowCount(), 2);
  QTest::keyClick(window_->grid(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(window_->grid(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            cliWithInput({"--columns", "code,prefecture,city,town", "--offices"},
                         {"1000013", "0600042"}));
  // One row selected: that row alone.
  window_->grid()->selectRow(1);
  QTest::keyClick(window_->grid(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().count(QLatin1Char('\n')), 2);
  QTest::keyClick(window_->grid(), Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(window_->direction(), SheetDirection::kAddresses);
}

// A customer file in code page 932, opened and saved: the saved file is the
// command line's --csv-column output with the same columns, in UTF-8 with a
// byte order mark or in code page 932, CR LF.
TEST_F(BookWindowTest, AFileOpensAndSavesAsTheCommandLineWritesIt) {
  const std::string csv =
      "名前,\"住所, 備考\",郵便番号\r\n"
      "A,\"札幌市中央区\r\n大通西\",064-0820\r\n"
      "\"B \"\"本店\"\"\",,100-8941\r\n"
      "C,短い行\r\n";
  dir_.write("customers.csv", EncodeCp932(csv));
  window_->openFile(dir_ / "customers.csv");
  window_->waitUntilIdle();
  EXPECT_TRUE(window_->headerBox()->isChecked());
  window_->columnBox()->setValue(3);
  window_->waitUntilIdle();
  ASSERT_EQ(window_->model()->rowCount(), 3);
  EXPECT_EQ(window_->model()->index(1, 0).data(), QStringLiteral("B \"本店\""));
  EXPECT_EQ(window_->model()->headerData(1, Qt::Horizontal), QStringLiteral("住所, 備考"));
  EXPECT_TRUE(window_->windowTitle().startsWith(QStringLiteral("customers.csv")));

  const std::vector<std::string> same = {"--csv-column", "3",      "--header", "--format",
                                         "csv",          "--crlf", "--offices"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), same.begin(), same.end());
    return more;
  };
  window_->saveTo(dir_ / "utf8.csv", SaveChoice{false});
  window_->waitUntilIdle();
  EXPECT_EQ(dir_.read("utf8.csv"), cli(with({"--bom"}), EncodeCp932(csv)));
  window_->saveTo(dir_ / "cp932.csv", SaveChoice{true});
  window_->waitUntilIdle();
  EXPECT_EQ(dir_.read("cp932.csv"), cli(with({"--output-encoding", "cp932"}), EncodeCp932(csv)));
  EXPECT_TRUE(boxes_.seen().empty());

  // Never over the file it came from.
  window_->saveTo(dir_ / "customers.csv", SaveChoice{false});
  window_->waitUntilIdle();
  ASSERT_EQ(boxes_.seen().size(), 1u);
  EXPECT_TRUE(boxes_.seen().back().text.contains(QStringLiteral("customers.csv")));
  EXPECT_EQ(dir_.read("customers.csv"), EncodeCp932(csv));
}

// A character that code page 932 cannot hold is saved as '?', and the user
// told how many.
TEST_F(BookWindowTest, SavingInCodePage932SaysWhatItReplaced) {
  paste("1000013\t𠮷野家\n");
  window_->saveTo(dir_ / "out.csv", SaveChoice{true});
  window_->waitUntilIdle();
  EXPECT_EQ(dir_.read("out.csv"),
            EncodeCp932("input,column2,code,prefecture,city,town,office,office_kana,street\r\n"
                        "1000013,?野家,100-0013,東京都,千代田区,霞が関,,,\r\n"));
  ASSERT_EQ(boxes_.seen().size(), 1u);
  EXPECT_TRUE(boxes_.seen().front().text.contains(QStringLiteral("1 文字")));
}

// Files the window does not read say why; a file dropped on the window
// opens.
TEST_F(BookWindowTest, FilesItCannotReadAreNamedAndDroppedFilesOpen) {
  dir_.write("unicode.txt", std::string("\xFF\xFE"
                                        "1\0",
                                        4));
  dir_.write("tabs.csv", "a\tb\n");
  for (const char* name : {"unicode.txt", "tabs.csv", "missing.csv"}) {
    window_->openFile(dir_ / name);
    window_->waitUntilIdle();
    ASSERT_FALSE(boxes_.seen().empty()) << name;
    EXPECT_TRUE(boxes_.seen().back().text.contains(QLatin1String(name)))
        << boxes_.seen().back().text.toStdString();
  }
  EXPECT_EQ(window_->model()->rowCount(), 0);

  dir_.write("codes.csv", "1000013\n0600042\n");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir_ / "codes.csv").string()))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop);
  window_->waitUntilIdle();
  EXPECT_EQ(window_->model()->rowCount(), 2);
}

// Tab goes through the controls in their order on screen, the grid last;
// the column to check takes part only for addresses.
TEST_F(BookWindowTest, TabFollowsTheLayout) {
  const auto order = [&] {
    std::vector<QString> names;
    window_->directionBox()->setFocus();
    for (int i = 0; i < 6; ++i) {
      names.push_back(QApplication::focusWidget()->objectName());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return names;
  };
  const std::vector<QString> codes = {"direction", "column", "header",
                                      "columns",   "grid",   "direction"};
  EXPECT_EQ(order(), codes);
  window_->setDirection(SheetDirection::kAddresses);
  const std::vector<QString> addresses = {"direction", "column",  "checkColumn",
                                          "header",    "columns", "grid"};
  EXPECT_EQ(order(), addresses);
}

// Stopping keeps the rows answered so far and says so.
TEST_F(BookWindowTest, CancelKeepsTheRowsSoFar) {
  std::string text;
  for (int i = 0; i < 300000; ++i) text += "1000013\n";
  QMetaObject::Connection first =
      QObject::connect(window_->model(), &QAbstractItemModel::rowsInserted, [&] {
        QObject::disconnect(first);
        QTest::keyClick(window_->grid(), Qt::Key_Escape);
      });
  paste(text);
  const int rows = window_->model()->rowCount();
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 300000);
  EXPECT_EQ(
      window_->statusText(),
      QStringLiteral("中止しました（%1 件まで）").arg(QLocale(QLocale::Japanese).toString(rows)));
}

}  // namespace
}  // namespace quelbin
