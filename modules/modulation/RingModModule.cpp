// Placeholder body of the "ring_mod" module until its processing is written.
#include "modules/modulation/RingModModule.h"

namespace nimbral {

SampleBuffer RingModModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
