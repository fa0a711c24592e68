// Placeholder body of the "micro_drift" module until its processing is written.
#include "modules/modulation/MicroDriftModule.h"

namespace nimbral {

SampleBuffer MicroDriftModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
