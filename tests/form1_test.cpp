// Form1 in-process: its design state, the start-up from zip.dat or
// ken_all.csv and the boxes it shows when it cannot use them, conversions
// through the convert button (big inputs and the caption of a long one
// included), the text boxes' contents to and from the core, and clicks and
// closing while the table is still loading. Every window gets its own scratch
// directory as its working directory.
#include "app/form1.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/qt_platform.h"
#include "convert/batch.h"
#include "data/cache_file.h"
#include "data/zip_list.h"
#include "failing_iconv.h"
#include "fixtures.h"
#include "platform/cp932.h"
#include "platform/status_line.h"
#include "zip_writer.h"

namespace quelbin {
namespace {

struct Entry {
  std::int32_t code;
  std::string prefecture;
  std::string city;
  std::string district;
};

// The few real entries that the conversion cases look up.
const std::vector<Entry> kSmallTable = {
    {600000, "北海道", "札幌市中央区", "以下に掲載がない場合"},
    {1000001, "東京都", "千代田区", "千代田"},
    {1000005, "東京都", "千代田区", "丸の内"},
    {9000001, "沖縄県", "那覇市", "港町"},
};

// Codes 1000000 + i for i = 0..count-1, district "地区<i>": big enough that
// the loader pumps events at 0, 100, 200, ... records.
std::vector<Entry> numberedTable(int count) {
  std::vector<Entry> entries;
  for (int i = 0; i < count; ++i) {
    entries.push_back({1000000 + i, "東京都", "千代田区", "地区" + std::to_string(i)});
  }
  return entries;
}

const QString kMissingDataMessage = QStringLiteral("ken_all.csv") +
                                    QStringLiteral("が存在しません。") + QStringLiteral("\r\n") +
                                    QStringLiteral("郵政省のサイトからダウンロードしてください。");

QString loadingCaption(int count) {
  return QStringLiteral("データファイル（zip.dat）読みこみ中・・・%1行目").arg(count);
}

// What a message box showed, and the state of its owner window meanwhile.
struct SeenBox {
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  qsizetype buttonCount = 0;
  QString ownerCaption;
  bool ownerVisible = false;
};

// Answers every modal message box with OK as soon as the event loop of its
// exec() runs, and remembers what it showed. A box that a test does not
// expect is then a failed expectation instead of a test that never ends.
class BoxWatcher {
 public:
  BoxWatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start();
  }
  void watchOwner(QWidget* owner) { owner_ = owner; }
  const std::vector<SeenBox>& seen() const { return seen_; }
  // Runs while a box is up, before it is answered.
  std::function<void()> onBox;

 private:
  void answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    SeenBox s;
    s.text = box->text();
    s.title = box->windowTitle();
    s.icon = box->icon();
    s.buttons = box->standardButtons();
    s.buttonCount = box->buttons().size();
    if (owner_) {
      s.ownerCaption = owner_->windowTitle();
      s.ownerVisible = owner_->isVisible();
    }
    seen_.push_back(s);
    if (onBox) onBox();
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
  }

  QTimer timer_;
  QPointer<QWidget> owner_;
  std::vector<SeenBox> seen_;
};

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::filesystem::path dir() const { return std::filesystem::path(dir_.path().toStdString()); }

  // Writes zip.dat through the program's own cache writer.
  void writeZipDat(const std::vector<Entry>& entries) {
    ZipList list;
    list.recreate(-1);
    for (const Entry& e : entries) {
      const std::string text = std::to_string(e.code);
      list.append(e.code, std::string(7 - std::min<std::size_t>(7, text.size()), '0') + text,
                  e.prefecture, e.city, e.district);
    }
    NullStatusLine quiet;
    const Status written =
        WriteZipDat(list, static_cast<std::int32_t>(list.size()), dir() / "zip.dat", quiet);
    ASSERT_TRUE(written.ok()) << written.message();
  }

  // Writes `utf8` as a code page 932 file, byte for byte otherwise.
  void writeFile(const std::string& name, std::string_view utf8) {
    std::ofstream out(dir() / name, std::ios::binary);
    out << EncodeCp932(utf8);
    ASSERT_TRUE(out.good());
  }

  // The window, with every caption it is given kept in captions_.
  Form1& makeForm() {
    form_ = std::make_unique<Form1>(dir());
    boxes_.watchOwner(form_.get());
    form_->statusLine().setObserver([this](std::string_view caption) {
      if (captions_.empty()) visibleAtFirstCaption_ = form_->isVisible();
      captions_.emplace_back(caption);
    });
    return *form_;
  }

  // A window that has started on `entries`.
  Form1& readyForm(const std::vector<Entry>& entries) {
    writeZipDat(entries);
    Form1& form = makeForm();
    EXPECT_EQ(form.Form_Load(), Form1::Startup::kReady);
    return form;
  }

  static QString convert(Form1& form, const QString& input) {
    form.Text1->setPlainText(input);
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    return form.Text2->toPlainText();
  }

  // A file of the scratch directory, decoded from code page 932.
  std::string readFile(const std::string& name) const {
    EXPECT_TRUE(std::filesystem::exists(dir() / name)) << name;
    return DecodeCp932(ReadFile(dir() / name));
  }

  QStringList filesInDir() const {
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QTemporaryDir dir_;
  BoxWatcher boxes_;
  std::vector<std::string> captions_;
  bool visibleAtFirstCaption_ = false;
  std::unique_ptr<Form1> form_;
};

// ---------------------------------------------------------------------------
// Design state

using Form1Layout = Form1Test;

