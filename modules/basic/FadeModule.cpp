// Placeholder body of the "fade" module until its processing is written.
#include "modules/basic/FadeModule.h"

namespace nimbral {

SampleBuffer FadeModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
