// Gentle three-band master EQ steered by the output's tonal balance against the source's.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/ModuleBase.h"
#include "core/TonalProfile.h"

namespace nimbral {

struct RenderEngine;

// Gains in dB: low shelf 150 Hz, peak 800 Hz, high shelf 5 kHz.
struct MasterEqGains {
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
};

TonalProfile computeMasterEqTarget(const TonalProfile& measured, const TonalProfile& source, int brightness);
MasterEqGains computeMasterEqGains(const TonalProfile& measured, const TonalProfile& target, bool hfGateOpen,
                                   int brightness);
// Filters channels 0 and 1 in place with the same settings.
void applyMasterEq(juce::AudioBuffer<float>& buffer, int sampleRate, const MasterEqGains& gains,
                   const CancelCheck& cancel = {});
void runMasterToneEq(RenderEngine& engine);

}  // namespace nimbral
