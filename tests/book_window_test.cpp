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
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/book_model.h"
#include "cli/cli.h"
#include "convert/sheet.h"
#include "fixtures.h"
#include "platform/cp932.h"
#include "platform/xlsx_reader.h"
#include "temp_dir.h"
#include "zip_writer.h"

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

// The address search's fixture: a few real records and two offices.
void writeLists(const TempDir& dir) {
  const fs::path data = fs::path(QUELBIN_TEST_DATA) / "address";
  dir.write("utf_ken_all.csv", ReadFile(data / "utf_ken_all.csv"));
  dir.write("JIGYOSYO.CSV", Cp932WithCrLf(ReadFile(data / "jigyosyo.txt")));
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
  offices.write("JIGYOSYO.CSV", Cp932WithCrLf(ReadFile(data / "jigyosyo.txt")));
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
  window_->waitUntilIdle();
  QTest::keyClick(window_->grid(), Qt::Key_H, Qt::AltModifier);
  window_->waitUntilIdle();
  EXPECT_TRUE(window_->headerBox()->isChecked());
  EXPECT_EQ(window_->model()->rowCount(), 1);
  // The files' actions, by their captions and keys.
  std::map<QString, QKeySequence> keys;
  for (const QAction* action : window_->actions()) keys[action->text()] = action->shortcut();
  EXPECT_EQ(keys[QStringLiteral("ファイルを開く…")], QKeySequence(QKeySequence::Open));
  EXPECT_EQ(keys[QStringLiteral("保存…")], QKeySequence(QKeySequence::Save));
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

// A workbook of one sheet whose <sheetData> holds `rows`, with the shared
// strings `shared` (the <si> elements).
void writeWorkbook(const fs::path& path, const std::string& rows,
                   const std::vector<std::string>& shared) {
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
  std::string strings;
  for (const std::string& si : shared) strings += si;
  ASSERT_TRUE(WriteZip(
      path,
      {{"[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
       {"_rels/.rels", "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" +
                           rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
       {"xl/workbook.xml", "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
                               "\"><sheets><sheet name=\"顧客\" sheetId=\"1\" r:id=\"rId1\"/>"
                               "</sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
            "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
            rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
       {"xl/worksheets/sheet1.xml",
        "<worksheet xmlns=\"" + ns + "\"><sheetData>" + rows + "</sheetData></worksheet>"},
       {"xl/sharedStrings.xml", "<sst xmlns=\"" + ns + "\">" + strings + "</sst>"}}));
}

// Every row of a workbook's first sheet, its cells' text.
std::vector<std::vector<std::string>> workbookRows(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  XlsxSheetReader reader;
  EXPECT_TRUE(reader.open(path));
  for (XlsxRow row; reader.next(row);) {
    rows.resize(row.number);
    for (const XlsxCell& cell : row.cells) rows.back().emplace_back(cell.text);
  }
  EXPECT_FALSE(reader.error());
  return rows;
}

// The rows of CSV text, each its fields up to the last that is not empty
// (as a sheet holds them).
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  Sheet sheet;
  EXPECT_EQ(ReadCsvText(text, sheet).problem, CsvTextRead::Problem::kNone);
  std::vector<std::vector<std::string>> rows(sheet.rows());
  std::string scratch;
  for (std::size_t r = 0; r < sheet.rows(); ++r) {
    std::string_view raw;
    for (TsvFieldWalker walker(sheet.row(r)); walker.next(raw);) {
      rows[r].emplace_back(TsvFieldText(raw, scratch));
    }
    while (!rows[r].empty() && rows[r].back().empty()) rows[r].pop_back();
  }
  return rows;
}

// A workbook opens as the command line reads it (its first sheet; shared
// strings without their readings, inline strings, a formula's value, a row
// the sheet lacks, a code whose zeros the spreadsheet dropped), and saves
// as a workbook of the same cells as the CSV that it saves.
TEST_F(BookWindowTest, AWorkbookOpensAndSavesAsTheCommandLineReadsAndWritesIt) {
  writeWorkbook(
      dir_ / "customers.xlsx",
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>郵便番号"
      "</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><v>600042</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>鈴木</t></is></c>"
      "<c r=\"B3\" t=\"str\"><f>\"100\"&amp;\"0013\"</f><v>1000013</v></c></row>"
      "<row r=\"5\"><c r=\"A5\"><v>12345</v></c><c r=\"B5\"><v>9806112</v></c></row>",
      {"<si><t>名前</t><rPh sb=\"0\" eb=\"2\"><t>ナマエ</t></rPh></si>",
       "<si><r><t>山</t></r><r><t>田</t></r><rPh sb=\"0\" eb=\"2\"><t>ヤマダ</t></rPh></si>"});
  window_->openFile(dir_ / "customers.xlsx");
  window_->waitUntilIdle();
  ASSERT_TRUE(boxes_.seen().empty()) << boxes_.seen().front().text.toStdString();
  EXPECT_TRUE(window_->headerBox()->isChecked());
  window_->columnBox()->setValue(2);
  window_->waitUntilIdle();
  ASSERT_EQ(window_->model()->rowCount(), 4);
  EXPECT_EQ(window_->model()->index(0, 0).data(), QStringLiteral("山田"));
  // Given back its zeros in the column of codes, and only there.
  EXPECT_EQ(window_->model()->index(0, 1).data(), QStringLiteral("0600042"));
  EXPECT_EQ(window_->model()->index(0, 3).data(), QStringLiteral("北海道"));
  EXPECT_EQ(window_->model()->index(3, 0).data(), QStringLiteral("12345"));

  window_->saveTo(dir_ / "saved.csv", SaveChoice{false});
  window_->waitUntilIdle();
  const std::string saved = dir_.read("saved.csv");
  EXPECT_EQ(saved, cli({(dir_ / "customers.xlsx").string(), "--csv-column", "2", "--header",
                        "--format", "csv", "--crlf", "--offices", "--bom"},
                       ""));
  window_->saveTo(dir_ / "saved.xlsx", SaveChoice{});
  window_->waitUntilIdle();
  EXPECT_TRUE(boxes_.seen().empty());
  EXPECT_EQ(workbookRows(dir_ / "saved.xlsx"), csvRows(saved));

  // A workbook under another name is still read as one.
  fs::copy_file(dir_ / "customers.xlsx", dir_ / "customers.dat");
  window_->openFile(dir_ / "customers.dat");
  window_->waitUntilIdle();
  EXPECT_EQ(window_->model()->rowCount(), 4);
}

// Workbooks the window cannot read say where they stop; a workbook too
// large for a sheet is not saved as one.
TEST_F(BookWindowTest, WorkbooksItCannotReadOrWriteSayWhy) {
  writeWorkbook(dir_ / "far.xlsx", "<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>", {});
  dir_.write("broken.xlsx", "PK\x03\x04 not really");
  dir_.write("old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest");
  const std::vector<std::pair<std::string, QString>> cases = {
      {"far.xlsx", QStringLiteral("シート「顧客」の 1048577 行目")},
      {"broken.xlsx", QStringLiteral(".xlsx のブックとして読めません")},
      {"old.xls", QStringLiteral("古い形式")},
  };
  for (const auto& [name, says] : cases) {
    window_->openFile(dir_ / name);
    window_->waitUntilIdle();
    ASSERT_FALSE(boxes_.seen().empty()) << name;
    EXPECT_TRUE(boxes_.seen().back().text.contains(QString::fromStdString(name)) &&
                boxes_.seen().back().text.contains(says))
        << boxes_.seen().back().text.toStdString();
  }
  EXPECT_EQ(window_->model()->rowCount(), 0);

  std::string many;
  for (int i = 0; i < 1048576; ++i) many += "1000013\n";
  paste(many);
  const std::size_t before = boxes_.seen().size();
  window_->saveTo(dir_ / "many.xlsx", SaveChoice{});
  window_->waitUntilIdle();
  ASSERT_EQ(boxes_.seen().size(), before + 1);
  EXPECT_TRUE(boxes_.seen().back().text.contains(QStringLiteral("1,048,577 行")))
      << boxes_.seen().back().text.toStdString();
  EXPECT_FALSE(fs::exists(dir_ / "many.xlsx"));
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
