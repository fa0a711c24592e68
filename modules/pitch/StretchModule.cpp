// Placeholder body of the "stretch" module until its processing is written.
#include "modules/pitch/StretchModule.h"

namespace nimbral {

SampleBuffer StretchModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
