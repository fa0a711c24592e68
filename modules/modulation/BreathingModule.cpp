// Placeholder body of the "breathing" module until its processing is written.
#include "modules/modulation/BreathingModule.h"

namespace nimbral {

SampleBuffer BreathingModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
