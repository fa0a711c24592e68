// What a mood preset changes of its style: the recipe it uses and ranges merged over it.
#pragma once

#include <string>

#include "engine/ChainRunner.h"

namespace nimbral {

// The style whose recipe a preset renders with; "" when the preset keeps the style given.
std::string moodPresetStyle(const std::string& presetId);

// A new table merged over the recipe's ranges; empty for presets without overrides.
ParamRangeTable moodPresetRangeOverrides(const std::string& presetId);

}  // namespace nimbral
