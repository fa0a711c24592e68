// Temporary-file-and-rename writes, bounded reads and moving damaged files out of the way.
#include "services/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/DigitRun.h"
#include "core/PendingFile.h"
#include "core/StaleFiles.h"
#include "services/LinkChain.h"

namespace nimbral {

namespace {

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Flushes a folder's entry list so a rename survives a power cut; failure only weakens durability.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool writeAll(int fd, std::string_view contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The writer's process id in a temporary name ".<target>.tmp-<pid>-<n>"; -1 for any other name.
long replaceWriterPid(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || !isDigitRun(name, prefix.size(), dash) || !isDigitRun(name, dash + 1, name.size()))
        return -1;
    if (dash - prefix.size() > 10) return -1;
    return std::stol(name.substr(prefix.size(), dash - prefix.size()));
}

std::string replaceTempPrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".tmp-";
}

// What a symbolic link that is not read through leads to, and where; the words of an ELOOP open.
std::string describeLink(const std::filesystem::path& path) {
    struct stat entry{};
    if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return errnoText("open");
    std::error_code ec;
    std::filesystem::path leadsTo = std::filesystem::read_symlink(path, ec);
    if (!ec && leadsTo.is_relative()) leadsTo = path.parent_path() / leadsTo;
    // Where a chain of links ends, as far as it leads anywhere.
    const std::filesystem::path end = ec ? leadsTo : std::filesystem::weakly_canonical(leadsTo, ec);
    const std::string where = (ec ? leadsTo : end).string();
    struct stat behind{};
    if (::stat(path.c_str(), &behind) != 0) {
        if (errno == ELOOP) return "a symbolic link in a loop of links (" + where + "), not a regular file";
        return "a symbolic link that leads nowhere (" + where + " does not exist), not a regular file";
    }
    const char* kind = S_ISDIR(behind.st_mode)                             ? "a folder"
                       : S_ISFIFO(behind.st_mode)                          ? "a FIFO"
                       : S_ISCHR(behind.st_mode) || S_ISBLK(behind.st_mode) ? "a device"
                       : S_ISSOCK(behind.st_mode)                          ? "a socket"
                                                                           : "a file";
    return std::string("a symbolic link to ") + kind + " (" + where + "), not a regular file";
}

// Gives the new file fd the owner and group of the file it replaces, as far as the system lets this
// process: root gives it to anyone, anyone else only to a group they belong to. Otherwise it stays the
// saver's, whose file it then is.
void keepOwnerAndGroup(int fd, const struct stat& earlier) {
    struct stat made{};
    if (::fstat(fd, &made) != 0 || (made.st_uid == earlier.st_uid && made.st_gid == earlier.st_gid)) return;
    if (::fchown(fd, earlier.st_uid, earlier.st_gid) == 0 || made.st_gid == earlier.st_gid) return;
    (void)::fchown(fd, static_cast<uid_t>(-1), earlier.st_gid);
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

}  // namespace

FileReadResult readWholeFile(const std::filesystem::path& path, std::size_t maxBytes) {
    FileReadResult result;
    // O_NONBLOCK: opening a FIFO put in the file's place would otherwise wait for a writer forever.
    // O_NOFOLLOW: a link is not the file this program wrote, wherever it points.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        result.exists = errno != ENOENT && errno != ENOTDIR;
        result.error = errno == ELOOP ? describeLink(path) : errnoText("open");
        return result;
    }
    result.exists = true;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.error = "not a regular file";
        ::close(fd);
        return result;
    }
    result.identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        result.error = "file of " + std::to_string(info.st_size) + " bytes is larger than " +
                       std::to_string(maxBytes);
        ::close(fd);
        return result;
    }
    // Room for the whole file at once: growing the text as it comes would copy (and touch fresh memory
    // for) a large file several times over.
    result.contents.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = errnoText("read");
            result.contents.clear();
            ::close(fd);
            return result;
        }
        if (n == 0) break;
        result.contents.append(chunk, static_cast<std::size_t>(n));
        if (result.contents.size() > maxBytes) {  // grew while we read it
            result.error = "file is larger than " + std::to_string(maxBytes) + " bytes";
            result.contents.clear();
            ::close(fd);
            return result;
        }
    }
    ::close(fd);
    result.ok = true;
    return result;
}

