// The preset-to-style rows and the per-preset range overrides, as constant data.
#include "generation/MoodPresetOverrides.h"

#include <utility>
#include <vector>

#include "generation/ParamRangeOps.h"

namespace nimbral {
namespace {

// Answers two questions about a mood preset from constant lists: which style it renders with, and
// which parameter ranges it puts over that style's. Both lookups scan their list from the top and
// stop at the first row whose id matches exactly, so a repeated id further down would never be
// reached. The lists are independent: deep_space has a style row but no overrides, so a new preset
// may need a row in either or both. Override rows stay in the compact form written here until
// buildRangeTable turns the matching preset's rows into a table.
constexpr RangeRow fixed(const char* key, float v) { return fixedRow(key, v); }

// Several presets may share one style: infinite_drone and abyss both map to sombre, and what sets
// them apart here is their override rows, such as a lowpass cutoff of 100..1400 against 120..1600.
// The style names are plain strings that nothing here checks against the style catalogue.
const std::vector<std::pair<const char*, const char*>>& presetStyles() {
    // Being local to the function, the list is built on the first call and then shared by later
    // ones, so it does not depend on the order in which other static objects are set up. The
    // pointers refer to string literals, which live as long as the program.
    static const std::vector<std::pair<const char*, const char*>> rows = {
        {"dreamy_voice", "choral"},    {"deep_space", "spatial"},     {"tape_memories", "vintage"},
        {"cathedral", "lumineux"},     {"abyss", "sombre"},           {"pure_silence", "minimal"},
        {"warm_embrace", "chaud"},     {"infinite_drone", "sombre"},  {"frozen_time", "spectral"},
        {"deep_ocean", "aquatique"},   {"dense_fog", "brumeux"},      {"synthwave_dreams", "retro"},
        {"sound_mutation", "evolutif"}, {"alien_contact", "alien"},   {"cosmic_pulse", "pulsant"},
    };
    return rows;
}

// Nested as preset, then module, then parameter rows of key, min and max. A preset lists only the
// keys it changes, so a merge leaves the others alone: dense_fog sets the lowpass lfo_rate and
// lfo_depth but not lfo_enabled, whereas deep_ocean fixes lfo_enabled at 1. fixed gives equal
// bounds, so fixed("vowel_index", 4) becomes 4..4. Bounds are stored as written, so min must come
// first. If a key is repeated within one module of a preset, the later row wins when the table is
// built.
const std::vector<std::pair<const char*, std::vector<ModuleRows>>>& presetOverrides() {
    // Built once on first use, as above, which matters more here because the nested vectors
    // allocate. Whole numbers such as 40 or -12 may stand in the float fields because they are
    // constants that a float holds exactly; an int variable inside these braces would be a
    // narrowing conversion and should not compile. A module listed here goes into the resulting
    // table whether or not a chain contains it; onlyModulesIn is the operation that drops such
    // entries.
    static const std::vector<std::pair<const char*, std::vector<ModuleRows>>> rows = {
        {"pure_silence",
         {{"paulstretch", {{"stretch_factor", 40, 60}, {"window_size_sec", 0.6f, 1}}},
          {"lowpass", {{"cutoff", 2500, 6200}}},
          {"reverb", {{"room_size", 0.8f, 0.95f}, {"damping", 0.4f, 0.6f}, {"wet", 0.65f, 0.8f}}},
          {"breathing",
           {{"breath_rate", 0.025f, 0.045f}, {"depth", 0.25f, 0.4f}, {"asymmetry", 0.35f, 0.45f},
            {"drift", 0.15f, 0.3f}, {"humanize", 0.25f, 0.45f}, {"warmth", 0, 0.05f}}},
          {"compressor", {{"ratio", 1.5f, 2}, {"threshold_db", -12, -6}, {"attack_ms", 80, 150},
                          {"release_ms", 300, 500}}}}},
        {"warm_embrace",
         {{"paulstretch", {{"stretch_factor", 30, 45}, {"window_size_sec", 0.5f, 0.8f}}},
          {"lowpass", {{"cutoff", 750, 1700}, {"resonance", 0.05f, 0.15f}, fixed("order", 2)}},
          {"tape_saturation",
           {{"drive", 0.15f, 0.3f}, {"warmth", 0.3f, 0.5f}, {"wow_depth", 0.001f, 0.0025f},
            {"flutter_depth", 0.0005f, 0.001f}, {"hiss_amount", 0, 0.01f}, {"wet", 0.6f, 0.75f}}},
          {"formant", {fixed("vowel_index", 4), {"intensity", 0.2f, 0.35f}, {"brightness", 0.15f, 0.25f}}},
          {"breathing",
           {{"breath_rate", 0.015f, 0.03f}, {"depth", 0.15f, 0.25f}, {"asymmetry", 0.4f, 0.5f},
            {"warmth", 0.05f, 0.15f}}},
          {"reverb", {{"room_size", 0.5f, 0.65f}, {"damping", 0.75f, 0.9f}, {"wet", 0.4f, 0.55f}}}}},
        {"infinite_drone",
         {{"lowpass", {{"cutoff", 100, 1400}}},
          {"breathing",
           {{"breath_rate", 0.015f, 0.025f}, {"depth", 0.1f, 0.2f}, {"asymmetry", 0.45f, 0.55f},
            {"drift", 0.05f, 0.15f}, {"humanize", 0.05f, 0.15f}, {"warmth", 0, 0.05f}}},
          {"reverb", {{"room_size", 0.85f, 0.95f}, {"damping", 0.5f, 0.7f}, {"wet", 0.5f, 0.7f}}}}},
        {"frozen_time",
         {{"lowpass", {{"cutoff", 1230, 3700}, {"resonance", 0, 0.02f}, fixed("order", 2), fixed("lfo_enabled", 0)}},
          {"spectral_freeze",
           {{"freeze_duration", 450, 510}, {"freeze_position", 0.2f, 0.7f}, {"capture_width", 3, 6},
            {"spectral_smoothing", 0.01f, 0.06f}, {"spectral_tilt", 0.05f, 0.15f}, fixed("phase_smoothing", 0),
            {"spectral_floor", 0, 0.02f}, {"magnitude_drift", 0.05f, 0.15f}, {"drift_speed", 0.3f, 0.6f},
            {"organic", 0.4f, 0.7f}, {"breathe_depth", 0.5f, 0.8f}}},
          {"spectral_blur", {{"blur_amount", 0.5f, 1}, {"time_blur", 0.3f, 0.6f}, {"wet", 0.2f, 0.3f}}},
          {"shimmer_reverb",
           {{"decay", 0.7f, 0.85f}, {"shimmer_amount", 0.15f, 0.25f}, {"damping", 0.5f, 0.65f},
            {"wet", 0.45f, 0.6f}, {"pre_delay_ms", 30, 60}, {"modulation_rate", 0.03f, 0.08f},
            {"modulation_depth", 0.15f, 0.25f}}},
          {"stereo_width", {{"width", 1.3f, 1.5f}, {"movement", 0.1f, 0.2f}, {"movement_rate", 0.02f, 0.05f}}}}},
        {"deep_ocean",
         {{"paulstretch", {{"stretch_factor", 35, 55}, {"window_size_sec", 0.5f, 0.8f}}},
          {"lowpass",
           {{"cutoff", 600, 1350}, {"resonance", 0.15f, 0.3f}, fixed("order", 2), fixed("lfo_enabled", 1),
            {"lfo_rate", 0.02f, 0.05f}, {"lfo_depth", 0.1f, 0.2f}, fixed("lfo_shape", 0)}},
          {"phaser",
           {{"rate", 0.02f, 0.05f}, {"depth", 0.3f, 0.5f}, {"stages", 4, 6}, {"feedback", 0.15f, 0.3f},
            {"wet", 0.3f, 0.45f}, {"center_freq", 200, 400}}},
          {"chorus", {{"rate", 0.03f, 0.08f}, {"depth", 0.006f, 0.012f}, {"voices", 3, 4}, {"wet", 0.3f, 0.45f}}},
          {"delay",
           {{"delay_time", 0.8f, 1.5f}, {"feedback", 0.55f, 0.7f}, {"wet", 0.35f, 0.5f},
            fixed("feedback_lfo_enabled", 1), {"feedback_lfo_rate", 0.02f, 0.05f},
            {"feedback_lfo_depth", 0.2f, 0.35f}}},
          {"reverb",
           {{"room_size", 0.85f, 0.95f}, {"damping", 0.7f, 0.85f}, {"wet", 0.6f, 0.75f}, fixed("wet_lfo_enabled", 1),
            {"wet_lfo_rate", 0.015f, 0.04f}, {"wet_lfo_depth", 0.15f, 0.25f}}}}},
        {"dense_fog",
         {{"paulstretch", {{"stretch_factor", 55, 75}, {"window_size_sec", 0.6f, 0.9f}}},
          {"spectral_blur", {{"blur_amount", 4, 7}, {"time_blur", 3, 5}, {"wet", 0.6f, 0.8f}}},
          {"lowpass", {{"cutoff", 450, 1800}, {"resonance", 0.05f, 0.1f}, {"lfo_rate", 0.01f, 0.025f},
                       {"lfo_depth", 0.1f, 0.2f}}},
          {"reverb", {{"room_size", 0.9f, 0.98f}, {"damping", 0.75f, 0.9f}, {"wet", 0.6f, 0.75f}}},
          {"shimmer_reverb",
           {{"shimmer_amount", 0.08f, 0.15f}, {"decay", 0.7f, 0.82f}, {"damping", 0.7f, 0.85f},
            {"wet", 0.35f, 0.5f}, {"modulation_rate", 0.015f, 0.035f}}},
          {"stereo_width", {{"width", 1.6f, 1.9f}, {"movement", 0.1f, 0.2f}, {"movement_rate", 0.015f, 0.04f}}}}},
        {"synthwave_dreams",
         {{"tape_saturation",
           {{"drive", 0.1f, 0.18f}, {"warmth", 0.6f, 0.8f}, {"wow_depth", 0.0008f, 0.0015f},
            {"flutter_depth", 0.0002f, 0.0004f}, {"hiss_amount", 0.001f, 0.003f}, {"wet", 0.5f, 0.7f}}},
          {"lowpass", {{"cutoff", 2100, 3400}, {"resonance", 0, 0.03f}, fixed("order", 2), fixed("lfo_enabled", 0)}},
          {"spectral_freeze",
           {{"freeze_duration", 300, 420}, {"freeze_position", 0.2f, 0.5f}, {"capture_width", 5, 7},
            {"spectral_smoothing", 0, 0.05f}, fixed("phase_smoothing", 0), {"spectral_tilt", 0.02f, 0.05f},
            {"magnitude_drift", 0.3f, 0.5f}, {"spectral_floor", 0, 0.005f}, {"drift_speed", 0.05f, 0.15f},
            {"organic", 0.05f, 0.15f}, {"breathe_depth", 0.3f, 0.5f}}},
          {"spectral_blur", {{"blur_amount", 1, 2}, {"time_blur", 0.6f, 1}, {"wet", 0.35f, 0.5f}}},
          {"chorus", {{"rate", 0.06f, 0.15f}, {"depth", 0.005f, 0.01f}, {"voices", 2, 3}, {"wet", 0.25f, 0.35f}}},
          {"delay",
           {{"delay_time", 0.25f, 0.4f}, {"feedback", 0.25f, 0.38f}, {"wet", 0.1f, 0.18f},
            fixed("feedback_lfo_enabled", 1), {"feedback_lfo_rate", 0.02f, 0.05f},
            {"feedback_lfo_depth", 0.06f, 0.12f}}},
          {"shimmer_reverb",
           {{"decay", 0.6f, 0.75f}, {"shimmer_amount", 0.18f, 0.3f}, {"damping", 0.72f, 0.85f},
            {"wet", 0.08f, 0.15f}, {"pre_delay_ms", 80, 120}, {"modulation_rate", 0.012f, 0.03f},
            {"modulation_depth", 0.03f, 0.06f}}},
          {"stereo_width", {{"width", 1.5f, 1.9f}, {"movement", 0.08f, 0.18f}, {"movement_rate", 0.015f, 0.04f}}}}},
        {"sound_mutation",
         {{"lowpass", {{"cutoff", 1440, 3600}}},
          {"spectral_morph", {{"morph_curve", 0.8f, 1.3f}, {"smoothness", 0.6f, 0.8f}, {"wet", 0.4f, 0.6f}}},
          {"harmonic_shift", {{"scale_index", 0, 7}, {"octave_shift", -1, 1}, {"interval_index", 0, 3}}},
          {"bitcrush", {{"bits", 12, 14}, {"wet", 0.15f, 0.25f}}},
          {"reverb", {{"room_size", 0.7f, 0.9f}, {"damping", 0.5f, 0.7f}, {"wet_lfo_rate", 0.03f, 0.08f}}},
          {"delay", {{"feedback_lfo_rate", 0.04f, 0.1f}}}}},
        {"alien_contact",
         {{"glitch",
           {{"stutter_rate", 1.5f, 3}, {"stutter_length_ms", 50, 150}, {"stutter_repeats", 3, 6},
            {"micro_silence_rate", 0.8f, 1.5f}, {"micro_silence_ms", 20, 80}, {"reverse_rate", 0.3f, 0.6f},
            {"reverse_length_ms", 100, 300}, {"wet", 0.7f, 0.9f}}},
          {"frequency_shifter", {{"shift_hz", 15, 60}, {"wet", 0.3f, 0.5f}, {"lfo_depth", 20, 40}}},
          {"ring_mod", {{"frequency", 80, 180}, {"depth", 0.3f, 0.5f}, {"wet", 0.25f, 0.4f}, {"waveform", 0, 1}}},
          {"delay", {{"wet", 0.3f, 0.5f}, {"feedback", 0.4f, 0.6f}}},
          {"reverb", {{"wet", 0.3f, 0.45f}, {"room_size", 0.5f, 0.7f}}}}},
        {"cosmic_pulse",
         {{"lowpass", {{"cutoff", 3450, 6900}}},
          {"harmonic_tremolo",
           {{"rate", 0.04f, 0.12f}, {"depth", 0.25f, 0.4f}, fixed("waveform", 0), {"low_depth", 1, 1.05f},
            {"high_depth", 0.95f, 1}, {"phase_offset", 90, 120}}},
          {"polyrhythm_tremolo", {{"preset_index", 0, 3}, {"base_rate", 0.02f, 0.06f}, {"depth", 0.15f, 0.3f}}},
          {"shimmer_reverb", {{"decay", 0.7f, 0.85f}, {"shimmer_amount", 0.2f, 0.35f}, {"wet", 0.35f, 0.5f}}},
          {"stereo_width", {{"width", 1.8f, 2.5f}}}}},
        {"dreamy_voice", {{"lowpass", {{"cutoff", 1200, 3200}}}}},
        {"tape_memories", {{"lowpass", {{"cutoff", 1600, 5300}}}}},
        {"cathedral", {{"lowpass", {{"cutoff", 2150, 4300}}}}},
        {"abyss", {{"lowpass", {{"cutoff", 120, 1600}}}}},
    };
    return rows;
}

}  // namespace

std::string moodPresetStyle(const std::string& presetId) {
    // Comparing a std::string with the row's pointer compares the characters, so case and
    // underscores must match; comparing two raw pointers would test addresses instead.
    for (const auto& [preset, style] : presetStyles())
        if (presetId == preset) return style;
    // An empty id ends here as well, since no row has an empty key.
    return {};
}

// For abyss the result holds one module, lowpass, with the single key cutoff at 120..1600; merged
// over a recipe it replaces that range and leaves the recipe's other lowpass keys as they were.
// The table is built anew on each call, so a caller can merge into it or alter it without touching
// the shared rows.
ParamRangeTable moodPresetRangeOverrides(const std::string& presetId) {
    for (const auto& [preset, data] : presetOverrides())
        if (presetId == preset) return buildRangeTable(data);
    // deep_space comes out here despite its style row, and merging the empty table leaves its
    // recipe's ranges unchanged.
    return {};
}

}  // namespace nimbral
