// The window's data directory: the working directory from a shell, the
// per-user folder from the menu entry (created when absent), and the
// missing-data box that shows that folder and offers to open it.
#include "app/data_dir.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/form1.h"
#include "data/startup.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;

// Builds an environment holding only the given pairs, since a default QProcessEnvironment is
// empty; a variable left out counts as unset, and the process's own environment is never read or
// changed.
QProcessEnvironment environment(std::initializer_list<std::pair<QString, QString>> vars) {
  QProcessEnvironment env;
  for (const auto& [name, value] : vars) env.insert(name, value);
  return env;
}

// The cases expect XDG_DATA_HOME to be used only when it is absolute, HOME/.local/share otherwise,
// and an empty path when neither yields an absolute path.
TEST(DesktopDataDir, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* name;
    QProcessEnvironment env;
    fs::path expected;
  };
  const QString home = QStringLiteral("HOME");
  const QString dataHome = QStringLiteral("XDG_DATA_HOME");
  // For example, HOME=/home/u with XDG_DATA_HOME=data expects /home/u/.local/share/quelbin,
  // because the relative data home is passed over.
  const std::vector<Case> cases = {
      {"data home set", environment({{home, "/home/u"}, {dataHome, "/srv/data"}}),
       "/srv/data/quelbin"},
      {"data home unset", environment({{home, "/home/u"}}), "/home/u/.local/share/quelbin"},
      {"data home empty", environment({{home, "/home/u"}, {dataHome, ""}}),
       "/home/u/.local/share/quelbin"},
      {"data home relative", environment({{home, "/home/u"}, {dataHome, "data"}}),
       "/home/u/.local/share/quelbin"},
      {"non-ASCII path", environment({{dataHome, QStringLiteral("/home/ゆ/データ")}}),
       fs::path("/home/ゆ/データ/quelbin")},
      {"no absolute path at all", environment({{home, "u"}, {dataHome, "d"}}), fs::path()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopDataDir(c.env), c.expected) << c.name;
  }
}

// Each test gets a fresh temporary folder. HOME points at it, and XDG_DATA_HOME points at whatever
// folder the test names.
class ChooseDataDirTest : public ::testing::Test {
 protected:
  // An ASSERT in SetUp stops the test before its body runs, so no body writes into a folder that
  // failed to be made.
  void SetUp() override { ASSERT_TRUE(scratch_.isValid()); }
  fs::path scratch() const { return fs::path(scratch_.path().toStdString()); }
  QProcessEnvironment dataHomeAt(const fs::path& dir) const {
    return environment({{QStringLiteral("HOME"), scratch_.path()},
                        {QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dir.string())}});
  }

  QTemporaryDir scratch_;
};

// None of these argument lists counts as a start from the menu, so each should give the working
// directory "." and no error.
TEST_F(ChooseDataDirTest, FromAShellUsesTheWorkingDirectoryAndCreatesNothing) {
  const fs::path dataHome = scratch() / "data";
  for (const QStringList& args : {QStringList{"quelbin"}, QStringList{"quelbin", "other"},
                                  QStringList{"--desktop"}, QStringList{"quelbin", "-desktop"}}) {
    const DataDirChoice choice = ChooseDataDir(args, dataHomeAt(dataHome));
    EXPECT_EQ(choice.dir, fs::path(".")) << args.join(' ').toStdString();
    EXPECT_FALSE(choice.desktop) << args.join(' ').toStdString();
    EXPECT_TRUE(choice.error.isEmpty()) << choice.error.toStdString();
  }
  // The shell path must not create the data home as a side effect.
  EXPECT_FALSE(fs::exists(dataHome));
}

// Both a and b are missing, so the folder can only appear if its parents are created too.
TEST_F(ChooseDataDirTest, FromTheMenuCreatesTheFolderWithItsParents) {
  const fs::path dataHome = scratch() / "a" / "b";
  const DataDirChoice choice = ChooseDataDir({"quelbin", kDesktopArgument}, dataHomeAt(dataHome));
  EXPECT_TRUE(choice.error.isEmpty()) << choice.error.toStdString();
  EXPECT_TRUE(choice.desktop);
  EXPECT_EQ(choice.dir, dataHome / "quelbin");
  EXPECT_TRUE(fs::is_directory(dataHome / "quelbin"));
}

