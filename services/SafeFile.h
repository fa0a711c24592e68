// Reading and replacing the small JSON files the user relies on, without ever leaving a half-written one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace nimbral {

// Which file a path named when it was checked or opened.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileReadResult {
    bool exists = false;       // something is at the path (or its existence could not be determined)
    bool ok = false;           // contents holds the whole file
    std::string contents;
    std::string error;         // why ok is false
    std::optional<FileIdentity> identity;  // of the entry opened, when one was
};

// Reads a whole regular file, refusing one larger than maxBytes (a stray huge file must not exhaust
// memory). Never blocks on a FIFO and never follows a symbolic link: anything but a regular file is
// reported as existing but not ok, like a damaged file; the error says what a link leads to and where.
FileReadResult readWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

// What a store kept at a path reads and replaces.
struct StoreFile {
    // The path itself; or, when it is a symbolic link that leads to a regular file (a set of dotfiles
    // keeping the store elsewhere), that file by a path without links, so that the store reads through
    // the link and replaces the file it leads to in that file's folder, keeping the link. Empty when
    // refused.
    std::filesystem::path file;
    // The regular file a followed link leads to, as it was checked.
    std::optional<FileIdentity> identity;
    // Why a link there is neither read through nor written, set aside or swept beside: another user
    // could have changed where it leads, or it leads nowhere.
    std::string refusal;
    bool refused() const { return !refusal.empty(); }
};

// A link is followed only where no other user could have decided where it leads (see LinkChain.h), to
// a regular file of this user or of root. A link to a FIFO, a device or a folder gives path itself,
// which the read refuses as it refuses any entry that is not a regular file.
StoreFile fileBehindLink(const std::filesystem::path& path);

// Reads the store's file once. When it was reached through a link, the file opened must be the one that
// was checked: nothing when another file took its place in between (a save renamed its new file over
// it). A refused store reads as nothing there.
std::optional<FileReadResult> readCheckedStoreFile(const StoreFile& store, std::size_t maxBytes);

// How many times in all a store's read follows its link and reads when the file behind it keeps being
// replaced between the check and the read.
inline constexpr int kStoreReadAttempts = 5;

struct StoreRead {
    // What was followed to, or why the link is refused (then nothing was read).
    StoreFile store;
    FileReadResult file;
    // Why nothing was read although the link may be followed: the file behind it was replaced between
    // the check and the read at every attempt. This read alone is spoiled: the next one tries again.
    std::string replacedMeanwhile;
};

// Follows the link at path (fileBehindLink) and reads the file it leads to, or path itself. Another copy
// of the program saving through a link of its own renames a new file over the one that was checked:
// the read then follows the link again and reads again, up to kStoreReadAttempts times in all.
StoreRead readStoreFile(const std::filesystem::path& path, std::size_t maxBytes);

// Writes contents to a fresh temporary file in the same folder, flushes it to disk and renames it
// over path, so a crash or a full disk leaves either the old file or the new one. The new file takes
// the permission bits of the regular file it replaces (a file kept private stays so), and its owner and
// group where the system allows it (root may keep any; anyone else a group they belong to); a first one
// gets 0666 less the umask. Returns the reason on failure, nothing on success.
std::optional<std::string> replaceFileAtomically(const std::filesystem::path& path, const std::string& contents);

// Removes the temporary files that replaceFileAtomically left beside target when its process died
// before the rename (killed mid-save). Files of this process are kept, and so are those of processes
// that still run unless otherWritersMayRun is false (no other copy of the program is running on this
// data folder, so a live process id is only a reused one). When target is a link to a regular file, the
// ones beside that file (fileBehindLink) go too, as a save through the link leaves them there, but only
// those of processes that have ended, whatever otherWritersMayRun says: a copy on another data folder
// may be saving through a link of its own. Beside a link that is refused, nothing goes. No temporary
// entry that is a link is followed or removed. Returns how many went.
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

// Takes back a name that moveAsideDamagedFile or keepCopyAside added for a save that then failed, so a
// save that keeps failing (a full disk) does not leave one more copy each time: the next save keeps the
// file aside again. Only a hard link to the file still at path goes; a file renamed aside, the one copy
// left, stays, and so does a copy of the bytes.
void takeBackAsideLink(const std::filesystem::path& copy, const std::filesystem::path& path);

// Creates a folder with its parents; returns the reason on failure.
std::optional<std::string> ensureFolder(const std::filesystem::path& folder);

}  // namespace nimbral
