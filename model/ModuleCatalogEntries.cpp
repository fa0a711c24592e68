// The 37 catalogue entries in catalogue order, with every parameter's label, range, step and display form.
#include "ModuleCatalogEntries.h"

#include <utility>

namespace nimbral {
namespace {

// Builds one descriptor from a table row. The argument order differs from the member order of
// ModuleDescriptor: the random weight comes before the parameter list here and after it in the
// struct. Stage and weight are neighbouring ints, so swapping them still compiles; in the
// paulstretch row, -1 is the stage and 3 the weight. A swap there would give the module stage 3
// and sort it behind the effects it should feed.
ModuleDescriptor entry(const char* id, const char* description, ModuleCategory category, int stage, int randomWeight,
                       std::vector<ParamDef> params) {
    // Conflicts are the one member not set from the arguments. The set stays empty here and is
    // filled by buildModuleCatalog, so a caller that takes catalogEntries directly sees modules
    // without conflicts.
    ModuleDescriptor d;
    // The id is the link between this table and the rest of the model. Chain JSON stores it as
    // "module", findModuleDescriptor matches it exactly, the conflict table is looked up by it,
    // and the parameter hash and the stereo spread both mix it in. After a rename, parseChainJson
    // drops the elements saved under the old id, and spread values for a given seed change. The id
    // sets in supportsStereoSpread and isSourceModule need the same spelling. Ids must be unique,
    // since a lookup returns the first match.
    d.id = id;
    d.description = description;
    // Category selects the name and description shown for a group and has no part in processing
    // order. The two can differ within a group: reverb and chorus are both Spatial but have stages
    // 2 and 1, and micro_drift is a Modulation module with stage 3, next to the compressor.
    d.category = category;
    // Stage is what sortChainByStage compares. The table uses -1 for the two source modules and 0
    // to 3 for the others, so a chain of fade (3), reverb (2), lowpass (0) and paulstretch (-1) is
    // sorted into exactly the reverse order. Modules that share a stage have no fixed order
    // between them and stay as the chain had them. Changing a stage also changes chainParamHash
    // for logs where the module moves past another, because the hash follows the sorted chain.
    d.stage = stage;
    // The weights in the table run from 1 to 3. The struct's default is 1 as well, but the table
    // spells it out in each row because the argument has no default.
    d.randomWeight = randomWeight;
    // The list is taken by value and moved, so its strings are not copied a second time. Keys must
    // be unique within one list, because a chain entry stores its parameters in a map by key.
    // Between modules a key may repeat with another range: cutoff runs from 80 to 8000 in lowpass
    // and from 50 to 4000 in highpass. A key must not end in "@1", which marks the right-channel
    // value, and the key "phase_seed" makes createChainEntry draw a random number instead of using
    // the default.
    d.params = std::move(params);
    return d;
}

}  // namespace

// Returns a new vector on each call; moduleCatalog is what keeps a single shared copy. The order
// of the rows is data, since a module's position is its 6-bit index in a chain code. Reverb has
// index 5, and a row inserted before it would make existing codes name the wrong module, so new
// modules belong at the end. Six bits allow indices 0 to 63, of which 0 to 36 are taken. The
// number above each row is that index and has to stay in step with it.
std::vector<ModuleDescriptor> catalogEntries() {
    // Parameter rows are filled by position: key, label, default, min, max, unit, step, options,
    // display scale. The default comes before the bounds, so stretch_factor starts at 30 within 12
    // to 100. Option i stands for min + i, so a list needs max - min + 1 labels: 0 to 2 takes
    // three, chord_index 0 to 15 takes sixteen. Percent rows use scale 100, or a scale that brings
    // the maximum to 100, as in 0.03 x 3333.3335 for chorus depth. Changing a default alters the
    // hash of logs that lack that key; changing bounds alters spread values.
    return {
        // 0
        entry("paulstretch", "Extreme time-stretching (12-100x) via FFT phase randomization", ModuleCategory::TimeStretch, -1, 3,
              {
                  {"stretch_factor", "Stretch Factor", 30.0f, 12.0f, 100.0f, "x", 1.0f, {}, 1.0f},
                  {"window_size_sec", "Window Size", 0.35f, 0.1f, 2.0f, "s", 0.05f, {}, 1.0f},
                  {"phase_seed", "Phase Seed", 0.0f, 0.0f, 999999.0f, "", 1.0f, {}, 1.0f},
              }),
        // 1
        entry("spectral_freeze", "Freeze spectral content into infinite drones", ModuleCategory::TimeStretch, -1, 1,
              {
                  {"freeze_position", "Freeze Position", 0.5f, 0.05f, 0.95f, "%", 0.01f, {}, 100.0f},
                  {"freeze_duration", "Duration", 60.0f, 2.0f, 600.0f, "s", 1.0f, {}, 1.0f},
                  {"capture_width", "Capture Width", 10.0f, 2.0f, 20.0f, "", 1.0f, {}, 1.0f},
                  {"spectral_tilt", "Spectral Tilt", 0.5f, 0.0f, 1.0f, "%", 0.01f, {}, 100.0f},
                  {"magnitude_drift", "Drift", 0.1f, 0.05f, 0.6f, "%", 0.01f, {}, 100.0f},
                  {"drift_speed", "Drift Speed", 0.3f, 0.0f, 1.0f, "%", 0.01f, {}, 100.0f},
                  {"organic", "Organic", 0.4f, 0.0f, 1.0f, "%", 0.01f, {}, 100.0f},
                  {"breathe_depth", "Breathe Depth", 0.5f, 0.0f, 1.0f, "%", 0.01f, {}, 100.0f},
                  {"spectral_smoothing", "Smoothing", 0.03f, 0.0f, 0.1f, "%", 0.005f, {}, 100.0f},
                  {"phase_smoothing", "Phase Smooth", 0.5f, 0.0f, 1.0f, "%", 0.01f, {}, 100.0f},
                  {"spectral_floor", "Floor", 0.1f, 0.0f, 0.3f, "%", 0.01f, {}, 100.0f},
                  {"phase_seed", "Phase Seed", 0.0f, 0.0f, 999999.0f, "", 1.0f, {}, 1.0f},
              }),
        // 2
        entry("lowpass", "IIR low-pass filter with optional LFO modulation", ModuleCategory::Filter, 0, 2,
              {
                  {"cutoff", "Cutoff", 2000.0f, 80.0f, 8000.0f, "Hz", 10.0f, {}, 1.0f},
                  {"resonance", "Resonance", 1.0f, 0.5f, 2.0f, "", 0.1f, {}, 1.0f},
                  {"order", "Order", 2.0f, 2.0f, 2.0f, "", 1.0f, {}, 1.0f},
                  {"lfo_enabled", "LFO", 0.0f, 0.0f, 1.0f, "", 1.0f, {}, 1.0f},
                  {"lfo_rate", "LFO Rate", 0.1f, 0.02f, 0.3f, "Hz", 0.01f, {}, 1.0f},
                  {"lfo_depth", "LFO Depth", 0.3f, 0.1f, 0.6f, "%", 0.01f, {}, 100.0f},
                  {"lfo_shape", "LFO Shape", 0.0f, 0.0f, 2.0f, "", 1.0f, {"Sine", "Triangle", "Square"}, 1.0f},
              }),
        // 3
        entry("highpass", "IIR high-pass filter", ModuleCategory::Filter, 0, 1,
              {
                  {"cutoff", "Cutoff", 200.0f, 50.0f, 4000.0f, "Hz", 10.0f, {}, 1.0f},
                  {"resonance", "Resonance", 1.0f, 0.3f, 2.0f, "", 0.1f, {}, 1.0f},
                  {"lfo_enabled", "LFO", 0.0f, 0.0f, 1.0f, "", 1.0f, {}, 1.0f},
                  {"lfo_rate", "LFO Rate", 0.1f, 0.02f, 1.0f, "Hz", 0.01f, {}, 1.0f},
                  {"lfo_depth", "LFO Depth", 0.3f, 0.1f, 0.8f, "%", 0.01f, {}, 100.0f},
                  {"lfo_shape", "LFO Shape", 0.0f, 0.0f, 2.0f, "", 1.0f, {"Sine", "Triangle", "Square"}, 1.0f},
              }),
        // 4
        entry("eq_parametric", "4-band parametric equalizer", ModuleCategory::Filter, 0, 1,
              {
                  {"low_gain_db", "Low Gain", 0.0f, -8.0f, 6.0f, "dB", 0.5f, {}, 1.0f},
                  {"low_freq", "Low Freq", 150.0f, 60.0f, 300.0f, "Hz", 10.0f, {}, 1.0f},
                  {"mid1_gain_db", "Mid1 Gain", 0.0f, -8.0f, 6.0f, "dB", 0.5f, {}, 1.0f},
                  {"mid1_freq", "Mid1 Freq", 1000.0f, 300.0f, 2000.0f, "Hz", 10.0f, {}, 1.0f},
                  {"mid1_q", "Mid1 Q", 1.5f, 0.5f, 3.0f, "", 0.1f, {}, 1.0f},
                  {"mid2_gain_db", "Mid2 Gain", 0.0f, -8.0f, 6.0f, "dB", 0.5f, {}, 1.0f},
                  {"mid2_freq", "Mid2 Freq", 3000.0f, 1000.0f, 6000.0f, "Hz", 10.0f, {}, 1.0f},
                  {"mid2_q", "Mid2 Q", 1.5f, 0.5f, 3.0f, "", 0.1f, {}, 1.0f},
                  {"high_gain_db", "High Gain", 0.0f, -8.0f, 6.0f, "dB", 0.5f, {}, 1.0f},
                  {"high_freq", "High Freq", 8000.0f, 4000.0f, 12000.0f, "Hz", 100.0f, {}, 1.0f},
              }),
        // 5
        entry("reverb", "Freeverb reverb with LFO on wet mix", ModuleCategory::Spatial, 2, 3,
              {
                  {"room_size", "Room Size", 0.6f, 0.2f, 0.99f, "%", 0.01f, {}, 100.0f},
                  {"damping", "Damping", 0.5f, 0.05f, 0.95f, "%", 0.01f, {}, 100.0f},
                  {"wet", "Wet", 0.5f, 0.2f, 0.92f, "%", 0.01f, {}, 100.0f},
                  {"wet_lfo_enabled", "Wet LFO", 0.0f, 0.0f, 1.0f, "", 1.0f, {}, 1.0f},
                  {"wet_lfo_rate", "LFO Rate", 0.1f, 0.01f, 0.3f, "Hz", 0.01f, {}, 1.0f},
                  {"wet_lfo_depth", "LFO Depth", 0.3f, 0.1f, 0.6f, "%", 0.01f, {}, 100.0f},
                  {"wet_lfo_shape", "LFO Shape", 0.0f, 0.0f, 2.0f, "", 1.0f, {"Sine", "Triangle", "Square"}, 1.0f},
              }),
        // 6
        entry("shimmer_reverb", "Shimmer reverb (pitch shift octave up + feedback)", ModuleCategory::Spatial, 2, 3,
              {
                  {"decay", "Decay", 0.85f, 0.7f, 0.96f, "%", 0.01f, {}, 100.0f},
                  {"shimmer_amount", "Shimmer", 0.5f, 0.15f, 0.7f, "%", 0.01f, {}, 100.0f},
                  {"damping", "Damping", 0.5f, 0.3f, 0.7f, "%", 0.01f, {}, 100.0f},
                  {"wet", "Wet", 0.7f, 0.5f, 0.9f, "%", 0.01f, {}, 100.0f},
                  {"pre_delay_ms", "Pre-Delay", 40.0f, 20.0f, 100.0f, "ms", 1.0f, {}, 1.0f},
                  {"modulation_rate", "Mod Rate", 0.15f, 0.05f, 0.3f, "Hz", 0.01f, {}, 1.0f},
                  {"modulation_depth", "Mod Depth", 0.05f, 0.0f, 0.18f, "%", 0.01f, {}, 100.0f},
              }),
        // 7
        entry("delay", "Echo/delay with feedback", ModuleCategory::Spatial, 2, 2,
              {
                  {"delay_time", "Delay Time", 0.5f, 0.05f, 3.0f, "s", 0.01f, {}, 1.0f},
                  {"feedback", "Feedback", 0.5f, 0.1f, 0.85f, "%", 0.01f, {}, 100.0f},
                  {"wet", "Wet", 0.5f, 0.2f, 0.9f, "%", 0.01f, {}, 100.0f},
                  {"feedback_lfo_enabled", "FB LFO", 0.0f, 0.0f, 1.0f, "", 1.0f, {}, 1.0f},
                  {"feedback_lfo_rate", "FB LFO Rate", 0.1f, 0.02f, 0.5f, "Hz", 0.01f, {}, 1.0f},
                  {"feedback_lfo_depth", "FB LFO Depth", 0.2f, 0.1f, 0.5f, "%", 0.01f, {}, 100.0f},
                  {"feedback_lfo_shape", "FB LFO Shape", 0.0f, 0.0f, 2.0f, "", 1.0f, {"Sine", "Triangle", "Square"}, 1.0f},
              }),
        // 8
        entry("stereo_width", "Haas-effect stereo enhancement", ModuleCategory::Spatial, 2, 2,
              {
                  {"haas_delay_ms", "Haas Delay", 15.0f, 3.0f, 40.0f, "ms", 1.0f, {}, 1.0f},
                  {"haas_amount", "Amount", 0.3f, 0.0f, 0.6f, "%", 0.01f, {}, 100.0f},
                  {"movement", "Movement", 0.2f, 0.0f, 0.5f, "%", 0.01f, {}, 100.0f},
                  {"movement_rate", "Move Rate", 0.1f, 0.02f, 0.4f, "Hz", 0.01f, {}, 1.0f},
              }),
        // 9
        entry("chorus", "Chorus effect (modulated delay)", ModuleCategory::Spatial, 1, 3,
              {
                  {"rate", "Rate", 0.15f, 0.02f, 0.3f, "Hz", 0.01f, {}, 1.0f},
                  {"depth", "Depth", 0.01f, 0.001f, 0.03f, "%", 0.001f, {}, 3333.3335f},
                  {"voices", "Voices", 3.0f, 2.0f, 6.0f, "", 1.0f, {}, 1.0f},
                  {"wet", "Wet", 0.5f, 0.2f, 0.85f, "%", 0.01f, {}, 100.0f},
              }),
        // 10
        entry("phaser", "Phaser (allpass cascade)", ModuleCategory::Spatial, 1, 2,
              {
                  {"rate", "Rate", 0.15f, 0.01f, 0.3f, "Hz", 0.01f, {}, 1.0f},
                  {"depth", "Depth", 0.5f, 0.2f, 0.9f, "%", 0.01f, {}, 100.0f},
                  {"stages", "Stages", 4.0f, 2.0f, 8.0f, "", 1.0f, {}, 1.0f},
                  {"feedback", "Feedback", 0.3f, 0.0f, 0.7f, "%", 0.01f, {}, 100.0f},
                  {"wet", "Wet", 0.4f, 0.15f, 0.7f, "%", 0.01f, {}, 100.0f},
                  {"center_freq", "Center Freq", 1000.0f, 200.0f, 2500.0f, "Hz", 10.0f, {}, 1.0f},
              }),
        // 11
        entry("spectral_blur", "Time-frequency blurring", ModuleCategory::Spectral, 0, 2,
              {
                  {"blur_amount", "Blur Amount", 2.0f, 0.3f, 8.0f, "", 0.1f, {}, 1.0f},
                  {"time_blur", "Time Blur", 1.5f, 0.2f, 5.0f, "s", 0.1f, {}, 1.0f},
                  {"wet", "Wet", 0.5f, 0.2f, 0.9f, "%", 0.01f, {}, 100.0f},
              }),
        // 12
        entry("spectral_morph", "Morphing between spectral frames", ModuleCategory::Spectral, 0, 2,
              {
                  {"capture_pos_a", "Position A", 0.1f, 0.0f, 0.3f, "%", 0.01f, {}, 100.0f},
                  {"capture_pos_b", "Position B", 0.8f, 0.6f, 1.0f, "%", 0.01f, {}, 100.0f},
                  {"morph_curve", "Curve", 1.0f, 0.5f, 2.0f, "", 0.1f, {}, 1.0f},
                  {"smoothness", "Smoothness", 0.8f, 0.6f, 0.95f, "%", 0.01f, {}, 100.0f},
                  {"window_size", "Window Size", 0.25f, 0.15f, 0.4f, "s", 0.01f, {}, 1.0f},
                  {"wet", "Wet", 0.5f, 0.3f, 0.7f, "%", 0.01f, {}, 100.0f},
              }),
        // 13
        entry("spectral_gate", "Spectral gating", ModuleCategory::Spectral, 0, 1,
              {
                  {"threshold_db", "Threshold", -40.0f, -60.0f, -20.0f, "dB", 1.0f, {}, 1.0f},
                  {"attack_ms", "Attack", 10.0f, 1.0f, 50.0f, "ms", 1.0f, {}, 1.0f},
                  {"release_ms", "Release", 200.0f, 50.0f, 500.0f, "ms", 10.0f, {}, 1.0f},
                  {"frequency_smoothing", "Freq Smooth", 2.0f, 0.0f, 5.0f, "", 0.1f, {}, 1.0f},
                  {"knee_db", "Knee", 6.0f, 3.0f, 12.0f, "dB", 1.0f, {}, 1.0f},
                  {"inverse", "Inverse", 0.0f, 0.0f, 1.0f, "%", 0.01f, {}, 100.0f},
                  {"wet", "Wet", 0.75f, 0.5f, 1.0f, "%", 0.01f, {}, 100.0f},
              }),
        // 14
        entry("spectral_crosssynth", "Spectral cross-synthesis", ModuleCategory::Spectral, 1, 1,
              {
                  {"carrier_position", "Carrier Pos", 0.2f, 0.1f, 0.4f, "%", 0.01f, {}, 100.0f},
                  {"modulator_position", "Mod Pos", 0.7f, 0.5f, 0.9f, "%", 0.01f, {}, 100.0f},
                  {"carrier_duration", "Carrier Dur", 2.0f, 1.0f, 3.0f, "s", 0.1f, {}, 1.0f},
                  {"modulator_duration", "Mod Dur", 1.0f, 0.5f, 2.0f, "s", 0.1f, {}, 1.0f},
                  {"blend", "Blend", 0.5f, 0.3f, 0.7f, "%", 0.01f, {}, 100.0f},
                  {"spectral_smoothing", "Smoothing", 0.03f, 0.0f, 0.1f, "%", 0.005f, {}, 100.0f},
                  {"morph_speed", "Morph Speed", 1.0f, 0.3f, 2.0f, "", 0.1f, {}, 1.0f},
                  {"morph_depth", "Morph Depth", 0.65f, 0.4f, 0.9f, "%", 0.01f, {}, 100.0f},
                  {"wet", "Wet", 0.65f, 0.3f, 0.9f, "%", 0.01f, {}, 100.0f},
              }),
        // 15
        entry("tremolo", "Amplitude modulation", ModuleCategory::Modulation, 1, 1,
              {
                  {"rate", "Rate", 0.2f, 0.02f, 0.5f, "Hz", 0.01f, {}, 1.0f},
                  {"depth", "Depth", 0.5f, 0.1f, 0.95f, "%", 0.01f, {}, 100.0f},
                  {"shape", "Shape", 0.0f, 0.0f, 2.0f, "", 1.0f, {"Sine", "Triangle", "Soft Sq."}, 1.0f},
              }),
        // 16
        entry("harmonic_tremolo", "Frequency-aware tremolo", ModuleCategory::Modulation, 1, 1,
              {
                  {"rate", "Rate", 0.2f, 0.05f, 0.4f, "Hz", 0.01f, {}, 1.0f},
                  {"depth", "Depth", 0.5f, 0.3f, 0.8f, "%", 0.01f, {}, 100.0f},
                  {"crossover_freq", "Crossover", 1000.0f, 500.0f, 2000.0f, "Hz", 10.0f, {}, 1.0f},
                  {"phase_offset", "Phase Offset", 120.0f, 90.0f, 180.0f, "°", 1.0f, {}, 1.0f},
                  {"waveform", "Waveform", 0.0f, 0.0f, 2.0f, "", 1.0f, {"Sine", "Triangle", "Square"}, 1.0f},
                  {"low_depth", "Low Depth", 1.0f, 0.8f, 1.2f, "", 0.01f, {}, 1.0f},
                  {"high_depth", "High Depth", 1.0f, 0.8f, 1.2f, "", 0.01f, {}, 1.0f},
              }),
        // 17
        entry("polyrhythm_tremolo", "Polyrhythmic modulation", ModuleCategory::Modulation, 1, 2,
              {
                  {"preset_index", "Preset", 0.0f, 0.0f, 11.0f, "", 1.0f, {"Simple", "Waltz", "African", "Fibonacci", "Prime", "Complex", "Reich", "Gamelan", "Odd", "Golden", "Binaural", "Slow Drift"}, 1.0f},
                  {"base_rate", "Rate", 0.1f, 0.03f, 0.3f, "Hz", 0.01f, {}, 1.0f},
                  {"depth", "Depth", 0.4f, 0.2f, 0.7f, "%", 0.01f, {}, 100.0f},
                  {"drift", "Drift", 0.03f, 0.0f, 0.1f, "%", 0.01f, {}, 100.0f},
              }),
        // 18
        entry("breathing", "Organic amplitude variation", ModuleCategory::Modulation, 2, 2,
              {
                  {"breath_rate", "Rate", 0.15f, 0.05f, 0.3f, "Hz", 0.01f, {}, 1.0f},
                  {"depth", "Depth", 0.4f, 0.2f, 0.6f, "%", 0.01f, {}, 100.0f},
                  {"asymmetry", "Asymmetry", 0.5f, 0.3f, 0.7f, "%", 0.01f, {}, 100.0f},
                  {"drift", "Drift", 0.1f, 0.0f, 0.4f, "%", 0.01f, {}, 100.0f},
                  {"warmth", "Warmth", 0.2f, 0.0f, 0.5f, "%", 0.01f, {}, 100.0f},
                  {"humanize", "Humanize", 0.2f, 0.0f, 0.5f, "%", 0.01f, {}, 100.0f},
              }),
        // 19
        entry("micro_drift", "Sub-audible micro-detuning", ModuleCategory::Modulation, 3, 1,
              {
                  {"detune_cents", "Detune", 2.5f, 1.5f, 4.0f, "ct", 0.1f, {}, 1.0f},
                  {"tremolo_depth", "Tremolo", 0.01f, 0.005f, 0.02f, "%", 0.001f, {}, 5000.0f},
                  {"stereo_shift_ms", "Stereo Shift", 0.3f, 0.1f, 0.5f, "ms", 0.01f, {}, 1.0f},
                  {"intensity", "Intensity", 0.75f, 0.5f, 1.0f, "%", 0.01f, {}, 100.0f},
              }),
        // 20
        entry("temporal_evolution", "Time-based parameter evolution", ModuleCategory::Modulation, 0, 3,
              {
                  {"filter_depth", "Filter Depth", 0.35f, 0.2f, 0.7f, "%", 0.01f, {}, 100.0f},
                  {"amplitude_depth", "Amp Depth", 0.2f, 0.1f, 0.3f, "%", 0.01f, {}, 100.0f},
                  {"filter_period_sec", "Filter Period", 120.0f, 60.0f, 300.0f, "s", 10.0f, {}, 1.0f},
                  {"amplitude_period_sec", "Amp Period", 60.0f, 30.0f, 120.0f, "s", 5.0f, {}, 1.0f},
              }),
        // 21
        entry("ring_mod", "Ring modulation", ModuleCategory::Modulation, 1, 1,
              {
                  {"frequency", "Frequency", 200.0f, 20.0f, 500.0f, "Hz", 1.0f, {}, 1.0f},
                  {"depth", "Depth", 0.35f, 0.2f, 0.6f, "%", 0.01f, {}, 100.0f},
                  {"wet", "Wet", 0.35f, 0.2f, 0.5f, "%", 0.01f, {}, 100.0f},
                  {"waveform", "Waveform", 0.0f, 0.0f, 2.0f, "", 1.0f, {"Sine", "Triangle", "Square"}, 1.0f},
                  {"lfo_enabled", "LFO", 0.0f, 0.0f, 1.0f, "", 1.0f, {}, 1.0f},
                  {"lfo_rate", "LFO Rate", 0.2f, 0.05f, 0.5f, "Hz", 0.01f, {}, 1.0f},
                  {"lfo_depth", "LFO Depth", 0.2f, 0.1f, 0.3f, "%", 0.01f, {}, 100.0f},
              }),
        // 22
        entry("pitch", "Pitch shifting (Rubber Band)", ModuleCategory::Pitch, 0, 1,
              {
                  {"semitones", "Semitones", 0.0f, -12.0f, 12.0f, "st", 1.0f, {}, 1.0f},
              }),
        // 23
        entry("pitch_drift", "Organic pitch variation via LFO", ModuleCategory::Pitch, 1, 2,
              {
                  {"drift_amount", "Drift", 15.0f, 5.0f, 25.0f, "ct", 1.0f, {}, 1.0f},
                  {"drift_rate", "Rate", 0.08f, 0.02f, 0.15f, "Hz", 0.01f, {}, 1.0f},
                  {"drift_shape", "Shape", 0.0f, 0.0f, 2.0f, "", 1.0f, {"Sine", "Random", "Perlin"}, 1.0f},
                  {"complexity", "Complexity", 2.0f, 1.0f, 3.0f, "", 1.0f, {}, 1.0f},
              }),
        // 24
        entry("harmonic_shift", "Harmonic shift quantized to musical scales", ModuleCategory::Pitch, 0, 2,
              {
                  {"scale_index", "Scale", 0.0f, 0.0f, 13.0f, "", 1.0f, {"Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Locrian", "Pent. Maj", "Pent. Min", "Blues", "Harm. Min", "Mel. Min", "Whole Tone", "Diminished"}, 1.0f},
                  {"octave_shift", "Octave", 0.0f, -2.0f, 2.0f, "", 1.0f, {}, 1.0f},
                  {"interval_index", "Interval", 3.0f, 0.0f, 6.0f, "", 1.0f, {"Root", "2nd", "3rd", "4th", "5th", "6th", "7th"}, 1.0f},
              }),
        // 25
        entry("frequency_shifter", "Frequency shifting (phase vocoder)", ModuleCategory::Pitch, 0, 1,
              {
                  {"shift_hz", "Shift", 5.0f, -50.0f, 50.0f, "Hz", 0.5f, {}, 1.0f},
                  {"wet", "Wet", 0.5f, 0.3f, 0.8f, "%", 0.01f, {}, 100.0f},
                  {"feedback", "Feedback", 0.2f, 0.0f, 0.5f, "%", 0.01f, {}, 100.0f},
              }),
        // 26
        entry("chord_layer", "Layer harmonic chords on top", ModuleCategory::Pitch, 1, 2,
              {
                  {"chord_index", "Chord", 0.0f, 0.0f, 15.0f, "", 1.0f, {"Fifth", "Octave", "Oct. Down", "Fifths", "Major", "Minor", "Sus2", "Sus4", "Add9", "Min Add9", "7th", "Maj7", "Min7", "Ambient", "Drone", "Shimmer"}, 1.0f},
                  {"voice_gain", "Voice Gain", 0.5f, 0.15f, 0.85f, "%", 0.01f, {}, 100.0f},
                  {"detune_cents", "Detune", 10.0f, 0.0f, 30.0f, "ct", 1.0f, {}, 1.0f},
              }),
        // 27
        entry("resonator", "Sympathetic resonance bank", ModuleCategory::Pitch, 1, 1,
              {
                  {"preset_index", "Preset", 0.0f, 0.0f, 11.0f, "", 1.0f, {"Fifth", "Octaves", "Major", "Minor", "Sus4", "Power", "Harmonics", "Subharm.", "Gamelan", "Bells", "Drone", "Ethereal"}, 1.0f},
                  {"root_index", "Root Note", 0.0f, 0.0f, 11.0f, "", 1.0f, {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}, 1.0f},
                  {"octave", "Octave", 3.0f, 1.0f, 5.0f, "", 1.0f, {}, 1.0f},
                  {"resonance", "Resonance", 0.85f, 0.7f, 0.95f, "%", 0.01f, {}, 100.0f},
                  {"brightness", "Brightness", 1.0f, 0.3f, 2.0f, "", 0.01f, {}, 1.0f},
                  {"mix", "Mix", 0.4f, 0.1f, 0.8f, "%", 0.01f, {}, 100.0f},
              }),
        // 28
        entry("formant", "Vowel formant filters (A, E, I, O, U)", ModuleCategory::Pitch, 1, 1,
              {
                  {"vowel_index", "Vowel", 0.0f, 0.0f, 7.0f, "", 1.0f, {"A", "E", "I", "O", "U", "AE", "OE", "OU"}, 1.0f},
                  {"intensity", "Intensity", 0.5f, 0.3f, 0.8f, "%", 0.01f, {}, 100.0f},
                  {"formant_shift", "Formant Shift", 0.0f, -200.0f, 200.0f, "Hz", 5.0f, {}, 1.0f},
                  {"wet", "Wet", 0.6f, 0.4f, 0.9f, "%", 0.01f, {}, 100.0f},
              }),
        // 29
        entry("tape_saturation", "Analog tape saturation with wow/flutter", ModuleCategory::Distortion, 0, 3,
              {
                  {"drive", "Drive", 0.4f, 0.15f, 0.75f, "%", 0.01f, {}, 100.0f},
                  {"warmth", "Warmth", 0.5f, 0.3f, 0.85f, "%", 0.01f, {}, 100.0f},
                  {"tape_speed", "Tape Speed", 1.0f, 0.0f, 2.0f, "", 1.0f, {"Slow", "Normal", "Fast"}, 1.0f},
                  {"wow_depth", "Wow", 0.001f, 0.0f, 0.007f, "%", 0.0001f, {}, 14285.714f},
                  {"flutter_depth", "Flutter", 0.0003f, 0.0f, 0.0015f, "%", 0.0001f, {}, 66666.664f},
                  {"hiss_amount", "Hiss", 0.005f, 0.0f, 0.03f, "%", 0.001f, {}, 3333.3335f},
                  {"wet", "Wet", 0.8f, 0.6f, 0.95f, "%", 0.01f, {}, 100.0f},
              }),
        // 30
        entry("bitcrush", "Bit-depth reduction", ModuleCategory::Distortion, 0, 1,
              {
                  {"bits", "Bit Depth", 6.0f, 2.0f, 16.0f, "bit", 1.0f, {}, 1.0f},
                  {"sample_hold", "Sample Hold", 8.0f, 1.0f, 64.0f, "x", 1.0f, {}, 1.0f},
                  {"wet", "Wet", 0.5f, 0.1f, 1.0f, "%", 0.01f, {}, 100.0f},
                  {"analog_filter", "Analog Filter", 0.5f, 0.1f, 0.95f, "%", 0.01f, {}, 100.0f},
                  {"dither", "Dither", 0.1f, 0.0f, 0.5f, "%", 0.01f, {}, 100.0f},
              }),
        // 31
        entry("stutter", "Stuttering/glitch buffer effects", ModuleCategory::Distortion, 1, 1,
              {
                  {"slice_ms", "Slice", 80.0f, 20.0f, 200.0f, "ms", 5.0f, {}, 1.0f},
                  {"probability", "Probability", 0.3f, 0.1f, 0.5f, "%", 0.01f, {}, 100.0f},
                  {"repeats", "Repeats", 4.0f, 2.0f, 8.0f, "", 1.0f, {}, 1.0f},
                  {"reverse_prob", "Reverse Prob", 0.1f, 0.0f, 0.5f, "%", 0.01f, {}, 100.0f},
                  {"decay", "Decay", 0.2f, 0.0f, 0.5f, "%", 0.01f, {}, 100.0f},
                  {"mode", "Mode", 0.0f, 0.0f, 2.0f, "", 1.0f, {"Normal", "Reverse", "Alternate"}, 1.0f},
              }),
        // 32
        entry("glitch", "Random glitch effects", ModuleCategory::Distortion, 1, 1,
              {
                  {"stutter_rate", "Stutter Rate", 1.5f, 0.3f, 3.0f, "Hz", 0.1f, {}, 1.0f},
                  {"stutter_length_ms", "Stutter Len", 80.0f, 20.0f, 150.0f, "ms", 5.0f, {}, 1.0f},
                  {"stutter_repeats", "Repeats", 3.0f, 2.0f, 6.0f, "", 1.0f, {}, 1.0f},
                  {"micro_silence_rate", "Silence Rate", 0.5f, 0.2f, 1.5f, "Hz", 0.1f, {}, 1.0f},
                  {"micro_silence_ms", "Silence Len", 20.0f, 5.0f, 50.0f, "ms", 1.0f, {}, 1.0f},
                  {"reverse_rate", "Reverse Rate", 0.3f, 0.1f, 0.5f, "%", 0.01f, {}, 100.0f},
                  {"reverse_length_ms", "Reverse Len", 150.0f, 50.0f, 300.0f, "ms", 10.0f, {}, 1.0f},
                  {"wet", "Wet", 0.5f, 0.3f, 0.7f, "%", 0.01f, {}, 100.0f},
              }),
        // 33
        entry("compressor", "Dynamic range compressor", ModuleCategory::Dynamics, 3, 2,
              {
                  {"threshold_db", "Threshold", -20.0f, -30.0f, -6.0f, "dB", 1.0f, {}, 1.0f},
                  {"ratio", "Ratio", 4.0f, 2.0f, 6.0f, ":1", 0.5f, {}, 1.0f},
                  {"attack_ms", "Attack", 20.0f, 5.0f, 100.0f, "ms", 1.0f, {}, 1.0f},
                  {"release_ms", "Release", 150.0f, 50.0f, 500.0f, "ms", 10.0f, {}, 1.0f},
                  {"makeup_gain_db", "Makeup Gain", 0.0f, 0.0f, 8.0f, "dB", 0.5f, {}, 1.0f},
                  {"knee_db", "Knee", 3.0f, 0.0f, 6.0f, "dB", 0.5f, {}, 1.0f},
              }),
        // 34
        entry("normalize", "Loudness normalization", ModuleCategory::Dynamics, 3, 1,
              {
                  {"target_db", "Target Level", -3.0f, -6.0f, -1.0f, "dB", 0.5f, {}, 1.0f},
              }),
        // 35
        entry("fade", "Fade in/out", ModuleCategory::Utility, 3, 1,
              {
                  {"fade_in", "Fade In", 1.0f, 0.0f, 3.0f, "s", 0.1f, {}, 1.0f},
                  {"fade_out", "Fade Out", 3.0f, 0.0f, 5.0f, "s", 0.1f, {}, 1.0f},
                  {"curve", "Curve", 1.0f, 0.5f, 2.0f, "", 0.1f, {}, 1.0f},
              }),
        // 36
        entry("reverse", "Time reversal", ModuleCategory::Utility, 1, 1,
              {
                  {"partial", "Partial", 0.0f, 0.0f, 1.0f, "%", 0.01f, {}, 100.0f},
              }),

    };
}

}  // namespace nimbral
