// Export of a result card in the chosen format: a plain copy for 24-bit WAV, else a conversion, on a
// worker that first waits for the card's own save so it never reads a half-written file.
#include <chrono>
#include <filesystem>

#include "app/controller/AppController.h"
#include "app/controller/ResultFiles.h"
#include "core/ThreadSignalStack.h"
#include "services/DiagLog.h"
#include "services/ExportFormat.h"
#include "services/PendingWriteJournal.h"
#include "services/SafeFile.h"
#include "services/WriteProblem.h"

namespace nimbral {

namespace {

// What an export's worker reports: 0 or the failure's code, and for a failure the words for why
// when they are known.
struct ExportOutcome {
  int code = 0;
  std::string why;
};

// About the size the export will take, close enough to tell a disk that cannot hold it.
std::uintmax_t expectedExportBytes(const std::string& source, int format, int bits) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(source, error);
  if (error) return 0;
  const std::uintmax_t pcm = size / 24 * static_cast<std::uintmax_t>(bits);
  switch (format) {
    case 1: return pcm / 10 * 7;
    case 2: return size / 8;
    default: return pcm;
  }
}

// Why the card's own result file is not there to export: its save into the data folder failed.
std::string resultFileProblem(const std::string& source) {
  const std::filesystem::path folder = std::filesystem::path(source).parent_path();
  const int error = likelyWriteError(folder, 0);
  return "the result could not be saved" + (error != 0 ? " (" + describeWriteError(error, folder) + ")" : "");
}

// Writes the export through a pending file beside the destination, which is renamed over it only
// once complete: a failure, a full disk or a kill never tears a file that was there. The journal's
// record lets the next start remove the pending file of a killed export.
ExportOutcome writeExport(const std::string& source, const std::string& destination, int format, int bits, bool copy,
                          const DesktopHooks::ExportWriter& write) {
  if (!std::filesystem::exists(source)) return {-1, resultFileProblem(source)};
  const PendingWriteJournal::Entry record = pendingExportJournal().begin(destination);
  const std::filesystem::path folder = std::filesystem::path(destination).parent_path();
  ExportOutcome outcome;
  if (write) {
    outcome.code = write(source, destination, format, bits);
  } else if (copy) {
    const int error = copyFileReplacing(source, destination);
    if (error != 0) return {-1, describeWriteError(error, folder)};
  } else {
    outcome.code = engineConvertAudioFile(source.c_str(), destination.c_str(), format, bits, nullptr, nullptr);
  }
  if (outcome.code != 0) {
    // The conversion reports only a code: the folder's state tells a full or read-only disk.
    const int error = likelyWriteError(folder, expectedExportBytes(source, format, bits));
    if (error != 0) outcome.why = describeWriteError(error, folder);
  }
  return outcome;
}

}  // namespace

void AppController::joinExportThreads() {
  for (auto& [job, thread] : exportThreads)
    if (thread.joinable()) thread.join();
  exportThreads.clear();
}

void AppController::exportResult(int index) {
  if (index < 0 || index >= static_cast<int>(resultPaths.size())) return;
  const auto i = static_cast<std::size_t>(index);
  const std::string source = resultPaths[i];
  // A second export of a card whose export still runs could write over the first one's file.
  if (exportingPaths.count(source) != 0) return;
  const int format = settings.exportFormat;
  const int bits = settings.exportBitDepth;
  const std::string extension = exportFormatExtension(format);
  const ui::ResultData* row = root->results()->rowAt(index);
  const std::string name = (row ? toStd(row->name) : std::string("nimbral")) + "." + extension;
  logDiag("save: clicked, card %d of %d, .%s %d-bit, last played %d", index, static_cast<int>(resultPaths.size()),
          extension.c_str(), bits, lastPlayedResultIndex);
  const std::optional<std::string> destination = desktopHooks.saveDialog(name, format, settings.lastExportDir);
  if (!destination) {
    logDiag("save: no destination (cancelled, or the dialog failed)");
    return;
  }
  const std::string folder = std::filesystem::path(*destination).parent_path().string();
  if (!folder.empty()) settings.setLastExportDir(folder);
  const bool copy = format == 0 && bits == 24;
  exportingPaths.insert(source);
  markRowSaving(index, true);
  // The card's own save may still be writing this file.
  std::shared_ptr<SaveProgress> save = currentSave && currentSave->path == source ? currentSave : nullptr;
  const std::uint64_t job = nextExportJob++;
  exportThreads[job] = threadWithSignalStack([this, source, destination = *destination, copy, format, bits, save, job,
                                    write = desktopHooks.writeExport, token = WeakAliveToken(aliveToken)] {
    const auto started = std::chrono::steady_clock::now();
    ExportOutcome outcome;
    if (save && !save->waitUntilDone()) {
      outcome = {-1, resultFileProblem(source)};
    } else {
      logDiag("save: %s '%s' -> '%s'", copy ? "copying" : "converting", source.c_str(), destination.c_str());
      outcome = writeExport(source, destination, format, bits, copy, write);
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    logDiag("save: export finished rc=%d in %lld ms%s%s", outcome.code, static_cast<long long>(elapsed.count()),
            outcome.why.empty() ? "" : ": ", outcome.why.c_str());
    postToUi(token, [this, outcome, source, job] { deliverExportDone(outcome.code, outcome.why, source, job); });
  });
}

bool AppController::markRowSaving(int index, bool saving) {
  const ui::ResultData* row = root->results()->rowAt(index);
  if (!row || row->saving == saving) return false;
  ui::ResultData changed = *row;
  changed.saving = saving;
  return root->results()->setRowData(index, changed);
}

void AppController::deliverExportDone(int result, const std::string& why, const std::string& sourcePath,
                                      std::uint64_t job) {
  // The worker has posted this as its last act: joining it is immediate.
  if (auto found = exportThreads.find(job); found != exportThreads.end()) {
    if (found->second.joinable()) found->second.join();
    exportThreads.erase(found);
  }
  exportingPaths.erase(sourcePath);
  deleteReleasedResultFiles();
  const auto found = std::find(resultPaths.begin(), resultPaths.end(), sourcePath);
  const int i = found == resultPaths.end() ? -1 : static_cast<int>(found - resultPaths.begin());
  if (result != 0) {
    markRowSaving(i, false);
    root->setStatusMessage(why.empty() ? QStringLiteral("Failed to export file")
                                       : QStringLiteral("Failed to export file: ") + toQ(why));
    return;
  }
  if (const ui::ResultData* row = root->results()->rowAt(i)) {
    ui::ResultData changed = *row;
    changed.saved = true;
    changed.saving = false;
    root->results()->setRowData(i, changed);
  }
}

}  // namespace nimbral
