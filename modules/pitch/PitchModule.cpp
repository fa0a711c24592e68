// Placeholder body of the "pitch" module until its processing is written.
#include "modules/pitch/PitchModule.h"

namespace nimbral {

SampleBuffer PitchModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
