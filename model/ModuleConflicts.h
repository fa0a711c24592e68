// Which catalogued modules may not share a Custom chain, and where a fresh module's parameters start.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nimbral {

struct PreferredRange {
    float low = 0.0f;
    float high = 0.0f;
};

using ModuleConflictMap = std::unordered_map<std::string, std::unordered_set<std::string>>;
using PreferredRangeMap = std::unordered_map<std::string, std::unordered_map<std::string, PreferredRange>>;

// Symmetric: b in the row of a exactly when a is in the row of b. Built on first use.
const ModuleConflictMap& moduleConflictTable();

// Sub-ranges of catalogue ranges where a fresh or random module starts. Built on first use.
const PreferredRangeMap& moduleParamPreferredRanges();

// The conflict row of a module in its fixed walking order (empty when it has no row), so
// the picker names the same conflicting module every time.
const std::vector<std::string>& orderedModuleConflicts(const std::string& moduleId);

}  // namespace nimbral
