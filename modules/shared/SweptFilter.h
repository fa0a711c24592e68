// A resonant low- or high-pass of one or more identical sections whose cutoff may follow a slow modulation curve.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

struct SweptFilterSettings {
    bool highPass = false;
    float cutoff = 1000.0f;     // Hz
    float q = 0.707f;           // per section
    int sections = 1;           // run in series
    bool sweep = false;         // follow the curve in 50 ms blocks
    float lfoRate = 0.1f;       // Hz
    float lfoDepth = 0.0f;      // cutoff scaled by 1 + depth * (2a - 1)
    int lfoShape = 0;           // ModulationShape index, 0..3
    float highestSweptRatio = 0.45f;  // of the sample rate
    float lowestSweptHz = 20.0f;
    const char* filteringText = "";
    CancelCheck cancel;
};

// Frequencies never pass 0.49 x the sample rate: JUCE's sections are defined only below half of it,
// where their poles leave the unit circle. Nor do they fall below a millihertz: at 0 Hz and below a
// section has no valid coefficients, and within about 1e-15 Hz of it they overflow.
inline constexpr float kMaxFilterRatio = 0.49f;
inline constexpr float kLowestFilterHz = 1.0e-3f;

// Filters count samples of input into output (which must hold count floats),
// reporting progress from 0.05 to 0.9 with the settings' filtering text.
void runSweptFilter(const float* input, float* output, int count, int sampleRate, const SweptFilterSettings& settings,
                    const ModuleProgress& progress);

// The whole module body after parameter resolution: a new result, the start report,
// the filter run, the 0.95 peak guard and the closing report with completeText.
SampleBuffer renderSweptFilter(const float* input, int count, int sampleRate, const SweptFilterSettings& settings,
                               const ModuleProgress& progress, const char* completeText);

}  // namespace nimbral
