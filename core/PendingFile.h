// Creating the pending file that a write streams into beside its target (named by pendingFileName).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nimbral {

struct CreatedPendingFile {
    int fd = -1;  // open for writing; the caller closes it
    std::filesystem::path path;
};

// Creates a new pending file for targetName in folder, never through a link and never over an existing
// file: a name that is taken is skipped for the next number. Nothing when it cannot be created (errno
// says why).
std::optional<CreatedPendingFile> createPendingFile(const std::filesystem::path& folder, const std::string& targetName);

}  // namespace nimbral
