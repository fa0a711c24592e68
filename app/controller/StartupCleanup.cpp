// Start-up clean-up of what earlier runs left in the data folder, and clearing the loaded input.
#include "app/controller/StartupCleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string_view>

#include "app/controller/AppController.h"
#include "app/controller/ResultFiles.h"
#include "audio/CropTempFiles.h"
#include "core/StaleFiles.h"
#include "services/SafeFile.h"
#include "services/UserFolder.h"

namespace nimbral {

namespace {

// An open folder that is not a symbolic link itself; -1 when there is none.
int openFolderNoFollow(int parentFd, const char* name) {
  return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool endsWithWav(const char* name) {
  const std::string_view text(name);
  return text.size() > 4 && text.compare(text.size() - 4, 4, ".wav") == 0;
}

}  // namespace

std::optional<DataFolderClaim> claimDataFolder(const std::function<void(bool alone)>& cleanUp) {
  const std::filesystem::path folder = perUserFolder();
  const std::filesystem::path lockFile = folder / ".nimbral-instance.lock";
  std::optional<FileLock> sole;
  if (!ensureFolder(folder)) sole = FileLock::acquire(lockFile, std::chrono::milliseconds(0));
  if (sole) {
    if (cleanUp) cleanUp(true);
    sole->share();
    return DataFolderClaim{std::move(*sole), true};
  }
  if (cleanUp) cleanUp(false);
  // Another copy runs, or is starting and cleaning up: it shares the lock as soon as it is done.
  std::string why;
  auto shared = FileLock::acquire(lockFile, std::chrono::seconds(10), &why, FileLock::Mode::Shared);
  if (!shared) {
    std::fprintf(stderr, "[Nimbral] The data folder's lock could not be shared: %s\n", why.c_str());
    return std::nullopt;
  }
  return DataFolderClaim{std::move(*shared), false};
}

int cleanOrphanResults(const std::filesystem::path& folder, const std::string& keep) {
  struct stat kept {};
  const bool keeping = !keep.empty() && ::stat(keep.c_str(), &kept) == 0;
  const int count = removeRegularFilesAt(
                        openFolderNoFollow(AT_FDCWD, folder.c_str()),
                        [](const char* name) { return isResultFileName(name) || isPendingResultFileName(name); },
                        keeping ? &kept : nullptr)
                        .value_or(0);
  if (count > 0) std::fprintf(stderr, "[Nimbral] Cleaned up %d orphan file(s)\n", count);
  return count;
}

int cleanPreviewCache(const std::filesystem::path& folder) {
  const int outputFd = openFolderNoFollow(AT_FDCWD, folder.c_str());
  if (outputFd < 0) return 0;
  const int cacheFd = openFolderNoFollow(outputFd, "preview_cache");
  ::close(outputFd);
  const int count = removeRegularFilesAt(cacheFd, endsWithWav).value_or(0);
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
