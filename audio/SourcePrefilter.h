// The crop writer's fixed pre-filter: 0, 2 or 4 cascaded sections (a 24 dB per octave
// low cut, then a 24 dB per octave high cut) run over interleaved frames.
#pragma once

#include <vector>

#include "audio/Biquad.h"
#include "audio/RegionArithmetic.h"

namespace nimbral {

std::vector<BiquadCoefficients> buildPrefilterStages(const SourceFilter& filter, double sampleRate);

class SourcePrefilter {
public:
    SourcePrefilter(std::vector<BiquadCoefficients> sections, int channelCount);

    bool isActive() const { return !sections_.empty() && channelCount_ > 0; }
    // Filters `frames` interleaved frames in place.
    void process(float* interleaved, long long frames);

private:
    std::vector<BiquadCoefficients> sections_;
    int channelCount_ = 0;
    std::vector<double> filterZ1_;
    std::vector<double> filterZ2_;
};

}  // namespace nimbral
