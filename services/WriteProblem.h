// Why a file could not be written into a folder, in words for the person who has to fix it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "services/StoreResult.h"

namespace nimbral {

// "<folder> is read-only", "the disk holding <folder> is full", "there is no permission to write in
// <folder>", "<folder> does not exist", "the file is too large for <folder>", or the system's text.
std::string describeWriteError(int error, const std::filesystem::path& folder);

// For a write of about bytesNeeded into folder that failed without saying why: the errno that the
// folder's state explains (ENOENT, ENOTDIR, EROFS, EACCES, ENOSPC), or 0 when it looks writable and
// has room.
int likelyWriteError(const std::filesystem::path& folder, std::uintmax_t bytesNeeded);

// Why a store could not save, in words for the person: what the state of the folder its write was made
// in explains (it is read-only, full, gone), else the store's own reason (a link it does not follow).
std::string describeStoreFailure(const StoreResult& result);

}  // namespace nimbral
