// Placeholder body of the "delay" module until its processing is written.
#include "modules/space/DelayModule.h"

namespace nimbral {

SampleBuffer DelayModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
