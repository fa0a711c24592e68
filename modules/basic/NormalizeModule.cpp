// Placeholder body of the "normalize" module until its processing is written.
#include "modules/basic/NormalizeModule.h"

namespace nimbral {

SampleBuffer NormalizeModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
