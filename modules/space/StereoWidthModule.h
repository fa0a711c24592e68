// The "stereo_width" module: allpass-scrambled blend that decorrelates the two channels.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class StereoWidthModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "stereo_width"; }
    const char* description() const override { return "Stereo Width - Haas effect spatial enhancement"; }
};

}  // namespace nimbral
