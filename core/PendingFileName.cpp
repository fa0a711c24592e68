// Building and reading the names of pending files.
#include "core/PendingFileName.h"

#include "core/DigitRun.h"

namespace nimbral {

namespace {

// Builds pending-file names from a shared marker and suffix and parses them back, so
// .a.wav.nimbral-42-7.part gives the target a.wav and pid 42, while its number 7 is checked but
// not returned.
const std::string kMarker = ".nimbral-";
const std::string kSuffix = ".part";

}  // namespace

std::string pendingFileName(const std::string& targetName, long pid, unsigned long n) {
    return "." + targetName + kMarker + std::to_string(pid) + "-" + std::to_string(n) + kSuffix;
}

std::optional<PendingFileParts> parsePendingFileName(const std::string& name) {
    if (name.size() <= 1 + kMarker.size() + kSuffix.size() || name[0] != '.' ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return std::nullopt;
    // The last marker counts, because the target name may contain the same text itself; a position
    // below 2 would leave no target name after the leading dot.
    const std::size_t marker = name.rfind(kMarker);
    if (marker == std::string::npos || marker < 2) return std::nullopt;
    const std::size_t pidStart = marker + kMarker.size();
    const std::size_t end = name.size() - kSuffix.size();
    const std::size_t dash = name.find('-', pidStart);
    // Up to nine digits: any process id of the system, and std::stol cannot overflow.
    if (dash == std::string::npos || dash >= end || dash - pidStart > 9 || !isDigitRun(name, pidStart, dash) ||
        !isDigitRun(name, dash + 1, end))
        return std::nullopt;
    PendingFileParts parts;
    parts.targetName = name.substr(1, marker - 1);
    parts.pid = std::stol(name.substr(pidStart, dash - pidStart));
    // Digits alone still admit 0, which is no writer's process id.
    if (parts.pid <= 0) return std::nullopt;
    return parts;
}

}  // namespace nimbral
