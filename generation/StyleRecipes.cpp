// The recipe table, written as constant data and copied into a new recipe per lookup.
#include "generation/StyleRecipes.h"

#include "generation/ParamRangeOps.h"

#include <array>

namespace nimbral {
namespace {

// Holds the fixed recipe of each style and turns the one asked for into a StyleRecipe the caller
// owns. lookupStyleRecipe answers the generated style itself, otherwise scans the table by id and
// passes the matching row, or the fallback, through fromData. The rows are static and stay
// unchanged, so a render can insert modules and rewrite ranges in its copy without affecting the
// next one. canonicalModuleRank stands apart from the recipes: it gives the order in which
// buildRandomRecipeChain sorts drawn modules, while the chains in the table keep the order they
// are written in.
struct Slider {
    // In each row this module is also part of the chain; a slider aimed at another module would
    // set a value for something the chain does not contain.
    const char* module;
    const char* param;
    // The value for intensity 0, in the parameter's own unit and not in percent.
    float min;
    // The value for intensity 100. planAmbientRender interpolates between the two: with retro's
    // 0.05 to 0.7, an intensity of 30 gives 0.245 for shimmer_amount.
    float max;
};
// One row of the table, filled by position as an aggregate. The strings are literals, so the
// pointers stay valid for the whole run and nothing has to be freed. Leaving out the last field is
// allowed and gives the default slider.
struct RecipeData {
    // Compared as text with the requested style, so it has to match the id in the style catalogue
    // letter for letter.
    const char* id;
    // The order is kept: fromData copies it as it stands, and no later step of planAmbientRender
    // sorts it. Only ensureLowpass may add a module, when neither filter is listed.
    std::vector<const char*> chain;
    // Need not cover the whole chain. evolutif lists reverb and stereo_width without ranges here,
    // and planAmbientRender afterwards offers the brightness defaults for values that are still
    // absent.
    std::vector<ModuleRows> ranges;
    // Used by each row whose chain starts with paulstretch. spectral, retro, chimera and sacred
    // start with spectral_freeze and have no paulstretch, so they bring their own slider; a new
    // row of that kind has to do so too.
    Slider slider = {"paulstretch", "stretch_factor", 3.0f, 100.0f};
};

// A single number in the table is a fixed value: both bounds equal.
constexpr RangeRow fixed(const char* key, float v) { return fixedRow(key, v); }

// Used for an id that no row matches, and kept outside recipeTable so the scan does not meet it.
// It gives ranges for the lowpass only, with the same three values ensureLowpass would supply,
// while stretch_factor comes from the default slider. reverb has no ranges here and depends on the
// defaults filled in later, if those cover it.
const RecipeData& fallbackRecipe() {
    static const RecipeData data = {
    "", {"paulstretch", "lowpass", "reverb"},
    {{"lowpass", {{"cutoff", 2000, 5000}, {"resonance", 0, 0.1f}, fixed("order", 2)}}}};
    return data;
}

// Each row reads as id, chain, ranges per module and, for some, a slider. A range gives key, lower
// and upper bound: in lumineux the cutoff runs from 3000 to 6000, while fixed uses one value for
// both bounds, as with order 2. planAmbientRender puts the slider value on the slider's parameter
// afterwards, so lumineux's stretch_factor of 15 to 50 gives way to a single value, 27.25 at
// intensity 25. freeze_duration gives way likewise when the render has a positive length.
const std::vector<RecipeData>& recipeTable() {
    // A lowpass cutoff range that ends at 2000 or less has a second effect: in cutoffFloor a dark
    // source then does not lift the 60 Hz floor. sombre at 800, drone_profond at 1200, spatial at
    // 1500 and chaud, aquatique and brumeux at 2000 are in that group, so raising one of them past
    // 2000 changes how it treats dark sources. The test comes after the preset merge, so a
    // preset's cutoff range can matter there too.
    static const std::vector<RecipeData> table = {
    {"lumineux",
     {"paulstretch", "lowpass", "chord_layer", "resonator", "shimmer_reverb", "stereo_width"},
     {{"paulstretch", {{"stretch_factor", 15, 50}}},
      {"lowpass", {{"cutoff", 3000, 6000}, {"resonance", 0.5f, 0.7f}, fixed("order", 2), fixed("lfo_enabled", 0)}},
      {"chord_layer", {{"chord_index", 13, 15}, {"voice_gain", 0.5f, 0.7f}}},
      {"resonator", {{"preset_index", 10, 11}, {"octave", 2, 3}, {"resonance", 0.7f, 0.9f}, {"mix", 0.3f, 0.5f}}},
      {"shimmer_reverb",
       {{"decay", 0.92f, 0.96f}, {"shimmer_amount", 0.5f, 0.7f}, {"damping", 0.4f, 0.6f}, {"wet", 0.6f, 0.8f},
        {"pre_delay_ms", 50, 100}}},
      {"stereo_width", {{"width", 1.8f, 2.5f}, {"haas_delay_ms", 25, 40}, {"movement", 0.3f, 0.5f}}}}},
    {"sombre",
     {"paulstretch", "lowpass", "spectral_blur", "reverb", "breathing"},
     {{"paulstretch", {{"stretch_factor", 15, 80}}},
      {"lowpass", {{"cutoff", 60, 800}, {"resonance", 0.1f, 0.4f}}},
      {"spectral_blur", {{"blur_amount", 2, 4}, {"time_blur", 1.5f, 2.2f}, {"wet", 0.4f, 0.6f}}},
      {"reverb", {{"room_size", 0.7f, 0.9f}, {"damping", 0.5f, 0.7f}, {"wet", 0.4f, 0.6f}}},
      {"breathing", {{"depth", 0.15f, 0.25f}, {"warmth", 0, 0.05f}, {"breath_rate", 0.03f, 0.08f}}}}},
    {"chaud",
     {"paulstretch", "lowpass", "tape_saturation", "formant", "breathing", "reverb"},
     {{"paulstretch", {{"stretch_factor", 20, 40}}},
      {"lowpass", {{"cutoff", 800, 2000}, {"resonance", 0.1f, 0.25f}, fixed("order", 2)}},
      {"tape_saturation",
       {{"drive", 0.5f, 0.75f}, {"warmth", 0.6f, 0.85f}, {"wow_depth", 0.001f, 0.003f}, {"wet", 0.7f, 0.9f}}},
      {"formant", {{"vowel_index", 3, 4}, {"intensity", 0.35f, 0.55f}, {"brightness", 0.3f, 0.5f}}},
      {"breathing",
       {{"breath_rate", 0.03f, 0.06f}, {"depth", 0.2f, 0.35f}, {"asymmetry", 0.4f, 0.5f}, {"drift", 0.15f, 0.3f},
        {"humanize", 0.3f, 0.5f}, {"warmth", 0.2f, 0.4f}}},
      {"reverb", {{"room_size", 0.6f, 0.85f}, {"damping", 0.5f, 0.7f}, {"wet", 0.5f, 0.7f}}}}},
    {"spatial",
     {"paulstretch", "temporal_evolution", "lowpass", "delay", "reverb", "stereo_width"},
     {{"paulstretch", {{"stretch_factor", 25, 60}}},
      {"temporal_evolution",
       {{"evolution_speed", 0.003f, 0.008f}, {"brightness_depth", 0.15f, 0.3f}, {"filter_depth", 0.2f, 0.4f},
        {"amplitude_depth", 0.1f, 0.25f}}},
      {"lowpass", {{"cutoff", 300, 1500}, {"resonance", 0.05f, 0.15f}, fixed("order", 2), fixed("lfo_enabled", 0)}},
      {"delay",
       {{"delay_time", 1.5f, 2.5f}, {"feedback", 0.6f, 0.75f}, {"wet", 0.3f, 0.45f}, fixed("feedback_lfo_enabled", 1),
        {"feedback_lfo_rate", 0.02f, 0.08f}, {"feedback_lfo_depth", 0.15f, 0.3f}}},
      {"reverb", {{"room_size", 0.85f, 0.95f}, {"damping", 0.4f, 0.6f}, {"wet", 0.55f, 0.75f},
                  fixed("wet_lfo_enabled", 0)}},
      {"stereo_width",
       {{"width", 1.8f, 2.5f}, {"haas_delay_ms", 25, 40}, {"movement", 0.3f, 0.5f}, {"movement_rate", 0.15f, 0.3f}}}}},
    {"vintage",
     {"paulstretch", "tape_saturation", "lowpass", "bitcrush", "chorus", "reverb"},
     {{"paulstretch", {{"stretch_factor", 12, 20}}},
      {"tape_saturation",
       {{"drive", 0.3f, 0.45f}, {"warmth", 0.6f, 0.75f}, fixed("tape_speed", 2), {"wow_depth", 0.002f, 0.004f},
        {"flutter_depth", 0.0005f, 0.001f}, {"hiss_amount", 0.02f, 0.03f}, {"wet", 0.8f, 0.9f}}},
      {"lowpass", {{"cutoff", 1200, 4000}, fixed("order", 2), fixed("lfo_enabled", 0)}},
      {"bitcrush", {{"bits", 12, 14}, {"wet", 0.3f, 0.45f}}},
      {"chorus", {{"rate", 0.08f, 0.15f}, {"depth", 0.01f, 0.025f}, {"wet", 0.2f, 0.35f}}},
      {"reverb", {{"room_size", 0.5f, 0.7f}, {"damping", 0.6f, 0.8f}, {"wet", 0.4f, 0.55f},
                  fixed("wet_lfo_enabled", 0)}}}},
    {"choral",
     {"paulstretch", "lowpass", "formant", "reverb", "stereo_width", "breathing"},
     {{"paulstretch", {{"stretch_factor", 20, 35}}},
      {"lowpass", {{"cutoff", 1500, 4000}, {"resonance", 0.02f, 0.05f}, fixed("order", 4)}},
      {"formant",
       {{"intensity", 0.4f, 0.6f}, {"wet", 0.5f, 0.7f}, {"formant_shift", -20, 20}, fixed("vowel_index", 0),
        {"brightness", 0.6f, 0.8f}, {"max_formant_freq", 2500, 3500}}},
      {"reverb", {{"room_size", 0.6f, 0.85f}, {"wet", 0.4f, 0.6f}, {"damping", 0.4f, 0.6f}}},
      {"stereo_width", {{"width", 1.2f, 2}, {"high_width", 0.6f, 1}}},
      {"breathing", {{"depth", 0.2f, 0.4f}, {"breath_rate", 0.08f, 0.15f}, {"warmth", 0, 0.03f}}}}},
    {"minimal",
     {"paulstretch", "lowpass", "reverb", "breathing", "compressor"},
     {{"paulstretch", {{"stretch_factor", 10, 20}}},
      {"lowpass", {{"cutoff", 2000, 5000}, {"resonance", 0, 0.05f}, fixed("order", 2), fixed("lfo_enabled", 0)}},
      {"reverb", {{"room_size", 0.6f, 0.85f}, {"damping", 0.3f, 0.5f}, {"wet", 0.4f, 0.6f},
                  fixed("wet_lfo_enabled", 0)}},
      {"breathing",
       {{"breath_rate", 0.04f, 0.08f}, {"depth", 0.2f, 0.35f}, {"asymmetry", 0.4f, 0.5f}, {"drift", 0.1f, 0.25f},
        {"humanize", 0.2f, 0.4f}, {"warmth", 0, 0.1f}}},
      {"compressor", {{"ratio", 2, 4}, {"threshold_db", -20, -10}}}}},
    {"aquatique",
     {"paulstretch", "lowpass", "phaser", "chorus", "delay", "reverb"},
     {{"paulstretch", {{"stretch_factor", 20, 40}}},
      {"lowpass", {{"cutoff", 800, 2000}}},
      {"phaser", {{"rate", 0.05f, 0.2f}, {"depth", 0.5f, 0.8f}}},
      {"chorus", {{"rate", 0.1f, 0.3f}, {"depth", 0.008f, 0.02f}}},
      {"delay", {{"delay_time", 0.3f, 0.8f}, {"feedback", 0.4f, 0.6f}}},
      {"reverb", {{"room_size", 0.7f, 0.9f}}}}},
    {"spectral",
     {"spectral_freeze", "lowpass", "spectral_blur", "shimmer_reverb", "stereo_width"},
     {{"spectral_freeze",
       {{"freeze_duration", 2, 5}, {"spectral_smoothing", 0.01f, 0.06f}, {"spectral_tilt", 0.4f, 0.7f},
        fixed("phase_smoothing", 0), {"spectral_floor", 0.02f, 0.08f}, {"drift_speed", 0.2f, 0.5f},
        {"organic", 0.3f, 0.6f}, {"breathe_depth", 0.3f, 0.6f}}},
      {"lowpass", {{"cutoff", 1200, 3500}, {"resonance", 0, 0.05f}, fixed("order", 2), fixed("lfo_enabled", 0)}},
      {"spectral_blur", {{"blur_amount", 2, 4}, {"wet", 0.5f, 0.8f}}},
      {"shimmer_reverb", {{"shimmer_amount", 0.15f, 0.3f}, {"damping", 0.5f, 0.7f}}}},
     {"spectral_blur", "blur_amount", 1.0f, 10.0f}},
    {"evolutif",
     {"paulstretch", "lowpass", "spectral_morph", "harmonic_shift", "bitcrush", "temporal_evolution", "breathing",
      "delay", "reverb", "stereo_width"},
     {{"paulstretch", {{"stretch_factor", 30, 70}}},
      {"lowpass", {{"cutoff", 2000, 5000}, {"resonance", 0.05f, 0.15f}, fixed("order", 2)}},
      {"spectral_morph", {{"morph_curve", 0.8f, 1.5f}, {"smoothness", 0.5f, 0.8f}, {"wet", 0.4f, 0.7f}}},
      {"harmonic_shift", {{"scale_index", 0, 13}, {"octave_shift", -1, 1}, {"interval_index", 0, 4}}},
      {"bitcrush", {{"bits", 10, 14}, {"sample_hold", 1, 2}, {"wet", 0.15f, 0.35f}, {"analog_filter", 0.3f, 0.6f}}},
      {"temporal_evolution", {{"evolution_speed", 0.02f, 0.08f}, {"filter_depth", 0.4f, 0.7f}}},
      {"breathing", {{"breath_rate", 0.03f, 0.1f}, {"depth", 0.3f, 0.5f}}},
      {"delay", {{"delay_time", 0.5f, 1.5f}, {"feedback", 0.4f, 0.6f}}}}},
    {"resonant",
     {"paulstretch", "lowpass", "harmonic_shift", "resonator", "chord_layer", "reverb"},
     {{"paulstretch", {{"stretch_factor", 15, 30}}},
      {"lowpass", {{"cutoff", 2000, 4500}, {"resonance", 0.1f, 0.3f}, fixed("order", 2)}},
      {"harmonic_shift", {{"scale_index", 0, 5}, {"octave_shift", -1, 1}}},
      {"resonator", {{"preset_index", 5, 10}, {"resonance", 0.7f, 0.9f}, {"mix", 0.4f, 0.6f}}},
      {"chord_layer", {{"chord_index", 0, 5}, {"voice_gain", 0.5f, 0.7f}}},
      {"reverb", {{"room_size", 0.6f, 0.85f}, {"damping", 0.4f, 0.65f}, {"wet", 0.4f, 0.6f}}}}},
    {"retro",
     {"spectral_freeze", "tape_saturation", "lowpass", "spectral_blur", "chorus", "delay", "shimmer_reverb",
      "stereo_width"},
     {{"spectral_freeze",
       {{"freeze_duration", 300, 480}, {"freeze_position", 0.2f, 0.6f}, {"capture_width", 3, 6},
        {"spectral_smoothing", 0.01f, 0.06f}, {"spectral_tilt", 0.08f, 0.2f}, {"magnitude_drift", 0.4f, 0.6f},
        {"spectral_floor", 0, 0.02f}, {"drift_speed", 0.3f, 0.5f}, {"organic", 0.4f, 0.6f},
        {"breathe_depth", 0.4f, 0.7f}, fixed("phase_smoothing", 0)}},
      {"tape_saturation",
       {{"drive", 0.15f, 0.28f}, {"warmth", 0.5f, 0.7f}, {"wow_depth", 0.001f, 0.0025f},
        {"flutter_depth", 0.0003f, 0.0006f}, {"hiss_amount", 0.003f, 0.008f}, {"wet", 0.5f, 0.7f}}},
      {"lowpass", {{"cutoff", 1200, 3500}, {"resonance", 0, 0.08f}, fixed("order", 2), fixed("lfo_enabled", 0)}},
      {"spectral_blur", {{"blur_amount", 0.8f, 1.5f}, {"time_blur", 0.4f, 0.8f}, {"wet", 0.25f, 0.4f}}},
      {"chorus", {{"rate", 0.12f, 0.28f}, {"depth", 0.2f, 0.38f}, {"voices", 4, 5}, {"wet", 0.35f, 0.5f}}},
      {"delay",
       {{"delay_time", 0.35f, 0.55f}, {"feedback", 0.38f, 0.52f}, {"wet", 0.28f, 0.42f},
        fixed("feedback_lfo_enabled", 1), {"feedback_lfo_rate", 0.03f, 0.08f}, {"feedback_lfo_depth", 0.12f, 0.22f}}},
      {"shimmer_reverb",
       {{"decay", 0.7f, 0.85f}, {"shimmer_amount", 0.2f, 0.4f}, {"damping", 0.4f, 0.55f}, {"wet", 0.45f, 0.6f},
        {"pre_delay_ms", 30, 55}, {"modulation_rate", 0.04f, 0.09f}, {"modulation_depth", 0.1f, 0.18f}}},
      {"stereo_width", {{"width", 1.4f, 1.8f}, {"movement", 0.12f, 0.24f}, {"movement_rate", 0.03f, 0.08f}}}},
     {"shimmer_reverb", "shimmer_amount", 0.05f, 0.7f}},
    {"brumeux",
     {"paulstretch", "spectral_blur", "lowpass", "reverb", "shimmer_reverb", "stereo_width"},
     {{"paulstretch", {{"stretch_factor", 40, 80}, {"window_size_sec", 0.4f, 0.7f}}},
      {"spectral_blur", {{"blur_amount", 3, 4.5f}, {"time_blur", 2, 4}, {"wet", 0.5f, 0.7f}}},
      {"lowpass",
       {{"cutoff", 800, 2000}, {"resonance", 0.2f, 0.5f}, fixed("order", 2), fixed("lfo_enabled", 1),
        {"lfo_rate", 0.015f, 0.04f}, {"lfo_depth", 0.2f, 0.35f}}},
      {"reverb", {{"room_size", 0.85f, 0.95f}, {"damping", 0.5f, 0.65f}, {"wet", 0.5f, 0.7f},
                  fixed("wet_lfo_enabled", 0)}},
      {"shimmer_reverb",
       {{"shimmer_amount", 0.25f, 0.4f}, {"decay", 0.7f, 0.85f}, {"damping", 0.5f, 0.65f}, {"wet", 0.5f, 0.65f},
        {"modulation_rate", 0.03f, 0.08f}, {"modulation_depth", 0.05f, 0.12f}}},
      {"stereo_width", {{"width", 1.5f, 2}, {"movement", 0.15f, 0.3f}, {"movement_rate", 0.02f, 0.06f}}}}},
    {"pulsant",
     {"paulstretch", "lowpass", "harmonic_tremolo", "polyrhythm_tremolo", "shimmer_reverb", "stereo_width"},
     {{"paulstretch", {{"stretch_factor", 20, 45}}},
      {"lowpass", {{"cutoff", 3000, 6000}, {"resonance", 0, 0.1f}, fixed("order", 2)}},
      {"harmonic_tremolo", {{"rate", 0.08f, 0.25f}, {"depth", 0.35f, 0.55f}}},
      {"polyrhythm_tremolo", {{"preset_index", 0, 3}, {"base_rate", 0.1f, 0.3f}, {"depth", 0.2f, 0.4f}}},
      {"shimmer_reverb",
       {{"decay", 0.75f, 0.9f}, {"shimmer_amount", 0.25f, 0.45f}, {"damping", 0.35f, 0.5f}, {"wet", 0.45f, 0.65f},
        {"modulation_rate", 0.02f, 0.06f}}},
      {"stereo_width", {{"width", 1.6f, 2.2f}, {"movement", 0.15f, 0.3f}, {"movement_rate", 0.02f, 0.06f}}}}},
    {"alien",
     {"paulstretch", "lowpass", "spectral_morph", "frequency_shifter", "ring_mod", "glitch", "delay", "reverb"},
     {{"paulstretch", {{"stretch_factor", 25, 50}}},
      {"lowpass", {{"cutoff", 1500, 4000}, {"resonance", 0.1f, 0.25f}, fixed("order", 2)}},
      {"spectral_morph", {{"morph_curve", 1.2f, 2}, {"wet", 0.5f, 0.7f}}},
      {"frequency_shifter",
       {{"shift_hz", 20, 80}, {"wet", 0.4f, 0.6f}, fixed("lfo_enabled", 1), {"lfo_rate", 0.03f, 0.1f},
        {"lfo_depth", 15, 40}}},
      {"ring_mod",
       {{"frequency", 120, 300}, {"depth", 0.4f, 0.6f}, {"wet", 0.15f, 0.3f}, {"waveform", 0, 2},
        fixed("lfo_enabled", 1), {"lfo_rate", 0.02f, 0.08f}, {"lfo_depth", 0.15f, 0.3f}}},
      {"glitch",
       {{"stutter_rate", 0.35f, 0.65f}, {"stutter_length_ms", 30, 100}, {"stutter_repeats", 2, 4},
        {"micro_silence_rate", 0.2f, 0.5f}, {"micro_silence_ms", 10, 40}, {"reverse_rate", 0.1f, 0.3f},
        {"reverse_length_ms", 80, 200}, {"wet", 0.2f, 0.35f}}},
      {"delay",
       {{"delay_time", 0.4f, 1}, {"feedback", 0.5f, 0.7f}, fixed("feedback_lfo_enabled", 1),
        {"feedback_lfo_rate", 0.04f, 0.1f}}},
      {"reverb", {{"room_size", 0.6f, 0.85f}, {"wet", 0.4f, 0.6f}, {"wet_lfo_rate", 0.03f, 0.08f}}}}},
    {"nuage",
     {"paulstretch", "lowpass", "spectral_blur", "delay", "shimmer_reverb", "stereo_width"},
     {{"paulstretch", {{"stretch_factor", 20, 50}, {"window_size_sec", 0.4f, 0.8f}}},
      {"lowpass", {{"cutoff", 1200, 3000}, {"resonance", 0.3f, 0.6f}}},
      {"spectral_blur", {{"blur_amount", 1, 2.5f}, {"time_blur", 0.5f, 1.5f}, {"wet", 0.3f, 0.5f}}},
      {"delay", {{"delay_time", 0.2f, 0.5f}, {"feedback", 0.3f, 0.5f}, {"wet", 0.2f, 0.35f}}},
      {"shimmer_reverb",
       {{"shimmer_amount", 0.4f, 0.6f}, {"pre_delay_ms", 30, 60}, {"decay", 0.75f, 0.9f}, {"wet", 0.5f, 0.7f}}},
      {"stereo_width", {{"width", 1.5f, 2.5f}, {"movement", 0.2f, 0.4f}}}}},
    {"organique",
     {"paulstretch", "lowpass", "temporal_evolution", "tape_saturation", "breathing", "reverb"},
     {{"paulstretch", {{"stretch_factor", 15, 40}, {"window_size_sec", 0.3f, 0.6f}}},
      {"lowpass", {{"cutoff", 1500, 3500}, {"resonance", 0.05f, 0.15f}, fixed("order", 2)}},
      {"temporal_evolution",
       {{"filter_period_sec", 120, 240}, {"amplitude_period_sec", 60, 120}, {"filter_depth", 0.3f, 0.5f}}},
      {"tape_saturation", {{"drive", 0.2f, 0.4f}, {"warmth", 0.5f, 0.7f}}},
      {"breathing", {{"breath_rate", 0.03f, 0.08f}, {"depth", 0.2f, 0.4f}, {"humanize", 0.3f, 0.5f}}}}},
    {"drone_profond",
     {"paulstretch", "lowpass", "tape_saturation", "breathing", "reverb", "stereo_width"},
     {{"paulstretch", {{"stretch_factor", 40, 80}, fixed("phase_locking", 1), {"phase_lock_threshold", 0.15f, 0.25f}}},
      {"lowpass", {{"cutoff", 300, 1200}, {"resonance", 0.3f, 0.6f}, {"lfo_rate", 0.02f, 0.08f}}},
      {"tape_saturation", {{"drive", 0.3f, 0.5f}, {"warmth", 0.6f, 0.8f}, {"hiss_amount", 0, 0.005f}}},
      {"breathing", {{"breath_rate", 0.02f, 0.06f}, {"depth", 0.3f, 0.5f}}},
      {"reverb", {{"room_size", 0.8f, 0.95f}, {"damping", 0.4f, 0.6f}}}}},
    {"cristallin",
     {"paulstretch", "highpass", "harmonic_shift", "shimmer_reverb", "delay", "stereo_width"},
     {{"paulstretch", {{"stretch_factor", 15, 35}, {"window_size_sec", 0.2f, 0.5f}}},
      {"highpass", {{"cutoff", 60, 400}, {"resonance", 0, 0.1f}, fixed("order", 2)}},
      {"harmonic_shift", {{"octave_shift", 1, 2}}},
      {"shimmer_reverb", {{"shimmer_amount", 0.5f, 0.7f}, {"pre_delay_ms", 40, 70}, {"modulation_rate", 0.1f, 0.25f}}},
      {"delay", {{"delay_time", 0.3f, 0.6f}, {"feedback", 0.4f, 0.6f}}}}},
    {"chimera",
     {"spectral_freeze", "spectral_crosssynth", "spectral_morph", "lowpass", "shimmer_reverb", "stereo_width"},
     {{"spectral_freeze",
       {{"freeze_duration", 180, 480}, {"freeze_position", 0.1f, 0.5f}, {"capture_width", 2, 6},
        {"spectral_smoothing", 0.01f, 0.06f}, {"spectral_tilt", 0.15f, 0.3f}, {"magnitude_drift", 0.4f, 0.6f},
        {"drift_speed", 0.5f, 0.8f}, {"organic", 0.6f, 0.9f}, {"breathe_depth", 0.2f, 0.4f},
        {"spectral_floor", 0.03f, 0.1f}, fixed("phase_smoothing", 0)}},
      {"spectral_crosssynth",
       {{"carrier_position", 0.1f, 0.3f}, {"modulator_position", 0.6f, 0.9f}, {"blend", 0.5f, 0.7f},
        {"morph_speed", 1.3f, 2}, {"morph_depth", 0.45f, 0.65f}, {"spectral_smoothing", 0.01f, 0.06f},
        {"wet", 0.55f, 0.75f}}},
      {"spectral_morph", {{"morph_curve", 1, 2}, {"smoothness", 0.5f, 0.7f}, {"wet", 0.5f, 0.7f}}},
      {"lowpass", {{"cutoff", 2500, 6000}, {"resonance", 0.1f, 0.25f}, fixed("order", 2)}},
      {"shimmer_reverb",
       {{"decay", 0.7f, 0.85f}, {"shimmer_amount", 0.15f, 0.3f}, {"damping", 0.5f, 0.7f}, {"wet", 0.4f, 0.6f}}},
      {"stereo_width", {{"width", 1.6f, 2.3f}, {"movement", 0.3f, 0.5f}}}},
     {"spectral_crosssynth", "morph_depth", 0.0f, 1.0f}},
    {"sacred",
     {"spectral_freeze", "resonator", "formant", "spectral_blur", "reverb", "breathing", "stereo_width"},
     {{"spectral_freeze",
       {{"freeze_duration", 240, 600}, {"freeze_position", 0.15f, 0.6f}, {"capture_width", 6, 18},
        {"spectral_smoothing", 0.01f, 0.06f}, {"spectral_tilt", 0.3f, 0.5f}, {"magnitude_drift", 0.3f, 0.5f},
        {"drift_speed", 0.08f, 0.15f}, {"organic", 0.2f, 0.4f}, {"breathe_depth", 0.7f, 0.95f},
        {"spectral_floor", 0.04f, 0.1f}, fixed("phase_smoothing", 0)}},
      {"resonator",
       {{"preset_index", 10, 11}, {"octave", 2, 3}, {"resonance", 0.85f, 0.95f}, {"mix", 0.4f, 0.6f},
        {"brightness", 0.5f, 0.8f}}},
      {"formant",
       {{"vowel_index", 0, 4}, {"intensity", 0.7f, 0.9f}, {"wet", 0.7f, 0.85f}, {"brightness", 0.6f, 0.8f},
        {"formant_shift", -30, 30}, {"max_formant_freq", 2500, 3500}}},
      {"spectral_blur", {{"blur_amount", 1, 2.5f}, {"time_blur", 0.5f, 1.5f}, {"wet", 0.3f, 0.5f}}},
      {"reverb", {{"room_size", 0.88f, 0.96f}, {"damping", 0.4f, 0.6f}, {"wet", 0.5f, 0.65f}}},
      {"breathing",
       {{"breath_rate", 0.02f, 0.04f}, {"depth", 0.35f, 0.55f}, {"humanize", 0.4f, 0.6f}, {"warmth", 0.2f, 0.4f}}},
      {"stereo_width", {{"width", 1.3f, 1.8f}, {"movement", 0.1f, 0.2f}}}},
     {"spectral_blur", "blur_amount", 1.0f, 10.0f}},
    };
    // random has no row, because lookupStyleRecipe answers it before the scan; a row added under
    // that id would never be reached. cristallin is the one row with a highpass, and sacred has
    // neither filter, so ensureLowpass gives it a lowpass right after spectral_freeze.
    return table;
}

// Makes a copy with its own module list and range table, so changes to the result do not reach the
// static row. generated is not set here and keeps the default from StyleRecipe.
StyleRecipe fromData(const RecipeData& data) {
    StyleRecipe recipe;
    recipe.modules.assign(data.chain.begin(), data.chain.end());
    recipe.ranges = buildRangeTable(data.ranges);
    // The slider travels with the recipe as names and bounds, not as a value, since the intensity
    // is known only to planAmbientRender.
    recipe.sliderModule = data.slider.module;
    recipe.sliderParam = data.slider.param;
    recipe.sliderMin = data.slider.min;
    recipe.sliderMax = data.slider.max;
    return recipe;
}

}  // namespace

// Does not report an unknown id: the caller gets the fallback chain paulstretch, lowpass, reverb
// and is not told that no row matched. Each call builds a new recipe, so the caller may change the
// result freely.
StyleRecipe lookupStyleRecipe(const std::string& styleId) {
    // Only generated is filled in; it tells planAmbientRender to draw the chain with
    // buildRandomRecipeChain. This has to come before the scan, which would otherwise end in the
    // fallback.
    if (styleId == "random") {
        StyleRecipe recipe;
        recipe.generated = true;
        return recipe;
    }
    // The comparison is by text and the first match returns, so a second row with the same id
    // would have no effect.
    for (const RecipeData& data : recipeTable())
        if (styleId == data.id) return fromData(data);
    // A difference in case is enough to get here: Sombre is not sombre.
    return fromData(fallbackRecipe());
}

// Puts a module into one of four groups, the lowest first in the chain. Drawn modules fade,
// reverb, chorus and reverse have ranks 3, 2, 1 and 0, so buildRandomRecipeChain sorts them as
// reverse, chorus, reverb, fade. Order within a group is not settled here; the stable sort there
// keeps the drawing order.
int canonicalModuleRank(const std::string& id) {
    // The array size has to match the number of names. Too many names do not compile, but too few
    // leave null pointers at the end, and comparing a std::string with a null pointer is
    // undefined. The same holds for the two arrays below.
    static const std::array<const char*, 10> rank0 = {"paulstretch", "stretch", "reverse", "pitch",
                                                      "harmonic_shift", "eq_parametric", "spectral_freeze",
                                                      "spectral_morph", "stutter", "chord_layer"};
    // reverb, shimmer_reverb and delay are the three that buildRandomRecipeChain looks for before
    // it adds a reverb of its own, which then lands at the end of this group.
    static const std::array<const char*, 5> rank2 = {"reverb", "shimmer_reverb", "delay", "stereo_width",
                                                     "spectral_blur"};
    // These close the chain. buildRandomRecipeChain looks for rank 3 or higher to place its added
    // reverb, so a further group with a higher number would still come after that reverb.
    static const std::array<const char*, 4> rank3 = {"compressor", "normalize", "fade", "micro_drift"};
    // The lists share no name, so the order of the three loops does not affect the result; a name
    // put in two lists would take the rank of the loop that finds it first.
    for (const char* m : rank0)
        if (id == m) return 0;
    for (const char* m : rank2)
        if (id == m) return 2;
    for (const char* m : rank3)
        if (id == m) return 3;
    // Everything not listed lands here, such as lowpass, chorus or an unknown id, so a new module
    // needs no entry unless it belongs early or late in the chain.
    return 1;
}

}  // namespace nimbral