TEST_F(Form1Layout, ControlsStandAtTheirTwipPositionsWithTheirTextsAndFonts) {
  Form1& form = makeForm();
  struct Control {
    const char* name;
    QWidget* widget;
    QRect geometry;
    QString text;   // empty for the text boxes
    double points;  // 0: the platform's default font
  };
  const std::vector<Control> controls = {
      {"Text1", form.Text1, {8, 8, 153, 289}, {}, 0},
      {"Text2", form.Text2, {224, 8, 417, 289}, {}, 0},
      {"Command1", form.Command1, {432, 312, 81, 33}, QStringLiteral("変換"), 12},
      {"Label1", form.Label1, {184, 152, 17, 33}, QStringLiteral("→"), 12},
      {"Check1", form.Check1, {40, 312, 137, 17}, QStringLiteral("番号も出力"), 12},
      {"Check2[0]", form.Check2[0], {224, 304, 121, 17}, QStringLiteral("都道府県名"), 11.25},
      {"Check2[1]", form.Check2[1], {224, 328, 121, 17}, QStringLiteral("区市町村名"), 11.25},
      {"Check2[2]", form.Check2[2], {224, 352, 121, 17}, QStringLiteral("地区名"), 11.25},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.widget, nullptr);
    EXPECT_EQ(c.widget->parentWidget(), &form);
    EXPECT_EQ(c.widget->geometry(), c.geometry);
    if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) {
      EXPECT_EQ(button->text(), c.text);
    } else if (auto* label = qobject_cast<QLabel*>(c.widget)) {
      EXPECT_EQ(label->text(), c.text);
    }
    const QFont font = c.widget->font();
    if (c.points == 0) {
      EXPECT_NE(font.family(), kMsPGothic);
      continue;
    }
    EXPECT_EQ(font.family(), kMsPGothic);
    EXPECT_EQ(font.pointSizeF(), c.points);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(font.strikeOut());
    // The face itself is not on Linux; what the user sees is its substitute.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("IPAPGothic"));
  }
}

TEST_F(Form1Layout, WindowHasAFixedClientAreaAndNoMaximiseButton) {
  Form1& form = makeForm();
  EXPECT_EQ(form.geometry(), QRect(82, 128, 645, 380));
  EXPECT_EQ(form.minimumSize(), QSize(645, 380));
  EXPECT_EQ(form.maximumSize(), QSize(645, 380));
  EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(form.isWindow());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quelbin v1.0"));

  // Showing the window keeps the designed place and size.
  writeZipDat(kSmallTable);
  ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);
  EXPECT_EQ(form.geometry(), QRect(82, 128, 645, 380));
}

TEST_F(Form1Layout, BoxesStartEmptyAndEditableAndAllChecksChecked) {
  Form1& form = makeForm();
  for (QPlainTextEdit* box : {form.Text1, form.Text2}) {
    SCOPED_TRACE(box->objectName().toStdString());
    EXPECT_TRUE(box->toPlainText().isEmpty());
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }
  for (QCheckBox* box : {form.Check1, form.Check2[0], form.Check2[1], form.Check2[2]}) {
    SCOPED_TRACE(box->text().toStdString());
    EXPECT_EQ(box->checkState(), Qt::Checked);
  }
  EXPECT_TRUE(form.Command1->isEnabled());
}

TEST_F(Form1Layout, TabMovesThroughTheControlsInDesignOrder) {
  Form1& form = readyForm(kSmallTable);
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Text1->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), form.Text1);

  const std::vector<QWidget*> order = {form.Text2,     form.Command1,  form.Check1, form.Check2[0],
                                       form.Check2[1], form.Check2[2], form.Text1};
  for (QWidget* expected : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected)
        << "expected " << expected->objectName().toStdString() << ", got "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("nothing"));
  }
  // Tab in a text box moves on; it types nothing.
  EXPECT_TRUE(form.Text1->toPlainText().isEmpty());
  EXPECT_TRUE(form.Text2->toPlainText().isEmpty());
}

// ---------------------------------------------------------------------------
// Start-up

using Form1Startup = Form1Test;

TEST_F(Form1Startup, LoadsZipDatAndIgnoresKenAllBesideIt) {
  writeZipDat(kSmallTable);
  // Were the list imported, 100-0001 would come out with this record's address.
  writeFile("ken_all.csv", KenAllLine("1000001", "別県", "別市", "別町"));
  Form1& form = makeForm();

  ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);
  EXPECT_TRUE(visibleAtFirstCaption_);
  EXPECT_EQ(captions_, (std::vector<std::string>{loadingCaption(0).toStdString(), "Quelbin"}));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quelbin"));
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(boxes_.seen().empty());

  const ZipList& list = form.zipList();
  ASSERT_EQ(list.size(), kSmallTable.size());
  for (std::size_t i = 0; i < kSmallTable.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].ZipNum, kSmallTable[i].code);
    EXPECT_TRUE(list[i].ZipText.empty());
    EXPECT_EQ(list[i].Prefecture, kSmallTable[i].prefecture);
    EXPECT_EQ(list[i].City, kSmallTable[i].city);
    EXPECT_EQ(list[i].District, kSmallTable[i].district);
  }
  EXPECT_EQ(convert(form, QStringLiteral("100-0001")),
            QStringLiteral("100-0001\t東京都千代田区千代田\n"));
}

TEST_F(Form1Startup, EmptyZipDatGivesOneEmptyEntry) {
  writeFile("zip.dat", "");
  Form1& form = makeForm();
  ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quelbin"));
  ASSERT_EQ(form.zipList().size(), 1u);
  EXPECT_EQ(form.zipList()[0].ZipNum, 0);
  EXPECT_EQ(convert(form, QStringLiteral("100-0001\n")),
            QStringLiteral("100-0001\t\n000-0000\t\n"));
}

TEST_F(Form1Startup, FirstStartImportsKenAllAndWritesZipDat) {
  writeFile("ken_all.csv",
            KenAllLine("9000001", "沖縄県", "那覇市", "港町") +
                KenAllLine("0600000", "北海道", "札幌市中央区", "以下に掲載がない場合") +
                KenAllLine("1000001", "東京都", "千代田区", "千代田"));
  Form1& form = makeForm();

  ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);
  EXPECT_TRUE(boxes_.seen().empty());
  EXPECT_TRUE(visibleAtFirstCaption_);
  ASSERT_FALSE(captions_.empty());
  EXPECT_EQ(captions_.front(), "CSV変換中・・・ ソート中");
  EXPECT_EQ(captions_.back(), "Quelbin");
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quelbin"));
  // The imported table converts at once, without a restart.
  EXPECT_EQ(convert(form, QStringLiteral("900-0001\n060-0000\n100-0001")),
            QStringLiteral("900-0001\t沖縄県那覇市港町\n"
                           "060-0000\t北海道札幌市中央区以下に掲載がない場合\n"
                           "100-0001\t東京都千代田区千代田\n"));
  EXPECT_EQ(readFile("zip.dat"),
            "0600000,北海道,札幌市中央区,以下に掲載がない場合\r\n"
            "1000001,東京都,千代田区,千代田\r\n"
            "9000001,沖縄県,那覇市,港町\r\n");
}

