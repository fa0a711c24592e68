// Advisory locks shared by every running copy of the program: one on the data folder for a whole run,
// and one on each store file around every read-modify-write of it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nimbral {

class FileLock {
public:
    enum class Mode { Exclusive, Shared };

    // Takes a lock on lockFile, creating it when missing (never through a symbolic link) with 0666 less
    // the umask, as the stores' own files are made: whoever may write it may lock it, so a group that
    // shares a data folder under a umask of 002 shares its locks. Waits up to `wait` while another
    // holder keeps it (an exclusive one, or any one for an exclusive lock). Nothing when it stays held
    // elsewhere (`why` is then kLockHeldElsewhere) or the file cannot be opened (`why` names it).
    static std::optional<FileLock> acquire(const std::filesystem::path& lockFile, std::chrono::milliseconds wait,
                                           std::string* why = nullptr, Mode mode = Mode::Exclusive);
    // The same lock on a folder itself (following a link to it), which adds no file to the folder.
    static std::optional<FileLock> acquireFolder(const std::filesystem::path& folder, std::chrono::milliseconds wait,
                                                 std::string* why = nullptr);
    // Turns an exclusive lock into a shared one, so others can share it from now on.
    void share();

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    // Locks the open fd, which it takes over, waiting up to `wait`.
    static std::optional<FileLock> lockOpen(int fd, std::chrono::milliseconds wait, std::string* why, Mode mode);
    int fd_ = -1;
};

// The lock file that guards `store` between programs that reach it by this path: ".<name>.lock" beside
// it. The store itself cannot carry the lock, because every save replaces it with a new file. A store
// that is a link keeps this lock beside the link, so the folder the link leads to (a set of dotfiles,
// perhaps under version control) gains no lock file; see StoreLock.h for the lock that every path to
// one file shares.
std::filesystem::path storeLockPath(const std::filesystem::path& store);

// Why a lock could not be had when another holder kept it for the whole wait.
inline constexpr std::string_view kLockHeldElsewhere = "held by another program";

// How long a store operation waits for another program's read-modify-write of the same file.
inline constexpr std::chrono::milliseconds kStoreLockWait{3000};

}  // namespace nimbral
