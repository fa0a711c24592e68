// Resolves the per-user folder from the XDG environment.
#include "services/UserFolder.h"

#include <cstdlib>
#include <system_error>

namespace nimbral {

namespace {

// Gives null for an unset, empty or relative value, so the caller moves on to its next choice. The
// pointer belongs to the environment; callers copy it into a path at once.
const char* absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return nullptr;
    return value;
}

}  // namespace

std::filesystem::path perUserFolder() {
    if (const char* dataHome = absoluteEnv("XDG_DATA_HOME")) return std::filesystem::path(dataHome) / "Nimbral";
    if (const char* home = absoluteEnv("HOME")) return std::filesystem::path(home) / ".local" / "share" / "Nimbral";
    // Relative, so it depends on the process's working directory.
    return std::filesystem::path(".") / "Nimbral";
}

void openUserFolder(const std::function<void(const std::filesystem::path&)>& openInShell) {
    const auto folder = perUserFolder();
    std::error_code ec;
    // The error_code overload reports failure without throwing, so the opener is still called.
    std::filesystem::create_directories(folder, ec);
    if (openInShell) openInShell(folder);
}

}  // namespace nimbral
