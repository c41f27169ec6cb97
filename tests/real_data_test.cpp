// The postal service's real list through the window: a first start imports
// it and writes zip.dat, a second start loads zip.dat, and both convert real
// codes with the convert button. Skipped when the list is not beside the
// clone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/form1.h"

namespace quelbin {
namespace {

const std::filesystem::path kKenAll = QUELBIN_REAL_KEN_ALL;

// Each code is held by a single record of the list, so its address does not
// depend on the order among records that share a code. 001-0000 is the
// lowest code of all and 999-8531 the highest; 000-0001 and 999-9999 lie
// outside the list.
const QString kInput = QStringLiteral(
    "100-0001\n060-0000\n001-0000\n999-8531\n530-0001\n900-0001\n460-0001\n000-0001\n999-9999");
const QString kExpected = QStringLiteral(
    "100-0001\t東京都千代田区千代田\n"
    "060-0000\t北海道札幌市中央区以下に掲載がない場合\n"
    "001-0000\t北海道札幌市北区以下に掲載がない場合\n"
    "999-8531\t山形県飽海郡遊佐町菅里（その他）\n"
    "530-0001\t大阪府大阪市北区梅田\n"
    "900-0001\t沖縄県那覇市港町\n"
    "460-0001\t愛知県名古屋市中区三の丸\n"
    "000-0001\t\n"
    "999-9999\t\n");

// Runs the start-up of `form`, answering any message box so that a failure
// shows as one instead of a run that never ends. Returns the boxes seen.
int startWindow(Form1& form, std::vector<std::string>& captions) {
  int boxes = 0;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&boxes] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ADD_FAILURE() << box->text().toStdString();
      ++boxes;
      box->reject();
    }
  });
  answer.start();
  form.statusLine().setObserver(
      [&captions](std::string_view caption) { captions.emplace_back(caption); });
  EXPECT_EQ(form.Form_Load(), Form1::Startup::kReady);
  form.statusLine().setObserver(nullptr);
  return boxes;
}

QString convert(Form1& form) {
  form.Text1->setPlainText(kInput);
  QTest::mouseClick(form.Command1, Qt::LeftButton);
  return form.Text2->toPlainText();
}

TEST(RealKenAll, ImportThenReloadConvertThroughTheWindow) {
  if (!std::filesystem::exists(kKenAll)) {
    GTEST_SKIP() << kKenAll << " is not there";
  }
  std::size_t records = 0;
  {
    std::ifstream in(kKenAll, std::ios::binary);
    records = static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
  }
  ASSERT_GT(records, 100000u);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::filesystem::path dataDir(dir.path().toStdString());
  // The list under the name the postal service gives it.
  std::filesystem::create_symlink(std::filesystem::absolute(kKenAll), dataDir / "KEN_ALL.CSV");

  Form1 first(dataDir);
  std::vector<std::string> captions;
  EXPECT_EQ(startWindow(first, captions), 0);
  EXPECT_EQ(first.windowTitle(), QStringLiteral("Quelbin"));
  ASSERT_EQ(first.zipList().size(), records);
  const auto& imported = first.zipList().records();
  EXPECT_TRUE(
      std::is_sorted(imported.begin(), imported.end(),
                     [](const ZipRecord& a, const ZipRecord& b) { return a.ZipNum < b.ZipNum; }));
  EXPECT_EQ(convert(first).toStdString(), kExpected.toStdString());
  ASSERT_TRUE(std::filesystem::is_regular_file(dataDir / "zip.dat"));

  Form1 second(dataDir);
  captions.clear();
  EXPECT_EQ(startWindow(second, captions), 0);
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.front(), "データファイル（zip.dat）読みこみ中・・・0行目");
  EXPECT_EQ(second.windowTitle(), QStringLiteral("Quelbin"));
  // The cache gives back the imported table, shared codes in the same order.
  const auto& loaded = second.zipList().records();
  ASSERT_EQ(loaded.size(), imported.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    const ZipRecord& a = imported[i];
    const ZipRecord& b = loaded[i];
    if (a.ZipNum != b.ZipNum || a.Prefecture != b.Prefecture || a.City != b.City ||
        a.District != b.District) {
      ADD_FAILURE() << "entry " << i << " differs after reloading: " << a.ZipNum << " " << b.ZipNum;
      break;
    }
  }
  EXPECT_EQ(convert(second).toStdString(), kExpected.toStdString());
}

}  // namespace
}  // namespace quelbin