// The sample list committed with the program: a first start imports it, a
// second loads the zip.dat it wrote, and both convert the same.
TEST_F(Form1Startup, SampleListImportsThenLoadsAndConverts) {
  std::filesystem::copy_file(QUELBIN_SAMPLE_KEN_ALL, dir() / "ken_all.csv");
  const QString input = QStringLiteral("100-0001\n0600042\n452-0961\n999-9999");
  const QString expected = QStringLiteral(
      "100-0001\t東京都千代田区千代田\n"
      "060-0042\t北海道札幌市中央区大通西（１～１９丁目）\n"
      "452-0961\t愛知県清須市春日定ノ割\n"
      "999-9999\t\n");
  for (const bool imported : {true, false}) {
    Form1& form = makeForm();
    ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);
    EXPECT_EQ(captions_.front().starts_with("CSV"), imported);
    EXPECT_EQ(convert(form, input), expected);
    EXPECT_EQ(Sha256Hex(ReadFile(dir() / "zip.dat")),
              "159f53f8a8c1b21264389b64074aa2f3ba77600441a7072b2b5bb7936caccd1c");
    captions_.clear();
  }
  EXPECT_TRUE(boxes_.seen().empty());
}

TEST_F(Form1Startup, EmptyKenAllKeepsTheSortCaptionAndWritesNothing) {
  writeFile("ken_all.csv", "");
  Form1& form = makeForm();
  ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);
  // The warning that no code will be found (see Form1EmptyTable).
  EXPECT_EQ(boxes_.seen().size(), 1u);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("CSV変換中・・・ ソート中"));
  EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("ken_all.csv")});
  EXPECT_EQ(convert(form, QStringLiteral("100-0001")), QStringLiteral("100-0001\t\n"));
}

TEST_F(Form1Startup, DamagedZipDatIsReportedThenRebuiltFromKenAll) {
  writeFile("zip.dat", "1000001,東京都,千代田区\r\n");
  writeFile("ken_all.csv", KenAllLine("1000001", "東京都", "千代田区", "千代田"));
  Form1& form = makeForm();

  ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);
  ASSERT_EQ(boxes_.seen().size(), 1u);
  const SeenBox& box = boxes_.seen()[0];
  EXPECT_TRUE(box.text.contains(QStringLiteral("zip.dat"))) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains(QStringLiteral("ken_all.csv"))) << box.text.toStdString();
  EXPECT_TRUE(box.ownerVisible);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quelbin"));
  EXPECT_EQ(convert(form, QStringLiteral("100-0001")),
            QStringLiteral("100-0001\t東京都千代田区千代田\n"));
  EXPECT_EQ(readFile("zip.dat"), "1000001,東京都,千代田区,千代田\r\n");
}

TEST_F(Form1Startup, UnwritableZipDatIsReportedButTheTableIsReady) {
  // A directory where the cache should go: the import succeeds, the write
  // cannot.
  std::filesystem::create_directory(dir() / "zip.dat");
  writeFile("ken_all.csv", KenAllLine("1000001", "東京都", "千代田区", "千代田"));
  Form1& form = makeForm();

  ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);
  ASSERT_EQ(boxes_.seen().size(), 1u);
  EXPECT_TRUE(boxes_.seen()[0].text.contains(QStringLiteral("zip.dat")))
      << boxes_.seen()[0].text.toStdString();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quelbin"));
  EXPECT_EQ(convert(form, QStringLiteral("100-0001")),
            QStringLiteral("100-0001\t東京都千代田区千代田\n"));
  // No half-written file is left beside them.
  EXPECT_EQ(filesInDir(), (QStringList{QStringLiteral("ken_all.csv"), QStringLiteral("zip.dat")}));
  EXPECT_TRUE(std::filesystem::is_directory(dir() / "zip.dat"));
}

TEST_F(Form1Startup, ClosingTheWindowWhileAWarningShowsEndsStartup) {
  std::filesystem::create_directory(dir() / "zip.dat");
  writeFile("ken_all.csv", KenAllLine("1000001", "東京都", "千代田区", "千代田"));
  Form1& form = makeForm();
  boxes_.onBox = [&form] { form.close(); };

  ASSERT_EQ(form.Form_Load(), Form1::Startup::kEnded);
  EXPECT_EQ(form.exitCode(), 0);
  EXPECT_EQ(boxes_.seen().size(), 1u);
  EXPECT_FALSE(form.isVisible());
}

// ---------------------------------------------------------------------------
// A table without a record: said once after loading, and the window goes on

struct EmptyTableCase {
  const char* name;
  // Name and UTF-8 content of each data file, written in code page 932; a
  // .zip gets the content as its member ken_all.csv.
  std::vector<std::pair<std::string, std::string>> files;
  bool perUserFolder;
  std::size_t boxesBefore;  // the damaged zip.dat's box
  QString warning;          // the folder's path follows for the per-user folder
};

void PrintTo(const EmptyTableCase& c, std::ostream* os) { *os << c.name; }

class Form1EmptyTable : public Form1Test, public ::testing::WithParamInterface<EmptyTableCase> {};

TEST_P(Form1EmptyTable, WarnsOnceAndStaysUsable) {
  const EmptyTableCase& c = GetParam();
  for (const auto& [name, content] : c.files) {
    if (name.ends_with(".zip")) {
      ASSERT_TRUE(WriteZip(dir() / name, {{"ken_all.csv", EncodeCp932(content)}}));
    } else {
      writeFile(name, content);
    }
  }
  Form1& form = makeForm();
  form.setShowDataFolder(c.perUserFolder);
  ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(boxes_.seen().size(), c.boxesBefore + 1);
  const SeenBox& box = boxes_.seen().back();
  EXPECT_EQ(box.text, c.perUserFolder ? c.warning + u'\n' + dir_.path() : c.warning);
  EXPECT_EQ(box.title, QApplication::applicationName());
  EXPECT_EQ(box.icon, QMessageBox::Warning);
  EXPECT_EQ(box.buttonCount, 1);
  EXPECT_TRUE(box.ownerVisible);

  // Every code comes back bare, as the warning said, and it is not said again.
  EXPECT_EQ(convert(form, QStringLiteral("100-0001")), QStringLiteral("100-0001\t\n"));
  EXPECT_EQ(boxes_.seen().size(), c.boxesBefore + 1);
}

