// Placeholder body of the "tremolo" module until its processing is written.
#include "modules/modulation/TremoloModule.h"

namespace nimbral {

SampleBuffer TremoloModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
