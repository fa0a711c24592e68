// The preset tables are constant-initialised, so modules may read them from any thread at any time.
#include "ModulePresetTables.h"

#include <cmath>

namespace nimbral {
namespace {

// The preset rows below hold spans that point into these arrays and copy nothing, so the arrays
// need static storage. Each span takes its length from its array, which lets rows differ in size:
// here from two ratios to four.
constexpr float kSimple[] = {1.0f, 2.0f};
constexpr float kWaltz[] = {3.0f, 4.0f};
constexpr float kAfrican[] = {3.0f, 4.0f, 5.0f};
constexpr float kFibonacci[] = {3.0f, 5.0f, 8.0f};
constexpr float kPrime[] = {3.0f, 5.0f, 7.0f};
constexpr float kComplex[] = {3.0f, 4.0f, 5.0f, 7.0f};
constexpr float kReich[] = {4.0f, 5.0f, 6.0f};
constexpr float kGamelanRhythm[] = {2.0f, 3.0f, 7.0f};
constexpr float kOdd[] = {5.0f, 7.0f, 9.0f};
constexpr float kGolden[] = {1.0f, 1.618f, 2.618f};
constexpr float kBinaural[] = {1.0f, 1.02f, 1.04f};
constexpr float kSlowDrift[] = {1.0f, 1.1f, 1.23f};

// The source's own note (offset 0) is not listed, since these are added voices only: a major triad
// is just 4 and 7. Offsets may pass an octave, as 14 = 12 + 2 does in the add9 shapes, and need
// not ascend: kFifths pairs 7 with -5, the same note an octave lower.
constexpr int kFifth[] = {7};
constexpr int kOctave[] = {12};
constexpr int kOctaveDown[] = {-12};
constexpr int kFifths[] = {7, -5};
constexpr int kMajor[] = {4, 7};
constexpr int kMinor[] = {3, 7};
constexpr int kSus2[] = {2, 7};
constexpr int kSus4[] = {5, 7};
constexpr int kAdd9[] = {4, 7, 14};
constexpr int kMinorAdd9[] = {3, 7, 14};
constexpr int kSeventh[] = {4, 7, 10};
constexpr int kMajorSeventh[] = {4, 7, 11};
constexpr int kMinorSeventh[] = {3, 7, 10};
constexpr int kAmbientStack[] = {7, 12, 19};
constexpr int kDroneLow[] = {-12, -5};
constexpr int kShimmer[] = {12, 19, 24};

// Unlike the chord offsets, these lists include the base itself as 1.0, though not always first:
// kTuneOctaves and kTuneDrone start an octave below it at 0.5.
constexpr float kTuneFifth[] = {1.0f, 1.5f};
constexpr float kTuneOctaves[] = {0.5f, 1.0f, 2.0f};
constexpr float kTuneMajorChord[] = {1.0f, 1.26f, 1.5f};
constexpr float kTuneMinorChord[] = {1.0f, 1.2f, 1.5f};
constexpr float kTuneSus4[] = {1.0f, 1.33f, 1.5f};
constexpr float kTunePower[] = {1.0f, 1.5f, 2.0f};
constexpr float kTuneHarmonics[] = {1.0f, 2.0f, 3.0f, 4.0f};
constexpr float kTuneSubharmonics[] = {0.5f, 0.67f, 1.0f};
constexpr float kTuneGamelan[] = {1.0f, 1.12f, 1.34f, 1.5f};
constexpr float kTuneBells[] = {1.0f, 2.0f, 2.4f, 3.0f, 4.2f};
constexpr float kTuneDrone[] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f};
constexpr float kTuneEthereal[] = {1.0f, 1.5f, 2.0f, 2.67f, 4.0f};

// Every degree stays below 12, so adding 12 to a degree continues the scale in the next octave
// without a repeat. Lengths run from five (pentatonic) to eight (diminished), so loops must take
// the size from the span.
constexpr int kScaleMajor[] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kScaleMinor[] = {0, 2, 3, 5, 7, 8, 10};
constexpr int kScaleDorian[] = {0, 2, 3, 5, 7, 9, 10};
constexpr int kScalePhrygian[] = {0, 1, 3, 5, 7, 8, 10};
constexpr int kScaleLydian[] = {0, 2, 4, 6, 7, 9, 11};
constexpr int kScaleMixolydian[] = {0, 2, 4, 5, 7, 9, 10};
constexpr int kScaleLocrian[] = {0, 1, 3, 5, 6, 8, 10};
constexpr int kScalePentatonicMajor[] = {0, 2, 4, 7, 9};
constexpr int kScalePentatonicMinor[] = {0, 3, 5, 7, 10};
constexpr int kScaleBlues[] = {0, 3, 5, 6, 7, 10};
constexpr int kScaleHarmonicMinor[] = {0, 2, 3, 5, 7, 8, 11};
constexpr int kScaleMelodicMinor[] = {0, 2, 3, 5, 7, 9, 11};
constexpr int kScaleWholeTone[] = {0, 2, 4, 6, 8, 10};
constexpr int kScaleDiminished[] = {0, 2, 3, 5, 6, 8, 9, 11};

}  // namespace

