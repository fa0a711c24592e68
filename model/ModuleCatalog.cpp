// Catalogue construction and the lookups the picker, chain model and converters share.
#include "ModuleCatalog.h"

#include "ModuleCatalogEntries.h"
#include "ModuleConflicts.h"

namespace nimbral {

// The entries arrive without conflicts, which are copied in from the conflict table by id. A
// module without a row there keeps an empty set.
std::vector<ModuleDescriptor> buildModuleCatalog() {
    std::vector<ModuleDescriptor> catalog = catalogEntries();
    const ModuleConflictMap& conflicts = moduleConflictTable();
    for (ModuleDescriptor& descriptor : catalog) {
        auto row = conflicts.find(descriptor.id);
        if (row != conflicts.end()) descriptor.conflicts = row->second;
    }
    return catalog;
}

const std::vector<ModuleDescriptor>& moduleCatalog() {
    // Initialisation of a local static is thread-safe, and the const vector never reallocates,
    // which keeps descriptor pointers valid. Nothing called by buildModuleCatalog may come back
    // through this function, since re-entering the initialisation is undefined.
    static const std::vector<ModuleDescriptor> catalog = buildModuleCatalog();
    return catalog;
}

// A linear scan is enough for a catalogue this small. Callers must test for null before using the
// result.
const ModuleDescriptor* findModuleDescriptor(const std::string& moduleId) {
    for (const ModuleDescriptor& descriptor : moduleCatalog())
        if (descriptor.id == moduleId) return &descriptor;
    return nullptr;
}

const char* categoryName(int category) {
    static const char* const names[] = {"Time Stretch", "Filter",     "Spatial",  "Spectral", "Modulation",
                                        "Pitch",        "Distortion", "Dynamics", "Utility"};
    // The bound 8 is the last index of the array, whose order follows ModuleCategory. A new
    // category needs a name, a description and a higher bound in both functions.
    if (category < 0 || category > 8) return "Unknown";
    return names[category];
}

const char* categoryDescription(int category) {
    static const char* const descriptions[] = {"Stretch & freeze time", "Shape frequencies",    "Space & depth",
                                               "FFT transformations",   "Movement & variation", "Pitch & harmony",
                                               "Lo-fi & texture",       "Volume & balance",     "Fade & reverse"};
    if (category < 0 || category > 8) return "";
    return descriptions[category];
}

// The duplicate check comes before the conflicts. If several conflicting modules are in the chain,
// the first in the order given by orderedModuleConflicts is named.
std::string moduleUnavailableReason(const std::string& moduleId, const std::unordered_set<std::string>& chainIds) {
    if (chainIds.contains(moduleId)) return "Already in chain";
    for (const std::string& other : orderedModuleConflicts(moduleId)) {
        if (!chainIds.contains(other)) continue;
        std::string shown = other;
        // A catalogued id is made readable, so "shimmer_reverb" is shown as "shimmer reverb"; any
        // other name is shown unchanged.
        if (findModuleDescriptor(other) != nullptr)
            for (char& c : shown)
                if (c == '_') c = ' ';
        return "Conflicts with " + shown;
    }
    return "";
}

bool isSwitchParam(const ParamDef& def) {
    // All four conditions matter: lfo_enabled (0 to 1, step 1) is a switch, while wet_lfo_depth or
    // the 0 to 1 "partial" with step 0.01 is not. Exact comparison works because 0 and 1 have
    // exact float forms.
    return def.options.empty() && def.min == 0.0f && def.max == 1.0f && def.step == 1.0f;
}

}  // namespace nimbral
