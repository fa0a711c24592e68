// Locking a store by its own path and by the folder of the file it reads and replaces.
#include "services/StoreLock.h"

#include <algorithm>

#include "services/SafeFile.h"

namespace nimbral {

std::optional<StoreLock> lockStore(const std::filesystem::path& store, std::chrono::milliseconds wait,
                                   std::string* why) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Always in this order, by every copy: no two of them can each hold the lock the other waits for.
    std::optional<FileLock> beside = FileLock::acquire(storeLockPath(store), wait, why);
    if (!beside) return std::nullopt;
    const StoreFile behind = fileBehindLink(store);
    if (behind.refused()) return StoreLock{std::move(*beside), std::nullopt};
    const std::filesystem::path folder = behind.file.has_parent_path() ? behind.file.parent_path() : ".";
    const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 deadline - std::chrono::steady_clock::now()));
    std::optional<FileLock> onFolder = FileLock::acquireFolder(folder, left, why);
    if (!onFolder) return std::nullopt;
    return StoreLock{std::move(*beside), std::move(onFolder)};
}

}  // namespace nimbral
