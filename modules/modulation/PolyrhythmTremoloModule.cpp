// Placeholder body of the "polyrhythm_tremolo" module until its processing is written.
#include "modules/modulation/PolyrhythmTremoloModule.h"

namespace nimbral {

SampleBuffer PolyrhythmTremoloModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
