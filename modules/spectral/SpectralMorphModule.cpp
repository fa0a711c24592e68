// Placeholder body of the "spectral_morph" module until its processing is written.
#include "modules/spectral/SpectralMorphModule.h"

namespace nimbral {

SampleBuffer SpectralMorphModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
