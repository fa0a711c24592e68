// Renders a Dreamscape style or mood preset through the engine's entry, as the window asks for one.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/RenderEngine.h"
#include "generation/StyleCatalog.h"

namespace nimbral::test {

struct DreamscapeChoice {
    const char* id;
    bool preset = false;
};

// A style at the given chaos, brightness and stretch intensity, or a mood preset at its own, for
// `minutes` at `seed` (packed with those values, as the window packs it). -100 for an unknown preset.
inline int renderDreamscape(NimbralEngine* engine, const DreamscapeChoice& choice, std::uint32_t seed, float minutes,
                            int chaos = 50, int brightness = 0, int stretch = 50) {
    if (!choice.preset)
        return engineGenerateAmbient(engine, choice.id, nullptr, chaos, brightness, stretch, minutes,
                                     packSeed(chaos, brightness, stretch, seed), nullptr, nullptr);
    const auto& presets = moodPresetCatalog();
    const auto p = std::find_if(presets.begin(), presets.end(), [&](const MoodPreset& m) { return m.id == choice.id; });
    if (p == presets.end()) return -100;
    return engineGenerateAmbient(engine, p->styleId.c_str(), choice.id, p->chaos, p->brightness, p->stretch, minutes,
                                 packSeed(p->chaos, p->brightness, p->stretch, seed), nullptr, nullptr);
}

}  // namespace nimbral::test
