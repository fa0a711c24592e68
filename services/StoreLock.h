// The locks around every read-modify-write of a settings or presets file, shared by every copy of the
// program that reaches the file, whatever path it takes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "services/FileLock.h"

namespace nimbral {

// Two data folders (two set-ups of one person) may each keep their store as a link to one file: they
// reach it by different links, so the lock file beside each link (storeLockPath) alone would let both
// copies read the same file and each replace it with only its own change. What every path to the file
// has in common is the folder that holds it, where every save renames its new file: that folder itself
// is locked too, which adds no file to it (a folder of dotfiles under version control stays clean).
// The lock file beside the store's own path is still taken first, as copies of earlier builds take it.
struct StoreLock {
    FileLock besidePath;
    // None when the store is a link that is not followed: nothing behind it is read or written.
    std::optional<FileLock> fileFolder;
};

// Takes both, waiting up to `wait` in all; nothing when either stays held or cannot be taken, and
// `why` then says which and why.
std::optional<StoreLock> lockStore(const std::filesystem::path& store, std::chrono::milliseconds wait,
                                   std::string* why);

}  // namespace nimbral
