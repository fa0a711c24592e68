// Placeholder body of the "resonator" module until its processing is written.
#include "modules/pitch/ResonatorModule.h"

namespace nimbral {

SampleBuffer ResonatorModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
