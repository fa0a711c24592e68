// Weighted draws without replacement, conflict refusals, rank ordering and the
// stretch / filter / space guarantees of the random style.
#include "generation/RandomRecipeChain.h"

#include <algorithm>
#include <cmath>

#include "core/RandomDraws.h"
#include "generation/StyleRecipes.h"

namespace nimbral {
namespace {

// Builds a random module chain in three stages: a base pool gets its weights scaled for
// brightness, modules are drawn from it without being put back, and the accepted ones are ordered
// and completed. Chaos sets how many draws take place, while the conflict table can turn a drawn
// module away. The finished chain starts with paulstretch and holds at least one filter and one
// reverb or delay, whatever was drawn. The two static tables stay read-only, and the picks take
// their randomness from the caller's generator.
bool contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

int roundHalfAway(float v) { return static_cast<int>(std::round(v)); }

std::pair<float, float> countRange(int chaos) {
    if (chaos < 20) return {2, 3};
    if (chaos < 40) return {3, 5};
    if (chaos < 60) return {4, 6};
    if (chaos < 80) return {5, 8};
    return {7, 10};
}

}  // namespace

// Order matters as well as weight: the running sum in buildRandomRecipeChain walks the entries as
// listed, so moving one changes which module a given seed picks.
const std::vector<RecipePoolEntry>& randomRecipePool() {
    static const std::vector<RecipePoolEntry> pool = {
        {"lowpass", 3},          {"highpass", 2},          {"eq_parametric", 1},      {"reverb", 3},
        {"shimmer_reverb", 2},   {"delay", 2},             {"chorus", 2},             {"stereo_width", 2},
        {"phaser", 2},           {"breathing", 3},         {"tremolo", 2},            {"harmonic_tremolo", 1},
        {"polyrhythm_tremolo", 1}, {"micro_drift", 1},     {"tape_saturation", 2},    {"bitcrush", 1},
        {"compressor", 2},       {"ring_mod", 1},          {"frequency_shifter", 1},  {"spectral_blur", 2},
        {"spectral_freeze", 1},  {"spectral_morph", 1},    {"spectral_gate", 1},      {"formant", 1},
        {"resonator", 1},        {"chord_layer", 1},       {"temporal_evolution", 2}, {"glitch", 1},
        {"stutter", 1},          {"harmonic_shift", 1},    {"pitch", 1},              {"pitch_drift", 1},
        {"reverse", 1},          {"normalize", 1},         {"fade", 1},
    };
    return pool;
}

// A row is read only for the module being drawn, so a pair that must exclude each other in either
// order needs two entries, as lowpass and highpass have.
const std::unordered_map<std::string, std::vector<std::string>>& randomRecipeConflicts() {
    static const std::unordered_map<std::string, std::vector<std::string>> conflicts = {
        {"paulstretch", {"stretch"}},
        {"stretch", {"paulstretch"}},
        {"lowpass", {"highpass"}},
        {"highpass", {"lowpass"}},
        {"spectral_freeze", {"spectral_morph"}},
        {"spectral_morph", {"spectral_freeze"}},
        {"tremolo", {"harmonic_tremolo", "polyrhythm_tremolo"}},
        {"harmonic_tremolo", {"tremolo", "polyrhythm_tremolo"}},
        {"polyrhythm_tremolo", {"tremolo", "harmonic_tremolo"}},
        {"bitcrush", {"tape_saturation"}},
        {"tape_saturation", {"bitcrush"}},
        {"harmonic_shift", {"pitch"}},
        {"pitch", {"harmonic_shift"}},
        {"chord_layer", {"pitch"}},
        {"ring_mod", {"frequency_shifter"}},
        {"frequency_shifter", {"ring_mod"}},
    };
    return conflicts;
}

// The outer bands are tested first because -60 also passes the -20 test. Modules left out of a
// band keep their base weight.
std::unordered_map<std::string, float> brightnessWeightFactors(int brightness) {
    if (brightness <= -50)
        return {{"lowpass", 2.5f},   {"tape_saturation", 2.0f}, {"bitcrush", 1.8f},      {"formant", 2.0f},
                {"spectral_morph", 1.5f}, {"breathing", 1.5f},  {"resonator", 1.3f},     {"shimmer_reverb", 0.2f},
                {"highpass", 0.2f},  {"chord_layer", 0.3f},     {"spectral_blur", 0.5f}, {"harmonic_shift", 0.5f}};
    if (brightness <= -20)
        return {{"lowpass", 1.8f},       {"tape_saturation", 1.5f}, {"formant", 1.5f},
                {"shimmer_reverb", 0.5f}, {"highpass", 0.5f},       {"chord_layer", 0.7f}};
    if (brightness >= 50)
        return {{"highpass", 2.0f},     {"spectral_blur", 2.0f}, {"resonator", 1.8f}, {"stereo_width", 1.5f},
                {"delay", 1.3f},        {"lowpass", 0.3f},       {"tape_saturation", 0.4f}, {"bitcrush", 0.2f},
                {"formant", 0.3f},      {"pitch", 0.5f}};
    if (brightness >= 20)
        return {{"highpass", 1.5f}, {"spectral_blur", 1.5f}, {"lowpass", 0.6f}, {"tape_saturation", 0.7f},
                {"bitcrush", 0.5f}};
    return {};
}

std::vector<std::string> buildRandomRecipeChain(int chaos, int brightness, std::mt19937& generator) {
    const auto [low, high] = countRange(chaos);
    const int count = roundHalfAway(drawParamValue(low, high, chaos, generator));

    // A copy, since weights are changed and entries erased below while the shared table stays as
    // it is.
    std::vector<RecipePoolEntry> pool = randomRecipePool();
    const auto factors = brightnessWeightFactors(brightness);
    for (auto& entry : pool) {
        const auto it = factors.find(entry.moduleId);
        // Rounding keeps the weights whole and the minimum of 1 keeps damped modules drawable: at
        // brightness -50 lowpass goes from 3 to 7.5 and then 8, shimmer_reverb from 2 to 0.4 and
        // then 1.
        if (it != factors.end())
            entry.weight = static_cast<float>(std::max(1, roundHalfAway(entry.weight * it->second)));
    }

    std::vector<std::string> chosen;
    const auto& conflicts = randomRecipeConflicts();
    // Counts draws, not accepted modules, so a refusal uses one up and the chain can end up
    // shorter than count.
    for (int draws = 0; draws < count && !pool.empty(); ++draws) {
        float sum = 0.0f;
        for (const auto& e : pool) sum += e.weight;
        if (!(sum > 0.0f)) break;
        // The top 24 bits fit a float exactly and scale to a value from 0 up to, but not
        // including, sum. With the base weights summing to 52, r = 4 passes lowpass at 3 and stops
        // at highpass, where the running sum is 5.
        const float r = static_cast<float>(generator() >> 8) * sum * (1.0f / 16777216.0f);
        std::size_t pick = pool.size() - 1;
        float running = 0.0f;
        for (std::size_t i = 0; i < pool.size(); ++i) {
            running += pool[i].weight;
            if (running >= r) {
                pick = i;
                break;
            }
        }
        const std::string id = pool[pick].moduleId;
        bool refused = false;
        if (const auto row = conflicts.find(id); row != conflicts.end())
            for (const auto& other : row->second) refused = refused || contains(chosen, other);
        if (!refused) chosen.push_back(id);
        // Erased even when refused, so no module comes up twice.
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(pick));
    }

    // Stable, so modules of equal rank stay in the order they were drawn.
    std::stable_sort(chosen.begin(), chosen.end(), [](const std::string& a, const std::string& b) {
        return canonicalModuleRank(a) < canonicalModuleRank(b);
    });
    std::vector<std::string> result = {"paulstretch"};
    result.insert(result.end(), chosen.begin(), chosen.end());
    // Goes right behind paulstretch, ahead even of drawn modules with rank 0.
    if (!contains(result, "lowpass") && !contains(result, "highpass")) result.insert(result.begin() + 1, "lowpass");
    if (!contains(result, "reverb") && !contains(result, "shimmer_reverb") && !contains(result, "delay")) {
        // The sort left rank 3 modules last, so this spot is after the others and before a
        // compressor or fade; with none drawn it is the end of the chain.
        auto at = std::find_if(result.begin(), result.end(),
                               [](const std::string& id) { return canonicalModuleRank(id) >= 3; });
        result.insert(at, "reverb");
    }
    return result;
}

}  // namespace nimbral
