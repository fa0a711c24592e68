// Start-up clean-up of what earlier runs left in the data folder, and clearing the loaded input.
#include "app/controller/StartupCleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "app/controller/AppController.h"
#include "app/controller/ResultFiles.h"
#include "audio/CropTempFiles.h"
#include "services/SafeFile.h"
#include "services/UserFolder.h"

namespace nimbral {

namespace {

// An open folder that is not a symbolic link itself; -1 when there is none.
int openFolderNoFollow(int parentFd, const char* name) {
  return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Unlinks the regular files in the open folder whose names `wanted` accepts, except the file
// `keep` (device and inode; st_ino 0 when none). Takes ownership of dirFd.
int deleteFilesIn(int dirFd, const std::function<bool(const std::string&)>& wanted, const struct stat& keep) {
  if (dirFd < 0) return 0;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(dirFd), &::closedir);
  if (!listing) {
    ::close(dirFd);
    return 0;
  }
  int deleted = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!wanted(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (keep.st_ino != 0 && info.st_ino == keep.st_ino && info.st_dev == keep.st_dev) continue;
    if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++deleted;
  }
  return deleted;
}

bool endsWithWav(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0;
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
  if (keep.empty() || ::stat(keep.c_str(), &kept) != 0) kept.st_ino = 0;
  const int count = deleteFilesIn(
      openFolderNoFollow(AT_FDCWD, folder.c_str()),
      [](const std::string& name) { return isResultFileName(name) || isPendingResultFileName(name); }, kept);
  if (count > 0) std::fprintf(stderr, "[Nimbral] Cleaned up %d orphan file(s)\n", count);
  return count;
}

int cleanPreviewCache(const std::filesystem::path& folder) {
  const int outputFd = openFolderNoFollow(AT_FDCWD, folder.c_str());
  if (outputFd < 0) return 0;
  const int cacheFd = openFolderNoFollow(outputFd, "preview_cache");
  ::close(outputFd);
  const struct stat none {};
  const int count = deleteFilesIn(cacheFd, endsWithWav, none);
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
