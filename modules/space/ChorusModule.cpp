// Placeholder body of the "chorus" module until its processing is written.
#include "modules/space/ChorusModule.h"

namespace nimbral {

SampleBuffer ChorusModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