const QString kEmptyZipDat = QStringLiteral("zip.dat が空です。どの郵便番号も見つかりません。\n");
const QString kNoCodeFound =
    QStringLiteral(" にレコードがありません。どの郵便番号も見つかりません。");

INSTANTIATE_TEST_SUITE_P(
    Cases, Form1EmptyTable,
    ::testing::Values(
        EmptyTableCase{"EmptyZipDatAlone",
                       {{"zip.dat", ""}},
                       false,
                       0,
                       kEmptyZipDat + QStringLiteral("ken_all.csv を同じフォルダーに置いて zip.dat "
                                                     "を削除し、起動しなおしてください。")},
        EmptyTableCase{
            "EmptyZipDatBesideKenAll",
            {{"zip.dat", ""},
             {"ken_all.csv", KenAllLine("1000001", "東京都", "千代田区", "千代田")}},
            false,
            0,
            kEmptyZipDat +
                QStringLiteral(
                    "ken_all.csv から作り直すには、zip.dat を削除して起動しなおしてください。")},
        EmptyTableCase{
            "EmptyZipDatBesideTheArchive",
            {{"zip.dat", ""},
             {"ken_all.zip", KenAllLine("1000001", "東京都", "千代田区", "千代田")}},
            false,
            0,
            kEmptyZipDat +
                QStringLiteral(
                    "ken_all.zip から作り直すには、zip.dat を削除して起動しなおしてください。")},
        EmptyTableCase{
            "FilesNamedInCapitals",
            {{"ZIP.DAT", ""},
             {"KEN_ALL.CSV", KenAllLine("1000001", "東京都", "千代田区", "千代田")}},
            false,
            0,
            QStringLiteral("ZIP.DAT が空です。どの郵便番号も見つかりません。\nKEN_ALL.CSV "
                           "から作り直すには、ZIP.DAT を削除して起動しなおしてください。")},
        EmptyTableCase{"KenAllOfBlankLines",
                       {{"ken_all.csv", "\r\n\r\n"}},
                       false,
                       0,
                       QStringLiteral("ken_all.csv") + kNoCodeFound},
        EmptyTableCase{"ArchiveWithAnEmptyList",
                       {{"ken_all.zip", ""}},
                       false,
                       0,
                       QStringLiteral("ken_all.zip 内の ken_all.csv") + kNoCodeFound},
        // The damaged zip.dat is said first; it stays, as nothing replaces it.
        EmptyTableCase{"DamagedZipDatRebuiltFromAnEmptyKenAll",
                       {{"zip.dat", "1000001,東京都,千代田区\r\n"}, {"ken_all.csv", ""}},
                       false,
                       1,
                       QStringLiteral("ken_all.csv") + kNoCodeFound},
        EmptyTableCase{"PerUserFolderIsNamed",
                       {{"zip.dat", ""}},
                       true,
                       0,
                       kEmptyZipDat + QStringLiteral("ken_all.csv を同じフォルダーに置いて zip.dat "
                                                     "を削除し、起動しなおしてください。")}),
    [](const ::testing::TestParamInfo<EmptyTableCase>& row) {
      return std::string(row.param.name);
    });

// What the warning advises works: without the empty zip.dat, the next start
// imports ken_all.csv and says nothing.
TEST_F(Form1Startup, DeletingAnEmptyZipDatRebuildsItAtTheNextStart) {
  writeFile("zip.dat", "");
  writeFile("ken_all.csv", KenAllLine("1000001", "東京都", "千代田区", "千代田"));
  ASSERT_EQ(makeForm().Form_Load(), Form1::Startup::kReady);
  ASSERT_EQ(boxes_.seen().size(), 1u);
  ASSERT_TRUE(boxes_.seen()[0].text.contains(QStringLiteral("zip.dat を削除して")));

  std::filesystem::remove(dir() / "zip.dat");
  Form1& form = makeForm();
  ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);
  EXPECT_EQ(boxes_.seen().size(), 1u);
  EXPECT_EQ(convert(form, QStringLiteral("100-0001")),
            QStringLiteral("100-0001\t東京都千代田区千代田\n"));
  EXPECT_EQ(readFile("zip.dat"), "1000001,東京都,千代田区,千代田\r\n");
}

// A failure the window cannot go on from (a code page 932 converter that the
// system lacks) is one message box and the end, not std::terminate.
// The converters are made once a process, so the start goes in a fresh one
// (a death test in the threadsafe style runs the test again in a new
// process), on a list that nothing before it has had to convert.
TEST_F(Form1Startup, AFailureItCannotGoOnFromIsShownAndEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::ofstream(dir() / "ken_all.csv", std::ios::binary)
            << "13101,\"100  \",\"1000001\",\"A\",\"B\",\"C\",\"a\",\"b\",\"c\",0,0,0,0,0,0\r\n";
        Form1& form = makeForm();
        gFailIconvOpen = true;
        const Form1::Startup started = form.Form_Load();
        const bool shown = started == Form1::Startup::kEnded && form.exitCode() == 1 &&
                           boxes_.seen().size() == 1u &&
                           boxes_.seen()[0].icon == QMessageBox::Warning;
        if (!boxes_.seen().empty()) std::fputs(boxes_.seen()[0].text.toStdString().c_str(), stderr);
        std::error_code ignored;
        std::filesystem::remove_all(dir(), ignored);  // _exit skips the fixture's clean-up
        // _exit, not exit: the window's libraries keep what they allocated
        // to the end, which LeakSanitizer's check at exit would report.
        std::fflush(stderr);
        ::_exit(shown ? 0 : 1);
      },
      testing::ExitedWithCode(0), "処理を続けられません（iconv");
}

