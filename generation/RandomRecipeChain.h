// The generated chain of the style "random": a chaos-sized, brightness-weighted draw
// from a fixed pool, ordered by placement rank.
#pragma once

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace nimbral {

struct RecipePoolEntry {
    std::string moduleId;
    float weight = 0.0f;
};

// The 35 drawable modules with their base weights, in draw order.
const std::vector<RecipePoolEntry>& randomRecipePool();

// For a drawn module, the already chosen modules that rule it out.
const std::unordered_map<std::string, std::vector<std::string>>& randomRecipeConflicts();

// Module id -> weight factor for a brightness band (empty between -20 and 20).
std::unordered_map<std::string, float> brightnessWeightFactors(int brightness);

std::vector<std::string> buildRandomRecipeChain(int chaos, int brightness, std::mt19937& generator);

}  // namespace nimbral
