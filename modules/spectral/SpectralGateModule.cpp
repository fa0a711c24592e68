// Placeholder body of the "spectral_gate" module until its processing is written.
#include "modules/spectral/SpectralGateModule.h"

namespace nimbral {

SampleBuffer SpectralGateModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
