// The controller fixture: private folders per test, scripted dialogs and clipboard, event-loop helpers.
#include "tests/app/ControllerFixture.h"

#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/TestSignals.h"

namespace nimbral::test {

// Builds the surroundings of the controller tests: environment variables that point below a
// temporary root, and controllers whose dialogs, clipboard and update fetch are lambdas.
// PrivateFolders notes each old value before it sets the new one and puts them back on
// destruction. SetUp makes the folders, start() the window and then the controller, and TearDown
// takes the controller down first. The waiting helpers run the Qt event loop by hand, so that
// posted events are handled while a test waits.
PrivateFolders::PrivateFolders(const std::filesystem::path& root) {
  const auto runtime = root / "runtime";
  std::filesystem::create_directories(root / "data");
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(root / "home");
  ::chmod(runtime.c_str(), 0700);
  set("XDG_DATA_HOME", root / "data");
  set("XDG_RUNTIME_DIR", runtime);
  set("HOME", root / "home");
  set("NIMBRAL_REDUCE_MOTION", {});
}

PrivateFolders::~PrivateFolders() {
  for (const auto& [name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
}

// An empty value removes the variable.
void PrivateFolders::set(const char* name, const std::filesystem::path& value) {
  // getenv returns a pointer into the environment, so the text is copied before the variable is
  // changed; a variable that was not set is kept as nullopt and unset again later.
  const char* old = std::getenv(name);
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  if (value.empty()) unsetenv(name);
  else setenv(name, value.c_str(), 1);
}

std::unique_ptr<AppController> startControllerOn(ui::MainWindow& app) {
  DesktopHooks hooks;
  hooks.openAudioDialog = [](const std::string&) { return std::optional<std::string>(); };
  hooks.saveDialog = [](const std::string&, int, const std::string&) { return std::optional<std::string>(); };
  hooks.writeClipboard = [](const QString&) { return true; };
  hooks.updateFetch = [] { return HttpResponse{}; };
  // The shared pointer has no owner behind it and never deletes the window, so app must outlive
  // the controller.
  auto controller =
      std::make_unique<AppController>(std::shared_ptr<ui::MainWindow>(std::shared_ptr<void>(), &app), nullptr, hooks);
  controller->initialize();
  app.setIntroOverlay(0);
  app.setIntroPhase(false);
  return controller;
}

void ControllerTest::SetUp() { folders.emplace(temp.path()); }

void ControllerTest::TearDown() {
  controller.reset();
  window.reset();
  // Late posted events of the destroyed controller must find its token dead and do nothing.
  QCoreApplication::processEvents();
}

AppController& ControllerTest::start() {
  window = std::make_shared<ui::MainWindow>();
  DesktopHooks hooks;
  hooks.openAudioDialog = [this](const std::string&) { return nextOpenDialogAnswer; };
  hooks.saveDialog = [](const std::string&, int, const std::string&) { return std::optional<std::string>(); };
  hooks.writeClipboard = [this](const QString& text) {
    if (!clipboardWorks) return false;
    clipboard.push_back(text);
    return true;
  };
  hooks.updateFetch = [] { return HttpResponse{}; };
  // Copied here, so a test has to set loadSource before start(); the lambdas above read their
  // fields at each call, and those can change later.
  hooks.loadSource = loadSource;
  controller = std::make_unique<AppController>(window, nullptr, hooks);
  controller->initialize();
  return *controller;
}

// pred is asked before the clock, so one that holds already passes even with no time left.
bool ControllerTest::waitFor(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void ControllerTest::pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Returns at once if no load is marked as running yet.
bool ControllerTest::waitForLoad(int timeoutMs) {
  return waitFor([this] { return !window->inputLoading(); }, timeoutMs);
}

std::string ControllerTest::writeTone(const std::string& name, float seconds, int sampleRate) const {
  const std::string path = temp.file(name);
  const auto tone = sine(440.0f, seconds, sampleRate, 0.5f);
  EXPECT_TRUE(writeAudioFile(path, {tone}, sampleRate, 16));
  return path;
}

}  // namespace nimbral::test
