// The catalogue of user-pickable effect modules: parameters, ranges, stages, and the picker's lookups.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace nimbral {

enum class ModuleCategory : int {
    TimeStretch = 0,
    Filter = 1,
    Spatial = 2,
    Spectral = 3,
    Modulation = 4,
    Pitch = 5,
    Distortion = 6,
    Dynamics = 7,
    Utility = 8,
};

struct ParamDef {
    std::string key;
    std::string label;
    float defaultValue = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
    std::string unit;
    float step = 0.01f;
    std::vector<std::string> options;  // option i labels the value min + i
    float displayScale = 1.0f;
};

struct ModuleDescriptor {
    std::string id;
    std::string description;
    ModuleCategory category = ModuleCategory::Utility;
    int stage = 0;  // chains run in ascending stage; -1 are the source modules
    std::vector<ParamDef> params;
    std::unordered_set<std::string> conflicts;
    int randomWeight = 1;
};

// The 37 catalogued modules in catalogue order (part of the chain-code format).
// Built once on first use; references and pointers into it stay valid for the process.
const std::vector<ModuleDescriptor>& moduleCatalog();

// Builds a fresh copy of the catalogue; moduleCatalog keeps the one the program uses.
std::vector<ModuleDescriptor> buildModuleCatalog();

// Exact, case-sensitive match; null for an id that is not catalogued.
const ModuleDescriptor* findModuleDescriptor(const std::string& moduleId);

const char* categoryName(int category);
const char* categoryDescription(int category);

// Why the module cannot be added to a chain holding chainIds, or "" when it can.
std::string moduleUnavailableReason(const std::string& moduleId, const std::unordered_set<std::string>& chainIds);

// A parameter without options whose range is 0..1 in steps of 1 is an on/off switch.
bool isSwitchParam(const ParamDef& def);

}  // namespace nimbral
