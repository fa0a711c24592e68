// Range-table operations shared by recipes, preset overrides and the render bodies.
#include "generation/ParamRangeOps.h"

#include <algorithm>

namespace nimbral {

// Builds range tables from rows and combines them by module and key, with indexing creating a
// module's entry on first use. Assignment makes the later range win, both for repeated rows here
// and in mergeParamRanges, while fillMissingParamRanges keeps the earlier one.
ParamRangeTable buildRangeTable(const std::vector<ModuleRows>& data) {
    ParamRangeTable table;
    for (const ModuleRows& m : data)
        for (const RangeRow& r : m.rows) table[m.module][r.key] = ParamRange{r.min, r.max};
    return table;
}

void setFixedParam(ParamRangeTable& table, const std::string& module, const std::string& key, float value) {
    table[module][key] = ParamRange{value, value};
}

void mergeParamRanges(ParamRangeTable& destination, const ParamRangeTable& source) {
    for (const auto& [module, keys] : source)
        for (const auto& [key, range] : keys) destination[module][key] = range;
}

void fillMissingParamRanges(ParamRangeTable& destination, const ParamRangeTable& source) {
    for (const auto& [module, keys] : source) {
        // Adds the module even when source lists no keys for it.
        auto& target = destination[module];
        // emplace does nothing when the key exists, which protects the destination's range.
        for (const auto& [key, range] : keys) target.emplace(key, range);
    }
}

ParamRangeTable onlyModulesIn(const ParamRangeTable& table, const std::vector<std::string>& chain) {
    ParamRangeTable filtered;
    for (const auto& [module, keys] : table)
        if (std::find(chain.begin(), chain.end(), module) != chain.end()) filtered[module] = keys;
    return filtered;
}

}  // namespace nimbral
