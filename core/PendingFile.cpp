// One numbering for every pending file of this process, so that two writers never try the same name.
#include "core/PendingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/PendingFileName.h"

namespace nimbral {

std::optional<CreatedPendingFile> createPendingFile(const std::filesystem::path& folder, const std::string& targetName) {
    static std::atomic<unsigned long> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        CreatedPendingFile created;
        created.path = folder / pendingFileName(targetName, ::getpid(), counter++);
        created.fd = ::open(created.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (created.fd >= 0) return created;
        if (errno != EEXIST) break;
    }
    return std::nullopt;
}

}  // namespace nimbral