// Rows are picked by position through presetIndexFor, so reordering them changes what a stored
// number selects, and adding one also changes where values wrap: 12 picks "simple" only while
// there are 12 rows. A row too few still compiles and leaves a nameless preset with an empty span.
constinit const std::array<FloatPreset, 12> polyrhythmPatterns = {{
    {"simple", kSimple},     {"waltz", kWaltz},       {"african", kAfrican},
    {"fibonacci", kFibonacci}, {"prime", kPrime},     {"complex", kComplex},
    {"reich", kReich},       {"gamelan", kGamelanRhythm}, {"odd", kOdd},
    {"golden", kGolden},     {"binaural", kBinaural}, {"slow_drift", kSlowDrift},
}};

constinit const std::array<IntPreset, 16> chordShapes = {{
    {"fifth", kFifth},
    {"octave", kOctave},
    {"octave_down", kOctaveDown},
    {"fifths", kFifths},
    {"major", kMajor},
    {"minor", kMinor},
    {"sus2", kSus2},
    {"sus4", kSus4},
    {"add9", kAdd9},
    {"minor_add9", kMinorAdd9},
    {"seventh", kSeventh},
    {"major_seventh", kMajorSeventh},
    {"minor_seventh", kMinorSeventh},
    {"ambient_stack", kAmbientStack},
    {"drone_low", kDroneLow},
    {"shimmer", kShimmer},
}};

constinit const std::array<FloatPreset, 12> resonatorTunings = {{
    {"fifth", kTuneFifth},
    {"octaves", kTuneOctaves},
    {"major_chord", kTuneMajorChord},
    {"minor_chord", kTuneMinorChord},
    {"sus4", kTuneSus4},
    {"power", kTunePower},
    {"harmonics", kTuneHarmonics},
    {"subharmonics", kTuneSubharmonics},
    {"gamelan", kTuneGamelan},
    {"bells", kTuneBells},
    {"drone", kTuneDrone},
    {"ethereal", kTuneEthereal},
}};

// The index is the number of semitones above the first entry, each about 1.0595 times the one
// before: index 9 gives 110.0.
constinit const std::array<float, 12> resonatorRootFrequencies = {
    65.41f, 69.3f, 73.42f, 77.78f, 82.41f, 87.31f, 92.5f, 98.0f, 103.83f, 110.0f, 116.54f, 123.47f,
};

constinit const std::array<IntPreset, 14> harmonicShiftScales = {{
    {"major", kScaleMajor},
    {"minor", kScaleMinor},
    {"dorian", kScaleDorian},
    {"phrygian", kScalePhrygian},
    {"lydian", kScaleLydian},
    {"mixolydian", kScaleMixolydian},
    {"locrian", kScaleLocrian},
    {"pentatonic_major", kScalePentatonicMajor},
    {"pentatonic_minor", kScalePentatonicMinor},
    {"blues", kScaleBlues},
    {"harmonic_minor", kScaleHarmonicMinor},
    {"melodic_minor", kScaleMelodicMinor},
    {"whole_tone", kScaleWholeTone},
    {"diminished", kScaleDiminished},
}};

// The result is a valid index only for a table that isn't empty; for size 0 it is still 0, so the
// caller must not index with it. kUnsetParam gets no special treatment: being finite, it wraps
// like any number, and -999999 picks entry 9 of 12.
std::size_t presetIndexFor(float value, std::size_t tableSize) {
    // Either case would make the fmod below yield NaN, whose cast to an integer is undefined.
    if (tableSize == 0 || !std::isfinite(value)) return 0;
    // fmod in double before any integer cast keeps huge values defined.
    const double size = static_cast<double>(tableSize);
    // Truncation goes toward zero, so 14.7 becomes 14 and picks entry 2 of 12, while -0.5 picks
    // entry 0 and not the last.
    double wrapped = std::fmod(std::trunc(static_cast<double>(value)), size);
    // fmod keeps the sign of its first argument: -13 with 12 rows leaves -1, which this turns into
    // 11.
    if (wrapped < 0.0) wrapped += size;
    const auto index = static_cast<std::size_t>(wrapped);
    return index < tableSize ? index : 0;
}

}  // namespace nimbral
