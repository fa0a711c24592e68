// Start-up removal of result WAVs that earlier runs left behind, and of the preview cache.
#pragma once

#include <filesystem>
#include <string>

namespace nimbral {

// Deletes the regular ".wav" files (exact, lower-case extension) directly in folder, except keep
// (compared canonically) when it is not empty. Prints the count when above 0; returns it.
int cleanOrphanResults(const std::filesystem::path& folder, const std::string& keep);
// The same for "preview_cache" inside folder.
int cleanPreviewCache(const std::filesystem::path& folder);

}  // namespace nimbral
