// Orphan result and preview cache clean-up, and clearing the loaded input.
#include "app/controller/StartupCleanup.h"

#include <cstdio>

#include "app/controller/AppController.h"
#include "audio/CropTempFiles.h"

namespace nimbral {

namespace {

// Only regular files directly in the folder; symbolic links are not followed (symlink_status).
int deleteWavFiles(const std::filesystem::path& folder, const std::filesystem::path& keep) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return 0;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return 0;
  int deleted = 0;
  for (const auto& entry : it) {
    std::error_code entryError;
    if (!std::filesystem::is_regular_file(entry.symlink_status(entryError)) || entryError) continue;
    if (entry.path().extension() != ".wav") continue;
    if (!keep.empty()) {
      std::error_code canonicalError;
      const auto canonical = std::filesystem::weakly_canonical(entry.path(), canonicalError);
      if (!canonicalError && canonical == keep) continue;
    }
    if (std::filesystem::remove(entry.path(), entryError) && !entryError) ++deleted;
  }
  return deleted;
}

}  // namespace

int cleanOrphanResults(const std::filesystem::path& folder, const std::string& keep) {
  std::filesystem::path keepCanonical;
  if (!keep.empty()) {
    std::error_code error;
    keepCanonical = std::filesystem::weakly_canonical(keep, error);
  }
  const int count = deleteWavFiles(folder, keepCanonical);
  if (count > 0) std::fprintf(stderr, "[Nimbral] Cleaned up %d orphan file(s)\n", count);
  return count;
}

int cleanPreviewCache(const std::filesystem::path& folder) {
  const int count = deleteWavFiles(folder / "preview_cache", {});
  if (count > 0) std::fprintf(stderr, "[Nimbral] Cleaned up %d preview cache file(s)\n", count);
  return count;
}

void AppController::clearInput() {
  stopInputPreview();
  resetSelection();
  resetFilter();
  const bool busy = generating.load();
  invalidatePreparedSource(!busy);
  // A running generation keeps its own copy of the input and its prepared file.
  if (!busy) removeStaleCropFiles();
  inputPath.clear();
  inputFileName.clear();
  inputDuration = 0.0f;
  inputPeaks.clear();
  root->setInputFileName(QString());
  root->setInputDurationText(QString());
  root->setInputLoaded(false);
}

}  // namespace nimbral
