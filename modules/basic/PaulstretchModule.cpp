// Placeholder body of the "paulstretch" module until its processing is written.
#include "modules/basic/PaulstretchModule.h"

namespace nimbral {

SampleBuffer PaulstretchModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
