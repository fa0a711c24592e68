// Importing a sound: checks on the UI thread, decoding into the engine on a worker, accept or refuse.
#include <cmath>
#include <filesystem>

#include "app/controller/AppController.h"
#include "app/controller/SourceDisplay.h"
#include "audio/CropTempFiles.h"

namespace nimbral {

namespace {
constexpr std::uintmax_t kMaxInputBytes = 524288000;
constexpr float kMinInputSeconds = 1.0f;
constexpr float kMaxInputSeconds = 1800.0f;
constexpr int kWaveformPeaks = 80;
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
    root->setStatusMessage(QStringLiteral("Could not access this file. Check permissions and try again."));
    return;
  }
  if (size > kMaxInputBytes) {
    root->setStatusMessage(QStringLiteral("File is too large (%1 MB). Please use an audio file under 500 MB.")
                               .arg(static_cast<qulonglong>(size / 1048576)));
    return;
  }
  const std::filesystem::path fsPath(path);
  const std::string folder = fsPath.parent_path().string();
  if (!folder.empty()) settings.setLastInputDir(folder);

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
  if (loadThread.joinable()) loadThread.join();
  const int serial = loadSerial.load();
  loadThread = std::thread([this, path, serial, token = WeakAliveToken(aliveToken)] {
    const int code = engineLoadSource(engine, path.c_str());
    {
      std::lock_guard lock(sourceCacheMutex);
      engineSourcePath = code < 0 ? std::string() : path;
    }
    float duration = 0.0f;
    std::vector<float> peaks;
    if (code >= 0) {
      duration = engineGetSourceDuration(engine);
      peaks.assign(kWaveformPeaks, 0.0f);
      engineGetSourcePeaks(engine, peaks.data(), kWaveformPeaks);
    }
    postToUi(token, [this, path, serial, code, duration, peaks = std::move(peaks)]() mutable {
      deliverInputLoaded(path, serial, code, duration, std::move(peaks));
    });
  });
}

void AppController::deliverInputLoaded(const std::string& path, int serial, int code, float duration,
                                       std::vector<float> peaks) {
  if (serial != loadSerial.load()) return;
  loadingClockTimer.stop();
  root->setInputLoading(false);

  QString refusal;
  if (code < 0) {
    refusal = QStringLiteral("Failed to load audio file");
  } else if (!(duration >= kMinInputSeconds)) {
    refusal = QStringLiteral("Audio file is too short (minimum 1 second). Please use a longer file.");
  } else if (duration > kMaxInputSeconds) {
    refusal = QStringLiteral("Audio is too long (%1 min). Maximum input length is 30 minutes.")
                  .arg(static_cast<int>(duration / 60.0f));
  }
  if (code < 0 && !inputPath.empty()) {
    // The engine keeps the previous source after a failed decode, so the previous input stays usable.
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