TEST_F(ChooseDataDirTest, FromTheMenuKeepsAnExistingFolderAsItIs) {
  const fs::path folder = scratch() / "quelbin";
  // A file already in the folder must come through the choice byte for byte.
  fs::create_directory(folder);
  std::ofstream(folder / "zip.dat") << "kept";
  const DataDirChoice choice = ChooseDataDir({"quelbin", kDesktopArgument}, dataHomeAt(scratch()));
  EXPECT_TRUE(choice.error.isEmpty()) << choice.error.toStdString();
  EXPECT_EQ(choice.dir, folder);
  std::ifstream in(folder / "zip.dat");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

TEST_F(ChooseDataDirTest, SaysWhyTheFolderCannotBeMade) {
  // A file stands where the data home should be.
  const fs::path blocker = scratch() / "blocker";
  // A regular file where the data home should be makes creating blocker/quelbin fail. The error is
  // expected to start with that path and then the reason.
  std::ofstream(blocker) << "x";
  const DataDirChoice blocked = ChooseDataDir({"quelbin", kDesktopArgument}, dataHomeAt(blocker));
  EXPECT_TRUE(blocked.error.startsWith(QString::fromStdString((blocker / "quelbin").string()) +
                                       QStringLiteral(": 作成できません: ")))
      << blocked.error.toStdString();

  // A relative HOME and no XDG_DATA_HOME leave no absolute path at all, which must be an error
  // rather than a folder.
  const DataDirChoice nowhere =
      ChooseDataDir({"quelbin", kDesktopArgument}, environment({{"HOME", "relative"}}));
  EXPECT_FALSE(nowhere.error.isEmpty());
}

// Opens URLs for the test instead of the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Collects every URL passed to the open slot. QDesktopServices calls the slot by its name, so it
  // has to be a real slot, which is why the moc output is included at the end.
  std::vector<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

// Hands the first modal message box to `answer` as soon as its exec() runs;
// `answer` must close it. A box that never comes is a failed expectation, not
// a test that never ends, as the box's caller then returns on its own. Given
// several answers, it hands them the boxes in the order they come.
class BoxAnswer {
 public:
  using Answer = std::function<void(QMessageBox&)>;
  explicit BoxAnswer(Answer answer) : BoxAnswer(std::vector<Answer>{std::move(answer)}) {}
  explicit BoxAnswer(std::vector<Answer> answers) : answers_(std::move(answers)) {
    // Polling every 10 ms runs inside the event loop that the box's exec() starts, so the answer
    // comes while the box is modal.
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // A tick does nothing once every answer has been used, or while no modal box is visible yet.
      if (answered() || box == nullptr || !box->isVisible()) return;
      // next_ is advanced before the answer runs. A box opened from inside an answer, for instance
      // by its button click, therefore goes to the following answer and not to the same one again.
      answers_[next_++](*box);
    });
    timer_.start();
  }
  bool answered() const { return next_ == answers_.size(); }

 private:
  std::vector<Answer> answers_;
  QTimer timer_;
  std::size_t next_ = 0;
};

// Looks the label up by the object name that QMessageBox gives its informative text; the result is
// null when the box has no such label.
QLabel* informativeLabel(QMessageBox& box) {
  return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
}

// What the box showed.
struct SeenBox {
  QString text;
  QString informative;  // as the user reads it
  bool informativeSelectable = false;
  QStringList buttons;
};

SeenBox look(QMessageBox& box) {
  SeenBox seen;
  seen.text = box.text();
  if (QLabel* label = informativeLabel(box)) {
    // The label may hold rich text, so it is rendered through a QTextDocument to compare what the
    // user reads rather than the markup.
    QTextDocument shown;
    shown.setHtml(label->text());
    seen.informative = shown.toPlainText();
    seen.informativeSelectable = label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
  }
  // Button texts are kept in the order box.buttons() gives them.
  for (QAbstractButton* b : box.buttons()) seen.buttons << b->text();
  return seen;
}

class MissingDataBoxTest : public ChooseDataDirTest {
 protected:
  void SetUp() override {
    ChooseDataDirTest::SetUp();
    // File URLs go to urls_ instead of the desktop. TearDown removes the handler so it does not
    // outlive urls_.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls_, "open");
  }
  void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  // Starts a window on the empty scratch folder as the menu entry does, and
  // answers its box with the button whose text is `press`.
  SeenBox startAndPress(const QString& press) {
    SeenBox seen;
    // Presses the button whose text matches. If none matches, the box is rejected so the test
    // cannot hang.
    BoxAnswer answer([&](QMessageBox& box) {
      seen = look(box);
      for (QAbstractButton* b : box.buttons()) {
        if (b->text() == press) return b->click();
      }
      box.reject();
    });
    // Form_Load shows the box modally and returns only after it closes, so the answer must already
    // have run by then.
    Form1 form(scratch());
    form.setShowDataFolder(true);
    EXPECT_EQ(form.Form_Load(), Form1::Startup::kEnded);
    EXPECT_EQ(form.exitCode(), 0);
    EXPECT_TRUE(answer.answered());
    return seen;
  }

