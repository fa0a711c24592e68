// Placeholder body of the "pitch_drift" module until its processing is written.
#include "modules/pitch/PitchDriftModule.h"

namespace nimbral {

SampleBuffer PitchDriftModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
