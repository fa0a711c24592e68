// Listing a folder once through its descriptor, so every check and unlink concerns the folder that was
// opened even if its path is swapped meanwhile.
#include "core/StaleFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace nimbral {

std::optional<int> removeRegularFilesAt(int folderFd, const std::function<bool(const char* name)>& wanted,
                                        const struct stat* keep) {
    if (folderFd < 0) return std::nullopt;
    // The listing owns folderFd from here on and closes it.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(folderFd), &::closedir);
    if (!listing) {
        const int error = errno;
        ::close(folderFd);
        errno = error;
        return std::nullopt;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!wanted(entry->d_name)) continue;
        struct stat info{};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (keep != nullptr && info.st_ino == keep->st_ino && info.st_dev == keep->st_dev) continue;
        if (::unlinkat(folderFd, entry->d_name, 0) == 0) ++removed;
    }
    return removed;
}

std::optional<int> removeRegularFilesIn(const std::filesystem::path& folder, bool followFolderLink,
                                        const std::function<bool(const char* name)>& wanted) {
    return removeRegularFilesAt(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followFolderLink ? 0 : O_NOFOLLOW)), wanted);
}

// kill(pid, 0) succeeds for our own processes and fails with EPERM for another user's, which still runs.
bool processRuns(long pid) {
    if (pid <= 0 || pid > 0x7fffffffL) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace nimbral
