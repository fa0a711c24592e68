// The registry: the 38 module ids in canonical order and the factory behind them.
#include "modules/ModuleRegistry.h"

#include <array>
#include <utility>

#include "modules/basic/FadeModule.h"
#include "modules/basic/NormalizeModule.h"
#include "modules/basic/PaulstretchModule.h"
#include "modules/basic/ReverseModule.h"
#include "modules/colour/BitcrushModule.h"
#include "modules/colour/TapeSaturationModule.h"
#include "modules/dynamics/CompressorModule.h"
#include "modules/filter/EqParametricModule.h"
#include "modules/filter/HighpassModule.h"
#include "modules/filter/LowpassModule.h"
#include "modules/modulation/BreathingModule.h"
#include "modules/modulation/HarmonicTremoloModule.h"
#include "modules/modulation/MicroDriftModule.h"
#include "modules/modulation/PhaserModule.h"
#include "modules/modulation/PolyrhythmTremoloModule.h"
#include "modules/modulation/RingModModule.h"
#include "modules/modulation/TemporalEvolutionModule.h"
#include "modules/modulation/TremoloModule.h"
#include "modules/pitch/ChordLayerModule.h"
#include "modules/pitch/FormantModule.h"
#include "modules/pitch/HarmonicShiftModule.h"
#include "modules/pitch/PitchDriftModule.h"
#include "modules/pitch/PitchModule.h"
#include "modules/pitch/ResonatorModule.h"
#include "modules/pitch/StretchModule.h"
#include "modules/rhythm/GlitchModule.h"
#include "modules/rhythm/StutterModule.h"
#include "modules/space/ChorusModule.h"
#include "modules/space/DelayModule.h"
#include "modules/space/ReverbModule.h"
#include "modules/space/ShimmerReverbModule.h"
#include "modules/space/StereoWidthModule.h"
#include "modules/spectral/FrequencyShifterModule.h"
#include "modules/spectral/SpectralBlurModule.h"
#include "modules/spectral/SpectralCrosssynthModule.h"
#include "modules/spectral/SpectralFreezeModule.h"
#include "modules/spectral/SpectralGateModule.h"
#include "modules/spectral/SpectralMorphModule.h"

