// Placeholder body of the "harmonic_shift" module until its processing is written.
#include "modules/pitch/HarmonicShiftModule.h"

namespace nimbral {

SampleBuffer HarmonicShiftModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