StoreFile fileBehindLink(const std::filesystem::path& path) {
    struct stat entry{};
    if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return {path, std::nullopt, {}};
    const LinkChainEnd end = followWhereOnlyThisUserDecides(path);
    if (!end.refusal.empty()) return {{}, std::nullopt, end.refusal};
    if (!S_ISREG(end.mode)) return {path, std::nullopt, {}};
    if (end.owner != ::geteuid() && end.owner != 0)
        return {{}, std::nullopt, "the link leads to " + end.path.string() + ", which belongs to another user"};
    // The rename of a save must happen in the folder that holds the file, wherever the link lies.
    return {end.path, FileIdentity{static_cast<std::uint64_t>(end.device), static_cast<std::uint64_t>(end.inode)}, {}};
}

std::optional<FileReadResult> readCheckedStoreFile(const StoreFile& store, std::size_t maxBytes) {
    if (store.refused()) return FileReadResult{};
    FileReadResult read = readWholeFile(store.file, maxBytes);
    // No other user can change the folders on the way; this catches what changed in between anyway.
    if (store.identity && read.identity != store.identity) return std::nullopt;
    return read;
}

StoreRead readStoreFile(const std::filesystem::path& path, std::size_t maxBytes) {
    StoreRead read;
    // A rename of another copy's save falls between the check and the read only now and then, and its
    // next save takes a while (it waits for the lock and syncs its file): a few attempts are enough.
    // Each attempt judges the chain anew, so a file that another user swapped in is never read.
    for (int attempt = 0; attempt < kStoreReadAttempts; ++attempt) {
        read.store = fileBehindLink(path);
        if (read.store.refused()) return read;
        if (std::optional<FileReadResult> file = readCheckedStoreFile(read.store, maxBytes)) {
            read.file = std::move(*file);
            return read;
        }
    }
    read.replacedMeanwhile = "the file behind the link, " + read.store.file.string() +
                             ", was replaced while it was read, " + std::to_string(kStoreReadAttempts) +
                             " times in a row";
    return read;
}

std::optional<std::string> replaceFileAtomically(const std::filesystem::path& path, const std::string& contents) {
    static std::atomic<unsigned> counter{0};
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string tempName = replaceTempPrefix(path);
    tempName.append(std::to_string(::getpid()));
    tempName.append("-").append(std::to_string(counter.fetch_add(1)));
    const auto temp = folder / tempName;
    struct stat earlier{};
    const bool replacing = ::lstat(path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode);
    // Private from the start when it replaces a file, which may be private: its bits come before any byte.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replacing ? 0600 : 0666);
    if (fd < 0) return errnoText("create temporary file");
    std::optional<std::string> failure;
    if (replacing) {
        keepOwnerAndGroup(fd, earlier);
        // After the owner: where modes cannot be set (a FAT disk), the file keeps the stricter one it was made with.
        (void)::fchmod(fd, earlier.st_mode & 0777);
    }
    if (!writeAll(fd, contents)) failure = errnoText("write");
    else if (::fsync(fd) != 0) failure = errnoText("fsync");
    if (::close(fd) != 0 && !failure) failure = errnoText("close");
    if (!failure && ::rename(temp.c_str(), path.c_str()) != 0) failure = errnoText("rename");
    if (failure) {
        ::unlink(temp.c_str());
        return failure;
    }
    syncFolder(folder);
    return std::nullopt;
}

int copyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat info{};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return EINVAL;
    }
    struct stat existing{};
    if (::stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        ::close(in);
        return EISDIR;
    }
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::optional<CreatedPendingFile> pending = createPendingFile(folder, target.filename().string());
    if (!pending) {
        const int error = errno;
        ::close(in);
        return error;
    }
    const int out = pending->fd;
    const std::filesystem::path& temp = pending->path;
    int error = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        if (!writeAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            error = errno;
            break;
        }
    }
    ::close(in);
    if (error == 0 && ::fsync(out) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    syncFolder(folder);
    return 0;
}

