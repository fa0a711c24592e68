// Importing a sound: checks on the UI thread, decoding into the engine on a worker, accept or refuse.
#include <cmath>
#include <filesystem>

#include "app/controller/AppController.h"
#include "app/controller/SourceDisplay.h"
#include "app/controller/LoadWorkers.h"
#include "audio/CropTempFiles.h"
#include "core/ThreadSignalStack.h"

namespace nimbral {

namespace {
constexpr std::uintmax_t kMaxInputBytes = 524288000;
constexpr float kMinInputSeconds = 1.0f;
constexpr float kMaxInputSeconds = 1800.0f;
constexpr int kWaveformPeaks = 80;
QString cannotAccessFile() { return QStringLiteral("Could not access this file. Check permissions and try again."); }

// The status line is one line: a control character in a file's name (a line break is allowed in one)
// shows as a replacement sign instead of breaking it.
QString oneLine(QString text) {
  for (QChar& c : text)
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = QChar::ReplacementCharacter;
  return text;
}
}  // namespace

void AppController::stopInputPreview() {
  inputPlayer.stop();
  inputTransportTimer.stop();
  root->setInputPreviewPlaying(false);
  root->setInputPosition(-1.0f);
  root->setInputPositionText(QStringLiteral("0:00"));
  root->setStatusMessage(QString());
}

void AppController::invalidatePreparedSource(bool forgetPath) {
  std::lock_guard lock(sourceCacheMutex);
  preparedSource.region.reset();
  preparedSource.filter = SourceFilter{};
  preparedSource.valid = false;
  if (forgetPath) preparedSource.path.clear();
}

void AppController::loadAudioFile(const std::string& path) {
  if (generating.load()) {
    showToast(QStringLiteral("Please wait for the current generation to finish."), 3);
    return;
  }
  // The module test holds the engine until it reports.
  if (selfTestRunning.load()) {
    showToast(QStringLiteral("Please wait for the module test to finish."), 3);
    return;
  }
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    root->setStatusMessage(cannotAccessFile());
    return;
  }
  if (size > kMaxInputBytes) {
    root->setStatusMessage(QStringLiteral("File is too large (%1 MB). Please use an audio file under 500 MB.")
                               .arg(static_cast<qulonglong>(size / 1048576)));
    return;
  }
  const std::filesystem::path fsPath(path);
  const std::string folder = fsPath.parent_path().string();
  if (!folder.empty()) reportSettingsSave(settings.setLastInputDir(folder));

  stopInputPreview();
  resetSelection();
  resetFilter();
  invalidatePreparedSource(true);
  removeStaleCropFiles();

  root->setInputLoaded(false);
  root->setInputLoading(true);
  root->setInputFileName(toQ(fsPath.filename().string()));
  loadStartTime = std::chrono::steady_clock::now();
  root->setLoadingElapsed(0.0f);
  startTimer(loadingClockTimer, 42, false);

  ++loadSerial;
  if (loadThread.joinable() && !loadDone->load()) {
    // The running load is not waited for: a file on a slow or stalled disk must not freeze the
    // window. Its result is dropped, and this file is read as soon as it has ended.
    queuedLoadPath = path;
    return;
  }
  queuedLoadPath.reset();
  if (loadThread.joinable()) loadThread.join();  // it has ended: no wait
  startLoadWorker(path, loadSerial.load());
}

void AppController::startLoadWorker(const std::string& path, int serial) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  loadDone = done;
  auto running = std::make_unique<RunningLoad>();
  // The worker touches no member of the controller: a closed controller leaves a load that has not
  // ended to finish on its own, with its own share of the engine.
  loadThread = threadWithSignalStack([this, path, serial, done, running = std::move(running), engine = engineShare,
                            load = desktopHooks.loadSource, token = WeakAliveToken(aliveToken)]() mutable {
    // Locals end in reverse order: the engine share is let go before the worker stops counting.
    const std::unique_ptr<RunningLoad> counted = std::move(running);
    const std::shared_ptr<NimbralEngine> held = std::move(engine);
    const int code = load ? load(held.get(), path) : engineLoadSource(held.get(), path.c_str());
    float duration = 0.0f;
    std::vector<float> peaks;
    std::string refusalReason;
    int refusalCause = kEngineRefusalContents;
    if (code == kEngineSourceTooLong) {
      duration = engineGetRefusedSourceDuration(held.get());
    } else if (code < 0) {
      refusalReason = engineGetRefusedSourceReason(held.get());
      if (code == kEngineSourceUnreadable) refusalCause = engineGetRefusedSourceCause(held.get());
    } else {
      duration = engineGetSourceDuration(held.get());
      peaks.assign(kWaveformPeaks, 0.0f);
      engineGetSourcePeaks(held.get(), peaks.data(), kWaveformPeaks);
    }
    done->store(true);
    postToUi(token, [this, path, serial, code, duration, done, peaks = std::move(peaks),
                     refusalReason = std::move(refusalReason), refusalCause]() mutable {
      deliverInputLoaded({path, serial, code, duration, std::move(peaks), std::move(refusalReason), refusalCause},
                         done);
    });
  });
}

