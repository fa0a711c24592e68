// Darker or brighter module ranges for strong brightness values.
#include "generation/BrightnessDefaults.h"

#include "generation/ParamRangeOps.h"

namespace nimbral {

// Picks ranges for strong brightness values and hands them back as a freshly built table, so a
// caller may change its result freely. The tests run from the darkest band upward and their order
// matters: -60 also satisfies the <= -20 test, so the -50 test must come first or the fuller dark
// set would never be used.
ParamRangeTable brightnessRangeDefaults(int brightness) {
    if (brightness <= -50) {
        return buildRangeTable({
            {"lowpass", {{"resonance", 0.3f, 0.6f}}},
            {"formant", {{"vowel_index", 3, 4}, {"brightness", 0.2f, 0.4f}}},
            {"breathing", {{"breath_rate", 0.03f, 0.12f}, {"depth", 0.15f, 0.3f}, {"warmth", 0.05f, 0.2f}}},
            {"ring_mod", {{"frequency", 80, 200}, {"depth", 0.1f, 0.2f}, {"wet", 0.1f, 0.25f}}},
            {"resonator", {{"preset_index", 7, 10}}},
            {"reverb", {{"room_size", 0.7f, 0.95f}, {"damping", 0.6f, 0.9f}}},
            {"delay", {{"delay_time", 0.4f, 0.8f}, {"feedback", 0.5f, 0.8f}}},
        });
    }
    if (brightness <= -20) {
        return buildRangeTable({
            {"formant", {{"vowel_index", 2, 4}}},
            {"breathing", {{"breath_rate", 0.05f, 0.15f}}},
        });
    }
    if (brightness >= 50) {
        return buildRangeTable({
            {"spectral_blur", {{"blur_amount", 0.5f, 0.85f}}},
            {"resonator", {{"preset_index", 10, 11}}},
            {"reverb", {{"room_size", 0.6f, 0.9f}, {"damping", 0.2f, 0.5f}}},
            {"formant", {{"vowel_index", 0, 2}, {"brightness", 0.6f, 0.9f}}},
        });
    }
    // Values such as 0 land here; merging or filling from this empty table changes nothing.
    return {};
}

}  // namespace nimbral
