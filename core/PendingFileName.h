// Names of the temporary files that a write streams into beside its target until one rename puts the
// complete file in place: ".<target name>.nimbral-<process id>-<n>.part". The process id lets a later
// start tell what a killed writer left behind from what a running one is still writing.
#pragma once

#include <optional>
#include <string>

namespace nimbral {

std::string pendingFileName(const std::string& targetName, long pid, unsigned long n);

struct PendingFileParts {
    std::string targetName;
    long pid = 0;
};

// The target's name and the writer's process id of a name that pendingFileName gives; nothing for
// any other name.
std::optional<PendingFileParts> parsePendingFileName(const std::string& name);

}  // namespace nimbral
