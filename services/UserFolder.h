// Where the per-user files (settings, presets, diagnostics log) live.
#pragma once

#include <filesystem>
#include <functional>

namespace nimbral {

// $XDG_DATA_HOME/Nimbral, else $HOME/.local/share/Nimbral, else ./Nimbral.
// Relative XDG_DATA_HOME values are ignored, as the XDG rules ask. Does not create the folder.
std::filesystem::path perUserFolder();

// Creates the per-user folder (failure ignored) and hands it to the shell opener the UI provides.
void openUserFolder(const std::function<void(const std::filesystem::path&)>& openInShell);

}  // namespace nimbral
