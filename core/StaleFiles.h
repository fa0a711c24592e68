// Removing what processes that have ended left behind: files in a folder picked by name, and the test
// of whether the process a name carries still runs.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace nimbral {

// Unlinks the regular files directly in folder (never a link, a folder or anything else) whose names
// `wanted` accepts; with followFolderLink false the folder itself may not be a symbolic link either.
// Returns how many went, or nothing when the folder cannot be listed (errno says why).
std::optional<int> removeRegularFilesIn(const std::filesystem::path& folder, bool followFolderLink,
                                        const std::function<bool(const char* name)>& wanted);

// The same in a folder already open (folderFd, which this takes over and closes; -1 gives nothing),
// keeping the file `keep` when one is given (the same device and inode).
std::optional<int> removeRegularFilesAt(int folderFd, const std::function<bool(const char* name)>& wanted,
                                        const struct stat* keep = nullptr);

// Whether a process with this id runs (also one of another user's).
bool processRuns(long pid);

}  // namespace nimbral
