// A controller started on the real window facade, with its own data, runtime and home folders.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/controller/AppController.h"
#include "tests/app/PatientWaits.h"
#include "tests/support/PrivateTempDir.h"
#include "tests/support/TempDir.h"
#include "ui/shell/MainWindow.h"

namespace nimbral::test {

// Points the data, runtime and home folders of the program at new folders below root while it lives, then
// gives the environment back as it was: nothing later in the process (another test, a program a test
// starts) reaches for a home folder that is gone, and makes it again.
class PrivateFolders {
 public:
  explicit PrivateFolders(const std::filesystem::path& root);
  ~PrivateFolders();
  PrivateFolders(const PrivateFolders&) = delete;
  PrivateFolders& operator=(const PrivateFolders&) = delete;

 private:
  void set(const char* name, const std::filesystem::path& value);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A started controller on a window fixture's own facade, which it only borrows: dialogs that answer
// nothing, a clipboard that works, no update host, and the intro ended as its timers would end it.
std::unique_ptr<AppController> startControllerOn(ui::MainWindow& app);

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds and starts the controller; the dialog answers and clipboard come from the fields below.
  AppController& start();
  // Runs the event loop until pred holds or the time is up; returns pred's last answer.
  static bool waitFor(const std::function<bool()>& pred, int timeoutMs = kPatientWaitMs);
  static void pump(int ms);
  // Waits for the running load to finish (input-loading false again).
  bool waitForLoad(int timeoutMs = kPatientWaitMs);
  // A WAV of a 440 Hz tone of the given length in the test folder.
  std::string writeTone(const std::string& name, float seconds, int sampleRate = 8000) const;
  std::filesystem::path dataFolder() const { return foldersRoot / "data" / "Nimbral"; }
  // Moves the data, runtime and home folders into a PrivateTempDir before start(): there the stores follow
  // links as they do in a home folder. The fixture keeps the folder until the controller is gone, which
  // cleans its runtime folder as it closes. Its path is empty where no such folder can be had.
  const PrivateTempDir& useFoldersInPrivateDir() {
    privateRoot.emplace();
    if (privateRoot->path().empty()) return *privateRoot;
    foldersRoot = privateRoot->path();
    folders.reset();  // gives the environment back before it is pointed below the new root
    folders.emplace(foldersRoot);
    return *privateRoot;
  }

  TempDir temp;
  std::optional<PrivateTempDir> privateRoot;
  std::filesystem::path foldersRoot = temp.path();
  std::optional<PrivateFolders> folders;
  std::shared_ptr<ui::MainWindow> window;
  std::unique_ptr<AppController> controller;
  std::optional<std::string> nextOpenDialogAnswer;
  // The reader of imported files; empty for the engine's own.
  std::function<int(NimbralEngine*, const std::string&)> loadSource;
  std::vector<QString> clipboard;
  bool clipboardWorks = true;
};

}  // namespace nimbral::test
