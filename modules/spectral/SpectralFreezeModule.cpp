// Placeholder body of the "spectral_freeze" module until its processing is written.
#include "modules/spectral/SpectralFreezeModule.h"

namespace nimbral {

SampleBuffer SpectralFreezeModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
