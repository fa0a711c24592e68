// Placeholder body of the "lowpass" module until its processing is written.
#include "modules/filter/LowpassModule.h"

namespace nimbral {

SampleBuffer LowpassModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
