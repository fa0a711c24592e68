// Placeholder body of the "shimmer_reverb" module until its processing is written.
#include "modules/space/ShimmerReverbModule.h"

namespace nimbral {

SampleBuffer ShimmerReverbModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
