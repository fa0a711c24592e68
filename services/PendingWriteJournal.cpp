// Records are small files "<process id>-<n>" holding the target's path; this process keeps a list of
// its own live records, so a clean-up never takes one of them for a dead process's.
#include "services/PendingWriteJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>

#include "core/DigitRun.h"
#include "core/PendingFileName.h"
#include "core/StaleFiles.h"
#include "services/SafeFile.h"

namespace nimbral {

namespace {

constexpr std::size_t kMaxRecordBytes = 16 * 1024;

std::mutex& liveMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& liveRecords() {
    static std::set<std::string> records;
    return records;
}

// The process id of a record name "<pid>-<n>"; -1 for any other name.
long recordWriter(const std::string& name) {
    const std::size_t dash = name.find('-');
    if (dash == std::string::npos || dash > 9 || !isDigitRun(name, 0, dash) || !isDigitRun(name, dash + 1, name.size()))
        return -1;
    return std::stol(name.substr(0, dash));
}

// Removes pid's pending files of target; false when the folder is there but cannot be read now
// (the record is then kept for a later start).
bool removePendingFiles(const std::filesystem::path& target, long pid, int& removed) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string targetName = target.filename().string();
    const std::optional<int> removedHere = removeRegularFilesIn(folder, true, [&](const char* name) {
        const auto parts = parsePendingFileName(name);
        return parts && parts->pid == pid && parts->targetName == targetName;
    });
    if (!removedHere) return errno == ENOENT || errno == ENOTDIR;
    removed += *removedHere;
    return true;
}

}  // namespace

PendingWriteJournal::PendingWriteJournal(std::filesystem::path folder) : folder_(std::move(folder)) {}

PendingWriteJournal::Entry PendingWriteJournal::begin(const std::filesystem::path& target) const {
    static std::atomic<unsigned long> counter{0};
    if (ensureFolder(folder_)) return Entry();
    const std::string prefix = std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + std::to_string(counter++);
        const std::filesystem::path path = folder_ / name;
        // O_EXCL: a record a dead process with this id left stays for the clean-up to read.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Entry();
        }
        const std::string text = target.string();
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!written) {
            ::unlink(path.c_str());
            return Entry();
        }
        std::lock_guard lock(liveMutex());
        liveRecords().insert(path.string());
        return Entry(path);
    }
    return Entry();
}

PendingWriteJournal::Entry::Entry(Entry&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

PendingWriteJournal::Entry& PendingWriteJournal::Entry::operator=(Entry&& other) noexcept {
    if (this != &other) {
        Entry gone(std::move(*this));
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

PendingWriteJournal::Entry::~Entry() {
    if (path_.empty()) return;
    ::unlink(path_.c_str());
    std::lock_guard lock(liveMutex());
    liveRecords().erase(path_.string());
}

int PendingWriteJournal::removeStale(bool otherWritersMayRun) const {
    const int dirFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return 0;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(dirFd), &::closedir);
    if (!listing) {
        ::close(dirFd);
        return 0;
    }
    const long ownPid = static_cast<long>(::getpid());
    int removed = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        const long pid = recordWriter(name);
        if (pid <= 0) continue;
        const std::filesystem::path record = folder_ / name;
        {
            std::lock_guard lock(liveMutex());
            if (liveRecords().count(record.string()) != 0) continue;
        }
        if (pid != ownPid && otherWritersMayRun && processRuns(pid)) continue;
        const FileReadResult text = readWholeFile(record, kMaxRecordBytes);
        if (!text.ok) continue;
        if (!text.contents.empty() && !removePendingFiles(text.contents, pid, removed)) continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    return removed;
}

}  // namespace nimbral
