// Placeholder body of the "reverb" module until its processing is written.
#include "modules/space/ReverbModule.h"

namespace nimbral {

SampleBuffer ReverbModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
