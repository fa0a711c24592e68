// Placeholder body of the "glitch" module until its processing is written.
#include "modules/rhythm/GlitchModule.h"

namespace nimbral {

SampleBuffer GlitchModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
