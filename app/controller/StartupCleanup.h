// Start-up removal of result WAVs that earlier runs left behind, and of the preview cache.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "services/FileLock.h"

namespace nimbral {

// Claims the per-user data folder for this run. Nothing when another copy of the program holds it:
// the files it is still writing and playing in the data folder must then be left alone.
std::optional<FileLock> claimDataFolder();

// Deletes the results earlier runs left directly in folder: regular files named as this program
// names results, and the temporary files their interrupted saves left, except keep (the same file)
// when it is not empty. A user's own file there is never touched, and neither the folder nor any
// entry in it is followed when it is a symbolic link. Prints the count when above 0; returns it.
int cleanOrphanResults(const std::filesystem::path& folder, const std::string& keep);
// Deletes the regular ".wav" files (exact, lower-case extension) directly in "preview_cache" inside
// folder, under the same rule on links. Prints the count when above 0; returns it.
int cleanPreviewCache(const std::filesystem::path& folder);

}  // namespace nimbral
