// Export of a result card in the chosen format: a plain copy for 24-bit WAV, else a conversion, on a
// worker that first waits for the card's own save so it never reads a half-written file.
#include <chrono>
#include <filesystem>

#include "app/controller/AppController.h"
#include "app/controller/ResultFiles.h"
#include "services/DiagLog.h"
#include "services/ExportFormat.h"

namespace nimbral {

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
  exportThreads[job] = std::thread([this, source, destination = *destination, copy, format, bits, save, job,
                                    write = desktopHooks.writeExport, token = WeakAliveToken(aliveToken)] {
    const auto started = std::chrono::steady_clock::now();
    int result = 0;
    if (save && !save->waitUntilDone()) {
      result = -1;
    } else {
      logDiag("save: %s '%s' -> '%s'", copy ? "copying" : "converting", source.c_str(), destination.c_str());
      if (write) {
        result = write(source, destination, format, bits);
      } else if (copy) {
        std::error_code error;
        std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing, error);
        result = error ? -1 : 0;
      } else {
        result = engineConvertAudioFile(source.c_str(), destination.c_str(), format, bits, nullptr, nullptr);
      }
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    logDiag("save: export finished rc=%d in %lld ms", result, static_cast<long long>(elapsed.count()));
    postToUi(token, [this, result, source, job] { deliverExportDone(result, source, job); });
  });
}

bool AppController::markRowSaving(int index, bool saving) {
  const ui::ResultData* row = root->results()->rowAt(index);
  if (!row || row->saving == saving) return false;
  ui::ResultData changed = *row;
  changed.saving = saving;
  return root->results()->setRowData(index, changed);
}

void AppController::deliverExportDone(int result, const std::string& sourcePath, std::uint64_t job) {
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
    root->setStatusMessage(QStringLiteral("Failed to export file"));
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
