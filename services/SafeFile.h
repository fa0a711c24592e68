// Reading and replacing the small JSON files the user relies on, without ever leaving a half-written one.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace nimbral {

struct FileReadResult {
    bool exists = false;       // something is at the path (or its existence could not be determined)
    bool ok = false;           // contents holds the whole file
    std::string contents;
    std::string error;         // why ok is false
};

// Reads a whole regular file, refusing one larger than maxBytes (a stray huge file must not exhaust
// memory). Never blocks on a FIFO and never follows a symbolic link: anything but a regular file is
// reported as existing but not ok, like a damaged file.
FileReadResult readWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

// Writes contents to a fresh temporary file in the same folder, flushes it to disk and renames it
// over path, so a crash or a full disk leaves either the old file or the new one. Returns the
// reason on failure, nothing on success.
std::optional<std::string> replaceFileAtomically(const std::filesystem::path& path, const std::string& contents);

// Removes the temporary files that replaceFileAtomically left beside target when its process died
// before the rename (killed mid-save). Files of this process are kept, and so are those of processes
// that still run unless otherWritersMayRun is false (no other copy of the program is running, so a
// live process id is only a reused one). Links are never followed. Returns how many went.
int removeStaleReplaceFiles(const std::filesystem::path& target, bool otherWritersMayRun);

// Unlinks the regular files directly in folder (never a link, a folder or anything else) whose names
// `wanted` accepts; with followFolderLink false the folder itself may not be a symbolic link either.
// Returns how many went, or nothing when the folder cannot be listed (errno says why).
std::optional<int> removeRegularFilesIn(const std::filesystem::path& folder, bool followFolderLink,
                                        const std::function<bool(const char* name)>& wanted);

// The same in a folder already open (folderFd, which this takes over and closes; -1 gives nothing),
// keeping the file `keep` when one is given (the same device and inode).
std::optional<int> removeRegularFilesAt(int folderFd, const std::function<bool(const char* name)>& wanted,
                                        const struct stat* keep = nullptr);

// Copies source to target through a pending file beside target (see core/PendingFileName.h), synced
// to disk before one rename puts it in place: target is either what it was or the whole copy, and a
// failed copy leaves no temporary file behind. Returns 0, or the errno of the first failure.
int copyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

// Whether a process with this id runs (also one of another user's).
bool processRuns(long pid);

// Renames a file that could not be read whole to "<name>.<UTC time>.corrupt" beside it, so the
// next write cannot destroy what is left of the user's data. Returns the new path, or nothing
// when the file could not be moved (then it must not be overwritten either).
std::optional<std::filesystem::path> moveAsideDamagedFile(const std::filesystem::path& path);

// Keeps the file as it is now under the same kind of name beside it (a hard link, or a copy of up to
// maxBytes where links are not possible), before a rewrite leaves out part of it. Returns the copy.
std::optional<std::filesystem::path> keepCopyAside(const std::filesystem::path& path, std::size_t maxBytes);

// Creates a folder with its parents; returns the reason on failure.
std::optional<std::string> ensureFolder(const std::filesystem::path& folder);

}  // namespace nimbral
