// Naming write failures: the errno when the writer kept it, else what the folder's state tells.
#include "services/WriteProblem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nimbral {

std::string describeWriteError(int error, const std::filesystem::path& folder) {
    const std::string where = folder.string();
    switch (error) {
        case EROFS: return where + " is read-only";
        case ENOSPC:
        case EDQUOT: return "the disk holding " + where + " is full";
        case EACCES:
        case EPERM: return "there is no permission to write in " + where;
        case ENOENT:
        case ENOTDIR: return where + " does not exist";
        case EFBIG: return "the file is too large for " + where;
        default: return std::string(std::strerror(error)) + " in " + where;
    }
}

int likelyWriteError(const std::filesystem::path& folder, std::uintmax_t bytesNeeded) {
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0) return errno == ENOTDIR ? ENOTDIR : ENOENT;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    struct statvfs disk{};
    const bool known = ::statvfs(folder.c_str(), &disk) == 0;
    if (known && (disk.f_flag & ST_RDONLY) != 0) return EROFS;
    // Judged with the ids and capabilities the write itself runs with, not the real ones access() takes.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) return errno == EROFS ? EROFS : EACCES;
    if (!known) return 0;
    const auto available = static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
    // A file also needs a free inode, and a disk this close to full fails the next write anyway.
    constexpr std::uintmax_t kSlack = 64 * 1024;
    if (available < bytesNeeded + kSlack || (disk.f_files > 0 && disk.f_favail == 0)) return ENOSPC;
    return 0;
}

std::string describeStoreFailure(const StoreResult& result) {
    if (result.ok() || result.folder.empty()) return result.error;
    const int error = likelyWriteError(result.folder, 0);
    return error != 0 ? describeWriteError(error, result.folder) : result.error;
}

}  // namespace nimbral
