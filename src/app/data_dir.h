// Where the window keeps its data files, and what it tells a user who started
// it from the menu when they are missing. From a shell the window reads the
// working directory, as it always has. The menu entry starts it in the home
// folder, a poor place for ken_all.csv, so the entry passes kDesktopArgument
// and the window then uses a folder of its own under the user's data home.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <filesystem>

class QWidget;

namespace quelbin {

// The argument that the desktop entry passes.
inline const QString kDesktopArgument = QStringLiteral("--desktop");

// $XDG_DATA_HOME/quelbin, or $HOME/.local/share/quelbin when XDG_DATA_HOME is
// unset, empty or relative (the base directory rules ignore a relative one).
// Empty when neither gives an absolute path.
std::filesystem::path DesktopDataDir(const QProcessEnvironment& env);

struct DataDirChoice {
  std::filesystem::path dir;  // "." when started from a shell
  bool desktop = false;       // the per-user folder of the menu entry
  QString error;              // why that folder cannot be used, or empty
};

// Picks the data directory from the program's arguments (argv[0] included)
// and creates the per-user folder when it is absent.
DataDirChoice ChooseDataDir(const QStringList& arguments, const QProcessEnvironment& env);

// The missing-data box for the per-user folder: `message` word for word, the
// folder's path below it, and a button that opens the folder in the file
// manager. When the folder cannot be opened, a box says so with its path and
// the missing-data box comes back without the button. Returns when the box is
// dismissed. `hint`, the line above the path, says what to put there
// (ken_all.csv when empty).
void ShowMissingDataIn(QWidget* parent, const QString& message, const std::filesystem::path& folder,
                       const QString& hint = {});

}  // namespace quelbin
