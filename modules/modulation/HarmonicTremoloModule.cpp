// Placeholder body of the "harmonic_tremolo" module until its processing is written.
#include "modules/modulation/HarmonicTremoloModule.h"

namespace nimbral {

SampleBuffer HarmonicTremoloModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
