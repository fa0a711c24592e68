// The engine's recipe per Dreamscape style: the chain it runs, its parameter
// ranges and the parameter the stretch-intensity slider drives.
#pragma once

#include <string>
#include <vector>

#include "engine/ChainRunner.h"

namespace nimbral {

struct StyleRecipe {
    std::vector<std::string> modules;
    ParamRangeTable ranges;
    bool generated = false;
    std::string sliderModule = "paulstretch";
    std::string sliderParam = "stretch_factor";
    float sliderMin = 3.0f;
    float sliderMax = 100.0f;
};

// A fresh recipe for an exact style id; unknown ids get the fallback recipe.
StyleRecipe lookupStyleRecipe(const std::string& styleId);

// Placement rank 0..3 by which the generated chain of "random" is ordered.
int canonicalModuleRank(const std::string& moduleId);

}  // namespace nimbral
