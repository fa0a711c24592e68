// The fixed rhythm, chord, tuning and scale presets that selecting module parameters index into.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace nimbral {

struct FloatPreset {
    std::string_view name;
    std::span<const float> values;
};

struct IntPreset {
    std::string_view name;
    std::span<const int> values;
};

// Rate ratios of the polyrhythm tremolo's oscillators (times its base rate).
extern const std::array<FloatPreset, 12> polyrhythmPatterns;
// Semitone offsets of the chord layer's added voices (negative: below the source).
extern const std::array<IntPreset, 16> chordShapes;
// Band frequency ratios of the resonator (times its base frequency).
extern const std::array<FloatPreset, 12> resonatorTunings;
// C2..B2 in equal temperament, rounded to two decimals (Hz).
extern const std::array<float, 12> resonatorRootFrequencies;
// Scale degrees above the tonic within one octave, ascending from 0.
extern const std::array<IntPreset, 14> harmonicShiftScales;

// The table index a selecting parameter value picks: its integer part reduced
// modulo the table size. Negative values wrap into the table too (so a
// hand-edited -1 picks the last entry) and a non-finite value picks entry 0.
std::size_t presetIndexFor(float value, std::size_t tableSize);

}  // namespace nimbral
