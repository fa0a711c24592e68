// The real program started as a user starts it, its standard error a pipe as from a desktop menu or a
// wrapper: what reaches that pipe when it cannot start, and when it starts without its fonts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace nimbral::test {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  std::string startingStream;  // everything written to the standard error it was started with
  bool exited = false;         // ended by itself before that stream closed...
  int exitStatus = -1;         // ...with this status
  bool killedBySignal = false;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct StartedProgram {
  pid_t pid = -1;
  int startingStream = -1;  // the read end of its standard error
};

// Starts program with the environment changed as given (an empty optional removes the variable), its
// standard error a pipe.
StartedProgram startProgram(const fs::path& program, const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!changes.contains(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : changes)
    if (value) entries.push_back(name + "=" + *value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << path << ": " << std::strerror(spawned);
    ::close(pipeFds[0]);
    return {};
  }
  return {pid, pipeFds[0]};
}

// Reads the started program's standard error until the program closes it, then ends the program if it
// still runs.
ProgramRun finishProgram(const StartedProgram& started) {
  ProgramRun run;
  if (started.pid < 0) return run;
  const pid_t pid = started.pid;
  const int stream = started.startingStream;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd reader{stream, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&reader, 1, static_cast<int>(left.count())) <= 0) {
      ADD_FAILURE() << "the starting stream stayed open";
      break;
    }
    const ssize_t n = ::read(stream, buffer, sizeof buffer);
    if (n <= 0) break;
    run.startingStream.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(stream);

  int status = 0;
  // A program that ends right away has closed its standard error only just before.
  for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(10'000);
  if (::kill(pid, 0) == 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return run;
  }
  run.exited = WIFEXITED(status);
  run.exitStatus = run.exited ? WEXITSTATUS(status) : -1;
  run.killedBySignal = WIFSIGNALED(status);
  return run;
}

ProgramRun runProgram(const fs::path& program, const std::map<std::string, std::optional<std::string>>& changes) {
  return finishProgram(startProgram(program, changes));
}

class ProgramStart : public testing::Test {
protected:
  ProgramStart() {
    fs::create_directories(runtime.path());
    fs::permissions(runtime.path(), fs::perms::owner_all);
  }

  // Writes a module folder whose plugin does not exist, as a half-removed Qt package leaves it.
  fs::path brokenQmlModules() {
    const fs::path root = temp.path() / "qml";
    for (const char* module : {"Qt5Compat/GraphicalEffects", "QtQuick/Layouts"}) {
      fs::create_directories(root / module);
      std::string uri = module;
      std::replace(uri.begin(), uri.end(), '/', '.');
      std::ofstream(root / module / "qmldir") << "module " << uri << "\nplugin nosuchplugin\n";
    }
    return root;
  }

  fs::path logFile() const { return data.path() / "Nimbral" / "nimbral.log"; }

  std::map<std::string, std::optional<std::string>> environment() const {
    return {{"XDG_DATA_HOME", data.path().string()}, {"XDG_RUNTIME_DIR", runtime.path().string()},
            {"SDL_AUDIODRIVER", "dummy"},            {"QT_QPA_PLATFORM", "offscreen"},
            {"DISPLAY", std::nullopt},               {"WAYLAND_DISPLAY", std::nullopt},
            {"QML_IMPORT_PATH", std::nullopt},       {"QML2_IMPORT_PATH", std::nullopt}};
  }

  TempDir data;
  TempDir runtime;
  TempDir temp;
};

