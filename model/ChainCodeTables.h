// The fixed module and parameter-name tables of the chain-code format.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace nimbral {

// Catalogue ids in catalogue order: a module's position is its 6-bit code index.
const std::vector<std::string>& chainCodeModuleTable();

// 149 keys whose positions are the 8-bit name indices; a constant of the format.
const std::vector<std::string>& chainCodeParamNameTable();

// Key to name index.
const std::unordered_map<std::string, int>& chainCodeParamIndexMap();

}  // namespace nimbral
