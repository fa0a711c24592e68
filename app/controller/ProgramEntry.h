// The program's start-up and shutdown, in order, around the UI event loop.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nimbral {

// The ten font files, in registration order. Where a ".ttf" file is missing, the OpenType file of
// the same name stands in.
const std::vector<std::string>& fontFileNames();
// "fonts" beside the executable, or the relative "fonts" when the executable's folder is unknown.
std::filesystem::path fontFolder();
// Registers every font of the folder; each failure is one start-up problem line (standard error, and the
// starting terminal when standard error is the log). Returns how many were registered.
int registerFonts(const std::filesystem::path& folder);
// Runs the whole program and returns its exit code (0 in every ordinary case, 1 when it cannot start).
int runNimbral(int argc, char** argv);

}  // namespace nimbral
