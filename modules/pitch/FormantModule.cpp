// Placeholder body of the "formant" module until its processing is written.
#include "modules/pitch/FormantModule.h"

namespace nimbral {

SampleBuffer FormantModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
