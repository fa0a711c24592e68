// Building and combining parameter range tables (module -> key -> {min, max}).
#pragma once

#include <string>
#include <vector>

#include "engine/ChainRunner.h"

namespace nimbral {

// Table data as written in code: one row per key; equal bounds fix the value.
struct RangeRow {
    const char* key;
    float min;
    float max;
};
struct ModuleRows {
    const char* module;
    std::vector<RangeRow> rows;
};
constexpr RangeRow fixedRow(const char* key, float v) { return {key, v, v}; }

ParamRangeTable buildRangeTable(const std::vector<ModuleRows>& data);

void setFixedParam(ParamRangeTable& table, const std::string& module, const std::string& key, float value);

// Every range of source replaces the destination's range for that module and key.
void mergeParamRanges(ParamRangeTable& destination, const ParamRangeTable& source);

// Ranges of source are copied only where the destination has none for that key.
void fillMissingParamRanges(ParamRangeTable& destination, const ParamRangeTable& source);

// The entries of the modules that occur in the chain (ids compared exactly).
ParamRangeTable onlyModulesIn(const ParamRangeTable& table, const std::vector<std::string>& chain);

}  // namespace nimbral
