// The style and mood-preset tables, built once on first use and read-only afterwards.
#include "generation/StyleCatalog.h"

namespace nimbral {
namespace {

// Builds two fixed lists on first use and hands out references to them, along with a lookup by
// style id. Each style starts in style(), which fills in a stretch slider, and withSlider then
// swaps that slider for the styles controlled by another parameter. Presets point at styles by id
// alone, a matching string that no code here checks. Ambient rendering takes its chain and slider
// from lookupStyleRecipe instead, so an edit to a style in this table changes what the catalogue
// reports and not that render.
StyleDescriptor style(std::string id, std::string name, std::string description, std::vector<std::string> modules) {
    StyleDescriptor s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.description = std::move(description);
    // The random style has its chain drawn at render time, which is why its modules list is empty;
    // lookupStyleRecipe tests for the same id.
    s.generated = s.id == "random";
    s.modules = std::move(modules);
    // This default fits chains that contain paulstretch; the 3 to 100 range is the same as that of
    // the default slider in the recipe table.
    s.sliderModule = "paulstretch";
    s.sliderParam = "stretch_factor";
    s.sliderLabel = "Stretch";
    s.sliderMin = 3;
    s.sliderMax = 100;
    s.sliderUnit = "x";
    return s;
}

// Takes the finished entry by value, replaces the six slider fields and returns it, leaving id,
// texts, chain and generated as style() set them. The bounds are whole numbers in display units:
// the retro slider runs from 5 to 70 with a % sign, where the recipe table uses 0.05 to 0.7 for
// the same shimmer_amount. A change on one side therefore needs the matching change on the other,
// scaled by 100.
StyleDescriptor withSlider(StyleDescriptor s, std::string module, std::string param, std::string label, int min,
                           int max, std::string unit) {
    s.sliderModule = std::move(module);
    s.sliderParam = std::move(param);
    s.sliderLabel = std::move(label);
    s.sliderMin = min;
    s.sliderMax = max;
    s.sliderUnit = std::move(unit);
    return s;
}

// The four styles whose chain starts with spectral_freeze have no paulstretch, so each is wrapped
// in withSlider; a new style without paulstretch needs the same, or its slider would name a module
// it lacks. Every id other than random also needs a row of that name in the recipe table, as
// lookupStyleRecipe answers an unknown id with its fallback chain rather than an error.
std::vector<StyleDescriptor> buildStyleCatalog() {
    return {
        style("random", "Random", "Random selection - chaos controls effect count", {}),
        style("lumineux", "Luminous", "Celestial cathedral textures - shimmer, sacred resonances",
              {"paulstretch", "lowpass", "chord_layer", "resonator", "shimmer_reverb", "stereo_width"}),
        style("sombre", "Dark", "Dark and deep atmospheres - heavy bass, menacing",
              {"paulstretch", "lowpass", "spectral_blur", "reverb", "breathing"}),
        style("chaud", "Warm", "Warm and organic drones - tape, slow breathing",
              {"paulstretch", "lowpass", "tape_saturation", "formant", "breathing", "reverb"}),
        style("spatial", "Spatial", "Cosmic and spatial ambiances - infinite drones",
              {"paulstretch", "temporal_evolution", "lowpass", "delay", "shimmer_reverb", "stereo_width"}),
        style("vintage", "Vintage", "Nostalgic lo-fi ambient - worn cassette, analog warmth",
              {"paulstretch", "tape_saturation", "lowpass", "bitcrush", "chorus", "reverb"}),
        style("choral", "Choral", "Choral and vocal textures - formants, cathedral",
              {"paulstretch", "lowpass", "formant", "reverb", "stereo_width", "breathing"}),
        style("minimal", "Minimal", "Minimalist ambient - few effects, real spaces",
              {"paulstretch", "reverb", "breathing", "compressor"}),
        style("aquatique", "Aquatic", "Underwater and aquatic sounds - modulated filters",
              {"paulstretch", "lowpass", "phaser", "chorus", "delay", "reverb"}),
        withSlider(style("spectral", "Spectral", "Advanced spectral processing - crystalline Dreamtime-style freeze",
                         {"spectral_freeze", "lowpass", "spectral_blur", "shimmer_reverb", "stereo_width"}),
                   "spectral_blur", "blur_amount", "Blur Amount", 1, 10, ""),
        style("evolutif", "Evolving", "Sound mutation - spectral morphing, harmonic shift",
              {"paulstretch", "spectral_morph", "harmonic_shift", "bitcrush", "temporal_evolution", "breathing",
               "delay", "reverb", "stereo_width"}),
        style("resonant", "Resonant", "Harmonic resonances - resonators, rich harmonics",
              {"paulstretch", "resonator", "harmonic_shift", "chord_layer", "reverb"}),
        withSlider(style("retro", "Retro", "80s synthwave ambiances - dreamy spectral freeze",
                         {"spectral_freeze", "tape_saturation", "lowpass", "spectral_blur", "chorus", "delay",
                          "shimmer_reverb", "stereo_width"}),
                   "shimmer_reverb", "shimmer_amount", "Glow", 5, 70, "%"),
        style("brumeux", "Foggy", "Dense sound fog - spectral blur, infinite reverbs",
              {"paulstretch", "spectral_blur", "lowpass", "reverb", "shimmer_reverb", "stereo_width"}),
        style("pulsant", "Pulsing", "Cosmic pulsations - slow tremolo, shimmer",
              {"paulstretch", "harmonic_tremolo", "polyrhythm_tremolo", "shimmer_reverb", "stereo_width"}),
        style("alien", "Alien", "Alien sounds - frequency shift, ring mod, glitch",
              {"paulstretch", "frequency_shifter", "ring_mod", "glitch", "spectral_morph", "delay", "reverb"}),
        style("nuage", "Cloud", "Dense sound clouds - diffuse ethereal textures",
              {"paulstretch", "lowpass", "spectral_blur", "delay", "shimmer_reverb", "stereo_width"}),
        style("organique", "Organic", "Organic evolving textures - long breathing and warmth",
              {"paulstretch", "temporal_evolution", "breathing", "tape_saturation", "reverb"}),
        style("drone_profond", "Deep Drone", "Deep drones with phase-locking - enhanced Dreamtime stretch",
              {"paulstretch", "lowpass", "tape_saturation", "breathing", "reverb", "stereo_width"}),
        style("cristallin", "Crystalline", "Crystalline sparkling textures - high shimmer + harmonics",
              {"paulstretch", "harmonic_shift", "shimmer_reverb", "delay", "stereo_width"}),
        withSlider(style("chimera", "Chimera", "Spectral DNA fusion - cross-synthesis and morphing hybrid textures",
                         {"spectral_freeze", "spectral_crosssynth", "spectral_morph", "lowpass", "shimmer_reverb",
                          "stereo_width"}),
                   "spectral_crosssynth", "morph_depth", "Fusion", 0, 100, "%"),
        withSlider(style("sacred", "Sacred", "Ancient ritual drones - resonator harmonics shaped by vocal formants",
                         {"spectral_freeze", "resonator", "formant", "spectral_blur", "reverb", "breathing",
                          "stereo_width"}),
                   "spectral_blur", "blur_amount", "Halo", 1, 10, ""),
    };
}

// Entries are filled by position: id, name, description, style id, chaos, brightness, stretch and
// minutes. The three whole numbers sit side by side, so swapping two still compiles. deep_ocean,
// for example, reads as style aquatique, chaos 30, brightness -85, stretch 50 and 5 minutes. Two
// presets may share a style, as abyss and infinite_drone share sombre. Each style id must match
// one from buildStyleCatalog exactly, otherwise findStyle gives null for it.
std::vector<MoodPreset> buildMoodPresetCatalog() {
    return {
        {"dreamy_voice", "Dreamy Voice", "Ethereal voices and floating choral textures", "choral", 40, 20, 20, 3.0f},
        {"deep_space", "Deep Space", "Interstellar journeys and cosmic ambiances", "spatial", 60, -30, 25, 4.0f},
        {"tape_memories", "Tape Memories", "Lo-fi nostalgia and analog warmth", "vintage", 50, -10, 15, 2.5f},
        {"cathedral", "Cathedral", "Celestial reverberations and divine light", "lumineux", 35, 40, 30, 3.5f},
        {"abyss", "Abyss", "Dark depths and menacing atmospheres", "sombre", 70, -50, 35, 4.0f},
        {"pure_silence", "Pure Silence", "Pure minimalism and contemplative spaces", "minimal", 10, -15, 50, 4.0f},
        {"warm_embrace", "Warm Embrace", "Fireplace warmth and enveloping drones", "chaud", 20, -15, 35, 4.0f},
        {"infinite_drone", "Infinite Drone", "Extreme 100x drone - maximum stretch for meditation", "sombre", 30, -40,
         100, 10.0f},
        {"frozen_time", "Frozen Time", "Crystalline pad - Dreamtime-style spectral freeze", "spectral", 15, -15, 1,
         8.0f},
        {"deep_ocean", "Deep Ocean", "Deep sea dive and abyssal pressures", "aquatique", 30, -85, 50, 5.0f},
        {"dense_fog", "Dense Fog", "Foggy layers 60x - drowned landscapes", "brumeux", 25, -40, 65, 6.0f},
        {"synthwave_dreams", "Synthwave Dreams", "Crystalline 80s pads - Blade Runner neons", "retro", 35, 20, 30,
         4.0f},
        {"sound_mutation", "Sound Mutation", "Radical metamorphosis - spectral morphing", "evolutif", 50, -20, 70,
         7.0f},
        {"alien_contact", "Alien Contact", "Corrupted transmissions and glitched signals", "alien", 70, -15, 45, 5.0f},
        {"cosmic_pulse", "Cosmic Pulse", "Slow majestic pulsations in spatial immensity", "pulsant", 40, 15, 40, 5.0f},
        {"deteriorating_memories", "Deteriorating Memories", "Tape loop erosion - analog decay and vintage haze",
         "vintage", 75, -20, 40, 5.0f},
        {"harmonic_healing", "Harmonic Healing", "Deep resonant drones for meditation (EXTREME stretch)",
         "drone_profond", 5, 10, 100, 10.0f},
        {"forest_breathing", "Forest Breathing", "Organic nature-inspired warmth - gentle breathing textures",
         "organique", 20, -5, 60, 6.0f},
        {"dna_splice", "DNA Splice", "Organic mutation - spectral hybridization of two sound identities", "chimera",
         55, 0, 65, 5.0f},
        {"ancient_chant", "Ancient Chant", "Eternal ritual drone - formant resonance through spectral haze", "sacred",
         15, 5, 5, 10.0f},
    };
}

}  // namespace

// C++ runs this initialisation once, even if several threads arrive together. The list is not
// changed later, so references and pointers into it stay valid until the program shuts down.
const std::vector<StyleDescriptor>& styleCatalog() {
    static const std::vector<StyleDescriptor> catalog = buildStyleCatalog();
    return catalog;
}

// Built separately from the styles, so a call here does not set up styleCatalog.
const std::vector<MoodPreset>& moodPresetCatalog() {
    static const std::vector<MoodPreset> catalog = buildMoodPresetCatalog();
    return catalog;
}

// Walks the list from the start, which is cheap for 22 entries. The result points into the
// catalogue, so the caller must not delete it and has to handle null before reading a field.
const StyleDescriptor* findStyle(const std::string& id) {
    for (const auto& s : styleCatalog())
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace nimbral