void AppController::deliverInputLoaded(LoadResult result, const std::shared_ptr<std::atomic<bool>>& job) {
  {
    // Whichever load this was, the engine now holds its file (or, after a failure, one not known here).
    std::lock_guard lock(sourceCacheMutex);
    engineSourcePath = result.code < 0 ? std::string() : result.path;
  }
  if (job == loadDone) {
    if (loadThread.joinable()) loadThread.join();  // it has posted this: it is ending
    if (queuedLoadPath) {
      const std::string next = std::move(*queuedLoadPath);
      queuedLoadPath.reset();
      startLoadWorker(next, loadSerial.load());
      return;
    }
  }
  if (result.serial != loadSerial.load()) return;
  const std::string& path = result.path;
  const int code = result.code;
  const float duration = result.duration;
  std::vector<float>& peaks = result.peaks;
  loadingClockTimer.stop();
  root->setInputLoading(false);

  QString refusal;
  if (code == kEngineSourceUnreadable && result.refusalCause == kEngineRefusalAccess) {
    // Its size could be read, but not the file itself: the same words as when not even the size can be.
    refusal = cannotAccessFile();
  } else if (code < 0 && code != kEngineSourceTooLong) {
    refusal = QStringLiteral("Failed to load audio file");
    // A refused file says why (gone, no reader for its extension, no samples, its channel count, sample
    // format or rate), so the person knows what to change.
    if (!result.refusalReason.empty()) refusal += QStringLiteral(": %1.").arg(oneLine(toQ(result.refusalReason)));
  } else if (code >= 0 && !(duration >= kMinInputSeconds)) {
    refusal = QStringLiteral("Audio file is too short (minimum 1 second). Please use a longer file.");
  } else if (code == kEngineSourceTooLong || duration > kMaxInputSeconds) {
    refusal = QStringLiteral("Audio is too long (%1 min). Maximum input length is 30 minutes.")
                  .arg(static_cast<int>(duration / 60.0f));
  }
  if (code < 0 && !inputPath.empty()) {
    // A refused file does not empty the input: the engine keeps its previous source after any failed load,
    // so the input loaded before still renders, and dropping it would lose a good input to a bad file.
    root->setInputLoaded(true);
    root->setInputFileName(toQ(inputFileName));
    refreshSelectionDisplay();
    root->setStatusMessage(refusal);
    return;
  }
  if (!refusal.isEmpty()) {
    inputPath.clear();
    inputFileName.clear();
    inputDuration = 0.0f;
    inputPeaks.clear();
    root->setInputLoaded(false);
    root->setInputFileName(QString());
    root->setStatusMessage(refusal);
    return;
  }

  inputPath = path;
  inputFileName = std::filesystem::path(path).filename().string();
  inputDuration = duration;
  inputPeaks = std::move(peaks);
  resetSelection();
  resetFilter();
  root->setInputLoaded(true);
  root->setInputFileName(toQ(inputFileName));
  root->setInputDurationText(toQ(formatTruncatedMinSec(duration)));
  root->setInputWaveform(std::make_shared<ui::FloatListModel>(inputPeaks));
  root->setInputWaveProgress(0.0f);
  startSpring("input-wave-progress", 0.0f, 1.0f, 0.45f, 0.65f, [this](float v) { root->setInputWaveProgress(v); });
  startSpringTimer();
}

}  // namespace nimbral