TEST_F(ProgramStart, AProgramThatCannotStartSaysWhyOnItsStartingStreamAndInTheLog) {
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> changes;
    const char* reason;
    const char* qtSays;  // null: Qt is never started, so it says nothing
  };
  const char* noDisplay =
      "Nimbral could not start: there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).";
  const Case cases[] = {
      {"no display", {{"QT_QPA_PLATFORM", std::nullopt}}, noDisplay, nullptr},
      {"display variables set but empty", {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
       noDisplay, nullptr},
      {"unknown platform plugin", {{"QT_QPA_PLATFORM", "nosuchplatform"}},
       "Nimbral could not start: no usable Qt platform plugin could be started.",
       "Could not find the Qt platform plugin \"nosuchplatform\""},
      {"broken QML module", {{"QML_IMPORT_PATH", brokenQmlModules().string()}},
       "Nimbral could not start: its window could not be loaded (see the QML messages above).",
       "QQmlApplicationEngine failed to load component"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data.path() / "Nimbral");
    auto env = environment();
    for (const auto& [name, value] : c.changes) env[name] = value;
    const ProgramRun run = runProgram(NIMBRAL_PROGRAM_PATH, env);

    EXPECT_TRUE(run.exited) << "killed by a signal: " << run.killedBySignal;
    EXPECT_EQ(run.exitStatus, 1);
    const std::string& seen = run.startingStream;
    EXPECT_NE(seen.find(std::string(c.reason) + "\nThe log is " + logFile().string() + "\n"), std::string::npos)
        << seen;
    const std::string log = readFile(logFile());
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(log.find("[Nimbral:Crash]"), std::string::npos) << log;
    if (c.qtSays != nullptr) {
      EXPECT_NE(seen.find(c.qtSays), std::string::npos) << seen;
      EXPECT_NE(log.find(c.qtSays), std::string::npos) << log;
    } else {
      // The reason is all there is: no advice to reinstall, nothing from Qt's platform start.
      EXPECT_EQ(seen, std::string(c.reason) + "\nThe log is " + logFile().string() + "\n");
      EXPECT_EQ(log.find("Reinstalling the application"), std::string::npos) << log;
      EXPECT_EQ(log.find("qt.qpa"), std::string::npos) << log;
    }
  }
}

TEST_F(ProgramStart, MissingFontsAreShownOnTheStartingStreamWhichClosesOnceTheWindowIsUp) {
  // A copy of the program in a folder without its fonts.
  const fs::path program = temp.path() / "nimbral";
  fs::copy_file(NIMBRAL_PROGRAM_PATH, program);
  const ProgramRun run = runProgram(program, environment());

  EXPECT_FALSE(run.exited) << "exit status " << run.exitStatus << "\n" << run.startingStream;
  const std::string expected = "Font registration failed for " + (temp.path() / "fonts" / "Inter-Light.ttf").string() +
                               ": file not found\n";
  EXPECT_EQ(run.startingStream.find(expected), 0u) << run.startingStream;
  std::istringstream lines(run.startingStream);
  int failures = 0;
  std::string line, last;
  while (std::getline(lines, line)) {
    if (line.starts_with("Font registration failed for ")) ++failures;
    last = line;
  }
  EXPECT_EQ(failures, 10);
  EXPECT_EQ(last, "The log is " + logFile().string());
  EXPECT_NE(readFile(logFile()).find(expected), std::string::npos);
}

// A quit signal that comes while the program is starting, here while a presets file with a large value
// of another version is waiting to be read, ends it as a quit signal does later: by itself, with status
// 0. The file is read at most once on the way.
TEST_F(ProgramStart, AQuitSignalDuringTheStartEndsTheProgram) {
  fs::create_directories(data.path() / "Nimbral");
  std::ofstream(data.path() / "Nimbral" / "custom-presets-native.json")
      << R"({"legacy_migrated": true, "notes": ")" << std::string(8 << 20, 'x') << R"(", "presets": [], "version": 2})";
  const StartedProgram started = startProgram(NIMBRAL_PROGRAM_PATH, environment());
  ASSERT_GE(started.pid, 0);
  // Its quit handlers are in place once it has written its banner.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (readFile(logFile()).find("Nimbral Engine v") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    ::usleep(2'000);
  ::kill(started.pid, SIGTERM);
  const ProgramRun run = finishProgram(started);

  EXPECT_TRUE(run.exited) << "killed by a signal: " << run.killedBySignal;
  EXPECT_EQ(run.exitStatus, 0);
  const std::string log = readFile(logFile());
  EXPECT_NE(log.find("[Nimbral] SIGTERM received: closing"), std::string::npos) << log;
  const std::string setAside = "\"notes\" set aside";
  const auto first = log.find(setAside);
  EXPECT_TRUE(first == std::string::npos || log.find(setAside, first + 1) == std::string::npos) << log;
  EXPECT_EQ(log.find("[Nimbral:Crash]"), std::string::npos) << log;
}

}  // namespace
}  // namespace nimbral::test
