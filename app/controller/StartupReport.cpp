// A Qt message handler for the start-up and the report of a start-up that cannot go on.
#include "app/controller/StartupReport.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "services/DiagLog.h"

namespace nimbral {

namespace {

constexpr std::size_t kKeptMessages = 12;

struct StartupWatch {
  std::mutex mutex;
  bool active = false;
  QtMessageHandler previous = nullptr;
  std::deque<std::string> kept;
};

StartupWatch& watch() {
  static StartupWatch state;
  return state;
}

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Qt's own words name the failing piece; this sentence says what it means for the user.
std::string reasonForFatal(const std::string& message) {
  if (std::string reason = missingDisplayReason(); !reason.empty()) return reason;
  if (message.find("platform plugin") != std::string::npos) return "no usable Qt platform plugin could be started";
  return "Qt stopped with a fatal error";
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  StartupWatch& state = watch();
  const std::string line = qFormatLogMessage(type, context, message).toStdString();
  QtMessageHandler previous = nullptr;
  {
    std::lock_guard lock(state.mutex);
    previous = state.previous;
    state.kept.push_back(line);
    if (state.kept.size() > kKeptMessages) state.kept.pop_front();
  }
  if (type != QtFatalMsg) {
    if (previous != nullptr) {
      previous(type, context, message);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  reportStartupFailure(reasonForFatal(line));
  // Qt is half set up: leave without running destructors or exit handlers.
  std::_Exit(1);
}

void writeLogPathLine() {
  const std::filesystem::path log = diagLogPath();
  if (!log.empty()) writeToStartingStream("The log is " + log.string() + "\n");
}

}  // namespace

std::string missingDisplayReason() {
  if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) return {};
  return "there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

void reportStartupProblem(const std::string& text) {
  std::fprintf(stderr, "%s", text.c_str());
  std::fflush(stderr);
  std::lock_guard lock(watch().mutex);
  writeToStartingStream(text);
  writeLogPathLine();
}

void beginStartupWatch() {
  StartupWatch& state = watch();
  std::lock_guard lock(state.mutex);
  if (state.active) return;
  state.active = true;
  state.kept.clear();
  state.previous = qInstallMessageHandler(&onQtMessage);
}

void endStartupWatch() {
  StartupWatch& state = watch();
  std::lock_guard lock(state.mutex);
  if (state.active) qInstallMessageHandler(state.previous);
  state.active = false;
  state.kept.clear();
  releaseStartingStream();
}

void reportStartupFailure(const std::string& reason) {
  const std::string summary = "Nimbral could not start: " + reason + ".\n";
  std::fprintf(stderr, "%s", summary.c_str());
  {
    // Standard error already holds Qt's messages; the starting stream gets them only now.
    std::lock_guard lock(watch().mutex);
    for (const std::string& line : watch().kept) writeToStartingStream(line + "\n");
    writeToStartingStream(summary);
    writeLogPathLine();
  }
  std::fflush(nullptr);
}

}  // namespace nimbral
