// Result file names and folder, the disk-space check and the save worker with its two posted answers.
#include "app/controller/ResultFiles.h"

#include <atomic>
#include <chrono>

#include "app/controller/AppController.h"
#include "core/DigitRun.h"
#include "core/PendingFileName.h"
#include "core/ThreadSignalStack.h"
#include "services/SafeFile.h"
#include "services/UserFolder.h"
#include "services/WriteProblem.h"

namespace nimbral {

namespace {
// Names result files, checks for disk space and writes each result on a worker thread.
// startResultSave publishes a SaveProgress that the worker finishes, then the worker posts
// deliverSaveFailed when the write failed and deliverSaveDone in either case. The save and the
// output buffer's release are coupled: releasePrimaryLayer leaves the buffer alone while
// currentSave is unfinished and sets outputReleasePending, which deliverSaveDone picks up later.
// File names are recognised strictly by shape, with digit runs between a fixed prefix and suffix.
std::atomic<int> resultNameCounter{0};
constexpr std::uintmax_t kDiskMargin = 52428800;
}  // namespace

std::filesystem::path outputFolder() {
  const std::filesystem::path folder = perUserFolder() / "Output";
  ensureFolder(folder);
  return folder;
}

std::string resultFileName(std::int64_t milliseconds, int counter) {
  return "nimbral_" + std::to_string(milliseconds) + "_" + std::to_string(counter) + ".wav";
}

bool isResultFileName(const std::string& name) {
  static const std::string prefix = "nimbral_";
  static const std::string suffix = ".wav";
  // The name must be longer than prefix and suffix together, so the two cannot overlap and
  // something stands between them: "nimbral_.wav" is refused.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::size_t end = name.size() - suffix.size();
  // The search starts behind the prefix's own underscore. In "nimbral_1700_3.wav" it finds
  // position 12, so the digit runs checked are 8 to 12 and 13 to 14.
  const std::size_t underscore = name.find('_', prefix.size());
  return underscore != std::string::npos && underscore < end && isDigitRun(name, prefix.size(), underscore) &&
         isDigitRun(name, underscore + 1, end);
}

bool isPendingResultFileName(const std::string& name) {
  if (const auto parts = parsePendingFileName(name)) return isResultFileName(parts->targetName);
  // The form that earlier versions gave the temporary file: ".<result name>.part<n>.tmp".
  static const std::string marker = ".wav.part";
  static const std::string suffix = ".tmp";
  if (name.size() < 2 || name[0] != '.' || name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::size_t at = name.rfind(marker);
  if (at == std::string::npos) return false;
  const std::size_t counterStart = at + marker.size();
  const std::size_t counterEnd = name.size() - suffix.size();
  // The writer numbers a second pending file of the same result: ".part2.tmp".
  if (counterEnd > counterStart && !isDigitRun(name, counterStart, counterEnd)) return false;
  // Drops the leading dot and keeps the marker's ".wav". For ".nimbral_5_0.wav.part2.tmp" the
  // marker is at 12, so 15 characters from position 1 give "nimbral_5_0.wav".
  return isResultFileName(name.substr(1, at + 4 - 1));
}

std::string resultOutputPath() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  // The counter keeps two paths apart when both are made within the same millisecond.
  return (outputFolder() / resultFileName(ms, resultNameCounter.fetch_add(1))).string();
}

std::uintmax_t resultFileBytes(float seconds, int sampleRate, int channels) {
  // Three bytes per sample and channel, plus the 44-byte WAV header: 10 s of stereo at 44100 Hz
  // gives 2646000 + 44 bytes. A zero or negative length counts as the header alone.
  const float bytes = static_cast<float>(sampleRate) * seconds * (static_cast<float>(channels) * 3.0f);
  return bytes > 0.0f ? static_cast<std::uintmax_t>(static_cast<std::int64_t>(bytes)) + 44 : 44;
}

QString saveFailureText(const std::filesystem::path& folder, int error) {
  if (error == 0) return QStringLiteral("Failed to save audio file. Check available disk space.");
  return QStringLiteral("Failed to save audio file: ") + toQ(describeWriteError(error, folder));
}

PendingWriteJournal pendingExportJournal() { return PendingWriteJournal(perUserFolder() / "pending-exports"); }

bool hasDiskSpaceFor(const std::string& outputPath, float seconds, int sampleRate, int channels) {
  const std::uintmax_t needed = resultFileBytes(seconds, sampleRate, channels);
  std::error_code error;
  const std::filesystem::space_info space =
      std::filesystem::space(std::filesystem::path(outputPath).parent_path(), error);
  if (error) return true;
  return space.available >= needed + kDiskMargin;
}

// Both flags change under one lock, so a waiter that sees done also sees the matching ok.
void SaveProgress::finish(bool succeeded) {
  {
    std::lock_guard lock(mutex);
    done = true;
    ok = succeeded;
  }
  finished.notify_all();
}

bool SaveProgress::isDone() {
  std::lock_guard lock(mutex);
  return done;
}

bool SaveProgress::waitUntilDone() {
  std::unique_lock lock(mutex);
  // The predicate covers a save that finished before the wait began, as well as spurious wake-ups.
  finished.wait(lock, [this] { return done; });
  return ok;
}

void AppController::startResultSave(const std::string& outputPath) {
  // One save at a time: a thread object still holding the previous save must not be overwritten.
  joinSaveThread();
  // Shared ownership lets the worker finish this record even after currentSave has moved on to
  // another save.
  auto progress = std::make_shared<SaveProgress>();
  progress->path = outputPath;
  currentSave = progress;
  const std::uintmax_t bytes = resultFileBytes(engineGetOutputDuration(engine), engineGetSampleRate(engine),
                                                engineGetSourceChannelCount(engine));
  saveThread = threadWithSignalStack([this, outputPath, bytes, progress, token = WeakAliveToken(aliveToken), engine = engine,
                                      save = desktopHooks.saveResult] {
    const int rc = save ? save(engine, outputPath) : engineSaveOutput(engine, outputPath.c_str());
    // Must come before the posts: deliverSaveDone asks isDone through resultFileInUse and
    // releasePrimaryLayer, and an unfinished record would put both clean-ups off again.
    progress->finish(rc == 0);
    if (rc != 0) postToUi(token, [this, outputPath, bytes] { deliverSaveFailed(outputPath, bytes); });
    postToUi(token, [this] { deliverSaveDone(); });
  });
}

void AppController::joinSaveThread() {
  if (saveThread.joinable()) saveThread.join();
}

void AppController::deliverSaveFailed(const std::string& outputPath, std::uintmax_t bytes) {
  const std::filesystem::path folder = std::filesystem::path(outputPath).parent_path();
  root->setStatusMessage(saveFailureText(folder, likelyWriteError(folder, bytes)));
}

void AppController::deliverSaveDone() {
  // Runs before the generating check, so files released by clearLibrary do not have to wait for a
  // render to end.
  deleteReleasedResultFiles();
  if (generating.load()) return;
  // The save has ended: the output buffer may be released now without pulling it from under the writer.
  joinSaveThread();
  if (outputReleasePending) {
    outputReleasePending = false;
    // A path set since the release was postponed means the buffer belongs to a newer result, so it
    // is kept.
    if (currentOutputPath.empty() && engine) clearOutputBuffer(engine);
    return;
  }
  // A result that is being played or is paused through the output player still needs the engine's
  // buffer; otherwise the buffer is given back now that the file is written.
  if (!currentOutputPath.empty() && findPlaybackLayer(currentOutputPath) &&
      (outputPlayer.isPlaying() || outputPlayer.isPaused())) {
    primaryLayerActive = true;
  } else {
    releasePrimaryLayer();
  }
}

void AppController::releasePrimaryLayer() {
  // Cleared first because removePlaybackLayer calls this method again while the flag is set.
  primaryLayerActive = false;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].usesOutputPlayer) {
      removePlaybackLayer(static_cast<int>(i));
      break;
    }
  }
  // The player only borrows the engine's output: it can let go at once.
  outputPlayer.unload();
  primaryLayerActive = false;
  currentOutputPath.clear();
  // Never free the output while a save still reads it: the save's report frees it instead, so the
  // UI thread does not wait for the disk.
  if (currentSave && !currentSave->isDone()) {
    outputReleasePending = true;
    return;
  }
  joinSaveThread();
  outputReleasePending = false;
  if (engine) clearOutputBuffer(engine);
}

}  // namespace nimbral
