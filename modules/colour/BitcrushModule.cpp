// Placeholder body of the "bitcrush" module until its processing is written.
#include "modules/colour/BitcrushModule.h"

namespace nimbral {

SampleBuffer BitcrushModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
