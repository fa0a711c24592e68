// flock(2) locks on small lock files, which are never deleted, so two programs always lock the same file,
// and on folders.
#include "services/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/FlockWait.h"

namespace nimbral {

namespace {

void tell(std::string* why, std::string reason) {
    if (why != nullptr) *why = std::move(reason);
}

}  // namespace

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& lockFile, std::chrono::milliseconds wait,
                                          std::string* why, Mode mode) {
    // O_NONBLOCK: a FIFO planted under this name must not stall the open. Read-write although flock
    // needs neither: only those who may write the lock file take part in it.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Named, since it is not the file the person knows: one an earlier build made 0600 for another
        // user is mended there.
        tell(why, "open lock file " + lockFile.string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        tell(why, "the lock file " + lockFile.string() + " is not a regular file");
        return std::nullopt;
    }
    return lockOpen(fd, wait, why, mode);
}

std::optional<FileLock> FileLock::acquireFolder(const std::filesystem::path& folder, std::chrono::milliseconds wait,
                                                std::string* why) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        tell(why, "open " + folder.string() + " to lock it: " + std::strerror(errno));
        return std::nullopt;
    }
    return lockOpen(fd, wait, why, Mode::Exclusive);
}

std::optional<FileLock> FileLock::lockOpen(int fd, std::chrono::milliseconds wait, std::string* why, Mode mode) {
    const int failure =
        flockBefore(fd, mode == Mode::Shared ? LOCK_SH : LOCK_EX, std::chrono::steady_clock::now() + wait);
    if (failure == 0) return FileLock(fd);
    ::close(fd);
    tell(why, failure == EWOULDBLOCK ? std::string(kLockHeldElsewhere) : std::strerror(failure));
    return std::nullopt;
}

void FileLock::share() {
    // Converting is not atomic: for a moment nobody holds the lock, which only lets a waiting shared
    // holder in a little earlier.
    while (fd_ >= 0 && ::flock(fd_, LOCK_SH) != 0 && errno == EINTR) {
    }
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

std::filesystem::path storeLockPath(const std::filesystem::path& store) {
    return store.parent_path() / ("." + store.filename().string() + ".lock");
}

}  // namespace nimbral
