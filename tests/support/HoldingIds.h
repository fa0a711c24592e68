// The Dreamscape ids whose renders must keep the sound's harmonics: the styles that stretch without
// moving pitch, the mood presets built on them, and the spectral freezes with their presets. The
// others (random, shifting, morphing or glitching ones) may take a sound anywhere.
#pragma once

#include <algorithm>
#include <array>
#include <string>

namespace nimbral::test {

inline const std::array<const char*, 33>& holdingIds() {
    static const std::array<const char*, 33> ids = {
        // pitch-keeping stretch styles
        "sombre", "chaud", "spatial", "vintage", "choral", "minimal", "aquatique", "brumeux", "pulsant", "nuage",
        "organique", "drone_profond",
        // their mood presets
        "dreamy_voice", "deep_space", "tape_memories", "abyss", "pure_silence", "warm_embrace", "infinite_drone",
        "deep_ocean", "dense_fog", "cosmic_pulse", "deteriorating_memories", "harmonic_healing", "forest_breathing",
        // freezes, styles and presets
        "spectral", "retro", "chimera", "sacred", "frozen_time", "synthwave_dreams", "dna_splice", "ancient_chant"};
    return ids;
}

inline bool holdsHarmonics(const std::string& id) {
    const auto& ids = holdingIds();
    return std::any_of(ids.begin(), ids.end(), [&](const char* held) { return id == held; });
}

}  // namespace nimbral::test
