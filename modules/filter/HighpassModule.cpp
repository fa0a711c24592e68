// Placeholder body of the "highpass" module until its processing is written.
#include "modules/filter/HighpassModule.h"

namespace nimbral {

SampleBuffer HighpassModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
