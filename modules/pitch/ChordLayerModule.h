// The "chord_layer" module (not built yet: produces no output, so the chain keeps its input).
#pragma once

#include "engine/core/ModuleBase.h"

namespace nimbral {

class ChordLayerModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "chord_layer"; }
    const char* description() const override { return "Chord layer - ajoute des harmoniques pour creer des accords"; }
};

}  // namespace nimbral