TEST_F(Form1Startup, WithoutEitherFileSaysSoAndEnds) {
  Form1& form = makeForm();
  ASSERT_EQ(form.Form_Load(), Form1::Startup::kEnded);
  EXPECT_EQ(form.exitCode(), 0);
  EXPECT_FALSE(form.isVisible());

  ASSERT_EQ(boxes_.seen().size(), 1u);
  const SeenBox& box = boxes_.seen()[0];
  EXPECT_EQ(box.text, kMissingDataMessage);
  EXPECT_EQ(box.icon, QMessageBox::NoIcon);
  EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(box.buttonCount, 1);
  EXPECT_EQ(box.title, QApplication::applicationName());
  // The window was already up, still in its design state, behind the box.
  EXPECT_TRUE(box.ownerVisible);
  EXPECT_EQ(box.ownerCaption, QStringLiteral("Quelbin v1.0"));

  EXPECT_TRUE(filesInDir().isEmpty()) << filesInDir().join(QStringLiteral(", ")).toStdString();
}

TEST_F(Form1Startup, DirectoriesNamedLikeTheDataFilesDoNotCount) {
  std::filesystem::create_directory(dir() / "zip.dat");
  std::filesystem::create_directory(dir() / "ken_all.csv");
  Form1& form = makeForm();
  ASSERT_EQ(form.Form_Load(), Form1::Startup::kEnded);
  ASSERT_EQ(boxes_.seen().size(), 1u);
  EXPECT_EQ(boxes_.seen()[0].text, kMissingDataMessage);
}

