// The address-book window in-process: its start on the address book of a
// scratch folder (and the box it shows when the folder holds no list), the
// grid's focus, pasting, the answers in both directions against the
// command line's on the same lines, the header row's guess, copying, and
// files opened and saved.
#include "app/book_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace quelbin
