// Turns a style or a user chain into a module list and a range table, then runs the
// chain runner (mono) or the stereo driver. Cancel requests are consumed at the end of
// a render rather than cleared at its start, so a request made just after the render
// was started is never lost.
#include "generation/RenderBodies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/TonalProfile.h"
#include "engine/MonoRenderer.h"
#include "engine/RenderEngineState.h"
#include "engine/StereoRenderer.h"
#include "generation/BrightnessDefaults.h"
#include "generation/MoodPresetOverrides.h"
#include "generation/ParamRangeOps.h"
#include "generation/RandomRecipeChain.h"
#include "generation/StyleRecipes.h"

namespace nimbral {
namespace {

// Turns the caller's settings into a chain with parameter ranges and renders it. Both run methods
// refuse an empty source, store the brightness, settle the seed, build a plan and hand it to
// runPlanned. The ambient path layers its ranges from recipe, slider, preset and brightness
// defaults, then makes sure a filter is present and moves its cutoff to suit the source. The
// custom path keeps the user's modules as given and adds no filter.
bool contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Null for an absent module or key. Otherwise the pointer leads into the table itself, so it shows
// later writes to that entry.
const ParamRange* findRange(const ParamRangeTable& table, const std::string& module, const std::string& key) {
    const auto m = table.find(module);
    if (m == table.end()) return nullptr;
    const auto k = m->second.find(key);
    return k == m->second.end() ? nullptr : &k->second;
}

// Leaves a chain with either filter untouched. Otherwise the new lowpass sits straight after the
// first paulstretch or spectral_freeze, or at the front without one: the sacred recipe becomes
// spectral_freeze, lowpass, resonator and so on.
void ensureLowpass(std::vector<std::string>& chain, ParamRangeTable& ranges) {
    if (contains(chain, "lowpass") || contains(chain, "highpass")) return;
    auto source = std::find_if(chain.begin(), chain.end(), [](const std::string& id) {
        return id == "paulstretch" || id == "spectral_freeze";
    });
    chain.insert(source == chain.end() ? chain.begin() : source + 1, "lowpass");
    auto& lowpass = ranges["lowpass"];
    // emplace does not replace, so a cutoff, resonance or order already in the table wins over
    // these values.
    lowpass.emplace("cutoff", ParamRange{2000, 5000});
    lowpass.emplace("resonance", ParamRange{0, 0.1f});
    lowpass.emplace("order", ParamRange{2, 2});
}

// Starts at 60 Hz and can rise twice. A dark source with its centroid at 400 Hz gives 600, unless
// the lowpass range already tops out at 2000 or less. Positive brightness then moves the floor
// towards the source's high-frequency edge: from 600, with an edge at 10600 and brightness 50, it
// reaches 5600. That second step also runs when the first was skipped.
float cutoffFloor(const RenderEngine& engine, const std::vector<std::string>& chain, const ParamRangeTable& ranges,
                  int brightness) {
    float floor = 60.0f;
    const TonalProfile& profile = engine.sourceProfile;
    if (classifyTone(profile) == ToneDark) {
        const ParamRange* cutoff = findRange(ranges, "lowpass", "cutoff");
        const bool darkChain = contains(chain, "lowpass") && cutoff != nullptr && cutoff->max <= 2000.0f;
        if (darkChain) {
            std::fprintf(stderr,
                         "[Nimbral:Adaptive] DARK input + dark-by-design chain (LP max ≤ 2 kHz) — adaptive floor SKIPPED\n");
        } else if (profile.centroidHz > 100.0f) {
            floor = std::min(profile.centroidHz * 1.5f, 2500.0f);
            std::fprintf(stderr, "[Nimbral:Adaptive] DARK input (centroid %.0f Hz) — LP cutoff floor raised to %.0f Hz\n",
                         profile.centroidHz, floor);
        }
    }
    if (brightness > 0 && profile.hfEdgeHz > floor) {
        floor = std::max(floor, std::min(20000.0f, floor + (profile.hfEdgeHz - floor) * static_cast<float>(brightness) *
                                                               0.01f));
        std::fprintf(stderr,
                     "[Nimbral:Brightness] +%d → LP cutoff floor raised to %.0f Hz (source HF edge %.0f Hz) to preserve source highs\n",
                     brightness, floor, profile.hfEdgeHz);
    }
    return floor;
}

// Recentres each cutoff range on its geometric mean, times 3 to the power of brightness / 100,
// with a half-width that reaches 20 percent at chaos 100. For 2000 to 5000 at brightness 0 and
// chaos 50 the centre is about 3162 and the range about 2846 to 3478, given a floor below that.
void reshapeCutoffs(const std::vector<std::string>& chain, ParamRangeTable& ranges, bool hadHighpass, int chaos,
                    int brightness, float floor) {
    const float tilt = std::pow(3.0f, static_cast<float>(brightness) * 0.01f);
    const float spread = static_cast<float>(chaos) * 0.002f;
    if (contains(chain, "lowpass")) {
        if (const ParamRange* r = findRange(ranges, "lowpass", "cutoff")) {
            const float c = std::max(floor, std::min(20000.0f, std::sqrt(r->min * r->max) * tilt));
            const float lo = std::max(floor, (1.0f - spread) * c);
            // Keeps hi at least 10 percent above lo even at chaos 0, except where the 20000 cap
            // cuts in.
            const float hi = std::min(20000.0f, std::max(lo * 1.1f, (1.0f + spread) * c));
            ranges["lowpass"]["cutoff"] = ParamRange{lo, hi};
        }
    }
    if (hadHighpass) {
        if (const ParamRange* r = findRange(ranges, "highpass", "cutoff")) {
            // The highpass ignores floor and is held between 10 and 4000 Hz; at chaos 0 both
            // bounds meet.
            const float c = std::max(10.0f, std::min(4000.0f, std::sqrt(r->min * r->max) * tilt));
            ranges["highpass"]["cutoff"] =
                ParamRange{std::max(10.0f, (1.0f - spread) * c), std::min(4000.0f, (1.0f + spread) * c)};
        }
    }
}

// Runs the planned chain and consumes any cancel request once the render is over.
int runPlanned(RenderEngine& engine, const std::vector<std::string>& chain, int chaos, int brightness,
               const ParamRangeTable& ranges, float minutes, std::uint32_t seed, ProgressCallback progress,
               void* user) {
    const int result = engine.sourceChannelCount <= 1
                           ? renderMono(engine, chain, chaos, brightness, ranges, minutes, seed, progress, user)
                           : renderStereo(engine, chain, chaos, brightness, ranges, minutes, seed, progress, user);
    // A throw skips this line, which is why the entry points clear the flag in their catch blocks
    // as well.
    engine.cancelRequested.store(false);
    return result;
}

}  // namespace

// An intensity of 50 on a slider from 3 to 100 gives 51.5.
float lerpPercent(int p, float min, float max) {
    const int clamped = std::clamp(p, 0, 100);
    return static_cast<float>(clamped) * 0.01f * (max - min) + min;
}

// The zero test covers the whole code, not the seed bits: a code of 1 asks for no fresh value and
// gives seed 0 each time.
std::uint32_t renderSeedFrom(PackedSeed code) {
    if (code != 0) return static_cast<std::uint32_t>(code >> 24);
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}

// The order of the steps matters: recipe ranges first, then slider, preset, freeze length and
// defaults for gaps, and last the filter steps, which need the finished table. A null style means
// lumineux, and a preset that names a style replaces the caller's choice.
AmbientPlan planAmbientRender(const RenderEngine& engine, const char* styleId, const char* moodPresetId, int chaos,
                              int brightness, int stretchIntensity, float durationMinutes, std::mt19937& generator) {
    std::string style = styleId != nullptr ? styleId : "lumineux";
    const std::string preset = moodPresetId != nullptr ? moodPresetId : "";
    if (!preset.empty()) {
        const std::string presetStyle = moodPresetStyle(preset);
        if (!presetStyle.empty()) style = presetStyle;
    }
    const StyleRecipe recipe = lookupStyleRecipe(style);

    AmbientPlan plan;
    plan.chain = recipe.generated ? buildRandomRecipeChain(chaos, brightness, generator) : recipe.modules;
    plan.ranges = recipe.ranges;
    setFixedParam(plan.ranges, recipe.sliderModule, recipe.sliderParam,
                  lerpPercent(stretchIntensity, recipe.sliderMin, recipe.sliderMax));
    if (!preset.empty()) mergeParamRanges(plan.ranges, moodPresetRangeOverrides(preset));

    const float target = durationMinutes * 60.0f;
    // The hold follows the requested length up to 600 seconds: 5 minutes gives 300, 15 minutes
    // gives 600. With a duration of 0 or less the range set so far stays.
    if (target > 0.0f && contains(plan.chain, "spectral_freeze")) {
        const float hold = std::min(target, 600.0f);
        setFixedParam(plan.ranges, "spectral_freeze", "freeze_duration", hold);
        std::fprintf(stderr, "[Nimbral] Duration: set spectral_freeze.freeze_duration = %.0fs (target=%.0fs)\n", hold,
                     target);
    }
    // Runs before ensureLowpass, so a lowpass added there is not in the chain seen here.
    fillMissingParamRanges(plan.ranges, onlyModulesIn(brightnessRangeDefaults(brightness), plan.chain));

    const bool hadHighpass = contains(plan.chain, "highpass");
    ensureLowpass(plan.chain, plan.ranges);
    // Has to read the cutoff range before reshapeCutoffs rewrites it, as the 2000 Hz test is about
    // the planned range.
    const float floor = cutoffFloor(engine, plan.chain, plan.ranges, brightness);
    reshapeCutoffs(plan.chain, plan.ranges, hadHighpass, chaos, brightness, floor);
    return plan;
}

// Null module ids are skipped. Overrides are applied after the brightness defaults, and one for a
// module outside the chain is still stored in the ranges.
CustomPlan planCustomRender(const char* const* moduleIds, int moduleCount, const char* const* overrideModules,
                            const char* const* overrideParams, const float* overrideValues, int overrideCount,
                            int brightness, float durationMinutes) {
    CustomPlan plan;
    for (int i = 0; moduleIds != nullptr && i < moduleCount; ++i)
        if (moduleIds[i] != nullptr) plan.chain.emplace_back(moduleIds[i]);
    plan.ranges = onlyModulesIn(brightnessRangeDefaults(brightness), plan.chain);

    if (overrideModules != nullptr && overrideParams != nullptr && overrideValues != nullptr && overrideCount > 0) {
        for (int j = 0; j < overrideCount; ++j)
            if (overrideModules[j] != nullptr && overrideParams[j] != nullptr)
                setFixedParam(plan.ranges, overrideModules[j], overrideParams[j], overrideValues[j]);
        std::fprintf(stderr, "[Nimbral:Qor] Applied %d UI param overrides\n", overrideCount);
    }

    plan.minutes = durationMinutes > 0.0f ? durationMinutes : 5.0f;
    // Unlike in the ambient plan, a freeze_duration already set by a default or the user is kept.
    if (contains(plan.chain, "spectral_freeze") && findRange(plan.ranges, "spectral_freeze", "freeze_duration") == nullptr) {
        const float hold = std::min(plan.minutes * 60.0f, 600.0f);
        setFixedParam(plan.ranges, "spectral_freeze", "freeze_duration", hold);
        std::fprintf(stderr, "[Nimbral:QorParams] Duration: set spectral_freeze.freeze_duration = %.0fs (target=%.0fs)\n",
                     hold, plan.minutes * 60.0f);
    }
    return plan;
}

// One seed feeds both the planning generator and the renderer, so a non-zero code also fixes the
// generator behind the random style's draws.
int runAmbientRender(RenderEngine& engine, const char* styleId, const char* moodPresetId, int chaos, int brightness,
                     int stretchIntensity, float durationMinutes, PackedSeed packedSeed, ProgressCallback progress,
                     void* user) {
    if (engine.source.getNumSamples() == 0) return -1;
    engine.brightness = brightness;
    if (progress != nullptr) progress(0.0f, "Initializing", user);
    const std::uint32_t seed = renderSeedFrom(packedSeed);
    std::mt19937 generator(seed);
    const AmbientPlan plan = planAmbientRender(engine, styleId, moodPresetId, chaos, brightness, stretchIntensity,
                                               durationMinutes, generator);
    return runPlanned(engine, plan.chain, chaos, brightness, plan.ranges, durationMinutes, seed, progress, user);
}

int runCustomRender(RenderEngine& engine, const char* const* moduleIds, int moduleCount,
                    const char* const* overrideModules, const char* const* overrideParams,
                    const float* overrideValues, int overrideCount, int chaos, int brightness, float durationMinutes,
                    PackedSeed packedSeed, ProgressCallback progress, void* user) {
    if (engine.source.getNumSamples() == 0) return -1;
    engine.brightness = brightness;
    if (progress != nullptr) progress(0.0f, "Initializing", user);
    const std::uint32_t seed = renderSeedFrom(packedSeed);
    const CustomPlan plan = planCustomRender(moduleIds, moduleCount, overrideModules, overrideParams, overrideValues,
                                             overrideCount, brightness, durationMinutes);
    // Passes plan.minutes, not durationMinutes, since it carries the 5 minute fallback.
    return runPlanned(engine, plan.chain, chaos, brightness, plan.ranges, plan.minutes, seed, progress, user);
}

}  // namespace nimbral