namespace nimbral {
namespace {

using Factory = std::unique_ptr<ModuleBase> (*)();

// Maps each module id to a function that builds that module, in one table that fixes both the set
// of ids and their order. listModuleIds copies the ids out in table order, and createModule scans
// the same table and calls the matching function, so a new row reaches both at once. The lambdas
// capture nothing, which lets them convert to the plain function pointers stored here. The array
// size has to change together with the rows: too many rows fail to compile, while too few leave
// trailing pairs with a null id and a null factory, which both loops would then read.
const std::array<std::pair<const char*, Factory>, 38> kRegistry = {{
    {"paulstretch", [] { return std::unique_ptr<ModuleBase>(new PaulstretchModule()); }},
    {"reverse", [] { return std::unique_ptr<ModuleBase>(new ReverseModule()); }},
    {"fade", [] { return std::unique_ptr<ModuleBase>(new FadeModule()); }},
    {"normalize", [] { return std::unique_ptr<ModuleBase>(new NormalizeModule()); }},
    {"lowpass", [] { return std::unique_ptr<ModuleBase>(new LowpassModule()); }},
    {"highpass", [] { return std::unique_ptr<ModuleBase>(new HighpassModule()); }},
    {"eq_parametric", [] { return std::unique_ptr<ModuleBase>(new EqParametricModule()); }},
    {"reverb", [] { return std::unique_ptr<ModuleBase>(new ReverbModule()); }},
    {"shimmer_reverb", [] { return std::unique_ptr<ModuleBase>(new ShimmerReverbModule()); }},
    {"delay", [] { return std::unique_ptr<ModuleBase>(new DelayModule()); }},
    {"chorus", [] { return std::unique_ptr<ModuleBase>(new ChorusModule()); }},
    {"stereo_width", [] { return std::unique_ptr<ModuleBase>(new StereoWidthModule()); }},
    {"phaser", [] { return std::unique_ptr<ModuleBase>(new PhaserModule()); }},
    {"frequency_shifter", [] { return std::unique_ptr<ModuleBase>(new FrequencyShifterModule()); }},
    {"tremolo", [] { return std::unique_ptr<ModuleBase>(new TremoloModule()); }},
    {"harmonic_tremolo", [] { return std::unique_ptr<ModuleBase>(new HarmonicTremoloModule()); }},
    {"polyrhythm_tremolo", [] { return std::unique_ptr<ModuleBase>(new PolyrhythmTremoloModule()); }},
    {"breathing", [] { return std::unique_ptr<ModuleBase>(new BreathingModule()); }},
    {"micro_drift", [] { return std::unique_ptr<ModuleBase>(new MicroDriftModule()); }},
    {"ring_mod", [] { return std::unique_ptr<ModuleBase>(new RingModModule()); }},
    {"spectral_blur", [] { return std::unique_ptr<ModuleBase>(new SpectralBlurModule()); }},
    {"spectral_freeze", [] { return std::unique_ptr<ModuleBase>(new SpectralFreezeModule()); }},
    {"spectral_gate", [] { return std::unique_ptr<ModuleBase>(new SpectralGateModule()); }},
    {"spectral_morph", [] { return std::unique_ptr<ModuleBase>(new SpectralMorphModule()); }},
    {"spectral_crosssynth", [] { return std::unique_ptr<ModuleBase>(new SpectralCrosssynthModule()); }},
    {"tape_saturation", [] { return std::unique_ptr<ModuleBase>(new TapeSaturationModule()); }},
    {"bitcrush", [] { return std::unique_ptr<ModuleBase>(new BitcrushModule()); }},
    {"compressor", [] { return std::unique_ptr<ModuleBase>(new CompressorModule()); }},
    {"stutter", [] { return std::unique_ptr<ModuleBase>(new StutterModule()); }},
    {"glitch", [] { return std::unique_ptr<ModuleBase>(new GlitchModule()); }},
    {"temporal_evolution", [] { return std::unique_ptr<ModuleBase>(new TemporalEvolutionModule()); }},
    {"chord_layer", [] { return std::unique_ptr<ModuleBase>(new ChordLayerModule()); }},
    {"resonator", [] { return std::unique_ptr<ModuleBase>(new ResonatorModule()); }},
    {"formant", [] { return std::unique_ptr<ModuleBase>(new FormantModule()); }},
    {"stretch", [] { return std::unique_ptr<ModuleBase>(new StretchModule()); }},
    {"pitch", [] { return std::unique_ptr<ModuleBase>(new PitchModule()); }},
    {"pitch_drift", [] { return std::unique_ptr<ModuleBase>(new PitchDriftModule()); }},
    {"harmonic_shift", [] { return std::unique_ptr<ModuleBase>(new HarmonicShiftModule()); }},
}};

}  // namespace

// Builds a new vector on every call, which the caller owns and may sort or filter without touching
// the registry. Callers that need the list often can keep one copy, since the table is const.
std::vector<std::string> listModuleIds() {
    std::vector<std::string> ids;
    ids.reserve(kRegistry.size());
    // Copies each C string id into a std::string. The factories are not called, so listing the ids
    // constructs no module.
    for (const auto& [id, factory] : kRegistry) ids.emplace_back(id);
    return ids;
}

// Finds the row by a linear scan and hands ownership of a newly built module to the caller. Two
// calls with "fade" give two separate FadeModule objects, each later deleted through its
// ModuleBase pointer.
std::unique_ptr<ModuleBase> createModule(const std::string& id) {
    // Comparing a std::string with a C string checks the characters, not the pointers, so ids that
    // arrive from elsewhere as text still match. The first match wins: if an id were listed twice,
    // the second factory would never run, though listModuleIds would return the id both times.
    for (const auto& [moduleId, factory] : kRegistry)
        if (id == moduleId) return factory();
    // An unknown id is reported through an empty pointer rather than an exception, so callers must
    // test the result before using it. "Fade" ends up here, because only "fade" is in the table.
    return nullptr;
}

}  // namespace nimbral
