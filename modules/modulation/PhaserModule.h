// The "phaser" module: swept allpass cascade with feedback.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class PhaserModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "phaser"; }
    const char* description() const override { return "Phaser - balayage de phase pour textures mouvantes"; }
};

}  // namespace nimbral
