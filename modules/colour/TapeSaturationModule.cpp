// Placeholder body of the "tape_saturation" module until its processing is written.
#include "modules/colour/TapeSaturationModule.h"

namespace nimbral {

SampleBuffer TapeSaturationModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
