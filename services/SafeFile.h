// Reading and replacing the small JSON files the user relies on, without ever leaving a half-written one.
#pragma once

#include <cstddef>
#include <filesystem>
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

// The file that a store kept at `path` really is: path itself, or, when path is a symbolic link that
// leads to a regular file (a set of dotfiles keeping the store elsewhere), that file, by a path without
// links, so that a store reads through the link and replaces the file it leads to, keeping the link.
// A link to anything else (a FIFO, a device, a folder, nothing) gives path itself, which the read
// refuses as it refuses any entry that is not a regular file.
std::filesystem::path fileBehindLink(const std::filesystem::path& path);

// Writes contents to a fresh temporary file in the same folder, flushes it to disk and renames it
// over path, so a crash or a full disk leaves either the old file or the new one. Returns the
// reason on failure, nothing on success.
std::optional<std::string> replaceFileAtomically(const std::filesystem::path& path, const std::string& contents);

// Removes the temporary files that replaceFileAtomically left beside target when its process died
// before the rename (killed mid-save). Files of this process are kept, and so are those of processes
// that still run unless otherWritersMayRun is false (no other copy of the program is running, so a
// live process id is only a reused one). When target is a link to a regular file, the ones beside that
// file (fileBehindLink) go too, as a save through the link leaves them there. No temporary entry that is
// a link is followed or removed. Returns how many went.
int removeStaleReplaceFiles(const std::filesystem::path& target, bool otherWritersMayRun);

// Copies source to target through a pending file beside target (see core/PendingFileName.h), synced
// to disk before one rename puts it in place: target is either what it was or the whole copy, and a
// failed copy leaves no temporary file behind. Returns 0, or the errno of the first failure.
int copyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

// Keeps a file that could not be read whole as "<name>.<UTC time>.corrupt" beside it, so the next write
// cannot destroy what is left of the user's data. A hard link leaves the file at its name as well, for
// the save that follows to replace in one rename; where links are not possible, the file is renamed.
// Returns the copy's path, or nothing when it could not be kept (then it must not be overwritten either).
std::optional<std::filesystem::path> moveAsideDamagedFile(const std::filesystem::path& path);

// Keeps the file as it is now under the same kind of name beside it (a hard link, or a copy of up to
// maxBytes where links are not possible), before a rewrite leaves out part of it. Returns the copy.
// Both take the file itself: given a symbolic link, they keep the link, not what it leads to.
std::optional<std::filesystem::path> keepCopyAside(const std::filesystem::path& path, std::size_t maxBytes);

// Creates a folder with its parents; returns the reason on failure.
std::optional<std::string> ensureFolder(const std::filesystem::path& folder);

}  // namespace nimbral