  UrlCatcher urls_;
};

const QString kOpenFolder = QStringLiteral("フォルダーを開く");

TEST_F(MissingDataBoxTest, KeepsTheMessageAndShowsTheFolder) {
  // Pressing OK is expected to open nothing, while the box still offers exactly two buttons, one
  // of them the open-folder button.
  const SeenBox seen = startAndPress(QStringLiteral("OK"));
  EXPECT_EQ(seen.text, QString::fromStdString(MissingDataMessage()));
  EXPECT_TRUE(seen.informative.contains(scratch_.path())) << seen.informative.toStdString();
  EXPECT_TRUE(seen.informativeSelectable);
  EXPECT_EQ(seen.buttons.size(), 2) << seen.buttons.join(", ").toStdString();
  EXPECT_TRUE(seen.buttons.contains(kOpenFolder));
  EXPECT_TRUE(urls_.opened.empty());
}

TEST_F(MissingDataBoxTest, OpensTheFolderOnRequest) {
  startAndPress(kOpenFolder);
  ASSERT_EQ(urls_.opened.size(), 1u);
  // The single URL must be the file URL of the scratch folder itself.
  EXPECT_EQ(urls_.opened[0], QUrl::fromLocalFile(scratch_.path()));
}

// Where nothing opens folders (no xdg-open), the button says so with the
// path, and the box comes back without it; the window stays up behind the
// boxes, and OK ends the start as before.
TEST_F(MissingDataBoxTest, SaysWhenTheFolderCannotBeOpenedAndComesBack) {
  // With no URL handler and an empty PATH, opening the folder has nothing to launch. The struct
  // puts PATH back in its destructor, even when an assertion fails.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  struct EmptyPath {
    QByteArray saved = qgetenv("PATH");
    EmptyPath() { qputenv("PATH", ""); }
    ~EmptyPath() { qputenv("PATH", saved); }
  } noLauncher;

  Form1 form(scratch());
  form.setShowDataFolder(true);
  std::vector<SeenBox> seen;
  std::vector<QMessageBox::Icon> icons;
  std::vector<bool> windowUp;
  const auto see = [&](QMessageBox& box) {
    seen.push_back(look(box));
    icons.push_back(box.icon());
    windowUp.push_back(form.isVisible());
  };
  // The answers are taken in order: the first box presses the open-folder button, the warning gets
  // OK, and the box shown again gets OK.
  BoxAnswer answers({[&](QMessageBox& box) {
                       see(box);
                       for (QAbstractButton* b : box.buttons()) {
                         if (b->text() == kOpenFolder) return b->click();
                       }
                       box.reject();
                     },
                     [&](QMessageBox& box) {
                       see(box);
                       box.button(QMessageBox::Ok)->click();
                     },
                     [&](QMessageBox& box) {
                       see(box);
                       box.button(QMessageBox::Ok)->click();
                     }});
  EXPECT_EQ(form.Form_Load(), Form1::Startup::kEnded);
  EXPECT_EQ(form.exitCode(), 0);
  // The later checks index seen[1] and seen[2], so all three boxes must have come.
  ASSERT_TRUE(answers.answered()) << seen.size() << " boxes";

  EXPECT_EQ(seen[1].text, QStringLiteral("フォルダーを開けませんでした。\n") + scratch_.path());
  EXPECT_EQ(icons[1], QMessageBox::Warning);
  EXPECT_EQ(seen[2].text, seen[0].text);
  EXPECT_EQ(seen[2].informative, seen[0].informative);
  EXPECT_TRUE(seen[2].informativeSelectable);
  // The box that comes back offers OK alone, because the open-folder button has already failed.
  EXPECT_EQ(seen[2].buttons, QStringList{QStringLiteral("OK")});
  EXPECT_EQ(windowUp, (std::vector<bool>{true, true, true}));
}

TEST_F(MissingDataBoxTest, ShowsAPathWithMarkupCharactersAsItIs) {
  // The folder name is made of markup characters. Because look renders the label as HTML, the path
  // reads back literally only if the box keeps those characters from being taken as markup.
  const fs::path odd = scratch() / "<b>&amp;";
  fs::create_directory(odd);
  SeenBox seen;
  BoxAnswer answer([&](QMessageBox& box) {
    seen = look(box);
    box.reject();
  });
  // Called without an owner window, so only the box itself is checked.
  ShowMissingDataIn(nullptr, QStringLiteral("message"), odd);
  ASSERT_TRUE(answer.answered());
  EXPECT_TRUE(seen.informative.contains(QString::fromStdString(odd.string())))
      << seen.informative.toStdString();
}

}  // namespace
}  // namespace quelbin

#include "data_dir_test.moc"
