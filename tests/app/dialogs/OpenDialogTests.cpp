// The real open dialog, shown offscreen in a widgets application (the controller tests' own entry makes
// none, and without one the dialogs answer "cancelled"): where it starts, and what its file name field
// holds when it opens, for a home folder with and without a Music folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/controller/FileDialogs.h"
#include "tests/audio/ScopedEnv.h"
#include "tests/support/PrivateCacheDir.h"
#include "tests/support/QtRuntimeDir.h"
#include "tests/support/TempDir.h"

namespace nimbral::test {
namespace {

struct OpenedDialog {
  bool shown = false;
  QString folder;    // the folder its list shows
  QString typedName; // its file name field
};

// Opens the open dialog from startFolder, reads it as it shows, and cancels it.
OpenedDialog openAndCancel(const std::string& startFolder) {
  OpenedDialog seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    seen.shown = true;
    seen.folder = dialog->directory().absolutePath();
    if (const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) seen.typedName = name->text();
    dialog->reject();
  });
  poll.start(20);
  // Never left waiting on a dialog that did not show.
  QTimer::singleShot(30000, &poll, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  EXPECT_EQ(showOpenAudioDialog(startFolder), std::nullopt) << "cancelled";
  return seen;
}

TEST(OpenAudioDialog, StartsInTheMusicFolderOrTheHomeFolderWithNothingTyped) {
  TempDir temp;
  const std::filesystem::path home = temp.path() / "home";
  std::filesystem::create_directories(home);
  const std::filesystem::path lastInput = temp.path() / "sounds";
  std::filesystem::create_directories(lastInput);
  ScopedEnv homeVariable("HOME", home.string());
  // No user-dirs.dirs: the Music folder is the home folder's "Music".
  ScopedEnv configVariable("XDG_CONFIG_HOME", (home / ".config").string());

  struct Case {
    const char* what;
    bool musicExists;
    std::string startFolder;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"no Music folder", false, "", home},
      {"a last input folder that is gone, and no Music folder", false, (temp.path() / "gone").string(), home},
      {"a Music folder", true, "", home / "Music"},
      {"the last input folder", true, lastInput.string(), lastInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.musicExists) std::filesystem::create_directories(home / "Music");
    const OpenedDialog seen = openAndCancel(c.startFolder);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.folder.toStdString(), QDir(QString::fromStdString(c.expected.string())).absolutePath().toStdString());
    EXPECT_EQ(seen.typedName.toStdString(), "") << "nothing typed in the file name field";
  }
}

}  // namespace
}  // namespace nimbral::test

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  nimbral::test::QtRuntimeDir runtimeDir;
  nimbral::test::PrivateCacheDir cacheDir;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
