// Start-up removal of result WAVs that earlier runs left behind, and of the preview cache.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "services/FileLock.h"

namespace nimbral {

// This run's share of the per-user data folder. Every running copy of the program holds the
// folder's lock shared for its whole run; a start takes it exclusively first, which it gets only
// when no other copy runs. Only then are the files that earlier runs left behind certainly orphans:
// another copy may still be writing and playing its results and temporary files.
struct DataFolderClaim {
  FileLock lock;
  bool alone = false;
};

// Takes this run's share, running cleanUp(alone) before others may share the folder; with alone
// false it must delete nothing another copy may own. Nothing when the lock file cannot be used (then
// cleanUp runs with alone false).
std::optional<DataFolderClaim> claimDataFolder(const std::function<void(bool alone)>& cleanUp = {});

// Deletes the results earlier runs left directly in folder: regular files named as this program
// names results, and the temporary files their interrupted saves left, except keep (the same file)
// when it is not empty. A user's own file there is never touched, and neither the folder nor any
// entry in it is followed when it is a symbolic link. Prints the count when above 0; returns it.
int cleanOrphanResults(const std::filesystem::path& folder, const std::string& keep);
// Deletes the regular ".wav" files (exact, lower-case extension) directly in "preview_cache" inside
// folder, under the same rule on links. Prints the count when above 0; returns it.
int cleanPreviewCache(const std::filesystem::path& folder);

}  // namespace nimbral