// A data file that cannot be used and nothing to rebuild it from.
struct BadFileCase {
  const char* name;
  const char* file;
  std::string content;  // UTF-8; written in code page 932
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class Form1BadDataFile : public Form1Test, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(Form1BadDataFile, NamesFileAndLineAndEnds) {
  const BadFileCase& c = GetParam();
  writeFile(c.file, c.content);
  Form1& form = makeForm();

  ASSERT_EQ(form.Form_Load(), Form1::Startup::kEnded);
  EXPECT_NE(form.exitCode(), 0);
  EXPECT_FALSE(form.isVisible());
  ASSERT_EQ(boxes_.seen().size(), 1u);
  const QString& text = boxes_.seen()[0].text;
  EXPECT_TRUE(text.contains(QString::fromUtf8(c.file))) << text.toStdString();
  // Every case breaks at line 3; no other standalone 3 is in the message.
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(^|\\D)3(\\D|$)"))))
      << text.toStdString();
  EXPECT_EQ(boxes_.seen()[0].buttonCount, 1);
  // The file is reported, never replaced or removed, and no cache appears.
  EXPECT_EQ(filesInDir(), QStringList{QString::fromUtf8(c.file)});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Form1BadDataFile,
    ::testing::Values(BadFileCase{"ZipDatWithThreeFields", "zip.dat",
                                  "1000001,東京都,千代田区,千代田\r\n"
                                  "1000005,東京都,千代田区,丸の内\r\n"
                                  "9000001,沖縄県,那覇市\r\n"},
                      BadFileCase{"ZipDatCutOffMidLine", "zip.dat",
                                  "1000001,東京都,千代田区,千代田\r\n"
                                  "1000005,東京都,千代田区,丸の内\r\n"
                                  "9000001,沖縄県,那覇"},
                      BadFileCase{"KenAllWithThreeFields", "ken_all.csv",
                                  KenAllLine("1000001", "東京都", "千代田区", "千代田") +
                                      KenAllLine("1000005", "東京都", "千代田区", "丸の内") +
                                      "13101,\"100  \",\"1000009\"\r\n"}),
    [](const ::testing::TestParamInfo<BadFileCase>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Conversion through the convert button

struct ConvertCase {
  const char* name;
  QString input;
  Qt::CheckState check1;
  std::array<Qt::CheckState, 3> check2;
  QString expected;
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

constexpr Qt::CheckState kOn = Qt::Checked;
constexpr Qt::CheckState kOff = Qt::Unchecked;
constexpr Qt::CheckState kGrey = Qt::PartiallyChecked;

class Form1Convert : public Form1Test, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(Form1Convert, ClickFillsText2) {
  const ConvertCase& c = GetParam();
  Form1& form = readyForm(kSmallTable);
  form.Check1->setCheckState(c.check1);
  for (std::size_t i = 0; i < 3; ++i) form.Check2[i]->setCheckState(c.check2[i]);

  EXPECT_EQ(convert(form, c.input).toStdString(), c.expected.toStdString());
  EXPECT_EQ(form.Text1->toPlainText(), c.input);
}

const ConvertCase kConvertCases[] = {
    {"FoundWithHyphen", "100-0001", kOn, {kOn, kOn, kOn}, "100-0001\t東京都千代田区千代田\n"},
    {"LeadingZeroComesBack",
     "060-0000",
     kOn,
     {kOn, kOn, kOn},
     "060-0000\t北海道札幌市中央区以下に掲載がない場合\n"},
    {"LastEntry", "9000001", kOn, {kOn, kOn, kOn}, "900-0001\t沖縄県那覇市港町\n"},
    {"HyphensAnywhere", "1-0-0-0-0-0-5", kOn, {kOn, kOn, kOn}, "100-0005\t東京都千代田区丸の内\n"},
    {"NotFound", "123-4567", kOn, {kOn, kOn, kOn}, "123-4567\t\n"},
    {"EmptyInput", "", kOn, {kOn, kOn, kOn}, "000-0000\t\n"},
    {"TrailingNewlineAddsLineForZero",
     "1000005\n",
     kOn,
     {kOn, kOn, kOn},
     "100-0005\t東京都千代田区丸の内\n000-0000\t\n"},
    {"EmptyLineKeepsItsPlace",
     "1000001\n\n9000001",
     kOn,
     {kOn, kOn, kOn},
     "100-0001\t東京都千代田区千代田\n000-0000\t\n900-0001\t沖縄県那覇市港町\n"},
    {"BlanksInsideALineAreSkipped",
     " 100 0001 ",
     kOn,
     {kOn, kOn, kOn},
     "100-0001\t東京都千代田区千代田\n"},
    {"FullWidthHyphenIsNoHyphen", "100－0001", kOn, {kOn, kOn, kOn}, "000-0100\t\n"},
    {"NoCode", "100-0001\n123-4567", kOff, {kOn, kOn, kOn}, "東京都千代田区千代田\n\n"},
    {"NoPrefecture", "100-0001", kOn, {kOff, kOn, kOn}, "100-0001\t千代田区千代田\n"},
    {"NoCity", "100-0001", kOn, {kOn, kOff, kOn}, "100-0001\t東京都千代田\n"},
    {"NoDistrict", "100-0001", kOn, {kOn, kOn, kOff}, "100-0001\t東京都千代田区\n"},
    {"NoAddressPart", "100-0001", kOn, {kOff, kOff, kOff}, "100-0001\t\n"},
    {"NothingChosen", "100-0001", kOff, {kOff, kOff, kOff}, "\n"},
    // Only a fully checked box counts as chosen.
    {"GreyCheck1", "100-0001", kGrey, {kOn, kOn, kOn}, "東京都千代田区千代田\n"},
    {"GreyCity", "100-0001", kOn, {kOn, kGrey, kOn}, "100-0001\t東京都千代田\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Form1Convert, ::testing::ValuesIn(kConvertCases),
                         [](const ::testing::TestParamInfo<ConvertCase>& row) {
                           return std::string(row.param.name);
                         });

using Form1ConvertClicks = Form1Test;

TEST_F(Form1ConvertClicks, TypedLinesConvertAndEachClickReplacesTheOutput) {
  Form1& form = readyForm(kSmallTable);
  form.Text2->setPlainText(QStringLiteral("ユーザーのメモ"));

  QTest::keyClicks(form.Text1, QStringLiteral("100-0001"));
  QTest::keyClick(form.Text1, Qt::Key_Return);
  QTest::keyClicks(form.Text1, QStringLiteral("900-0001"));
  QTest::mouseClick(form.Command1, Qt::LeftButton);
  EXPECT_EQ(form.Text2->toPlainText(),
            QStringLiteral("100-0001\t東京都千代田区千代田\n900-0001\t沖縄県那覇市港町\n"));
  EXPECT_EQ(form.Text1->toPlainText(), QStringLiteral("100-0001\n900-0001"));

  form.Text1->setPlainText(QStringLiteral("060-0000"));
  QTest::mouseClick(form.Command1, Qt::LeftButton);
  EXPECT_EQ(form.Text2->toPlainText(),
            QStringLiteral("060-0000\t北海道札幌市中央区以下に掲載がない場合\n"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quelbin"));
}

TEST_F(Form1ConvertClicks, KeyboardAloneWorksFromStartUp) {
  // Typing goes to Text1 straight after start-up; Tab, Tab and Space reach
  // the button.
  Form1& form = readyForm(kSmallTable);
  ASSERT_EQ(QApplication::focusWidget(), form.Text1);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1000001"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form.Command1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(form.Text2->toPlainText(), QStringLiteral("100-0001\t東京都千代田区千代田\n"));
}

// ---------------------------------------------------------------------------
// Big inputs: converted a piece at a time, with progress when it takes long

// The conversion as one call over the whole text, with the line breaks mapped
// by plain replacement: what the click must give, however it cuts the input.
QString convertWhole(const QString& raw, const ZipList& list) {
  QString crlf = raw;
  crlf.replace(QChar(u'\n'), QStringLiteral("\r\n"));
  crlf.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  crlf.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  const std::string out = ConvertBatch(crlf.toStdString(), list, OutputOptions{});
  return QString::fromStdString(out).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Some 20,000 lines: codes, hyphens alone, empty lines and lines broken
// with Shift+Enter (a line separator inside the box's paragraph), so that
// every kind of line meets every place where a piece could end.
QString bigInput(int lines) {
  const QString kinds[] = {QStringLiteral("100-0001"),
                           QStringLiteral("-"),
                           QString(),
                           QStringLiteral("9000001\u2028060-0000"),
                           QStringLiteral("1-0-0-0-0-0-5"),
                           QStringLiteral("123-4567"),
                           QStringLiteral("東京")};
  QString input;
  for (int i = 0; i < lines; ++i) {
    input += kinds[i % std::size(kinds)];
    input += u'\n';
  }
  return input;
}

using Form1BigInput = Form1Test;

TEST_F(Form1BigInput, GivesTheWholeTextsConversionWithoutProgressWhenQuick) {
  Form1& form = readyForm(kSmallTable);
  const QString input = bigInput(21000);
  form.Text1->setPlainText(input);
  captions_.clear();
  QTest::mouseClick(form.Command1, Qt::LeftButton);
  EXPECT_EQ(form.Text2->toPlainText(),
            convertWhole(form.Text1->document()->toRawText(), form.zipList()));
  // 21,000 lines, 3,000 of them broken in two, and the line for the empty
  // one after the last break; the box shows an empty block after that.
  EXPECT_EQ(form.Text2->blockCount(), 21000 + 3000 + 1 + 1);
  EXPECT_TRUE(captions_.empty());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quelbin"));
}

TEST_F(Form1BigInput, LongConversionShowsProgressKeepsEventsRunningAndGivesTheCaptionBack) {
  Form1& form = readyForm(kSmallTable);
  form.setProgressAfterMs(0);
  form.Text1->setPlainText(bigInput(21000));
  form.Text2->setPlainText(QStringLiteral("前の結果"));
  // Not the idle caption, to see that it is the one given back.
  form.setWindowTitle(QStringLiteral("なにか"));
  captions_.clear();

  // Fired from the conversion's own event pumps, while Text2 is being
  // filled out of sight.
  std::vector<bool> text2PaintsAtTimer;
  QTimer::singleShot(0, &form, [&] { text2PaintsAtTimer.push_back(form.Text2->updatesEnabled()); });
  int clicksMeanwhile = 0;
  form.statusLine().setObserver([&](std::string_view caption) {
    captions_.emplace_back(caption);
    if (captions_.size() == 1) {
      // A click that reaches the handler while it pumps is not run.
      QMetaObject::invokeMethod(form.Command1, "click", Qt::QueuedConnection);
      QObject::connect(form.Command1, &QPushButton::clicked, &form, [&] { ++clicksMeanwhile; });
    }
  });
  QTest::mouseClick(form.Command1, Qt::LeftButton);

  ASSERT_EQ(text2PaintsAtTimer.size(), 1u);
  EXPECT_FALSE(text2PaintsAtTimer[0]);
  EXPECT_TRUE(form.Text2->updatesEnabled());
  EXPECT_EQ(clicksMeanwhile, 1);
  EXPECT_EQ(form.Text2->toPlainText(),
            convertWhole(form.Text1->document()->toRawText(), form.zipList()));

  // Lines done so far, of all; then the caption it had.
  const QRegularExpression progress(QStringLiteral("^変換中・・・ (\\d+)/24001行$"));
  ASSERT_GE(captions_.size(), 3u);
  int previous = 0;
  for (std::size_t i = 0; i + 1 < captions_.size(); ++i) {
    SCOPED_TRACE(captions_[i]);
    const QRegularExpressionMatch match = progress.match(QString::fromStdString(captions_[i]));
    ASSERT_TRUE(match.hasMatch());
    const int done = match.captured(1).toInt();
    EXPECT_GT(done, previous);
    EXPECT_LT(done, 24001);
    previous = done;
  }
  EXPECT_EQ(captions_.back(), "なにか");
  EXPECT_EQ(form.windowTitle(), QStringLiteral("なにか"));
}

TEST_F(Form1BigInput, ClosingDuringALongConversionEndsItAtTheNextPump) {
  Form1& form = readyForm(kSmallTable);
  form.setProgressAfterMs(0);
  form.Text1->setPlainText(bigInput(21000));
  int captions = 0;
  form.statusLine().setObserver([&](std::string_view) {
    if (++captions == 1) QMetaObject::invokeMethod(&form, "close", Qt::QueuedConnection);
  });
  QTest::mouseClick(form.Command1, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(captions, 1);
  // Stopped after the first piece, far short of the 24,001 lines.
  EXPECT_LT(form.Text2->blockCount(), 24001 / 2);
  EXPECT_TRUE(form.Text2->updatesEnabled());
}

// ---------------------------------------------------------------------------
// Text box contents to and from the core

TEST(TextBoxText, ToCoreMapsEveryLineBreakAndKeepsAllElseByteForByte) {
  // What the whole text gave when the breaks were replaced and the result
  // encoded in one call.
  const auto reference = [](QString text) {
    text.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text.toStdString();
  };
  const QString cases[] = {
      QString(),
      QStringLiteral("100-0001\n\n900-0001"),
      QStringLiteral("a\u2029b\u2028c\rd\r\ne"),
      QStringLiteral("東京\u2029－１\u00a0\t9"),
      QStringLiteral("\U00020BB7野家"),                    // a surrogate pair
      QStringView(u"1\xd842\n2\xdfb7x\xd842").toString(),  // lone surrogates
      QStringView(u"\xd842\u2029\xdfb7").toString(),       // split by a break
      QStringLiteral("\ufeff100-0001"),
  };
  for (const QString& text : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(TextBoxToCore(text), reference(text));
  }
}

TEST(TextBoxText, ToCorePieceByPieceAtLineBreaksGivesTheWholeText) {
  const QString text = QStringView(u"12\xd842\u2029東\n-\u2028\xdfb7x\n\n").toString();
  for (qsizetype cut = 0; cut < text.size(); ++cut) {
    if (!IsTextBoxLineBreak(text[cut])) continue;
    SCOPED_TRACE(cut);
    std::string pieces;
    AppendTextBoxToCore(pieces, QStringView(text).first(cut));
    pieces += "\r\n";
    AppendTextBoxToCore(pieces, QStringView(text).sliced(cut + 1));
    EXPECT_EQ(pieces, TextBoxToCore(text));
  }
}

TEST(TextBoxText, FromCoreTurnsEachCrLfIntoOneLineBreak) {
  struct Case {
    std::string core;
    QString box;
  };
  const Case cases[] = {
      {"", QString()},
      {"100-0001\t東京都\r\n000-0000\t\r\n", QStringLiteral("100-0001\t東京都\n000-0000\t\n")},
      // Only the pair counts: a lone CR or LF stays, and CR CR LF keeps one CR.
      {"a\rb\nc\r\r\nd\r", QStringLiteral("a\rb\nc\r\nd\r")},
      // A byte order mark stays a character, as QString::fromUtf8 keeps it.
      {"\xEF\xBB\xBF"
       "1\r\n",
       QStringLiteral("\ufeff1\n")},
      {"\xFF\r\n", QStringLiteral("\ufffd\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.core);
    EXPECT_EQ(CoreToTextBox(c.core), c.box);
  }
  // Appending leaves what is already there alone.
  QString out = QStringLiteral("x\r\n");
  AppendCoreToTextBox(out, "1\r\n");
  EXPECT_EQ(out, QStringLiteral("x\r\n1\n"));
}

// A box filled piece by piece must end exactly as QPlainTextEdit's
// setPlainText of the whole leaves it, seen from outside: text and formats,
// cursor, view, undo.
TEST(TextBoxText, FillLeavesTheBoxAsSetPlainTextDoes) {
  QWidget window;
  window.resize(900, 400);
  QPlainTextEdit byQt(&window);
  QPlainTextEdit byUs(&window);
  for (QPlainTextEdit* box : {&byQt, &byUs}) {
    box->setGeometry(box == &byQt ? 0 : 450, 0, 417, 289);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  QString before;
  for (int i = 0; i < 300; ++i) before += QStringLiteral("行%1\n").arg(i);
  QStringList pieces;
  for (int i = 0; i < 5; ++i) {
    QString piece;
    for (int j = 0; j < 100; ++j) {
      piece += QStringLiteral("100-%1\t東京都千代田区\n").arg(i * 100 + j);
    }
    pieces << piece;
  }
  for (QPlainTextEdit* box : {&byQt, &byUs}) {
    // A box the user has worked in: typed, selected, scrolled, something to undo.
    box->setPlainText(before);
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("memo"));
    box->moveCursor(QTextCursor::End);
    box->moveCursor(QTextCursor::Up, QTextCursor::KeepAnchor);
    box->verticalScrollBar()->setValue(120);
    ASSERT_TRUE(box->document()->isUndoAvailable());
  }
  // The fill's own path, without setPlainText's second pass, is under test.
  ASSERT_EQ(byUs.currentCharFormat(), QTextCharFormat());
  byQt.setPlainText(pieces.join(QString()));
  {
    TextBoxFill fill(byUs);
    for (const QString& piece : pieces) {
      fill.append(piece);
      QCoreApplication::processEvents();
    }
    fill.finish();
  }
  QCoreApplication::processEvents();

  EXPECT_EQ(byUs.toPlainText(), byQt.toPlainText());
  EXPECT_EQ(byUs.document()->toHtml(), byQt.document()->toHtml());
  EXPECT_EQ(byUs.blockCount(), byQt.blockCount());
  EXPECT_EQ(byUs.textCursor().position(), byQt.textCursor().position());
  EXPECT_EQ(byUs.textCursor().anchor(), byQt.textCursor().anchor());
  EXPECT_EQ(byUs.verticalScrollBar()->value(), byQt.verticalScrollBar()->value());
  EXPECT_EQ(byUs.verticalScrollBar()->maximum(), byQt.verticalScrollBar()->maximum());
  EXPECT_EQ(byUs.document()->isUndoAvailable(), byQt.document()->isUndoAvailable());
  EXPECT_EQ(byUs.document()->isRedoAvailable(), byQt.document()->isRedoAvailable());
  EXPECT_EQ(byUs.document()->isModified(), byQt.document()->isModified());
  // Only one box can have the focus; without it, both draw alike or not.
  QPushButton elsewhere(&window);
  elsewhere.show();
  elsewhere.setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(byUs.grab().toImage(), byQt.grab().toImage());

  // And both go on the same way: typing, then undoing it.
  for (QPlainTextEdit* box : {&byQt, &byUs}) {
    QTest::keyClicks(box, QStringLiteral("ab"));
    box->undo();
  }
  EXPECT_EQ(byUs.toPlainText(), byQt.toPlainText());
  EXPECT_EQ(byUs.textCursor().position(), byQt.textCursor().position());
}

// ---------------------------------------------------------------------------
// Events while zip.dat loads

using Form1Loading = Form1Test;

TEST_F(Form1Loading, ClickRunsAtOnceAgainstThePartlyLoadedTable) {
  writeZipDat(numberedTable(350));
  Form1& form = makeForm();
  // 100-0000 and 100-0150 lie on the search path through the 200 records
  // read so far and the empty entries behind them; 100-0199 is read but
  // beyond the empty entries the search meets; 100-0349 is not read yet.
  const QString input = QStringLiteral("100-0000\n100-0150\n100-0075\n100-0199\n100-0349");
  form.Text1->setPlainText(input);

  std::vector<std::int32_t> upperBoundAtClick;
  std::vector<QString> outputAtClick;
  QObject::connect(form.Command1, &QPushButton::clicked, &form, [&] {
    upperBoundAtClick.push_back(form.zipList().upperBound());
    outputAtClick.push_back(form.Text2->toPlainText());
  });
  const std::string clickAt = loadingCaption(200).toStdString();
  form.statusLine().setObserver([&](std::string_view caption) {
    if (caption == clickAt) {
      QMetaObject::invokeMethod(form.Command1, "click", Qt::QueuedConnection);
    }
  });

  ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);
  // The click ran inside the loader's event pump, not after start-up.
  ASSERT_EQ(outputAtClick.size(), 1u);
  EXPECT_EQ(upperBoundAtClick[0], 300);
  EXPECT_EQ(outputAtClick[0], QStringLiteral("100-0000\t東京都千代田区地区0\n"
                                             "100-0150\t東京都千代田区地区150\n"
                                             "100-0075\t東京都千代田区地区75\n"
                                             "100-0199\t\n"
                                             "100-0349\t\n"));
  ASSERT_EQ(form.zipList().size(), 350u);

  QTest::mouseClick(form.Command1, Qt::LeftButton);
  EXPECT_EQ(form.Text2->toPlainText(), QStringLiteral("100-0000\t東京都千代田区地区0\n"
                                                      "100-0150\t東京都千代田区地区150\n"
                                                      "100-0075\t東京都千代田区地区75\n"
                                                      "100-0199\t東京都千代田区地区199\n"
                                                      "100-0349\t東京都千代田区地区349\n"));
}

TEST_F(Form1Loading, LongInputClickedWhileLoadingFollowsThePartTableToo) {
  // Long enough that the conversion takes its faster path for big inputs;
  // mid-load the search must still meet the empty entries and miss 100-0199.
  writeZipDat(numberedTable(350));
  Form1& form = makeForm();
  QString input;
  for (int i = 0; i < 6000; ++i) input += QStringLiteral("100-0199\n100-0150\n");
  form.Text1->setPlainText(input);
  QString outputAtClick;
  QObject::connect(form.Command1, &QPushButton::clicked, &form,
                   [&] { outputAtClick = form.Text2->toPlainText(); });
  const std::string clickAt = loadingCaption(200).toStdString();
  form.statusLine().setObserver([&](std::string_view caption) {
    if (caption == clickAt) {
      QMetaObject::invokeMethod(form.Command1, "click", Qt::QueuedConnection);
    }
  });
  ASSERT_EQ(form.Form_Load(), Form1::Startup::kReady);

  QString expected;
  for (int i = 0; i < 6000; ++i) {
    expected += QStringLiteral("100-0199\t\n100-0150\t東京都千代田区地区150\n");
  }
  expected += QStringLiteral("000-0000\t\n");
  EXPECT_EQ(outputAtClick, expected);
}

TEST_F(Form1Loading, ClosingTheWindowEndsStartupAtTheNextPump) {
  writeZipDat(numberedTable(350));
  Form1& form = makeForm();
  std::vector<std::string> captions;
  const std::string closeAt = loadingCaption(100).toStdString();
  form.statusLine().setObserver([&](std::string_view caption) {
    captions.emplace_back(caption);
    if (caption == closeAt) QMetaObject::invokeMethod(&form, "close", Qt::QueuedConnection);
  });

  ASSERT_EQ(form.Form_Load(), Form1::Startup::kEnded);
  EXPECT_EQ(form.exitCode(), 0);
  EXPECT_FALSE(form.isVisible());
  // Nothing was read or shown after the pump that delivered the close.
  EXPECT_EQ(captions, (std::vector<std::string>{loadingCaption(0).toStdString(), closeAt}));
  EXPECT_TRUE(boxes_.seen().empty());
  EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("zip.dat")});
}

}  // namespace
}  // namespace quelbin
