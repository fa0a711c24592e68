// The "chord_layer" module: adds detuned, pitch-shifted voices that turn a channel into a chord.
#pragma once

#include <vector>

#include "core/ModuleBase.h"
#include "modules/pitch/LengthRestore.h"

namespace nimbral {

// The input moved by `offset` semitones with its length kept (exactly count samples), handed
// to sink as it is finished.
void streamChordVoice(const float* input, int count, int sampleRate, float offset, const TargetSink& sink,
                      const CancelCheck& cancel = {});

// The same voice whole.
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
