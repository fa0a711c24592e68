// The "chord_layer" module: adds detuned, pitch-shifted voices that turn a channel into a chord.
#pragma once

#include <vector>

#include "core/ModuleBase.h"

namespace nimbral {

// The input moved by `offset` semitones with its length kept (exactly count samples).
std::vector<float> renderChordVoice(const float* input, int count, int sampleRate, float offset,
                                    const CancelCheck& cancel = {});

class ChordLayerModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "chord_layer"; }
    const char* description() const override { return "Chord layer - ajoute des harmoniques pour creer des accords"; }
};

}  // namespace nimbral
