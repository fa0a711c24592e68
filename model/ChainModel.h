// Custom chain operations: new entries, stage order, rebuild from a render's log, hashing and stereo spread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChainEntry.h"
#include "core/ModuleBase.h"

namespace nimbral {

// Logged for a module that ran without logging any parameter.
inline constexpr const char* kPresentMarker = "__present__";

// Starting values: a random phase_seed, the snapped midpoint of a preferred range, else the default.
// An uncatalogued id gives an entry without parameters.
ChainEntry createChainEntry(const std::string& moduleId, int instanceId);

// Stable: entries of equal stage (and uncatalogued ones) keep their relative order.
void sortChainByStage(Chain& chain);

// One entry per catalogued module id, in stage order; defaults completed, logged values on top.
Chain chainFromParamRecords(const std::vector<UsedParam>& records);

// FNV-1a over the rebuilt chain; 0 only when no catalogued module is described.
std::uint32_t chainParamHash(const std::vector<UsedParam>& records);

// The right-channel value: within +-40% of the range times spread around value, clamped,
// with a fixed direction per (seed, module, key).
float spreadParamValue(std::uint64_t seed, const std::string& moduleId, const std::string& key, float value,
                       float spread, float min, float max);

// The spread the entry's "@1" values suggest (0..1).
float estimateStereoSpread(const ChainEntry& entry);

bool supportsStereoSpread(const std::string& moduleId);
bool isSourceModule(const std::string& moduleId);

}  // namespace nimbral
