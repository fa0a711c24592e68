// Placeholder body of the "reverse" module until its processing is written.
#include "modules/basic/ReverseModule.h"

namespace nimbral {

SampleBuffer ReverseModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
