// Placeholder body of the "spectral_blur" module until its processing is written.
#include "modules/spectral/SpectralBlurModule.h"

namespace nimbral {

SampleBuffer SpectralBlurModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
