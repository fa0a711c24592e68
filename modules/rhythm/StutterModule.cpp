// Placeholder body of the "stutter" module until its processing is written.
#include "modules/rhythm/StutterModule.h"

namespace nimbral {

SampleBuffer StutterModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
