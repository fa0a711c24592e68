// Placeholder body of the "spectral_crosssynth" module until its processing is written.
#include "modules/spectral/SpectralCrosssynthModule.h"

namespace nimbral {

SampleBuffer SpectralCrosssynthModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
