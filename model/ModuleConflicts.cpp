// The conflict rows and preferred ranges, kept as ordered source data and hashed on first use.
#include "ModuleConflicts.h"

#include <utility>

namespace nimbral {
namespace {

using ConflictRows = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Keeps two fixed tables keyed by module id: which modules clash, and the narrower ranges their
// parameters start from. The clashes are written once, as an ordered list of rows.
// moduleConflictTable hashes that list into sets for quick membership tests, while
// orderedModuleConflicts scans the list itself and so keeps the written order. The preferred
// ranges are independent of the rows and go straight into nested maps. Each table is a
// function-local static, built by the first call and then only read, so the references handed out
// stay valid until the program's statics are destroyed.
const ConflictRows& conflictRows() {
    // Each clash is written twice, once in each module's row, and that alone makes the relation
    // symmetric: a new pair needs both entries. The order inside a row matters too, because
    // orderedModuleConflicts returns it as it stands. Ids are matched as plain text, so their
    // spelling must equal the registry's.
    static const ConflictRows rows = {
        {"paulstretch", {"spectral_freeze"}},
        {"spectral_freeze", {"paulstretch", "spectral_gate"}},
        {"lowpass", {"highpass"}},
        {"highpass", {"lowpass"}},
        {"spectral_blur", {"spectral_morph"}},
        {"spectral_morph", {"spectral_blur"}},
        {"spectral_gate", {"spectral_freeze"}},
        {"tremolo", {"polyrhythm_tremolo", "harmonic_tremolo"}},
        {"harmonic_tremolo", {"tremolo", "polyrhythm_tremolo"}},
        {"polyrhythm_tremolo", {"tremolo", "harmonic_tremolo"}},
        {"ring_mod", {"frequency_shifter"}},
        {"pitch", {"pitch_drift", "harmonic_shift", "chord_layer"}},
        {"pitch_drift", {"harmonic_shift", "pitch"}},
        {"harmonic_shift", {"pitch_drift", "pitch"}},
        {"frequency_shifter", {"ring_mod"}},
        {"chord_layer", {"pitch"}},
        {"resonator", {"formant"}},
        {"formant", {"resonator"}},
        {"tape_saturation", {"bitcrush"}},
        {"bitcrush", {"tape_saturation"}},
    };
    return rows;
}

}  // namespace

// A module without a clash, such as "reverb", has no key here at all. The map is const, so a
// reader has to use find, count or at, as operator[] would not compile.
const ModuleConflictMap& moduleConflictTable() {
    static const ModuleConflictMap table = [] {
        ModuleConflictMap map;
        // The pair of iterators selects the set's range constructor, which copies the names and
        // drops the row's order. Assigning through map[id] means a repeated id would keep its last
        // row, while the ordered scan would stop at its first.
        for (const auto& [id, members] : conflictRows()) map[id] = {members.begin(), members.end()};
        return map;
    }();
    return table;
}

const std::vector<std::string>& orderedModuleConflicts(const std::string& moduleId) {
    // The function returns a reference, so the empty answer needs static storage; a local vector
    // would leave the caller with a dangling reference.
    static const std::vector<std::string> none;
    // "pitch" gives pitch_drift, harmonic_shift, chord_layer, in that order on every call, which
    // iterating the hashed set would not promise.
    for (const auto& [id, members] : conflictRows())
        if (id == moduleId) return members;
    return none;
}

const PreferredRangeMap& moduleParamPreferredRanges() {
    // Each inner pair is low, then high. Parameter names repeat between modules with different
    // limits ("wet" is 0.4 to 0.75 for reverb but 0.3 to 0.6 for delay), so a lookup needs the
    // module id first. Equal bounds pin a value, as with "inverse" at 0. Some modules have no
    // entry, among them harmonic_shift, although it has a conflict row.
    static const PreferredRangeMap table = {
        {"paulstretch", {{"stretch_factor", {20.0f, 80.0f}}, {"window_size_sec", {0.15f, 1.2f}}, {"phase_seed", {0.0f, 999999.0f}}}},
        {"spectral_freeze",
         {{"freeze_position", {0.1f, 0.85f}},
          {"magnitude_drift", {0.05f, 0.15f}},
          {"capture_width", {3.0f, 8.0f}},
          {"spectral_smoothing", {0.01f, 0.06f}},
          {"phase_smoothing", {0.15f, 0.4f}},
          {"spectral_floor", {0.0f, 0.015f}},
          {"spectral_tilt", {0.03f, 0.2f}},
          {"drift_speed", {0.2f, 0.6f}},
          {"organic", {0.3f, 0.7f}},
          {"breathe_depth", {0.4f, 0.8f}},
          {"phase_seed", {0.0f, 999999.0f}}}},
        {"lowpass", {{"cutoff", {120.0f, 3500.0f}}}},
        {"highpass", {{"cutoff", {50.0f, 350.0f}}}},
        {"reverb", {{"room_size", {0.55f, 0.95f}}, {"wet", {0.4f, 0.75f}}, {"damping", {0.2f, 0.7f}}}},
        {"shimmer_reverb", {{"shimmer_amount", {0.2f, 0.45f}}, {"decay", {0.78f, 0.93f}}, {"wet", {0.5f, 0.75f}}}},
        {"delay", {{"delay_time", {0.3f, 2.0f}}, {"feedback", {0.25f, 0.6f}}, {"wet", {0.3f, 0.6f}}}},
        {"stereo_width", {{"haas_delay_ms", {8.0f, 30.0f}}, {"haas_amount", {0.15f, 0.5f}}}},
        {"chorus", {{"rate", {0.03f, 0.18f}}, {"wet", {0.3f, 0.7f}}}},
        {"phaser", {{"rate", {0.02f, 0.15f}}, {"feedback", {0.1f, 0.5f}}}},
        {"spectral_blur", {{"blur_amount", {1.0f, 6.0f}}, {"wet", {0.35f, 0.85f}}}},
        {"spectral_morph", {{"morph_curve", {0.7f, 1.3f}}, {"smoothness", {0.7f, 0.9f}}, {"wet", {0.35f, 0.6f}}}},
        {"spectral_gate",
         {{"threshold_db", {-55.0f, -30.0f}}, {"knee_db", {4.0f, 10.0f}}, {"inverse", {0.0f, 0.0f}}, {"wet", {0.5f, 0.85f}}}},
        {"spectral_crosssynth",
         {{"blend", {0.35f, 0.6f}},
          {"spectral_smoothing", {0.01f, 0.06f}},
          {"morph_speed", {0.5f, 1.5f}},
          {"morph_depth", {0.4f, 0.7f}},
          {"wet", {0.45f, 0.7f}}}},
        {"tremolo", {{"rate", {0.03f, 0.15f}}, {"depth", {0.15f, 0.35f}}}},
        {"harmonic_tremolo", {{"rate", {0.05f, 0.15f}}, {"depth", {0.2f, 0.4f}}}},
        {"polyrhythm_tremolo", {{"base_rate", {0.03f, 0.12f}}, {"depth", {0.2f, 0.4f}}, {"preset_index", {0.0f, 11.0f}}}},
        {"breathing", {{"breath_rate", {0.06f, 0.2f}}, {"depth", {0.25f, 0.5f}}}},
        {"micro_drift", {{"detune_cents", {1.5f, 3.0f}}, {"tremolo_depth", {0.005f, 0.012f}}, {"intensity", {0.6f, 0.85f}}}},
        {"temporal_evolution", {{"filter_period_sec", {80.0f, 280.0f}}, {"amplitude_period_sec", {40.0f, 110.0f}}}},
        {"ring_mod", {{"frequency", {30.0f, 150.0f}}, {"depth", {0.2f, 0.4f}}, {"wet", {0.2f, 0.35f}}}},
        {"pitch", {{"semitones", {-12.0f, 12.0f}}}},
        {"pitch_drift", {{"drift_amount", {8.0f, 18.0f}}, {"drift_rate", {0.03f, 0.1f}}}},
        {"frequency_shifter", {{"shift_hz", {-8.0f, 8.0f}}, {"wet", {0.3f, 0.6f}}, {"feedback", {0.0f, 0.3f}}}},
        {"chord_layer", {{"voice_gain", {0.25f, 0.5f}}, {"detune_cents", {5.0f, 15.0f}}}},
        {"resonator", {{"resonance", {0.75f, 0.88f}}, {"mix", {0.2f, 0.5f}}}},
        {"formant", {{"intensity", {0.3f, 0.5f}}, {"wet", {0.3f, 0.5f}}}},
        {"tape_saturation",
         {{"drive", {0.2f, 0.45f}},
          {"warmth", {0.4f, 0.7f}},
          {"wow_depth", {0.0005f, 0.003f}},
          {"flutter_depth", {0.0001f, 0.0008f}},
          {"hiss_amount", {0.0f, 0.01f}},
          {"wet", {0.7f, 0.9f}}}},
        {"bitcrush", {{"bits", {6.0f, 14.0f}}, {"sample_hold", {1.0f, 24.0f}}, {"wet", {0.15f, 0.6f}}}},
        {"stutter",
         {{"probability", {0.1f, 0.25f}}, {"repeats", {2.0f, 4.0f}}, {"reverse_prob", {0.0f, 0.15f}}, {"decay", {0.1f, 0.35f}}}},
        {"glitch",
         {{"stutter_rate", {0.3f, 1.2f}},
          {"stutter_repeats", {2.0f, 4.0f}},
          {"micro_silence_rate", {0.2f, 0.6f}},
          {"micro_silence_ms", {5.0f, 20.0f}},
          {"reverse_rate", {0.1f, 0.25f}},
          {"wet", {0.3f, 0.5f}}}},
        {"compressor",
         {{"threshold_db", {-24.0f, -12.0f}}, {"ratio", {2.0f, 4.0f}}, {"attack_ms", {15.0f, 50.0f}}, {"release_ms", {100.0f, 300.0f}}}},
    };
    return table;
}

}  // namespace nimbral