namespace {

// "<path>.<UTC time>[-n].corrupt" names, first the plain one.
std::filesystem::path asideName(const std::string& base, int attempt, const char* kind = "") {
    std::string name = base;
    if (attempt > 0) name.append("-").append(kind).append(std::to_string(attempt));
    return name.append(".corrupt");
}

std::string asideBase(const std::filesystem::path& path) { return path.string() + "." + utcStamp(); }

// A hard link to path under the first free aside name; nothing where links are refused.
std::optional<std::filesystem::path> linkAside(const std::filesystem::path& path, const std::string& base) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path target = asideName(base, attempt);
        // link() refuses an existing target, so an earlier copy is never replaced.
        if (::link(path.c_str(), target.c_str()) == 0) return target;
        if (errno != EEXIST) break;
    }
    return std::nullopt;
}

// The first aside name of this kind that is not there yet, handed to `place`, which puts the file there.
std::optional<std::filesystem::path> placeAside(const std::string& base, const char* kind,
                                                const std::function<bool(const std::filesystem::path&)>& place) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::filesystem::path target = asideName(base, attempt, kind);
        std::error_code ec;
        if (std::filesystem::exists(target, ec) || ec) continue;
        if (place(target)) return target;
        break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> moveAsideDamagedFile(const std::filesystem::path& path) {
    const std::string base = asideBase(path);
    // The name stays until the save replaces it: a moment without it would leave a store's symbolic
    // link leading nowhere, and a start then would set the link itself aside.
    if (auto kept = linkAside(path, base)) return kept;
    // File systems without hard links: a plain rename.
    return placeAside(base, "r", [&](const std::filesystem::path& target) {
        return ::rename(path.c_str(), target.c_str()) == 0;
    });
}

std::optional<std::filesystem::path> keepCopyAside(const std::filesystem::path& path, std::size_t maxBytes) {
    const std::string base = asideBase(path);
    if (auto kept = linkAside(path, base)) return kept;
    // File systems without hard links: a copy of the bytes.
    const FileReadResult original = readWholeFile(path, maxBytes);
    if (!original.ok) return std::nullopt;
    return placeAside(base, "c", [&](const std::filesystem::path& target) {
        return !replaceFileAtomically(target, original.contents);
    });
}

void takeBackAsideLink(const std::filesystem::path& copy, const std::filesystem::path& path) {
    struct stat kept{};
    struct stat original{};
    if (::lstat(copy.c_str(), &kept) != 0 || ::lstat(path.c_str(), &original) != 0) return;
    if (!S_ISREG(kept.st_mode) || kept.st_dev != original.st_dev || kept.st_ino != original.st_ino) return;
    ::unlink(copy.c_str());
}

int removeStaleReplaceFiles(const std::filesystem::path& target, bool otherWritersMayRun) {
    const long ownPid = static_cast<long>(::getpid());
    const auto sweepBeside = [&](const std::filesystem::path& file, bool liveWritersMayBeSaving) {
        const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
        const std::string prefix = replaceTempPrefix(file);
        return removeRegularFilesIn(folder, false, [&](const char* name) {
                   const long pid = replaceWriterPid(name, prefix);
                   return pid > 0 && pid != ownPid && !(liveWritersMayBeSaving && processRuns(pid));
               }).value_or(0);
    };
    const StoreFile behind = fileBehindLink(target);
    if (behind.refused()) return 0;
    // A copy of the program on another data folder may save through its own link to the same file: it
    // does not share this data folder's lock, so beside that file only the files of ended writers go.
    return sweepBeside(target, otherWritersMayRun) + (behind.file != target ? sweepBeside(behind.file, true) : 0);
}

std::optional<std::string> ensureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "create_directories: " + ec.message();
    if (!std::filesystem::is_directory(folder, ec)) return "create_directories: not a folder";
    return std::nullopt;
}

}  // namespace nimbral
